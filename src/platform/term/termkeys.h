// Terminal input as BIOS key codes (keyboard function 00h).
//
// Curses recognises the key sequences that terminfo describes and hands
// them over as key codes; termkeys names those keys by their terminfo
// capability so the terminal layer can bind each to a BIOS code. Every
// other input arrives byte by byte and goes through Decoder, which knows
// the sequences terminals send whatever their terminfo entry says (cursor
// keys and F1-F4 as ESC [ and as ESC O, F-keys as ESC [ n ~, the Linux
// console's ESC [ [ A, xterm's modifier parameters), takes Esc followed by
// a digit as Alt+digit, which stands for a function key (Alt+1 F1 ...
// Alt+0 F10) for terminals that keep the function keys for themselves,
// and settles what a lone Esc byte means: Esc itself, the start of a
// sequence, or Esc typed ahead of the next key. Keys that a PC keyboard
// cannot produce through function 00h (F11, F12, Ctrl+Up, mouse reports)
// are dropped, never turned into made-up codes. Bytes of characters
// outside ASCII are dropped one by one, so a character cut short never
// swallows the key after it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/keycodes.h"

namespace termkeys {

constexpr uint16_t kEsc = keycode::kEsc;

// A key that terminfo names, and its BIOS code.
struct CapKey {
  const char* cap;  // terminfo capability name, e.g. "kf1", "kcuu1", "kpADD"
  uint16_t code;
};
extern const CapKey kCapKeys[];
extern const std::size_t kCapKeyCount;

// The BIOS code for a terminfo key capability name, 0 if it has none.
uint16_t cap_key(const char* cap);

// The BIOS code of one byte typed on the terminal: printable ASCII with its
// US keyboard scan code, Enter (CR or LF), Backspace (^H or ^?), Tab, Esc
// and Ctrl+letter; 0 for everything else (bytes of non-ASCII characters).
uint16_t char_key(char32_t ch);

// Ctrl+L: not a key for the program; the terminal layer draws the whole
// screen again.
constexpr char32_t kRedrawChar = 0x0C;

// How long to wait for the rest of an escape sequence, in milliseconds:
// the ESCDELAY environment value (null: unset) when it is a whole number
// from 0 to kMaxEscDelayMs, else kDefaultEscDelayMs.
constexpr int kDefaultEscDelayMs = 25;
constexpr int kMaxEscDelayMs = 10000;
int esc_delay_ms(const char* env);

class Decoder {
 public:
  explicit Decoder(int sequence_ms = kDefaultEscDelayMs) : sequence_ms_(sequence_ms) {}
  void set_sequence_ms(int ms) { sequence_ms_ = ms; }

  // One byte that curses did not recognise as part of a key.
  void feed_char(char32_t ch);
  // One key that curses recognised, already as a BIOS code (0: none).
  void feed_key(uint16_t code);
  // Nothing more arrived within wait_ms(): completes what is pending.
  void expire();
  // How long to wait for more input before expire(): -1 when nothing is
  // pending, 0 after a lone Esc (curses has already waited for the rest of
  // a key sequence), the sequence time inside a sequence.
  int wait_ms() const;
  // Takes the next decoded key code; false when there is none.
  bool pop(uint16_t& code);
  // True when a decoded key code is waiting to be taken.
  bool ready() const { return count_ > 0; }
  // True (once) when Ctrl+L arrived since the last call.
  bool take_redraw();
  // Drops every decoded key and whatever sequence was under way.
  void clear();

 private:
  enum class State { Idle, Escape, Csi, Ss3, Linux, Mouse };
  void emit(uint16_t code);
  void feed_idle(char32_t ch);
  void feed_csi(char32_t ch);
  void feed_ss3(char32_t ch);

  int sequence_ms_;
  State state_ = State::Idle;
  int params_[2] = {};   // numeric parameters of the sequence so far
  int param_count_ = 0;  // parameters begun (a ';' begins the next)
  bool odd_ = false;     // a byte no key sequence holds (private marker, third parameter)
  int mouse_bytes_ = 0;  // bytes of a mouse report still to drop
  bool redraw_ = false;
  uint16_t out_[4] = {};
  int count_ = 0;
};

}  // namespace termkeys

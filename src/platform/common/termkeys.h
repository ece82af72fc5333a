// Terminal input as BIOS key codes (keyboard function 00h).
//
// Curses recognises the key sequences that terminfo describes and hands
// them over as key codes; termkeys names those keys by their terminfo
// capability so the terminal layer can bind each to a BIOS code. Every
// other input arrives character by character and goes through Decoder,
// which also settles what a lone Esc byte means: Esc itself, the start of
// a sequence that terminfo does not describe, or Esc typed ahead of the
// next key. Keys that a PC keyboard cannot produce through function 00h
// (F11, F12, modified cursor keys, mouse reports) are dropped, never
// turned into made-up codes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace termkeys {

constexpr uint16_t kEsc = 0x011B;

// A key that terminfo names, and its BIOS code.
struct CapKey {
  const char* cap;  // terminfo capability name, e.g. "kf1", "kcuu1", "kpADD"
  uint16_t code;
};
extern const CapKey kCapKeys[];
extern const std::size_t kCapKeyCount;

// The BIOS code for a terminfo key capability name, 0 if it has none.
uint16_t cap_key(const char* cap);

// The BIOS code of one character typed on the terminal: printable ASCII
// with its US keyboard scan code, Enter (CR or LF), Backspace (^H or ^?),
// Tab, Esc and Ctrl+letter; 0 for everything else (non-ASCII included).
uint16_t char_key(char32_t ch);

// Milliseconds to wait for the rest of a sequence once it has started.
constexpr int kSequenceMs = 25;

class Decoder {
 public:
  // One character that curses did not recognise as part of a key.
  void feed_char(char32_t ch);
  // One key that curses recognised, already as a BIOS code (0: none).
  void feed_key(uint16_t code);
  // Nothing more arrived within wait_ms(): completes what is pending.
  void expire();
  // How long to wait for more input before expire(): -1 when nothing is
  // pending, 0 after a lone Esc (curses has already waited for the rest of
  // a key sequence), kSequenceMs inside a sequence.
  int wait_ms() const;
  // Takes the next decoded key code; false when there is none.
  bool pop(uint16_t& code);
  // True when a decoded key code is waiting to be taken.
  bool ready() const { return count_ > 0; }

 private:
  enum class State { Idle, Escape, Csi, Ss3, Mouse };
  void emit(uint16_t code);
  void feed_idle(char32_t ch);

  State state_ = State::Idle;
  int csi_bytes_ = 0;    // parameter bytes of the control sequence so far
  int mouse_bytes_ = 0;  // bytes of a mouse report still to drop
  uint16_t out_[4] = {};
  int count_ = 0;
};

}  // namespace termkeys

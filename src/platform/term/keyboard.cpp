// Keys from the terminal. Curses decodes what terminfo describes; the
// decoder of termkeys handles the rest and the timing of a lone Esc. Keys
// without a BIOS code are dropped and the next one is read.
#include "platform/term/keyboard.h"

#include <cstdint>
#include <cstring>

#include "platform/bios.h"
#include "platform/term/ncurses_wide.h"
#include "platform/term/presenter.h"
#include "platform/term/term_caps.h"
#include "platform/term/terminal.h"
#include "platform/term/termkeys.h"

namespace keyboard {
namespace {

struct Binding {
  int curses;  // key code that curses returns
  uint16_t bios;
};

constexpr int kMaxBindings = 64;
// Codes for sequences that terminfo lists but curses has not bound itself,
// well clear of the codes curses gives its own extended keys.
constexpr int kOwnKeyBase = KEY_MAX + 0x400;

Binding g_bindings[kMaxBindings];
int g_binding_count = 0;
termkeys::Decoder g_decoder;

uint16_t bios_code(int curses) {
  for (int i = 0; i < g_binding_count; ++i)
    if (g_bindings[i].curses == curses) return g_bindings[i].bios;
  return 0;
}

// The description's keys as bind_keys sorts them: the sequence of each key
// with a BIOS code, and the escape sequences of the others.
struct KeyScan {
  static constexpr int kMaxOthers = 512;
  const char* bound[kMaxBindings] = {};  // the sequence of each kCapKeys entry
  const char* others[kMaxOthers] = {};
  int other_count = 0;
};

void sort_key(const char* name, const char* sequence, void* context) {
  KeyScan& scan = *static_cast<KeyScan*>(context);
  // Every name begins with "k"; the next two letters set most apart at
  // once (the names of kCapKeys have three letters at least).
  for (std::size_t i = 0; i < termkeys::kCapKeyCount && i < kMaxBindings; ++i) {
    const char* cap = termkeys::kCapKeys[i].cap;
    if (cap[1] == name[1] && cap[2] == name[2] && std::strcmp(cap + 2, name + 2) == 0) {
      scan.bound[i] = sequence;
      return;
    }
  }
  if (sequence[0] == '\x1b' && scan.other_count < KeyScan::kMaxOthers)
    scan.others[scan.other_count++] = sequence;
}

// Moves one unit of input that curses has ready into the decoder, without
// waiting. False when there is none. Bytes, not characters, are read: a
// character cut short must never take the next key with it.
bool take_input() {
  wtimeout(stdscr, 0);
  const int got = wgetch(stdscr);
  if (got == ERR) return false;
  if (got >= KEY_MIN)
    g_decoder.feed_key(bios_code(got));
  else
    g_decoder.feed_char(static_cast<char32_t>(got & 0xFF));
  return true;
}

// Ctrl+L: the whole screen again, wherever it was typed.
void redraw_if_asked() {
  if (g_decoder.take_redraw()) presenter::invalidate();
}

// The window is too small for the screen: its notice stays until the
// window grows. Keys typed meanwhile are dropped, as typed blind, those
// that come with the growth included, but for Esc, which leaves the
// program as Esc in the main menu does, and Ctrl+L, which draws the notice
// again.
void while_too_small() {
  for (;;) {
    uint16_t code = 0;
    while (g_decoder.pop(code))
      if (code == termkeys::kEsc) term::quit(255);
    redraw_if_asked();
    if (term::show()) return;
    if (take_input()) continue;
    const int patience = g_decoder.wait_ms();
    if (patience == 0) {
      g_decoder.expire();
      continue;
    }
    const term::Event event = term::wait(patience, true);
    if (event == term::Event::Resized) discard_input();
    if (event == term::Event::Timeout) g_decoder.expire();
  }
}

}  // namespace

void bind_keys(int sequence_ms) {
  g_decoder.set_sequence_ms(sequence_ms);
  g_binding_count = 0;
  KeyScan scan;
  termcaps::for_each_key(sort_key, &scan);
  // Keys without a BIOS code (modified cursor and function keys, F11 and
  // up, the mouse's reports) are taken from curses, so that their bytes
  // reach the decoder: it reads xterm's modifier forms whatever the
  // description says, and drops what has no BIOS code. A sequence that
  // such a key shares with one that has a code is bound again below.
  for (int i = 0; i < scan.other_count; ++i) define_key(scan.others[i], 0);
  for (std::size_t i = 0; i < termkeys::kCapKeyCount && i < kMaxBindings; ++i) {
    const char* seq = scan.bound[i];
    if (seq == nullptr) continue;
    int code = key_defined(seq);
    if (code == 0) {
      code = kOwnKeyBase + static_cast<int>(i);
      if (define_key(seq, code) != OK) continue;
    }
    if (code < 0) continue;  // a prefix of another key: curses cannot tell them apart
    g_bindings[g_binding_count++] = {code, termkeys::kCapKeys[i].code};
  }
}

void discard_input() {
  // Whatever curses has read ahead, then what the terminal still holds.
  while (take_input()) {
  }
  flushinp();
  g_decoder.clear();
  redraw_if_asked();
}

}  // namespace keyboard

namespace bios {

uint16_t read_key() {
  using keyboard::g_decoder;
  term::start();
  for (;;) {
    uint16_t code = 0;
    if (g_decoder.pop(code)) return code;
    if (!term::active()) return termkeys::kEsc;  // the program is ending
    keyboard::redraw_if_asked();
    if (!term::show()) {
      keyboard::while_too_small();
      continue;
    }
    if (keyboard::take_input()) continue;
    const int patience = g_decoder.wait_ms();
    if (patience == 0) {
      g_decoder.expire();
      continue;
    }
    if (term::wait(patience, true) == term::Event::Timeout) g_decoder.expire();
  }
}

bool key_ready() {
  using keyboard::g_decoder;
  term::start();
  if (!term::active()) return false;
  while (!g_decoder.ready() && keyboard::take_input()) {
  }
  if (!g_decoder.ready() && g_decoder.wait_ms() == 0) g_decoder.expire();
  keyboard::redraw_if_asked();
  return g_decoder.ready();
}

}  // namespace bios

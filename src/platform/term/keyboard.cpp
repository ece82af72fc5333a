// Keys from the terminal. Curses decodes what terminfo describes; the
// decoder of termkeys handles the rest and the timing of a lone Esc. Keys
// without a BIOS code are dropped and the next one is read.
#include "platform/term/keyboard.h"

#include <cstdint>
#include <cstdlib>

#include "platform/bios.h"
#include "platform/term/termkeys.h"
#include "platform/term/mouse.h"
#include "platform/term/ncurses_wide.h"
#include "platform/term/presenter.h"
#include "platform/term/terminal.h"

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
bool g_was_small = false;  // the last show() found the window too small

bool bound(int curses) {
  for (int i = 0; i < g_binding_count; ++i)
    if (g_bindings[i].curses == curses) return true;
  return false;
}

uint16_t bios_code(int curses) {
  for (int i = 0; i < g_binding_count; ++i)
    if (g_bindings[i].curses == curses) return g_bindings[i].bios;
  return 0;
}

// Keys that curses knows from terminfo but that have no binding here
// (modified cursor and function keys, F11 and up) are taken from curses,
// so that their bytes reach the decoder: it reads xterm's modifier forms
// whatever the entry says, and drops what has no BIOS code.
void unbind_unknown_keys() {
  for (int code = KEY_MIN; code < kOwnKeyBase; ++code) {
    if (code == KEY_MOUSE || bound(code)) continue;
    for (int tries = 0; tries < 8; ++tries) {
      char* seq = keybound(code, 0);
      if (seq == nullptr) break;
      const bool escape = seq[0] == '\x1b';
      if (escape) define_key(seq, 0);
      std::free(seq);
      if (!escape) break;
    }
  }
}

// Moves one unit of input that curses has ready into the decoder, without
// waiting. False when there is none. Bytes, not characters, are read: a
// character cut short must never take the next key with it.
bool take_input() {
  termmouse::sync();
  wtimeout(stdscr, 0);
  const int got = wgetch(stdscr);
  if (got == ERR) return false;
  if (got == KEY_MOUSE)
    termmouse::take_event();
  else if (got >= KEY_MIN)
    g_decoder.feed_key(bios_code(got));
  else
    g_decoder.feed_char(static_cast<char32_t>(got & 0xFF));
  return true;
}

// Ctrl+L: the whole screen again, wherever it was typed.
void redraw_if_asked() {
  if (g_decoder.take_redraw()) presenter::invalidate();
}

}  // namespace

void bind_keys(int sequence_ms) {
  g_decoder.set_sequence_ms(sequence_ms);
  g_binding_count = 0;
  for (std::size_t i = 0; i < termkeys::kCapKeyCount && g_binding_count < kMaxBindings; ++i) {
    const termkeys::CapKey& key = termkeys::kCapKeys[i];
    const char* seq = tigetstr(key.cap);
    if (seq == nullptr || seq == reinterpret_cast<const char*>(-1) || *seq == '\0') continue;
    int code = key_defined(seq);
    if (code == 0) {
      code = kOwnKeyBase + static_cast<int>(i);
      if (define_key(seq, code) != OK) continue;
    }
    if (code < 0) continue;  // a prefix of another key: curses cannot tell them apart
    g_bindings[g_binding_count++] = {code, key.code};
  }
  unbind_unknown_keys();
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
    // Too small to show the screen: keys typed blind are dropped (only
    // Ctrl+L, which draws the notice again, counts) until it grows, those
    // that came with the growth included.
    if (keyboard::g_was_small) keyboard::discard_input();
    if (!term::show()) {
      keyboard::g_was_small = true;
      term::wait(-1, true);
      continue;
    }
    keyboard::g_was_small = false;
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

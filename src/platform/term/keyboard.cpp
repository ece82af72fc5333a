// Keys from the terminal. Curses decodes what terminfo describes; the
// decoder of termkeys handles the rest and the timing of a lone Esc. Keys
// without a BIOS code are dropped and the next one is read.
#include "platform/term/keyboard.h"

#include <cstdint>

#include "platform/bios.h"
#include "platform/common/termkeys.h"
#include "platform/term/mouse.h"
#include "platform/term/ncurses_wide.h"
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

uint16_t bios_code(int curses) {
  for (int i = 0; i < g_binding_count; ++i)
    if (g_bindings[i].curses == curses) return g_bindings[i].bios;
  return 0;
}

// Moves one unit of input that curses has ready into the decoder, without
// waiting. False when there is none.
bool take_input() {
  termmouse::sync();
  wtimeout(stdscr, 0);
  wint_t ch = 0;
  const int got = wget_wch(stdscr, &ch);
  if (got == ERR) return false;
  if (got == KEY_CODE_YES && ch == KEY_MOUSE)
    termmouse::take_event();
  else if (got == KEY_CODE_YES)
    g_decoder.feed_key(bios_code(static_cast<int>(ch)));
  else
    g_decoder.feed_char(static_cast<char32_t>(ch));
  return true;
}

}  // namespace

void bind_keys() {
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
    if (!term::show()) {
      // Too small to show the screen: nothing to read until it grows.
      term::wait(-1, false);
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
  return g_decoder.ready();
}

}  // namespace bios

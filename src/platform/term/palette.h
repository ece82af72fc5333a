// How the PC's attribute bytes look on this terminal.
//
// Sixteen colours: each colour as itself. Eight colours: the bright half of
// the foregrounds as bold. No colours at all (vt100, vt220, xterm-mono, a
// serial console): what the colours set apart stays apart, by the
// background's role on the screens:
//
//   backdrop (blue) and black          the terminal's normal look, so that
//                                      clearing the screen draws the backdrop
//   light grey (the legend and prompt  reverse
//   rows, the selected field)
//   any other (red: the windows)       bold
//   blink bit                          blink
//
// and the foreground's colour does not show.
#pragma once
#include <cstdint>

#include "platform/term/cell_writer.h"

namespace palette {

enum class Kind : uint8_t { Mono, Eight, Sixteen };

// What the terminal's description offers: its colours, colour pairs, and
// whether it has strings to set them. The pairs limit colours as curses
// pairs every foreground with every background.
Kind kind_of(int colours, int pairs, bool settable);

struct Terminal {
  Kind kind = Kind::Mono;
  // Light grey on black is left to the terminal's own colours (a terminal
  // with just 64 colour pairs, which curses keeps one of for them).
  bool grey_on_black_default = false;
};

// The look of attribute byte attr; colours as the terminal numbers them.
cellwriter::Look look(const Terminal& t, uint8_t attr);

// Whether a character in attribute attr cannot be seen: its foreground is
// its background (a shadow laid over text).
constexpr bool hides_text(uint8_t attr) {
  return (attr & 0x0F) == ((attr >> 4) & 0x07);
}

}  // namespace palette

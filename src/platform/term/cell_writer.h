// Sends the changed cells of a frame to the terminal with the terminal's
// own terminfo strings, choosing for each change the shortest of the ways
// terminfo offers: absolute or relative cursor moves, rewriting a short gap
// instead of moving over it, repeating a character, erasing a run of
// blanks in their colour. Curses still sets the terminal up, reads the keys
// and switches the cursor on and off; this module only writes cells.
#pragma once
#include <cstdint>

namespace cellwriter {

// Cell attributes as the terminal shows them.
constexpr uint8_t kBold = 1;
constexpr uint8_t kBlink = 2;
constexpr uint8_t kReverse = 4;
constexpr uint8_t kAltChars = 8;  // the character is in the alternate set

// Colours are terminal colour numbers; -1 is the terminal's default.
struct Look {
  int16_t fg = -1, bg = -1;
  uint8_t attrs = 0;
  bool operator==(const Look&) const = default;
};

struct Cell {
  char text[4] = {' '};  // the bytes that show the character
  uint8_t len = 1;
  bool blank = true;  // a space: only its background (and reverse) shows
  Look look;
};

// After curses has started. False when the terminal lacks what this writer
// needs (cursor addressing, a way back to plain attributes, colour strings
// when colours is true); curses must then draw.
bool init(bool colours);
// The next frame repaints every cell, from no assumption about the cursor
// or the pen.
void invalidate();
// Writes the cells (row after row, 80 x 25) that differ from the last frame
// written and leaves the terminal cursor at (row, col) when place_cursor.
void write_frame(const Cell* cells, int row, int col, bool place_cursor);
// Before curses ends: plain attributes again, and curses told where the
// cursor stands so that its last moves start from the right place.
void finish();

}  // namespace cellwriter

// Draws the 80 x 25 cell array into curses at the top-left of the terminal.
// Only cells that differ from what was drawn last are sent: through the
// terminal's own terminfo strings (cell_writer.h) where the terminal can
// address the cursor, else through curses.
#pragma once
#include <cstdint>

namespace presenter {

// After curses has started: colour pairs and the glyph set of the locale.
void init();
// The next present() draws every cell again and repaints the terminal.
void invalidate();
// Shows the cells and the cursor (zero-based row and column). A window
// smaller than 80 x 25 gets a one-line notice instead, and false.
bool present(const uint8_t* cells, int cursor_row, int cursor_col, bool cursor_visible);
// Before curses ends: the terminal's attributes plain again and curses told
// where the cursor stands.
void finish();

}  // namespace presenter

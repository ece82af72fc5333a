// Draws the 80 x 25 cell array into the terminal at its top left. Only
// cells that differ from what was drawn last are sent: through the
// terminal's own terminfo strings (cell_writer.h) where the terminal can
// address the cursor, else through curses. A window of 23 or 24 rows shows
// the screen with rows that show nothing left out (row_fold.h).
#pragma once
#include <cstdint>

#include "platform/term/row_fold.h"

namespace presenter {

// After curses has started: colours, the characters of the locale and the
// terminal's strings.
void init();
// The next present() draws every cell again and repaints the terminal.
void invalidate();
// Shows the cells and the cursor (zero-based row and column). A window
// narrower than 80 columns or lower than rowfold::kMinRows rows gets a
// notice instead, wrapped to fit it, and false.
bool present(const uint8_t* cells, int cursor_row, int cursor_col, bool cursor_visible);
// Which screen rows the window shows, as the last present() chose them:
// where a pointer on the window points on the screen.
rowfold::Fold shown_rows();
// Before curses ends: the terminal's attributes plain again and curses told
// where the cursor stands.
void finish();

}  // namespace presenter

// The display of the DOS program: the video mode, page and cursor its
// screens are shown in, taken over when the first screen goes up and given
// back as they were found when the program ends.
#pragma once
#include <cstdint>

namespace display {

// Notes the display as the program finds it (mode, active page, cursor)
// and chooses the mode the screens are drawn for. Changes nothing.
void find();

// The video mode the screens are drawn for: the one found when it is an
// 80-column text mode (2, 3 or 7, with 25, 43 or 50 lines), else 3, or 7
// on a monochrome adapter.
uint8_t mode();

// Shows the 80 x 25 cells (character, attribute). The first call takes the
// display over: the mode is set when the one found is not mode(), and the
// screens go on a display page of their own, so that the user's page stays
// as it was; where there is no second page (a monochrome adapter) the
// user's cells are kept in memory instead.
void show(const uint8_t* cells);

// The cursor of the program's screen, zero-based. Until the first show()
// it is where the user's cursor was, and settings wait for the takeover.
void set_cursor(uint8_t row, uint8_t col);
void cursor(uint8_t& row, uint8_t& col);
// Cursor shape: start and end scan lines (start FFh hides the cursor).
void set_cursor_shape(uint8_t start, uint8_t end);

// Puts back the mode, page, cells, cursor and cursor shape that find()
// noted, if show() ever took the display over. A graphics screen's
// contents cannot be kept: its mode comes back empty.
void give_back();

}  // namespace display

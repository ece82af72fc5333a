/*
 * Writes text one byte per call and keeps no state: the caller's row and col carry the cursor
 * onward.
 */
#include "platform/pc/console_out.h"

#include "platform/bios.h"

namespace console {

bool putch(uint8_t* cells, uint8_t& row, uint8_t& col, uint8_t ch) {
  switch (ch) {
    case 7:
      return true;
    case 8:
      if (col > 0) --col;
      return false;
    case 10:
      if (row < bios::kRows - 1) ++row;
      return false;
    case 13:
      col = 0;
      return false;
    default:
      break;
  }
  if (row < bios::kRows && col < bios::kCols) cells[(row * bios::kCols + col) * 2] = ch;
  if (++col >= bios::kCols) {
    col = 0;
    // Nothing scrolls: past the end of the last row, text overwrites that row from column 0.
    if (row < bios::kRows - 1) ++row;
  }
  return false;
}

}  // namespace console

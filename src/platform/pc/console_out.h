// DOS character output to the console (INT 21h function 02h) on the cell
// array: the character goes to the BIOS cursor in the colours the cell
// already has and the cursor advances. BS, LF and CR only move the cursor;
// BEL writes nothing and is reported so the platform can ring its bell.
#pragma once
#include <cstdint>

namespace console {

// Returns true for BEL. row and col are the zero-based BIOS cursor.
bool putch(uint8_t* cells, uint8_t& row, uint8_t& col, uint8_t ch);

}  // namespace console

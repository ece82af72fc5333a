// Field entry: edit one value in place on a screen the caller has drawn.
// Each routine returns the key code that ended it.
#pragma once
#include <cstdint>

// Hexadecimal word, max (1 to 4) digit positions from column col, row row
// (both 1-based). The digits typed are stored into *value at every ending
// key: Enter, Esc, Up, Down or F1 to F10.
uint16_t GetHex(uint8_t col, uint8_t row, uint16_t max, uint16_t* value);

// Edits the text in the caller's buffer (at least max + 1 bytes), which the
// caller has drawn at the field origin col, row (zero-based). The cursor
// starts at the end of the text and never goes past it; characters are
// inserted at the cursor; Home, End, Left, Right, Delete and Backspace edit
// the text shown. A character beyond max, or one that is not printable, is
// refused with a beep. Ends on Enter or Esc.
uint16_t GetStr(uint8_t col, uint8_t row, uint16_t max, char* text);

// Reads one key; '+' and '-' step *item through 0 to count - 1, wrapping.
uint16_t SelectItem(int16_t* item, int16_t count);

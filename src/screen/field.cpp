// Field entry: hexadecimal words, text lines and option cycling.
#include "screen/field.h"

#include "platform/bios.h"
#include "screen/general.h"

namespace {

// The field being edited, for the length of one call.
struct Field {
  uint8_t row, col;       // zero-based origin, as the BIOS takes it
  uint16_t max;           // digit positions (GetHex) or characters (GetStr)
  uint16_t cursor_index;  // position within the field, from 0
};

void place_cursor(const Field& f) {
  bios::set_cursor_pos(f.row, static_cast<uint8_t>(f.col + f.cursor_index));
}

bool is_hex_digit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint16_t digits_value(const char* digits) {
  uint16_t value = 0;
  for (int i = 0; digits[i] != '\0'; ++i) {
    const char d = digits[i];
    value = static_cast<uint16_t>(value * 16 + (d <= '9' ? d - '0' : d - 'A' + 10));
  }
  return value;
}

bool ends_hex_entry(uint16_t key) {
  return key == KEY_ENTER || key == KEY_ESC || key == KEY_UP || key == KEY_DOWN ||
         (key >= KEY_F1 && key <= KEY_F10);
}

// Removes text[at], moving the rest (terminator included) one place left;
// the moved characters are echoed from the cursor on and a blank clears
// the cell that fell free.
void delete_at(const Field& f, char* text, uint16_t at) {
  place_cursor(f);
  for (uint16_t i = at; text[i] != '\0'; ++i) {
    text[i] = text[i + 1];
    if (text[i] != '\0') dos::putch(static_cast<uint8_t>(text[i]));
  }
  dos::putch(' ');
}

// The four hexadecimal digits of value, most significant first.
void itoh(uint16_t value, char* digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < 4; ++i) digits[i] = kHex[(value >> (12 - 4 * i)) & 0xF];
}

// Echoes text[from] to the end of the text and one blank after it (the
// cell that a deletion freed), from the field position from.
void redraw_from(Field& f, const char* text, uint16_t from) {
  f.cursor_index = from;
  place_cursor(f);
  for (uint16_t i = from; text[i] != '\0'; ++i) dos::putch(static_cast<uint8_t>(text[i]));
  dos::putch(' ');
}

}  // namespace

uint16_t GetHex(uint8_t col, uint8_t row, uint16_t max, uint16_t* value) {
  Field f{static_cast<uint8_t>(row - 1), static_cast<uint8_t>(col - 1), max, 0};
  // Four digits and a terminator that is never written: the digits typed,
  // up to the first place a deletion emptied, are the value.
  char digits[5] = {};
  itoh(*value, digits);
  for (;;) {
    place_cursor(f);
    const uint16_t key = bios::read_key();
    const uint8_t ch = static_cast<uint8_t>(key & 0xFF);
    if (is_hex_digit(ch)) {
      const char digit = static_cast<char>(ch >= 'a' ? ch - 32 : ch);
      digits[f.cursor_index] = digit;
      dos::putch(static_cast<uint8_t>(digit));
      if (f.cursor_index + 1 != f.max) ++f.cursor_index;
    } else if (ch >= ':') {
      // other characters are not digits
    } else if (key == KEY_RIGHT) {
      if (f.cursor_index + 1 != f.max) ++f.cursor_index;
    } else if (key == KEY_LEFT) {
      if (f.cursor_index > 0) --f.cursor_index;
    } else if (key == KEY_BACKSPACE) {
      if (f.cursor_index > 0) --f.cursor_index;
      delete_at(f, digits, f.cursor_index);
    } else if (ends_hex_entry(key)) {
      *value = digits_value(digits);
      return key;
    }
  }
}

uint16_t GetStr(uint8_t col, uint8_t row, uint16_t max, char* text) {
  Field f{row, col, max, 0};
  uint16_t len = 0;
  while (len < max && text[len] != '\0') ++len;
  text[len] = '\0';
  uint16_t at = len;
  for (;;) {
    f.cursor_index = at;
    place_cursor(f);
    const uint16_t key = bios::read_key();
    const uint8_t ch = static_cast<uint8_t>(key & 0xFF);
    if (key == KEY_ENTER || key == KEY_ESC) return key;
    if (key == KEY_LEFT) {
      if (at > 0) --at;
    } else if (key == KEY_RIGHT) {
      if (at < len) ++at;
    } else if (key == KEY_HOME) {
      at = 0;
    } else if (key == KEY_END) {
      at = len;
    } else if (key == KEY_BACKSPACE || key == KEY_DELETE) {
      if (key == KEY_BACKSPACE) {
        if (at == 0) continue;
        --at;
      }
      if (at == len) continue;
      for (uint16_t i = at; i < len; ++i) text[i] = text[i + 1];
      --len;
      redraw_from(f, text, at);
    } else if (ch >= 0x20 && ch < 0x7F && len < max) {
      for (uint16_t i = len + 1; i > at; --i) text[i] = text[i - 1];
      text[at] = static_cast<char>(ch);
      ++len;
      redraw_from(f, text, at);
      ++at;
    } else {
      beep();  // a character the field cannot hold, or a key it has no use for
    }
  }
}

uint16_t SelectItem(int16_t* item, int16_t count) {
  cursoroff();
  const uint16_t key = GetKey();
  switch (key & 0xFF) {
    case '+':
      if (++*item >= count) *item = 0;
      break;
    case '-':
      if (--*item < 0) *item = static_cast<int16_t>(count - 1);
      break;
    default:
      break;
  }
  return key;
}

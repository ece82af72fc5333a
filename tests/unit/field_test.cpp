// Field entry on the headless console: hexadecimal words, text, options.
#include "screen/field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "screen/general.h"

namespace {

// Feeds queued keys to GetHex, GetStr and SelectItem and checks the three things a caller depends
// on: the key that ended the entry, the stored value and the cells left on the screen. The tables
// list many key sequences for one routine, and their loops call SetUp by hand so that a case
// starts with a blank screen and no keys left over. Screen contents are read back by row and
// column, counted from 1.
class Field : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    determine_video_mode();
    // Blanks in colours 14 on 1 give the surroundings attribute 0x1E, which differs from the 0x70
    // of a field.
    clear(' ', 14, 1);
  }
  static std::string cells(int row, int from, int to) {
    char buf[90];
    headless::row_text(row, buf, from, to);
    return buf;
  }
  // Draws the value as the editor does, then edits it at column 28, row 4.
  static uint16_t hex(uint16_t start, std::initializer_list<uint16_t> keys, uint16_t* out) {
    *out = start;
    // The value takes columns 27 to 32 with a blank on either side, and GetHex is then given
    // column 28, where the first digit stands.
    vprintat(27, 4, 0, 7, " %.4X ", start);
    headless::push_keys(keys);
    return GetHex(28, 4, 4, out);
  }
};

TEST_F(Field, HexEntryCases) {
  const uint16_t k2 = headless::key_for('2'), ke = headless::key_for('e'),
                 kE = headless::key_for('E'), k8 = headless::key_for('8'),
                 k5 = headless::key_for('5');
  // Typed digits replace those already there: 2, e, 8 over 03F8 leave the last 8 and give 2E88.
  // Esc stores the changed value too, so a caller that wants to cancel must keep the old one
  // itself. In the last case two Backspaces leave F8, and the 5 goes into the fourth position
  // behind an empty third one; reading stops at the gap and gives F8.
  const struct {
    const char* name;
    std::initializer_list<uint16_t> keys;
    uint16_t value;
    uint16_t ended;
  } cases[] = {
      {"enter at once", {KEY_ENTER}, 0x03F8, KEY_ENTER},
      {"lower-case letter", {k2, ke, k8, KEY_ENTER}, 0x2E88, KEY_ENTER},
      {"upper-case letter", {k2, kE, k8, KEY_ENTER}, 0x2E88, KEY_ENTER},
      {"fifth digit overwrites the fourth", {k2, k2, k2, k2, k5, KEY_ENTER}, 0x2225, KEY_ENTER},
      {"backspace at 0 deletes the first digit", {KEY_BACKSPACE, KEY_ENTER}, 0x03F8, KEY_ENTER},
      {"four backspaces leave nothing",
       {KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_ENTER},
       0,
       KEY_ENTER},
      {"esc keeps the digits typed", {k2, KEY_ESC}, 0x23F8, KEY_ESC},
      {"F6 ends like the other function keys", {k5, KEY_F6}, 0x53F8, KEY_F6},
      {"up ends", {KEY_UP}, 0x03F8, KEY_UP},
      {"ignored keys",
       {0x0F09, 0x3920, 0x0D2B, 0x0C2D, headless::key_for('g'), 0x4700, KEY_ENTER},
       0x03F8,
       KEY_ENTER},
      {"a digit beyond the first empty position is not part of the value",
       {KEY_BACKSPACE, KEY_BACKSPACE, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, k5, KEY_ENTER},
       0xF8,
       KEY_ENTER},
  };
  for (const auto& c : cases) {
    SetUp();
    uint16_t v;
    EXPECT_EQ(hex(0x03F8, c.keys, &v), c.ended) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
}

TEST_F(Field, HexEchoShowsDigitsAndTheCursorStaysInTheField) {
  uint16_t v;
  const uint16_t k1 = headless::key_for('1');
  hex(0x03F8, {k1, k1, k1, k1, k1, KEY_ENTER}, &v);
  // The fifth digit goes onto the fourth again and does not spill into the blank at column 32.
  EXPECT_EQ(cells(4, 27, 32), " 1111 ");
  EXPECT_EQ(headless::cursor_col(), 30);      // zero-based: the fourth digit
  EXPECT_EQ(headless::attr_at(28, 4), 0x70);  // echo keeps the field's colours
}

TEST_F(Field, HexBackspaceShiftsTheDigitsOnScreen) {
  uint16_t v;
  hex(0x03F8, {KEY_BACKSPACE, KEY_ENTER}, &v);
  // The digits move left and the freed last cell is blanked. Without that the screen would show
  // 3F88 while the value is 3F8.
  EXPECT_EQ(cells(4, 28, 31), "3F8 ");
  EXPECT_EQ(v, 0x3F8);
}

TEST_F(Field, StrEntryCases) {
  // A typed character also ends the text. After ABCD and two Lefts the X replaces C and the text
  // is ABX, though the D stays visible. What is on the screen is therefore not proof of what is in
  // the buffer.
  const struct {
    const char* name;
    const char* typed;
    std::initializer_list<uint16_t> tail;
    const char* text;
    const char* screen;
  } cases[] = {
      {"backspace clears the freed cell", "ABC", {KEY_BACKSPACE, KEY_ENTER}, "AB", "AB  "},
      {"typing over keeps the rest on screen",
       "ABCD",
       {KEY_LEFT, KEY_LEFT, headless::key_for('X'), KEY_ENTER},
       "ABX",
       "ABXD"},
      {"backspace at 0 empties the text only", "", {KEY_BACKSPACE, KEY_ENTER}, "", "    "},
  };
  for (const auto& c : cases) {
    SetUp();
    char buf[64];
    std::memset(buf, 0, sizeof buf);
    headless::push_text(c.typed);
    headless::push_keys(c.tail);
    // GetStr counts column and row from 0, unlike GetHex: 27, 11 here is column 28, row 12 in the
    // check below.
    EXPECT_EQ(GetStr(27, 11, 40, buf), KEY_ENTER) << c.name;
    EXPECT_STREQ(buf, c.text) << c.name;
    EXPECT_EQ(cells(12, 28, 31), c.screen) << c.name;
  }
}

TEST_F(Field, StrEnterAtOnceKeepsTheBufferAndMaxBoundsTyping) {
  char blanks[64];
  // The 62 blanks are more than the maximum of 40. Enter as the first key must neither shorten nor
  // trim them.
  std::memset(blanks, ' ', 62);
  blanks[62] = '\0';
  headless::push_key(KEY_ENTER);
  GetStr(27, 11, 40, blanks);
  EXPECT_EQ(std::string(blanks), std::string(62, ' '));

  char buf[64] = {};
  // One character more than the maximum; the last one is refused.
  headless::push_text(std::string(41, 'q').c_str());
  headless::push_key(KEY_ENTER);
  GetStr(27, 11, 40, buf);
  EXPECT_EQ(std::strlen(buf), 40u);
}

TEST_F(Field, StrRightStopsAtTheEndOfTheText) {
  char buf[64] = {};
  headless::push_text("AB");
  // Two Lefts go from behind B to A, and the first Right reaches B. If a further Right could pass
  // B, the Z would be appended and the text would be ABZ.
  headless::push_keys(
      {KEY_LEFT, KEY_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, headless::key_for('Z'), KEY_ESC});
  EXPECT_EQ(GetStr(27, 11, 40, buf), KEY_ESC);
  EXPECT_STREQ(buf, "AZ");  // the second Right finds nothing after B
}

TEST_F(Field, SelectItemWraps) {
  // An item runs from 0 to count - 1 and wraps at both ends. A start beyond the count is handled
  // by direction: with 5 items, 6 goes up to 0 but down to 5, since a step down is not checked
  // against the count. Another key, such as Up, is returned and leaves the item alone.
  const struct {
    int16_t start, count;
    uint16_t key;
    int16_t result;
  } cases[] = {
      {3, 4, 0x0D2B, 0}, {0, 4, 0x0C2D, 3}, {6, 5, 0x4E2B, 0}, {6, 5, 0x4A2D, 5}, {2, 4, KEY_UP, 2},
  };
  for (const auto& c : cases) {
    int16_t item = c.start;
    headless::push_key(c.key);
    EXPECT_EQ(SelectItem(&item, c.count), c.key);
    EXPECT_EQ(item, c.result) << c.start << " " << c.count;
    EXPECT_FALSE(headless::cursor_visible());
  }
}

}  // namespace

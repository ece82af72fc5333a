// Field entry on the headless console: hexadecimal words, text, options.
#include "screen/field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "screen/general.h"

namespace {

// The tests queue every key before they call a field function, then check the key that ended the
// entry, the value left in the caller's variable and the cells on the screen. A key list must
// therefore finish with a key that ends the field.
class Field : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    determine_video_mode();
    clear(' ', 14, 1);
  }
  // Both columns count from 1 and both are included: 27 to 32 gives six characters. The buffer
  // holds a full row of 80 columns with its NUL.
  static std::string cells(int row, int from, int to) {
    char buf[90];
    headless::row_text(row, buf, from, to);
    return buf;
  }
  // Draws the value as the editor does, then edits it at column 28, row 4.
  static uint16_t hex(uint16_t start, std::initializer_list<uint16_t> keys, uint16_t* out) {
    *out = start;
    // The blanks on either side put the four digits in columns 28 to 31, where GetHex edits them.
    // It must be drawn with leading zeros: 0x03F8 fills all four cells as 03F8.
    vprintat(27, 4, 0, 7, " %.4X ", start);
    headless::push_keys(keys);
    return GetHex(28, 4, 4, out);
  }
};

// Entry starts on the first of the digits 03F8 and overwrites, so 2, e, 8 leaves the last 8
// standing and gives 2E88. The value is read from the left up to the first empty position: two
// backspaces leave F8, and a 5 typed in the fourth position lies behind the empty third one, so
// the result is 0xF8.
TEST_F(Field, HexEntryCases) {
  const uint16_t k2 = headless::key_for('2'), ke = headless::key_for('e'),
                 kE = headless::key_for('E'), k8 = headless::key_for('8'),
                 k5 = headless::key_for('5');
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
    // Google Test runs SetUp once for the whole test, not once per table row, so the loop repeats
    // it to start each case on a freshly reset console.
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
  EXPECT_EQ(cells(4, 27, 32), " 1111 ");
  EXPECT_EQ(headless::cursor_col(), 30);      // zero-based: the fourth digit
  // 0x70 is background 7 with foreground 0, the colours hex() drew the value in.
  EXPECT_EQ(headless::attr_at(28, 4), 0x70);  // echo keeps the field's colours
}

// Deleting the leading 0 of 03F8 leaves the number the same, so only the cells can show that the
// digits moved left and the fourth one was blanked.
TEST_F(Field, HexBackspaceShiftsTheDigitsOnScreen) {
  uint16_t v;
  hex(0x03F8, {KEY_BACKSPACE, KEY_ENTER}, &v);
  EXPECT_EQ(cells(4, 28, 31), "3F8 ");
  EXPECT_EQ(v, 0x3F8);
}

// The text field edits what it shows: it starts with the caller's text
// drawn and the cursor at its end; every key edits that text.
TEST_F(Field, StrEntryCases) {
  const uint16_t kX = headless::key_for('X');
  const struct {
    const char* name;
    const char* start;  // the text drawn and in the buffer
    const char* typed;
    // Keys pressed after the typed text; each list ends with Enter, which the loop expects GetStr
    // to return.
    std::initializer_list<uint16_t> tail;
    const char* text;
    const char* screen;  // columns 28 to 33
  } cases[] = {
      {"typing appends at the end", "", "ABC", {KEY_ENTER}, "ABC", "ABC   "},
      {"the former text is edited", "/etc", "/x", {KEY_ENTER}, "/etc/x", "/etc/x"},
      {"backspace clears the freed cell", "", "ABC", {KEY_BACKSPACE, KEY_ENTER}, "AB", "AB    "},
      {"left then typing inserts",
       "",
       "ABCD",
       {KEY_LEFT, KEY_LEFT, kX, KEY_ENTER},
       "ABXCD",
       "ABXCD "},
      {"home and delete", "ABC", "", {KEY_HOME, KEY_DELETE, KEY_ENTER}, "BC", "BC    "},
      {"end after home", "AB", "", {KEY_HOME, KEY_END, kX, KEY_ENTER}, "ABX", "ABX   "},
      {"backspace at 0 does nothing",
       "AB",
       "",
       {KEY_HOME, KEY_BACKSPACE, KEY_ENTER},
       "AB",
       "AB    "},
      {"delete at the end does nothing", "AB", "", {KEY_DELETE, KEY_ENTER}, "AB", "AB    "},
      {"right never passes the end",
       "AB",
       "",
       {KEY_RIGHT, KEY_RIGHT, kX, KEY_ENTER},
       "ABX",
       "ABX   "},
      {"blanks inside are kept", "", "my dir", {KEY_ENTER}, "my dir", "my dir"},
  };
  for (const auto& c : cases) {
    SetUp();
    char buf[64];
    std::memset(buf, 0, sizeof buf);
    std::strcpy(buf, c.start);
    // Without a width argument the caller draws the starting text itself. printat counts from 1
    // and GetStr from 0, so 28, 12 here and 27, 11 below are the same cell.
    printat(28, 12, 14, 4, buf);
    headless::push_text(c.typed);
    headless::push_keys(c.tail);
    EXPECT_EQ(GetStr(27, 11, 40, buf), KEY_ENTER) << c.name;
    EXPECT_STREQ(buf, c.text) << c.name;
    EXPECT_EQ(cells(12, 28, 33), c.screen) << c.name;
  }
}

TEST_F(Field, StrRefusesWhatItCannotHoldWithABeep) {
  // Room for 40 characters and their NUL at index 40, plus index 41 as a guard byte that must stay
  // zero.
  char buf[42] = {};
  const int before = headless::tones();
  headless::push_text(std::string(41, 'q').c_str());
  headless::push_keys({KEY_F5, 0x0009, KEY_ENTER});
  EXPECT_EQ(GetStr(27, 11, 40, buf), KEY_ENTER);
  EXPECT_EQ(std::string(buf), std::string(40, 'q'));  // nothing dropped silently, nothing beyond
  EXPECT_EQ(headless::tones() - before, 3 * 2);       // two tones a beep: the 41st q, F5, Tab
  EXPECT_EQ(buf[41], '\0');
}

// Esc does not bring back the former text: AB with one backspace stays A. A caller that wants to
// cancel must keep its own copy.
TEST_F(Field, StrEscReturnsWithTheTextAsEdited) {
  char buf[64] = "AB";
  headless::push_keys({KEY_BACKSPACE, KEY_ESC});
  EXPECT_EQ(GetStr(27, 11, 40, buf), KEY_ESC);
  EXPECT_STREQ(buf, "A");
}

// One call handles one key and returns it. With a count of 4 the items are 0 to 3, so plus on 3
// gives 0 and minus on 0 gives 3; the keypad codes work like the main keys, and Up leaves the item
// alone.
TEST_F(Field, SelectItemWraps) {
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

// A text field narrower than its text scrolls sideways, the cursor always
// inside it, and the text itself is never cut.

std::string cells(int row, int from, int to) {
  // Same helper as in the fixture, whose protected member a plain TEST cannot reach.
  char buf[90];
  headless::row_text(row, buf, from, to);
  return buf;
}

TEST(ScrollingField, ShowsTheCursorsPartOfTheText) {
  const std::string abc = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  const struct {
    const char* name;
    std::string start;  // the text from before
    std::string typed;
    std::initializer_list<uint16_t> keys;  // then these, then Enter
    std::string text;
    // With 25 characters and the cursor behind the last, the ten cells show positions 16 to 25: q
    // to y and a blank for the cursor. Ten times Left moves the cursor to position 15, one before
    // the first cell shown, so p appears. After five backspaces the cursor is at 20 and the cells
    // show 11 to 20, l to t and the blank.
    std::string shown;  // the field's ten cells, columns 28 to 37
  } cases[] = {
      {"typed past the width: the end and the cursor's cell", "", abc, {}, abc, "qrstuvwxy "},
      {"a text from before is drawn by the field", abc, "", {}, abc, "qrstuvwxy "},
      {"Home shows the start", "", abc, {KEY_HOME}, abc, "abcdefghij"},
      {"Left within the cells shown does not scroll",
       abc,
       "",
       {KEY_LEFT, KEY_LEFT},
       abc,
       "qrstuvwxy "},
      {"Left beyond the first cell shown scrolls by one",
       abc,
       "",
       {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT,
        KEY_LEFT},
       abc,
       "pqrstuvwxy"},
      {"deleting at the end brings hidden text back",
       abc,
       "",
       {KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE},
       abc.substr(0, 20),
       "lmnopqrst "},
      {"typed at the end, then Home", abc, "12", {KEY_HOME}, abc + "12", "abcdefghij"},
      {"short text: no scrolling", "", "abc", {}, "abc", "abc       "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // There is no fixture here, so each case resets the console itself.
    headless::reset();
    determine_video_mode();
    clear(' ', 14, 1);
    char buf[64] = {};
    std::strcpy(buf, c.start.c_str());
    headless::push_text(c.typed.c_str());
    headless::push_keys(c.keys);
    headless::push_key(KEY_ENTER);
    // The last argument is the width on screen, while 60 limits the text. The starting text is not
    // drawn beforehand, since with a width the field draws it.
    EXPECT_EQ(GetStr(27, 11, 60, buf, 10), KEY_ENTER);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(cells(12, 28, 37), c.shown);
    EXPECT_EQ(cells(12, 38, 40), "   ") << "nothing is drawn beyond the field";
  }
}

}  // namespace

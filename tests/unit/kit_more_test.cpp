// The further routines of the screen kit on the headless console: zoom,
// dividers, the small output and keyboard helpers and the text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/conio.h"
#include "platform/headless/headless.h"
#include "screen/general.h"
#include "screen/kit/kit.h"
#include "screen/tmouse.h"
#include "screen/twindow.h"

namespace {

// Checks window zoom, dividers, colour changes, text helpers, keyboard flags, delays and moving
// texts against the cells, cursor, clock and counters that the headless console keeps. Most tests
// draw something and compare single cells or a copy of the whole screen taken earlier. Zoom is
// observed while it runs, through a hook called at each retrace, which notes the width of the
// growing frame in a list shared by the class. SetUp resets the console and that list, and tests
// with several cases call it again between them.
class KitMore : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    determine_video_mode();
    frames.clear();
  }
  static std::string row(int r, int from = 1, int to = 80) {
    char buf[90];
    headless::row_text(r, buf, from, to);
    return buf;
  }
  // A screen full of distinct cells, so a restore can be checked exactly.
  static void pattern() {
    // The character depends on row and column and repeats only after 26 columns, so a restore that
    // is off by one cell is noticed. The background stays below 8.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        const char ch[2] = {static_cast<char>('A' + (r * 7 + c) % 26), '\0'};
        printat(c, r, (r + c) % 16, r % 8, ch);
      }
  }
  // 80 * 25 cells of two bytes each, the character first and its attribute second, make 4000.
  static std::vector<uint8_t> cells() {
    return std::vector<uint8_t>(headless::cells(), headless::cells() + 4000);
  }
  // Width of each frame as fill is about to clear its interior: the console
  // text window is then the interior of that frame.
  static void record_frame(int) {
    conio::text_info ti;
    conio::gettextinfo(&ti);
    // The window's edges are inclusive, so the interior is right - left + 1 wide; the two border
    // cells make it + 3.
    frames.push_back(ti.winright - ti.winleft + 3);
  }
  // Static because the hook function has no object to work on. It therefore outlives a test, and
  // SetUp must clear it.
  static std::vector<int> frames;
  Mcursor mouse_;  // the windows and the moving texts hide and show its pointer
};
std::vector<int> KitMore::frames;

TEST_F(KitMore, ZoomGrowsFromFiveCellsInSteps) {
  struct Case {
    int x, x1, first, steps;
  };
  // A zoom starts at 5 cells for an odd width and 6 for an even one and grows by 2, so that the
  // last frame fits exactly. Columns 12 to 68 are 57 cells: 5, 7, up to 57 is 27 frames. Columns
  // 10 to 21 are 12 cells: 6, 8, 10, 12 is 4.
  const Case cases[] = {{12, 68, 5, 27}, {10, 21, 6, 4}, {10, 14, 5, 1}, {10, 15, 6, 1}};
  for (const Case& c : cases) {
    SetUp();
    pattern();
    const std::vector<uint8_t> before = cells();
    headless::set_retrace_hook(record_frame);
    Twindow w(mouse_);
    w.init(static_cast<int16_t>(c.x), 7, static_cast<int16_t>(c.x1), 17, 14, 4, 1, 0, 1);
    w.zoom();
    // Taken out before hide and show, so that only the frames of zoom are counted.
    headless::set_retrace_hook(nullptr);
    // ASSERT, because the loop below indexes frames up to this number.
    ASSERT_EQ(static_cast<int>(frames.size()), c.steps) << c.x << ".." << c.x1;
    for (int i = 0; i < c.steps; ++i) EXPECT_EQ(frames[i], c.first + 2 * i) << i;
    EXPECT_EQ(frames.back(), c.x1 - c.x + 1);
    EXPECT_EQ(w.isshown(), 1);
    const std::vector<uint8_t> zoomed = cells();

    // The end result is that of show, and hide gives back the screen.
    w.hide();
    EXPECT_EQ(cells(), before);
    w.show();
    EXPECT_EQ(cells(), zoomed);
    w.hide();
  }
}

TEST_F(KitMore, ZoomOfANarrowWindowSavesAndMarksShownButDrawsNothing) {
  pattern();
  const std::vector<uint8_t> before = cells();
  Twindow w(mouse_);
  // One cell less than the smallest frame of a zoom, so there is no step to draw. The area is
  // still saved, and the later hide depends on that.
  w.init(30, 5, 33, 12, 14, 4, 1, 0, 1);  // 4 cells wide
  w.zoom();
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(w.isshown(), 1);
  EXPECT_EQ(headless::retrace_waits(), 0);
  clear(' ', 7, 0);  // whatever happens to the screen, hide restores the saved area
  w.hide();
  // A cell's offset is ((row - 1) * 80 + column - 1) * 2, with the attribute one byte further.
  EXPECT_EQ(headless::char_at(30, 5), before[((5 - 1) * 80 + 29) * 2]);
  // The saved area reaches two columns to the right of the window and one row below it: 33 + 2 and
  // 12 + 1. Column 36 is the first one outside.
  EXPECT_EQ(headless::attr_at(35, 13), before[((13 - 1) * 80 + 34) * 2 + 1]);
  EXPECT_EQ(headless::char_at(36, 13), ' ');  // outside the covered area
}

TEST_F(KitMore, DividerCharactersByLineAndFrameStyle) {
  struct Case {
    int16_t orientation, style, frame;
    uint8_t line, first, last;
  };
  // The line character follows the divider's own style, while the two end pieces must also fit the
  // frame they join. A single line thus ends in C3 and B4 on a single frame, but in C7 and B6 on a
  // double one.
  const Case cases[] = {
      {0, 0, 0, 0xC4, 0xC3, 0xB4},
      {0, 0, 1, 0xC4, 0xC7, 0xB6},
      {0, 1, 0, 0xCD, 0xC6, 0xB5},
      {0, 1, 1, 0xCD, 0xCC, 0xB9},
      {1, 0, 0, 0xB3, 0xC2, 0xC1},
      {1, 0, 1, 0xB3, 0xD1, 0xCF},
      {1, 1, 0, 0xBA, 0xD2, 0xD0},
      {1, 1, 1, 0xBA, 0xCB, 0xCA},
      // Any style other than 0 counts as double here, for both arguments.
      {0, 5, 2, 0xCD, 0xCC, 0xB9},
      {1, -1, 2, 0xBA, 0xCB, 0xCA},
  };
  for (const Case& c : cases) {
    SetUp();
    Twindow w(mouse_);
    w.init(10, 7, 30, 15, 14, 1, 0, 0, 0);
    w.setborder(c.frame);
    w.show();
    // The offset counts from the window's top left corner: 3 puts a horizontal divider in row 7 +
    // 3 = 10 and a vertical one in column 10 + 3 = 13.
    w.divider(c.orientation, c.style, 3);
    const std::string what = std::to_string(c.orientation) + "/" + std::to_string(c.style) + "/" +
                             std::to_string(c.frame);
    if (c.orientation == 0) {
      EXPECT_EQ(headless::char_at(10, 10), c.first) << what;
      for (int col = 11; col <= 29; ++col) ASSERT_EQ(headless::char_at(col, 10), c.line) << what;
      EXPECT_EQ(headless::char_at(30, 10), c.last) << what;
      EXPECT_EQ(headless::attr_at(20, 10), 0x1E) << what;
    } else {
      EXPECT_EQ(headless::char_at(13, 7), c.first) << what;
      for (int r = 8; r <= 14; ++r) ASSERT_EQ(headless::char_at(13, r), c.line) << what;
      EXPECT_EQ(headless::char_at(13, 15), c.last) << what;
      EXPECT_EQ(headless::attr_at(13, 11), 0x1E) << what;
    }
  }
}

TEST_F(KitMore, DividerOfAnotherOrientationDrawsNothing) {
  Twindow w(mouse_);
  w.init(10, 7, 30, 15, 14, 1, 0, 0, 0);
  w.show();
  const std::vector<uint8_t> shown = cells();
  w.divider(2, 0, 3);
  EXPECT_EQ(cells(), shown);
}

TEST_F(KitMore, ColourChangesRedrawFrameOrInterior) {
  Twindow w(mouse_);
  w.init(10, 7, 30, 15, 14, 1, 0, 0, 0);
  w.show();
  // Positions are relative to the interior, whose first cell is 1, 1. So 2, 2 lands on column 12,
  // row 9 of the screen.
  w.wprintat(2, 2, 15, 1, "text");
  w.cfgd(12);
  EXPECT_EQ(w.getfgd(), 12);
  EXPECT_EQ(headless::attr_at(10, 7), 0x1C);
  EXPECT_EQ(headless::attr_at(30, 15), 0x1C);
  EXPECT_EQ(headless::char_at(12, 9), 't');  // the interior stays
  // A new background clears the interior, so text written before is lost and the caller has to
  // print it again.
  w.cbgd(2);
  EXPECT_EQ(w.getbgd(), 2);
  EXPECT_EQ(headless::char_at(12, 9), ' ');
  EXPECT_EQ(headless::attr_at(12, 9) & 0xF0, 0x20);
  EXPECT_EQ(headless::attr_at(10, 7), 0x1C);  // the frame stays
}

TEST_F(KitMore, AltToAscOnTheLetterRowsAndBesideThem) {
  const struct {
    uint8_t scan;
    char letter;
  } cases[] = {{15, 0}, {16, 'Q'}, {17, 'W'}, {25, 'P'}, {26, 0}, {29, 0}, {30, 'A'}, {38, 'L'},
               {39, 0}, {43, 0},   {44, 'Z'}, {50, 'M'}, {51, 0}, {0, 0},  {0x3B, 0}, {255, 0}};
  for (const auto& c : cases) EXPECT_EQ(alt_to_asc(c.scan), c.letter) << int(c.scan);
  const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const uint8_t first[] = {16, 30, 44};
  // Scan codes run on without a gap along a letter row, so the letter is found by counting from
  // the row's first key: R is 16 + 3 = 19.
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i] != '\0'; ++i)
      EXPECT_EQ(alt_to_asc(static_cast<uint8_t>(first[r] + i)), rows[r][i]);
}

TEST_F(KitMore, StrdelAtTheEndsOfAText) {
  // Positions count from 1 here. 0 and positions behind the last character change nothing.
  const struct {
    const char* text;
    int position;
    const char* result;
  } cases[] = {{"abc", 1, "bc"},  {"abc", 3, "ab"},  {"abc", 2, "ac"}, {"a", 1, ""},
               {"abc", 4, "abc"}, {"abc", 0, "abc"}, {"", 1, ""}};
  for (const auto& c : cases) {
    char buf[8];
    std::strcpy(buf, c.text);
    EXPECT_EQ(strdel(buf, c.position), buf);
    EXPECT_STREQ(buf, c.result) << c.text << " " << c.position;
  }
}

TEST_F(KitMore, StrinsAtTheEndsOfAText) {
  // Unlike strdel, the index counts from 0, and the length itself is allowed and appends. Anything
  // outside 0 to the length leaves the text alone.
  const struct {
    const char* text;
    int index;
    const char* result;
  } cases[] = {{"abc", 0, "Xabc"}, {"abc", 3, "abcX"}, {"abc", 1, "aXbc"},
               {"", 0, "X"},       {"abc", 4, "abc"},  {"abc", -1, "abc"}};
  for (const auto& c : cases) {
    char buf[8];
    std::strcpy(buf, c.text);
    EXPECT_EQ(strins(buf, c.index, 'X'), buf);
    EXPECT_STREQ(buf, c.result) << c.text << " " << c.index;
  }
}

TEST_F(KitMore, StrinsKeepsWithinItsTailBuffer) {
  char buf[200];
  std::string text(81, 'a');
  std::strcpy(buf, text.c_str());
  strins(buf, 0, 'X');  // a tail of 81 characters fits
  EXPECT_EQ(std::string(buf), "X" + text);

  text.assign(82, 'b');
  std::strcpy(buf, text.c_str());
  strins(buf, 0, 'X');  // 82 do not: the text stays as it was
  EXPECT_EQ(std::string(buf), text);
  // The limit applies to the part behind the insertion point and not to the whole text. At index 1
  // that tail is 81 of the 82 characters, so the insertion works again.
  strins(buf, 1, 'X');
  EXPECT_EQ(std::string(buf), std::string("bX").append(81, 'b'));
}

TEST_F(KitMore, CprintLeavesTheCursorJustAfterTheText) {
  cprintat(10, 5, 7, 0, "%d-%s", 12, "ab");
  EXPECT_EQ(row(5, 10, 14), "12-ab");
  EXPECT_EQ(headless::cursor_row(), 4);
  EXPECT_EQ(headless::cursor_col(), 14);  // column 15, zero-based
  // Four characters in 80 columns leave 38 on each side, so the text takes columns 39 to 42 and
  // the cursor stands on column 43, which is 42 counted from 0.
  cprintc(3, 7, 0, "%s", "abcd");         // centred from column 39
  EXPECT_EQ(row(3, 39, 42), "abcd");
  EXPECT_EQ(headless::cursor_row(), 2);
  EXPECT_EQ(headless::cursor_col(), 42);
}

TEST_F(KitMore, AttributeChangesKeepTheCharacters) {
  printat(1, 1, 7, 0, "hello");
  chsattr(14, 1);
  EXPECT_EQ(headless::char_at(1, 1), 'h');
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(headless::attr_at(c, r), 0x1E);

  // Three cells from column 79 are columns 79 and 80 of row 3 and column 1 of row 4.
  chcattr(79, 3, 3, 15, 4);  // runs on into the next row
  EXPECT_EQ(headless::attr_at(78, 3), 0x1E);
  EXPECT_EQ(headless::attr_at(79, 3), 0x4F);
  EXPECT_EQ(headless::attr_at(1, 4), 0x4F);
  EXPECT_EQ(headless::attr_at(2, 4), 0x1E);
}

TEST_F(KitMore, ChcattrRowLengthFollowsTheConsoleWindow) {
  // The row length used for the offset depends on the width of the console window. With 40
  // columns, row 2 begins at cell 40, which is column 41 of row 1 in 80-column memory. A width of
  // 60 gives the same place as 80, so the width is not simply taken as it is.
  const struct {
    int right, col, row;  // where (1, 2) lands in an 80-column memory
  } cases[] = {{80, 1, 2}, {40, 41, 1}, {60, 1, 2}};
  for (const auto& c : cases) {
    SetUp();
    conio::window(1, 1, c.right, 25);
    chcattr(1, 2, 1, 15, 4);
    EXPECT_EQ(headless::attr_at(c.col, c.row), 0x4F) << c.right;
  }
}

TEST_F(KitMore, SettextSetsTheConsoleColours) {
  // 143 is 15 with the blink bit 0x80 added. Background 3 gives 0x30, and together they make 0xBF.
  settext(143, 3);
  conio::text_info ti;
  conio::gettextinfo(&ti);
  EXPECT_EQ(ti.attribute, 0xBF);
}

TEST_F(KitMore, ModifierKeysReadTheirFlagBits) {
  // The helpers return 1 and not the flag's mask, and the four high bits have no effect on them.
  const struct {
    uint8_t flags;
    int alt, ctrl, lshift, rshift;
  } cases[] = {{0x00, 0, 0, 0, 0}, {0x08, 1, 0, 0, 0}, {0x04, 0, 1, 0, 0}, {0x02, 0, 0, 1, 0},
               {0x01, 0, 0, 0, 1}, {0xFF, 1, 1, 1, 1}, {0xF0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    headless::set_kbd_flags(c.flags);
    EXPECT_EQ(altkey(), c.alt) << int(c.flags);
    EXPECT_EQ(ctrlkey(), c.ctrl) << int(c.flags);
    EXPECT_EQ(lshiftkey(), c.lshift) << int(c.flags);
    EXPECT_EQ(rshiftkey(), c.rshift) << int(c.flags);
  }
}

TEST_F(KitMore, FlushkeysDropsWaitingKeysOnly) {
  headless::push_keys({KEY_F1, KEY_F2, KEY_ESC});
  flushkeys();
  EXPECT_EQ(headless::pending_keys(), 0);
  // flushkeys must not read once the queue is empty, since a blocking read would then wait for a
  // key.
  EXPECT_EQ(headless::starved_reads(), 0);
}

TEST_F(KitMore, DlayEndsOnTheTickCount) {
  headless::set_ticks(100);
  dlay(5);
  EXPECT_EQ(getticks(), 105);
  // A delay of no ticks returns without waiting for the next one.
  dlay(0);
  EXPECT_EQ(getticks(), 105);
}

// Number of timer ticks in a day, after which the BIOS counter starts again at 0.
constexpr int32_t kTicksPerDay = 0x1800B0;

// Plays the midnight reset of the counter while dlay is waiting.
void midnight(unsigned) {
  if (getticks() >= kTicksPerDay) headless::set_ticks(0);
}

TEST_F(KitMore, DlayFollowsTheCounterAcrossMidnight) {
  // Three ticks reach the end of the day and the counter returns to 0; the remaining two of the
  // five end at 2. Waiting for a fixed end value of start + 5 would never finish, because the
  // counter does not get that far.
  headless::set_ticks(kTicksPerDay - 3);
  headless::set_wait_hook(midnight);
  dlay(5);
  EXPECT_EQ(getticks(), 2);
}

TEST_F(KitMore, BeepSoundsTwoTonesForATenthOfASecondEach) {
  beep();
  EXPECT_EQ(headless::tones(), 2);
  EXPECT_EQ(headless::now_ms(), 200);
}

TEST_F(KitMore, MovingTextsOneCellPerRetrace) {
  // Foreground equal to background: the character stays in memory but cannot be seen.
  const uint8_t erased = text_attr(1, 1);
  const uint8_t drawn = text_attr(14, 1);
  {
    smover(mouse_, 3, 5, 8, 14, 1, "AB");
    // Each step to the right leaves an A behind in the erased colours. After three steps columns 5
    // to 7 hold such leftovers, and the visible AB stands in 8 and 9.
    EXPECT_EQ(row(3, 5, 9), "AAAAB");
    EXPECT_EQ(headless::attr_at(7, 3), erased);
    EXPECT_EQ(headless::attr_at(8, 3), drawn);
    EXPECT_EQ(headless::attr_at(9, 3), drawn);
    EXPECT_EQ(headless::attr_at(10, 3), 0);
    EXPECT_EQ(headless::retrace_waits(), 3);
  }
  SetUp();
  // Moving left, it is the last letter that is left behind, so the trail consists of B.
  smovel(mouse_, 3, 8, 5, 14, 1, "AB");
  EXPECT_EQ(row(3, 5, 9), "ABBBB");
  EXPECT_EQ(headless::attr_at(5, 3), drawn);
  EXPECT_EQ(headless::attr_at(7, 3), erased);
  EXPECT_EQ(headless::attr_at(9, 3), erased);
  EXPECT_EQ(headless::retrace_waits(), 3);

  SetUp();
  smoved(mouse_, 20, 2, 6, 14, 1, "X");
  EXPECT_EQ(headless::char_at(20, 6), 'X');
  EXPECT_EQ(headless::attr_at(20, 6), drawn);
  // The trail covers the start row up to the row before the target, one cell for each of the four
  // steps.
  for (int r = 2; r <= 5; ++r) EXPECT_EQ(headless::attr_at(20, r), erased) << r;
  EXPECT_EQ(headless::retrace_waits(), 4);

  SetUp();
  smoveu(mouse_, 20, 6, 2, 14, 1, "X");
  EXPECT_EQ(headless::attr_at(20, 2), drawn);
  for (int r = 3; r <= 6; ++r) EXPECT_EQ(headless::attr_at(20, r), erased) << r;
  EXPECT_EQ(headless::retrace_waits(), 4);

  SetUp();
  smover(mouse_, 3, 8, 8, 14, 1, "AB");  // already at the end: nothing moves
  EXPECT_EQ(headless::retrace_waits(), 0);
  // Attribute 0 is what the reset screen holds, so the text was not even drawn at its place.
  EXPECT_EQ(headless::attr_at(8, 3), 0);
}

}  // namespace

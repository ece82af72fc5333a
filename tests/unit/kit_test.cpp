// The screen kit on the headless console: output primitives and windows.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/headless/headless.h"
#include "screen/general.h"
#include "screen/tmouse.h"
#include "screen/twindow.h"

namespace {

// Draws through the kit's output routines and Twindow on an emulated screen, then reads characters
// and attributes back cell by cell. Columns and rows count from 1; the headless cell readers take
// the column first, while row() takes the row first. An attribute is background times 16 plus
// foreground, so 14 on 1 reads 0x1E. Cells read 0 after a reset, which is how a test tells that
// nothing was written there.
class Kit : public ::testing::Test {
 protected:
  // The reset comes first because determine_video_mode derives the segment from the mode then in
  // force.
  void SetUp() override {
    headless::reset();
    determine_video_mode();
  }
  static std::string row(int r, int from = 1, int to = 80) {
    char buf[90];
    headless::row_text(r, buf, from, to);
    return buf;
  }
  Mcursor mouse_;  // the windows hide and show its pointer
};

TEST_F(Kit, PrintatWrapsPastColumn80IntoTheNextRow) {
  printat(79, 3, 14, 1, "ABCDE");
  EXPECT_EQ(row(3, 79, 80), "AB");
  EXPECT_EQ(row(4, 1, 3), "CDE");
  EXPECT_EQ(headless::attr_at(2, 4), 0x1E);
}

TEST_F(Kit, PrintatPastTheLastCellWritesNothingOutsideTheScreen) {
  printat(79, 25, 7, 0, "XYZW");  // must not write beyond the cell array
  EXPECT_EQ(row(25, 79, 80), "XY");
}

// The left margin is (80 - length) / 2 rounded down: 27 characters leave 53 blanks, 26 go left and
// the text starts at column 27. With 79 characters the single blank stays at column 80.
TEST_F(Kit, PrintcCentresWithTheOddBlankOnTheRight) {
  struct Case {
    const char* text;
    int first;
  };
  const std::string t27(27, 'x'), t80(80, 'y'), t79(79, 'z');
  const Case cases[] = {{t27.c_str(), 27}, {t80.c_str(), 1}, {t79.c_str(), 1}, {"ab", 40}};
  for (const Case& c : cases) {
    headless::reset();
    determine_video_mode();
    printc(5, 7, 0, c.text);
    const int len = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(headless::char_at(c.first, 5), static_cast<uint8_t>(c.text[0])) << len;
    EXPECT_EQ(headless::char_at(c.first + len - 1, 5), static_cast<uint8_t>(c.text[len - 1]));
    // printc leaves the columns beside the text alone, so they still hold the 0 of the reset, not
    // a space.
    if (c.first > 1) {
      EXPECT_EQ(headless::char_at(c.first - 1, 5), 0) << len;
    }
    if (len == 79) {
      EXPECT_EQ(headless::char_at(80, 5), 0);
    }
  }
}

TEST_F(Kit, PrintcWithAnEmptyTextWritesNothing) {
  printc(5, 7, 0, "");
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(headless::attr_at(c, 5), 0);
}

TEST_F(Kit, ClearFillsEveryCellWithTheAttribute) {
  clear(' ', 14, 1);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(headless::char_at(c, r), ' ');
      ASSERT_EQ(headless::attr_at(c, r), 0x1E);
    }
  clear(' ', 7, 0);
  EXPECT_EQ(headless::attr_at(80, 25), 0x07);
}

// 143 is 128 + 15, bright white with the blink bit; 4 * 16 + 143 gives 207, or 0xCF.
TEST_F(Kit, BlinkingForegroundSetsBit7) {
  printat(1, 1, 143, 4, "!");
  EXPECT_EQ(headless::attr_at(1, 1), 0xCF);
}

TEST_F(Kit, FortyColumnModeHalvesTheRowButClearStillFillsAllCells) {
  headless::set_video_mode(1);
  printat(1, 2, 7, 0, "Q");  // row 2 starts at cell 40 in a 40-column mode
  // The 80-column view of char_at shows cell 40 as column 41 of row 1.
  EXPECT_EQ(headless::char_at(41, 1), 'Q');
  clear('.', 7, 0);
  EXPECT_EQ(headless::char_at(80, 25), '.');
}

TEST_F(Kit, VideoModeSelectsTheSegment) {
  const struct {
    uint8_t mode;
    uint16_t segment;
  } cases[] = {{3, 0xB800}, {1, 0xB800}, {7, 0xB000}, {0, 0xB000}, {2, 0xB000}};
  for (const auto& c : cases) {
    headless::set_video_mode(c.mode);
    determine_video_mode();
    EXPECT_EQ(video_memory().segment, c.segment) << int(c.mode);
  }
  // Mode 3 first puts a known 0xB800 in place, since the last case left 0xB000.
  headless::set_video_mode(3);
  determine_video_mode();
  headless::set_video_mode(0x13);
  determine_video_mode();  // a graphics mode leaves the address alone
  EXPECT_EQ(video_memory().segment, 0xB800);
}

TEST_F(Kit, FormattedOutputStopsAt81Characters) {
  const std::string longtext(200, 'L');
  // Of the 81 characters kept, 80 fill row 1 and just one spills over.
  vprintat(1, 1, 7, 0, "%s", longtext.c_str());
  EXPECT_EQ(headless::char_at(81 - 80, 2), 'L');  // 81st character on row 2
  EXPECT_EQ(headless::char_at(2, 2), 0);
}

TEST_F(Kit, CursorOnAndOff) {
  cursoroff();
  EXPECT_FALSE(headless::cursor_visible());
  cursoron();
  EXPECT_TRUE(headless::cursor_visible());
}

// --- windows ---------------------------------------------------------------

class Window : public Kit {};

TEST_F(Window, MainMenuWindowFrameInteriorAndShadow) {
  clear(' ', 14, 1);
  Twindow w(mouse_);
  w.init(12, 7, 68, 17, 14, 4, 1, 0, 1);
  w.setborder(0);
  // The frame is 57 by 11 cells and the shadow adds two columns and one row: 59 * 12 cells of two
  // bytes make 1416.
  EXPECT_EQ(w.getsize(), 1416);
  w.show();
  EXPECT_EQ(headless::char_at(12, 7), 0xDA);
  EXPECT_EQ(headless::char_at(68, 7), 0xBF);
  EXPECT_EQ(headless::char_at(12, 17), 0xC0);
  EXPECT_EQ(headless::char_at(68, 17), 0xD9);
  EXPECT_EQ(headless::char_at(40, 7), 0xC4);
  EXPECT_EQ(headless::char_at(12, 10), 0xB3);
  EXPECT_EQ(headless::attr_at(12, 7), 0x4E);
  EXPECT_EQ(headless::attr_at(68, 12), 0x4E);
  for (int r = 8; r <= 16; ++r)
    for (int c = 13; c <= 67; ++c) {
      ASSERT_EQ(headless::char_at(c, r), ' ');
      ASSERT_EQ(headless::attr_at(c, r) & 0xF0, 0x40);
    }
  // The shadow is offset by two columns and one row: it runs down columns 69 and 70 from row 8 and
  // along row 18 from column 14.
  for (int r = 8; r <= 17; ++r) {
    EXPECT_EQ(headless::attr_at(69, r), 0x00) << r;
    EXPECT_EQ(headless::attr_at(70, r), 0x00) << r;
  }
  EXPECT_EQ(headless::attr_at(69, 7), 0x1E);  // no shadow beside the top edge
  for (int c = 14; c <= 70; ++c) EXPECT_EQ(headless::attr_at(c, 18), 0x00) << c;
  EXPECT_EQ(headless::attr_at(13, 18), 0x1E);
  EXPECT_EQ(headless::char_at(30, 18), ' ');  // shadows keep the characters
}

TEST_F(Window, SizesOfBothProgramWindowsAndLeftShadow) {
  Twindow w(mouse_);
  w.init(5, 10, 75, 14, 14, 4, 1, 0, 1);
  EXPECT_EQ(w.getsize(), 876);
  w.init(5, 10, 75, 14, 14, 4, 0, 0, 1);
  EXPECT_EQ(w.getsize(), 71 * 5 * 2);
  clear(' ', 14, 1);
  // A last argument of 0 puts the shadow on the left: columns 8 and 9 from row 6 down, and row 9
  // from column 8 to 18, two short of the right edge.
  w.init(10, 5, 20, 8, 14, 4, 1, 0x70, 0);
  w.show();
  EXPECT_EQ(headless::attr_at(8, 6), 0x70);
  EXPECT_EQ(headless::attr_at(9, 8), 0x70);
  EXPECT_EQ(headless::attr_at(8, 9), 0x70);
  EXPECT_EQ(headless::attr_at(18, 9), 0x70);
  EXPECT_EQ(headless::attr_at(19, 9), 0x1E);
  EXPECT_EQ(headless::attr_at(8, 5), 0x1E);
}

TEST_F(Window, DoubleFrameOnlyForStyleOne) {
  const struct {
    int style;
    uint8_t corner;
  } cases[] = {{1, 0xC9}, {0, 0xDA}, {2, 0xDA}, {-1, 0xDA}};
  for (const auto& c : cases) {
    Twindow w(mouse_);
    w.init(10, 3, 30, 8, 15, 1, 0, 0, 0);
    w.setborder(static_cast<int16_t>(c.style));
    w.show();
    EXPECT_EQ(headless::char_at(10, 3), c.corner) << c.style;
  }
}

// Three line cells follow the corner, then the end piece 0xB4, so the text begins five columns
// right of the window's left edge, and 0xC3 closes it.
TEST_F(Window, TitleSitsInTheTopEdge) {
  Twindow w(mouse_);
  w.init(10, 3, 40, 8, 15, 1, 0, 0, 0);
  w.title("Test");
  w.show();
  EXPECT_EQ(headless::char_at(10, 3), 0xDA);
  for (int c = 11; c <= 13; ++c) EXPECT_EQ(headless::char_at(c, 3), 0xC4);
  EXPECT_EQ(headless::char_at(14, 3), 0xB4);
  EXPECT_EQ(row(3, 15, 18), "Test");
  EXPECT_EQ(headless::char_at(19, 3), 0xC3);
  for (int c = 20; c <= 39; ++c) EXPECT_EQ(headless::char_at(c, 3), 0xC4);
  EXPECT_EQ(headless::char_at(40, 3), 0xBF);
}

TEST_F(Window, HideRestoresExactlyWhatWasCovered) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; c += 7) printat(c, r, (r + c) % 16, r % 8, "pattern");
  uint8_t before[4000];
  std::memcpy(before, headless::cells(), sizeof before);
  Twindow w(mouse_);
  w.init(12, 7, 68, 17, 14, 4, 1, 0, 1);
  w.show();
  w.wprintat(2, 2, 14, 4, "text");
  w.hide();
  EXPECT_EQ(std::memcmp(before, headless::cells(), sizeof before), 0);
  // A window that grows reuses and widens its buffer.
  w.init(2, 2, 78, 22, 14, 4, 1, 0, 1);
  w.show();
  w.hide();
  EXPECT_EQ(std::memcmp(before, headless::cells(), sizeof before), 0);
}

// The second show saves a screen that already has the window on it, so hide puts that picture back
// and the frame stays. The covered cells return only if show and hide come in pairs.
TEST_F(Window, ShowingTwiceThenHidingLeavesTheWindow) {
  clear(' ', 14, 1);
  Twindow w(mouse_);
  w.init(12, 7, 68, 17, 14, 4, 1, 0, 1);
  w.show();
  w.show();
  w.hide();
  EXPECT_EQ(headless::char_at(12, 7), 0xDA);
}

TEST_F(Window, WprintcDropsRemainders) {
  clear(' ', 14, 1);
  Twindow w(mouse_);
  w.init(12, 7, 68, 17, 14, 4, 1, 0, 1);
  w.show();
  // 57 columns less 27 leave 30, so 15 go on each side and the text starts at 12 + 15 = 27.
  w.wprintc(1, 15, 4, std::string(27, 'v').c_str());
  EXPECT_EQ(headless::char_at(27, 8), 'v');
  EXPECT_EQ(headless::char_at(26, 8), ' ');
  w.init(5, 10, 75, 14, 14, 4, 1, 0, 1);
  w.show();
  w.wprintc(2, 143, 4, "FOSSIL driver does not exist");
  EXPECT_EQ(row(12, 26, 53), "FOSSIL driver does not exist");
  EXPECT_EQ(headless::attr_at(26, 12), 0xCF);
}

}  // namespace

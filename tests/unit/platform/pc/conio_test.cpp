// Rectangle copies of the console library on the headless console: a
// rectangle that reaches past the screen's edges copies what lies on the
// screen, reads blanks for the rest and never writes outside the screen.
#include "platform/conio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/bios.h"
#include "platform/headless/headless.h"

namespace {

constexpr int kCols = 80, kRows = 25;

// A screen of distinct cells: character and attribute from the position.
uint8_t char_at(int c, int r) {
  return static_cast<uint8_t>(c + r * 3);
}
uint8_t attr_at(int c, int r) {
  return static_cast<uint8_t>(0x10 + c * 5 + r);
}

void pattern() {
  uint8_t* cells = bios::video_segment(0xB800);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      cells[((r - 1) * kCols + c - 1) * 2] = char_at(c, r);
      cells[((r - 1) * kCols + c - 1) * 2 + 1] = attr_at(c, r);
    }
}

bool on_screen(int c, int r) {
  return c >= 1 && c <= kCols && r >= 1 && r <= kRows;
}

struct Rect {
  int left, top, right, bottom;
};

class ConioRects : public ::testing::TestWithParam<Rect> {
 protected:
  void SetUp() override {
    headless::reset();
    pattern();
  }
};

TEST_P(ConioRects, GettextReadsTheScreenAndBlanksOffIt) {
  const Rect q = GetParam();
  const int w = q.right - q.left + 1, h = q.bottom - q.top + 1;
  std::vector<uint8_t> got(static_cast<std::size_t>(w * h * 2) + 2, 0xEE);
  ASSERT_EQ(conio::gettext(q.left, q.top, q.right, q.bottom, got.data()), 1);
  for (int r = q.top; r <= q.bottom; ++r)
    for (int c = q.left; c <= q.right; ++c) {
      const std::size_t at = static_cast<std::size_t>(((r - q.top) * w + c - q.left) * 2);
      const bool on = on_screen(c, r);
      EXPECT_EQ(got[at], on ? char_at(c, r) : ' ') << c << "," << r;
      EXPECT_EQ(got[at + 1], on ? attr_at(c, r) : 0x07) << c << "," << r;
    }
  EXPECT_EQ(got[got.size() - 1], 0xEE);  // nothing past the rectangle's bytes
}

TEST_P(ConioRects, PuttextWritesOnlyTheCellsOnTheScreen) {
  const Rect q = GetParam();
  const int w = q.right - q.left + 1, h = q.bottom - q.top + 1;
  std::vector<uint8_t> in(static_cast<std::size_t>(w * h * 2));
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(0x80 + i % 97);
  ASSERT_EQ(conio::puttext(q.left, q.top, q.right, q.bottom, in.data()), 1);
  const uint8_t* cells = headless::cells();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      const uint8_t* cell = cells + ((r - 1) * kCols + c - 1) * 2;
      const bool inside = c >= q.left && c <= q.right && r >= q.top && r <= q.bottom;
      const std::size_t at = static_cast<std::size_t>(((r - q.top) * w + c - q.left) * 2);
      EXPECT_EQ(cell[0], inside ? in[at] : char_at(c, r)) << c << "," << r;
      EXPECT_EQ(cell[1], inside ? in[at + 1] : attr_at(c, r)) << c << "," << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, ConioRects,
                         ::testing::Values(Rect{5, 3, 20, 9},       // within the screen
                                           Rect{1, 1, 80, 25},      // the whole screen
                                           Rect{-2, 4, 6, 6},       // past the left edge
                                           Rect{75, 23, 83, 28},    // past the right and bottom
                                           Rect{-3, -1, 84, 2},     // past left, right and top
                                           Rect{82, 5, 90, 7},      // wholly right of the screen
                                           Rect{10, 26, 12, 27}));  // wholly below it

TEST(Conio, ClrscrBlanksTheWindowInItsAttributeOnly) {
  headless::reset();
  pattern();
  conio::window(3, 2, 6, 4);
  conio::textattr(0x1E);
  conio::clrscr();
  const uint8_t* cells = headless::cells();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) {
      const uint8_t* cell = cells + ((r - 1) * kCols + c - 1) * 2;
      const bool inside = c >= 3 && c <= 6 && r >= 2 && r <= 4;
      EXPECT_EQ(cell[0], inside ? ' ' : char_at(c, r)) << c << "," << r;
      EXPECT_EQ(cell[1], inside ? 0x1E : attr_at(c, r)) << c << "," << r;
    }
  conio::reset();
}

}  // namespace

// DOS console output on the cell array: where characters land and how the
// cursor moves.
#include "platform/pc/console_out.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/bios.h"

namespace {

// Runs console::putch on a local cell array and checks both the cells and the cursor, which putch
// moves through its row and col arguments. Rows and columns count from 0 here, so row 3, column 10
// lies at byte (3 * 80 + 10) * 2 = 500. A result of true stands for the bell.
struct ConsoleOut : ::testing::Test {
  uint8_t cells[bios::kCells * 2];
  void SetUp() override {
    for (int i = 0; i < bios::kCells; ++i) {
      cells[2 * i] = ' ';
      cells[2 * i + 1] = 0x1E;
    }
  }
  uint8_t ch(int row, int col) const { return cells[(row * 80 + col) * 2]; }
  uint8_t attr(int row, int col) const { return cells[(row * 80 + col) * 2 + 1]; }
};

TEST_F(ConsoleOut, WritesAtTheCursorKeepingTheColoursAndAdvances) {
  uint8_t row = 3, col = 10;
  EXPECT_FALSE(console::putch(cells, row, col, 'A'));
  EXPECT_FALSE(console::putch(cells, row, col, 0xC4));
  EXPECT_EQ(ch(3, 10), 'A');
  EXPECT_EQ(ch(3, 11), 0xC4);
  EXPECT_EQ(attr(3, 10), 0x1E);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 12);
}

TEST_F(ConsoleOut, ControlCharactersOnlyMoveTheCursor) {
  struct Case {
    uint8_t c, row, col, row_after, col_after;
    bool bell;
  };
  const Case cases[] = {
      {8, 5, 7, 5, 6, false},    {8, 5, 0, 5, 0, false},  {10, 5, 7, 6, 7, false},
      {10, 24, 7, 24, 7, false}, {13, 5, 7, 5, 0, false}, {7, 5, 7, 5, 7, true},
  };
  for (const Case& c : cases) {
    // Fresh cells for each case, so a stray write is pinned to the character that made it.
    SetUp();
    uint8_t row = c.row, col = c.col;
    EXPECT_EQ(console::putch(cells, row, col, c.c), c.bell) << int{c.c};
    EXPECT_EQ(row, c.row_after) << int{c.c};
    EXPECT_EQ(col, c.col_after) << int{c.c};
    for (int i = 0; i < bios::kCells; ++i) ASSERT_EQ(cells[2 * i], ' ') << int{c.c};
  }
}

TEST_F(ConsoleOut, LastColumnWrapsToTheNextRowAndStopsAtTheBottom) {
  uint8_t row = 2, col = 79;
  console::putch(cells, row, col, 'x');
  EXPECT_EQ(ch(2, 79), 'x');
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 0);
  // Row 24 has no row below it: the column returns to 0 and the row stays, with y still in the
  // corner.
  row = 24;
  col = 79;
  console::putch(cells, row, col, 'y');
  EXPECT_EQ(ch(24, 79), 'y');
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 0);
}

}  // namespace

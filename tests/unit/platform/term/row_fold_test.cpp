// Which rows of the 80 x 25 screen a window of 24 or 23 rows leaves out.
#include "platform/term/row_fold.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using rowfold::RowKind;

constexpr int kRows = bios::kRows, kCols = bios::kCols;
constexpr uint8_t kBackdrop = 0x1E, kTitle = 0x13, kLegend = 0x7E, kWindow = 0x4E, kShadow = 0x00;

// A screen as the program draws one, rows and columns counted from 1.
struct Screen {
  uint8_t cells[kRows * kCols * 2];
  Screen() { fill(1, kRows, kBackdrop); }
  void fill(int from, int to, uint8_t attr) {
    for (int r = from; r <= to; ++r)
      for (int c = 1; c <= kCols; ++c) put(c, r, ' ', attr);
  }
  void put(int col, int row, uint8_t ch, uint8_t attr) {
    uint8_t* cell = cells + 2 * ((row - 1) * kCols + col - 1);
    cell[0] = ch;
    cell[1] = attr;
  }
  void text(int col, int row, const char* s, uint8_t attr = kBackdrop) {
    for (; *s != '\0'; ++s) put(col++, row, static_cast<uint8_t>(*s), attr);
  }
  void centred(int row, const char* s, uint8_t attr) {
    text(static_cast<int>(kCols - std::strlen(s)) / 2 + 1, row, s, attr);
  }
  // A framed window with a shadow to its right and below, as the kit
  // draws one.
  void window(int x, int y, int x1, int y1) {
    for (int r = y; r <= y1; ++r)
      for (int c = x; c <= x1; ++c) {
        const bool edge = r == y || r == y1 || c == x || c == x1;
        put(c, r, edge ? (r == y || r == y1 ? 0xC4 : 0xB3) : ' ', kWindow);
      }
    for (int r = y + 1; r <= y1 + 1; ++r)
      for (int c = (r == y1 + 1 ? x + 2 : x1 + 1); c <= x1 + 2; ++c)
        cells[2 * ((r - 1) * kCols + c - 1) + 1] = kShadow;
  }
  RowKind kind(int row) const { return rowfold::kind_of_row(cells + 2 * (row - 1) * kCols); }
};

// The screen rows (from 1) the window leaves out.
std::vector<int> left_out(const rowfold::Fold& f) {
  std::vector<int> out;
  for (int r = 0; r < kRows; ++r)
    if (f.window_row(r) < 0) out.push_back(r + 1);
  return out;
}

// The editor with four ports: legend, title, two blocks of ten rows with
// two blank rows between them, and the prompt row (blank until a port is
// chosen).
Screen editor(bool prompt) {
  Screen s;
  s.text(1, 1, " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4] F8[Reset] F9[Save]      F10[Main] ",
         kLegend);
  s.centred(2, "     TALVORN Port Set Up     ", kTitle);
  for (int block : {3, 15})
    for (int r = block; r < block + 10; ++r) {
      s.text(17, r, r == block ? "Port 1" : "    Lock:  TRUE");
      s.text(57, r, r == block ? "Port 2" : "    Lock: FALSE");
    }
  if (prompt)
    s.text(1, 25, " Port 1 \xB3   Press \x18 or \x19 to select, <Enter> to accept", kLegend);
  return s;
}

TEST(RowFold, KindsOfRows) {
  Screen s;
  s.fill(2, 2, 0x07);                            // blank in another colour
  s.centred(3, "TALVORN Information", kTitle);   // a title
  s.text(5, 4, "TALVORN Information", kTitle);   // text off the middle
  s.centred(5, "Port 0     Port 1", kBackdrop);  // two texts apart
  s.text(1, 6, "x");                             // one character
  s.window(5, 7, 75, 11);                        // frame rows, shadow
  s.text(7, 9, "a notice", kWindow);             //
  s.text(20, 12, "hidden", kShadow);             // under a shadow
  s.put(40, 13, 'x', 0x11);                      // blue on blue
  struct Case {
    int row;
    RowKind kind;
  };
  const Case cases[] = {
      {1, RowKind::Blank}, {2, RowKind::Blank}, {3, RowKind::Title}, {4, RowKind::Text},
      {5, RowKind::Text},  {6, RowKind::Text},  {7, RowKind::Bare},  {8, RowKind::Bare},
      {9, RowKind::Text},  {11, RowKind::Bare}, {12, RowKind::Bare}, {13, RowKind::Blank},
  };
  for (const Case& c : cases) EXPECT_EQ(s.kind(c.row), c.kind) << "row " << c.row;
}

TEST(RowFold, BlankRowsGoFirstFromTheLongestRun) {
  const rowfold::Fold none = rowfold::whole();
  const Screen chosen = editor(true), choosing = editor(false);
  EXPECT_EQ(left_out(rowfold::choose(chosen.cells, 24, none)), (std::vector<int>{13}));
  EXPECT_EQ(left_out(rowfold::choose(chosen.cells, 23, none)), (std::vector<int>{13, 14}));
  // Before a port is chosen the prompt row is blank too; the gap between
  // the blocks is the longer run.
  EXPECT_EQ(left_out(rowfold::choose(choosing.cells, 23, none)), (std::vector<int>{13, 14}));

  // The main menu: its window between two runs of blank rows.
  Screen menu;
  menu.text(1, 1, " F1[Edit]  F2[Info]  F3[Status]        ESC[Exit] ", kLegend);
  menu.window(12, 7, 68, 17);
  menu.text(26, 8, "Vorrex Fossil Tool Ver 1.00b", kWindow);
  EXPECT_EQ(left_out(rowfold::choose(menu.cells, 24, none)), (std::vector<int>{19}));
  EXPECT_EQ(left_out(rowfold::choose(menu.cells, 23, none)), (std::vector<int>{19, 20}));
}

TEST(RowFold, AKeyNeverMakesTheScreenJump) {
  // Two ports: everything below the first block is blank. Choosing Port 3
  // fills the second block and the prompt row; the rows left out stay.
  Screen two_ports = editor(false);
  two_ports.fill(15, 25, kBackdrop);
  const rowfold::Fold before = rowfold::choose(two_ports.cells, 23, rowfold::whole());
  EXPECT_EQ(left_out(before), (std::vector<int>{13, 14}));
  const rowfold::Fold after = rowfold::choose(editor(true).cells, 23, before);
  EXPECT_EQ(after, before);

  // Rows left out stay out while they are blank, even where a fresh
  // choice would differ.
  Screen menu;
  menu.text(1, 1, " legend ", kLegend);
  menu.text(10, 10, "text");
  const rowfold::Fold first = rowfold::choose(menu.cells, 24, rowfold::whole());
  EXPECT_EQ(left_out(first), (std::vector<int>{11}));
  menu.text(10, 5, "more");
  EXPECT_EQ(rowfold::choose(menu.cells, 24, first), first);
  // Once a row left out shows something, it comes back.
  menu.text(10, 11, "now here");
  const rowfold::Fold moved = rowfold::choose(menu.cells, 24, first);
  EXPECT_GE(moved.window_row(10), 0);
  EXPECT_EQ(moved.rows, 24);
}

TEST(RowFold, ANoticeOverTheEditorGivesTheTitleRowThenItsShadowRow) {
  Screen s = editor(true);
  s.window(5, 10, 75, 14);
  s.text(7, 12, "/tmp/x/driver.state: cannot write the driver state file", kWindow);
  s.text(7, 13, "(it is read-only)", kWindow);
  for (int r = 1; r <= kRows; ++r) EXPECT_NE(s.kind(r), RowKind::Blank) << r;
  EXPECT_EQ(left_out(rowfold::choose(s.cells, 24, rowfold::whole())), (std::vector<int>{2}));
  EXPECT_EQ(left_out(rowfold::choose(s.cells, 23, rowfold::whole())), (std::vector<int>{2, 15}));
}

TEST(RowFold, RowsMapBothWays) {
  const rowfold::Fold f = rowfold::choose(editor(true).cells, 23, rowfold::whole());
  ASSERT_EQ(f.rows, 23);
  EXPECT_EQ(f.window_row(0), 0);
  EXPECT_EQ(f.window_row(11), 11);
  EXPECT_EQ(f.window_row(12), -1);
  EXPECT_EQ(f.window_row(14), 12);
  EXPECT_EQ(f.window_row(24), 22);
  EXPECT_EQ(f.screen_row(12), 14);
  EXPECT_EQ(f.screen_row(22), 24);
  EXPECT_EQ(f.screen_row(23), -1);
  for (int w = 0; w < f.rows; ++w) EXPECT_EQ(f.window_row(f.screen_row(w)), w);
  const rowfold::Fold all = rowfold::choose(editor(true).cells, 25, f);
  EXPECT_EQ(all, rowfold::whole());
}

}  // namespace

// The terminal's mouse feed: curses' mouse events as the reports of the
// text-mode mouse driver, on the screen rows that the window shows, also
// when a window of 24 or 23 rows leaves rows out.
#include "platform/term/mouse.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/mouse_driver.h"

namespace {

struct Seen {
  unsigned buttons;
  int col, row;  // cells, from 0
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;

mouse::Regs call(uint16_t function) {
  mouse::Regs r{};
  r.ax = function;
  mousedrv::call(r);
  return r;
}

// The driver's event handler: where the pointer is and what is down.
void record() {
  const mouse::Regs r = call(0x03);
  g_seen.push_back({r.bx, r.cx / 8, r.dx / 8});
}

class TermMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    mousedrv::attach(true);
    call(0x00);
    call(0x20);
    mouse::Regs r{};
    r.ax = 0x14;
    r.cx = 0x7F;  // every event
    r.handler = record;
    mousedrv::call(r);
    g_seen.clear();
  }
  void TearDown() override { mousedrv::attach(false); }

  static void click(int col, int window_row, const rowfold::Fold& fold) {
    MEVENT ev{};
    ev.x = col;
    ev.y = window_row;
    ev.bstate = BUTTON1_CLICKED;
    termmouse::take_event(ev, fold);
  }
};

// A fold as a window of 23 rows shows the editor: rows 13 and 14 (12 and
// 13 from 0) left out.
rowfold::Fold without_rows_13_and_14() {
  rowfold::Fold f;
  f.rows = 0;
  for (int r = 0; r < bios::kRows; ++r)
    if (r != 12 && r != 13) f.shown[f.rows++] = static_cast<uint8_t>(r);
  return f;
}

TEST_F(TermMouse, AClickIsAPressAndAReleaseOnTheScreenRowShown) {
  click(20, 9, rowfold::whole());
  EXPECT_EQ(g_seen, (std::vector<Seen>{{1, 20, 9}, {0, 20, 9}}));

  // Below the rows left out, a window row shows a later screen row.
  g_seen.clear();
  const rowfold::Fold fold = without_rows_13_and_14();
  click(57, 12, fold);
  click(17, 22, fold);
  click(5, 11, fold);
  EXPECT_EQ(g_seen,
            (std::vector<Seen>{
                {1, 57, 14}, {0, 57, 14}, {1, 17, 24}, {0, 17, 24}, {1, 5, 11}, {0, 5, 11}}));
}

TEST_F(TermMouse, PressesReleasesAndMovesOfEachButton) {
  const rowfold::Fold fold = without_rows_13_and_14();
  MEVENT ev{};
  ev.x = 30;
  ev.y = 20;
  ev.bstate = BUTTON3_PRESSED;
  termmouse::take_event(ev, fold);
  ev.bstate = REPORT_MOUSE_POSITION;
  ev.x = 31;
  termmouse::take_event(ev, fold);
  ev.bstate = BUTTON3_RELEASED;
  termmouse::take_event(ev, fold);
  EXPECT_EQ(g_seen, (std::vector<Seen>{{2, 30, 22}, {2, 31, 22}, {0, 31, 22}}));
}

TEST_F(TermMouse, BelowTheScreenIsItsLastRow) {
  click(0, 40, rowfold::whole());
  click(0, 23, without_rows_13_and_14());
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[0].row, 24);
  EXPECT_EQ(g_seen[2].row, 24);
}

}  // namespace

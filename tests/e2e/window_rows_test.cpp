// Windows of 24 and 23 rows (a VT100, most terminal emulators at their
// start, tmux or screen with a status line) show every screen the program
// has with nothing hidden that 80 x 25 shows: each screen is compared with
// the same screen in an 80 x 25 window, row for row and cell for cell. A
// window smaller still gets a notice that fits it, and Esc there leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using e2e::Key;
using e2e::PtySession;
using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

// The program on one screen: the keys that lead there, and the text that
// tells it is complete (looked for anywhere on the screen).
struct Visit {
  const char* name;
  std::vector<Key> keys;
  const char* shown;
  bool no_ini = false;            // started where there is no TALVORN.INI
  bool read_only_driver = false;  // the driver's state file cannot be written
};

const Visit kVisits[] = {
    {"MainMenu", {}, "[Status]  To change opened port DTS/RTS status"},
    {"EditorChoosingAPort", {Key::F1}, "CharLen: 8                  CharLen: 8"},
    {"EditorOnAField", {Key::F1, Key::F1}, "to select, <Enter> to accept"},
    {"PathPrompt", {Key::F1}, "TALVORN.INI path =", true},
    {"Information", {Key::F2}, "BAud Rate : ?227"},
    {"Status", {Key::F3}, "Port 3 does not opened"},
    // F8 on a field hands the port's settings to a driver that cannot
    // write its state: a notice over the editor, which covers the
    // editor's blank rows.
    {"NoticeOverTheEditor", {Key::F1, Key::F1, Key::F8}, "read-only)", false, true},
};

void PrintTo(const Visit& v, std::ostream* os) {
  *os << v.name;
}

std::string row_of(const e2e::Screen& s, int row) {
  return s.row_text(row);
}

// Two cells look the same: character, colours (a blank's foreground does
// not show) and attributes.
bool same_cell(const e2e::Cell& a, const e2e::Cell& b) {
  const bool blank = a.text == " " && !a.reverse;
  return a.text == b.text && (blank || a.fg == b.fg) && a.bg == b.bg && a.bold == b.bold &&
         a.blink == b.blink && a.reverse == b.reverse;
}

bool same_row(const e2e::Screen& a, int ra, const e2e::Screen& b, int rb) {
  for (int c = 1; c <= a.cols; ++c)
    if (!same_cell(a.cell(c, ra), b.cell(c, rb))) return false;
  return true;
}

// Nothing but blanks in one background.
bool blank_row(const e2e::Screen& s, int row) {
  for (int c = 1; c <= s.cols; ++c) {
    const e2e::Cell& cell = s.cell(c, row);
    if (cell.text != " " || cell.bg != s.cell(1, row).bg || cell.reverse) return false;
  }
  return true;
}

// The rows of the 80 x 25 screen that the lower window leaves out, after
// checking that it shows every other row unchanged and in order; "" and
// no rows when it does not.
std::vector<int> rows_left_out(const e2e::Screen& full, const e2e::Screen& low, std::string& why) {
  std::vector<int> out;
  int f = 1;
  for (int l = 1; l <= low.rows; ++l, ++f) {
    while (f <= full.rows && !same_row(full, f, low, l)) out.push_back(f++);
    if (f > full.rows) {
      why =
          "window row " + std::to_string(l) + " is no row of the screen: '" + row_of(low, l) + "'";
      return {};
    }
  }
  for (; f <= full.rows; ++f) out.push_back(f);
  return out;
}

class WindowRows : public ::testing::TestWithParam<std::tuple<int, Visit>> {
 protected:
  void SetUp() override {
    const Visit& v = std::get<1>(GetParam());
    if (!v.no_ini)
      write_file(dir_.path() + "/TALVORN.INI", read_file(TALV_FIXTURES "/talvorn_default.ini"));
    write_file(dir_.path() + "/driver.state",
               read_file(TALV_FIXTURES "/../../examples/talvorn-driver.state"));
    if (v.read_only_driver) chmod((dir_.path() + "/driver.state").c_str(), 0444);
  }
  e2e::Options options(int rows) const {
    e2e::Options o;
    o.cwd = dir_.path();
    o.driver = "emulated:" + dir_.path() + "/driver.state";
    o.rows = rows;
    return o;
  }
  TempDir dir_;
};

// Both windows get the same keys at once (a notice stays three seconds);
// the lower one must show the 80 x 25 screen less rows that show nothing:
// blank rows, and where a notice covers those, the title row and rows
// without text (the notice's shadow).
TEST_P(WindowRows, ShowTheWholeScreenLessRowsThatShowNothing) {
  const int rows = std::get<0>(GetParam());
  const Visit& visit = std::get<1>(GetParam());
  PtySession full(options(25)), low(options(rows));
  auto complete = [&](const PtySession& s) {
    return s.screen_text().find(visit.shown) != std::string::npos;
  };
  ASSERT_TRUE(
      full.settle([&] { return full.screen_text().find("[Status]") != std::string::npos; }, 150))
      << full.screen_text();
  ASSERT_TRUE(
      low.settle([&] { return low.screen_text().find("[Status]") != std::string::npos; }, 150))
      << low.screen_text();
  for (Key k : visit.keys) {
    full.send_key(k);
    low.send_key(k);
  }
  ASSERT_TRUE(full.settle([&] { return complete(full); }, 200)) << full.screen_text();
  ASSERT_TRUE(low.settle([&] { return complete(low); }, 200)) << low.screen_text();
  const e2e::Screen a = full.snapshot(), b = low.snapshot();

  std::string why;
  const std::vector<int> out = rows_left_out(a, b, why);
  ASSERT_EQ(why, "") << "\n" << a.text() << "\n" << b.text();
  ASSERT_EQ(static_cast<int>(out.size()), 25 - rows);
  const bool notice = visit.read_only_driver;
  for (int r : out) {
    if (notice) {
      // The title row, or a row without text.
      const std::string text = row_of(a, r);
      const bool title = text.find("TALVORN Port Set Up") != std::string::npos;
      bool letters = false;
      for (int c = 1; c <= a.cols; ++c) {
        const e2e::Cell& cell = a.cell(c, r);
        if (cell.text.size() == 1 && std::isalnum(static_cast<unsigned char>(cell.text[0])) &&
            cell.fg != cell.bg)
          letters = true;
      }
      EXPECT_TRUE(title || !letters) << "row " << r << " left out: " << text;
    } else {
      EXPECT_TRUE(blank_row(a, r)) << "row " << r << " left out: " << row_of(a, r);
    }
  }
  // The legend row stays on top; the editor's prompt row at the bottom.
  EXPECT_EQ(row_of(b, 1), row_of(a, 1));
  if (std::string(visit.name) == "EditorOnAField") {
    EXPECT_EQ(row_of(b, rows), row_of(a, 25));
  }

  // The cursor stands on the same text.
  EXPECT_EQ(b.cursor_shown, a.cursor_shown);
  if (a.cursor_shown) {
    EXPECT_EQ(b.cursor_col, a.cursor_col);
    EXPECT_EQ(row_of(b, b.cursor_row), row_of(a, a.cursor_row));
  }
  full.send("\x1b\x1b\x1b");
  low.send("\x1b\x1b\x1b");
}

std::string visit_name(const ::testing::TestParamInfo<std::tuple<int, Visit>>& info) {
  return std::get<1>(info.param).name + std::to_string(std::get<0>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, WindowRows,
                         ::testing::Combine(::testing::Values(24, 23),
                                            ::testing::ValuesIn(kVisits)),
                         visit_name);

// The row that shows a text; 0 when none does.
int row_showing(const PtySession& s, const std::string& text, int rows) {
  for (int r = 1; r <= rows; ++r)
    if (s.screen_row(r).find(text) != std::string::npos) return r;
  return 0;
}

// A key that fills a blank row (the editor's prompt row, once a port is
// chosen) does not move the rows shown: the rows left out stay out.
TEST(WindowRowsStay, ChoosingAPortMovesNoRow) {
  TempDir dir;
  write_file(dir.path() + "/TALVORN.INI", read_file(TALV_FIXTURES "/talvorn_default.ini"));
  for (int rows : {24, 23}) {
    e2e::Options o;
    o.cwd = dir.path();
    o.rows = rows;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_text(1, " F1[Edit]")) << s.screen_text();
    s.send_key(Key::F1);
    ASSERT_TRUE(s.settle([&] { return row_showing(s, "Port 3", rows) > 0; }, 150))
        << s.screen_text();
    const int port3 = row_showing(s, "Port 3", rows), port1 = row_showing(s, "Port 1", rows);
    s.send_key(Key::F1);
    ASSERT_TRUE(s.settle([&] { return row_showing(s, "to select", rows) == rows; }, 150))
        << s.screen_text();
    EXPECT_EQ(row_showing(s, "Port 3", rows), port3) << rows;
    EXPECT_EQ(row_showing(s, "Port 1", rows), port1) << rows;
    s.send("\x1b\x1b");
    EXPECT_EQ(s.wait_exit(), 255);
  }
}

// The notice's rows joined by blanks: the text as it reads.
std::string notice_text(const PtySession& s, int rows) {
  std::string text;
  for (int r = 1; r <= rows; ++r) {
    std::string row = s.screen_row(r);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (row.empty()) continue;
    if (!text.empty()) text += ' ';
    text += row;
  }
  return text;
}

// A window too small for the screen: the notice says what it needs,
// wrapped to the window at blanks (no word cut), and Esc leaves the
// program with the status of Esc in the main menu.
TEST(SmallWindow, NoticeFitsAndEscLeaves) {
  struct Case {
    int rows, cols;
    const char* text;
  };
  const Case cases[] = {
      {20, 60,
       "TALVTOOL needs a window of at least 80x23. Make this one larger, or press Esc to leave."},
      {22, 80,
       "TALVTOOL needs a window of at least 80x23. Make this one larger, or press Esc to leave."},
      {6, 20,
       "TALVTOOL needs a window of at least 80x23. Make this one larger, or press Esc to leave."},
      {3, 16, "TALVTOOL needs at least 80x23. Esc leaves."},
      {2, 12, "Needs 80x23. Esc leaves."},
  };
  for (const Case& c : cases) {
    e2e::Options o;
    o.rows = c.rows;
    o.cols = c.cols;
    PtySession s(o);
    ASSERT_TRUE(s.settle([&] { return notice_text(s, c.rows) == c.text; }, 150))
        << c.cols << "x" << c.rows << ":\n"
        << s.screen_text();
    // Keys typed meanwhile change nothing.
    s.send_key(Key::F1);
    s.send("q");
    s.pump(100);
    EXPECT_EQ(notice_text(s, c.rows), c.text);
    s.send_key(Key::Esc);
    EXPECT_EQ(s.wait_exit(), 255) << c.cols << "x" << c.rows;
    EXPECT_EQ(e2e::terminal_not_given_back(s), "");
  }
}

// Ctrl+L draws the notice again; a window that grows shows the screen.
TEST(SmallWindow, GrowsBackToTheScreen) {
  e2e::Options o;
  o.rows = 20;
  o.cols = 60;
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text(1, "TALVTOOL needs a window of at least 80x23.")) << s.screen_text();
  s.resize(23, 80);
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find("[Status]") != std::string::npos; }))
      << s.screen_text();
  EXPECT_EQ(s.screen_row(1).substr(0, 9), " F1[Edit]");
  s.send_key(Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
}

}  // namespace

// The main menu of the real program on an emulated terminal.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_session.h"

namespace {

using e2e::Cell;
using e2e::Key;
using e2e::PtySession;

// The characters of cells col .. col + len - 1 of a row, in UTF-8.
std::string text_at(const PtySession& s, int col, int row, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c) out += s.cell(c, row).text;
  return out;
}

// The menu is complete once the whole frame is in: the texts, the bottom
// shadow, and the last cells of the first and last rows.
bool menu_shown(const PtySession& s) {
  return s.screen_row(15).find("[Status]") != std::string::npos &&
         s.cell(70, 18).bg == e2e::kBlack && s.cell(80, 25).bg == e2e::kBlue &&
         s.cell(80, 1).bg == e2e::kLightGrey;
}

struct Placed {
  int col, row;
  const char* text;
  int fg;
};

constexpr const char* kHeader =
    " F1[Edit]  F2[Info]  F3[Status]                                       ESC[Exit] ";

constexpr Placed kMenuTexts[] = {
    {26, 8, "Vorrex Fossil Tool Ver 1.00b", e2e::kWhite},
    {14, 9, "[Edit]    To edit talvorn.ini file for talvorn", e2e::kYellow},
    {24, 10, "configuration", e2e::kYellow},
    {14, 12, "[Info]    To view fossil input/output buffer size and", e2e::kYellow},
    {24, 13, "baud rate", e2e::kYellow},
    {14, 15, "[Status]  To change opened port DTS/RTS status", e2e::kYellow},
};

TEST(MainMenu, IsDrawnWithItsColoursFrameAndShadow) {
  PtySession s;
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  EXPECT_TRUE(s.alternate_screen());
  EXPECT_FALSE(s.cursor_visible());

  EXPECT_EQ(s.screen_row(1), kHeader);
  for (int c = 1; c <= 80; ++c) {
    const Cell cell = s.cell(c, 1);
    ASSERT_EQ(cell.fg, e2e::kYellow) << "column " << c;
    ASSERT_EQ(cell.bg, e2e::kLightGrey) << "column " << c;
  }

  for (const Placed& p : kMenuTexts) {
    const int len = static_cast<int>(std::string(p.text).size());
    EXPECT_EQ(text_at(s, p.col, p.row, len), p.text) << "row " << p.row;
    EXPECT_EQ(s.cell(p.col, p.row).fg, p.fg) << p.text;
    EXPECT_EQ(s.cell(p.col + len - 1, p.row).bg, e2e::kRed) << p.text;
  }

  // Single frame, yellow on red, columns 12 to 68 and rows 7 to 17.
  EXPECT_EQ(s.cell(12, 7).text, "┌");
  EXPECT_EQ(s.cell(68, 7).text, "┐");
  EXPECT_EQ(s.cell(12, 17).text, "└");
  EXPECT_EQ(s.cell(68, 17).text, "┘");
  for (int c = 13; c <= 67; ++c) {
    ASSERT_EQ(s.cell(c, 7).text, "─") << c;
    ASSERT_EQ(s.cell(c, 17).text, "─") << c;
  }
  for (int r = 8; r <= 16; ++r) {
    ASSERT_EQ(s.cell(12, r).text, "│") << r;
    ASSERT_EQ(s.cell(68, r).text, "│") << r;
  }
  for (const auto& [c, r] : {std::pair{12, 7}, {68, 17}, {40, 7}, {12, 12}}) {
    EXPECT_EQ(s.cell(c, r).fg, e2e::kYellow);
    EXPECT_EQ(s.cell(c, r).bg, e2e::kRed);
  }
  EXPECT_EQ(s.cell(40, 11).bg, e2e::kRed);  // the interior

  // Black shadow two columns right of the frame from row 8 and one row
  // below it from column 14; the rest of the screen blue.
  for (int r = 8; r <= 17; ++r) {
    ASSERT_EQ(s.cell(69, r).bg, e2e::kBlack) << r;
    ASSERT_EQ(s.cell(70, r).bg, e2e::kBlack) << r;
  }
  for (int c = 14; c <= 70; ++c) ASSERT_EQ(s.cell(c, 18).bg, e2e::kBlack) << c;
  for (const auto& [c, r] :
       {std::pair{69, 7}, {71, 8}, {13, 18}, {71, 18}, {11, 10}, {1, 2}, {80, 25}, {1, 25}}) {
    EXPECT_EQ(s.cell(c, r).bg, e2e::kBlue) << c << "," << r;
    EXPECT_EQ(s.cell(c, r).text, " ");
  }
}

TEST(MainMenu, OtherKeysChangeNothingAndEscLeavesWith255) {
  PtySession s;
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  const e2e::Screen menu = s.snapshot();

  s.send_key(Key::F4);
  s.send_key(Key::F10);
  s.send("aZ7+-");
  s.send_key(Key::Enter);
  s.send_key(Key::Down);
  s.send_key(Key::Left);
  s.send_key(Key::Backspace);
  s.send_key(Key::F12);
  // None of them ends the program (the wait runs out, the program lives).
  EXPECT_EQ(s.wait_exit(300), -1);
  s.send_key(Key::Esc);
  ASSERT_EQ(s.wait_exit(), 255) << s.screen_text();

  // The program's screen as it was when the program left: still the menu
  // (the last row is the terminal's own, cleared on the way out).
  const e2e::Screen& last = s.last_alternate_screen();
  ASSERT_EQ(last.rows, 25);
  for (int r = 1; r <= 24; ++r) {
    EXPECT_EQ(last.row_text(r), menu.row_text(r)) << "row " << r;
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(last.cell(c, r).fg, menu.cell(c, r).fg) << c << "," << r;
      ASSERT_EQ(last.cell(c, r).bg, menu.cell(c, r).bg) << c << "," << r;
    }
  }
  // The terminal is back as it was: normal screen, cursor shown.
  EXPECT_FALSE(s.alternate_screen());
  EXPECT_TRUE(s.cursor_visible());
}

TEST(MainMenu, EscIsTakenWithoutCursesLongWait) {
  PtySession s;
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send_key(Key::Esc);
  // A lone Esc must not wait for the default second of curses.
  EXPECT_EQ(s.wait_exit(600), 255);
}

TEST(MainMenu, EightColourTerminalShowsBrightForegroundsBold) {
  e2e::Options o;
  o.term = "xterm";
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text(15, "[Status]")) << s.screen_text();
  ASSERT_TRUE(s.wait_until([&] { return s.cell(70, 18).bg == e2e::kBlack; }));
  const Cell header = s.cell(2, 1);
  EXPECT_EQ(header.fg, e2e::kBrown);  // yellow is bright brown
  EXPECT_TRUE(header.bold);
  EXPECT_EQ(header.bg, e2e::kLightGrey);
  EXPECT_EQ(s.cell(12, 7).text, "┌");
  EXPECT_EQ(s.cell(40, 11).bg, e2e::kRed);
  // A blank shows neither bold nor its foreground: it may keep the pen's.
  EXPECT_EQ(s.cell(40, 11).text, " ");
}

TEST(MainMenu, FrameUsesLineGraphicsOutsideUtf8) {
  e2e::Options o;
  o.lang.assign(1, 'C');  // assigned as a character: GCC 12 at -O2 misreads a one-letter literal
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text(15, "[Status]")) << s.screen_text();
  ASSERT_TRUE(s.wait_until([&] { return s.cell(68, 17).text == "┘"; })) << s.screen_text();
  EXPECT_EQ(s.cell(12, 7).text, "┌");
  EXPECT_EQ(s.cell(40, 7).text, "─");
  EXPECT_EQ(s.cell(12, 9).text, "│");
  EXPECT_EQ(s.cell(12, 7).bg, e2e::kRed);
}

}  // namespace

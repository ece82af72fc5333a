// The terminal is given back on every way out, and the screen follows the
// window's size.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/pty_session.h"

namespace {

bool menu_shown(const e2e::PtySession& s) {
  return s.screen_row(15).find("[Status]") != std::string::npos && s.cell(70, 18).bg == e2e::kBlack;
}

void expect_terminal_restored(const e2e::PtySession& s) {
  EXPECT_FALSE(s.alternate_screen());
  EXPECT_TRUE(s.cursor_visible());
}

TEST(TerminalLife, SignalsEndTheProgramWith128PlusSignalAndRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    e2e::PtySession s;
    ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
    kill(s.pid(), sig);
    EXPECT_EQ(s.wait_exit(), 128 + sig) << strsignal(sig);
    expect_terminal_restored(s);
  }
}

TEST(TerminalLife, CtrlCOnTheKeyboardInterrupts) {
  e2e::PtySession s;
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send("\x03");
  EXPECT_EQ(s.wait_exit(), 128 + SIGINT);
  expect_terminal_restored(s);
}

TEST(TerminalLife, HangUpOfTheTerminalEndsTheProgramLikeSighup) {
  e2e::PtySession s;
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.hang_up();
  EXPECT_EQ(s.wait_exit(), 128 + SIGHUP);
}

TEST(TerminalLife, SmallWindowShowsANoticeAndDropsKeysTypedBlind) {
  e2e::Options o;
  o.rows = 22;
  e2e::PtySession s(o);
  ASSERT_TRUE(s.wait_for_text(1, "TALVTOOL needs a window of at least 80x23.")) << s.screen_text();
  // Typed blind: F1 F1 would open the editor on Port 1, F9 would save.
  // None of them counts (Esc, which leaves, is the notice's own key).
  s.send_key(e2e::Key::F1, 2);
  s.send_key(e2e::Key::F9);
  s.resize(25, 79);
  ASSERT_TRUE(s.wait_for_text(1, "TALVTOOL needs a window of at least 80x23."));
  s.send_key(e2e::Key::F1);
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  EXPECT_EQ(s.cell(12, 7).text, "┌");
  EXPECT_EQ(s.cell(1, 1).bg, e2e::kLightGrey);
  s.pump(300);
  EXPECT_TRUE(menu_shown(s)) << s.screen_text();
  EXPECT_EQ(s.wait_exit(50), -1) << "a key typed blind was taken";
  s.send_key(e2e::Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
  expect_terminal_restored(s);
}

TEST(TerminalLife, ResizeRedrawsTheWholeScreen) {
  e2e::Options o;
  o.rows = 30;
  o.cols = 100;
  e2e::PtySession s(o);
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  // Nothing on the screen changes, yet after SIGWINCH every text is sent
  // again: the terminal may have mangled what it showed.
  const std::size_t mark = s.output().size();
  s.resize(26, 85);
  ASSERT_TRUE(s.wait_until([&] {
    return s.output().find("ESC[Exit]", mark) != std::string::npos &&
           s.output().find("[Status]  To change", mark) != std::string::npos;
  })) << s.output().substr(mark);
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  EXPECT_EQ(s.screen_row(1).substr(0, 80),
            " F1[Edit]  F2[Info]  F3[Status]                                       ESC[Exit] ");
  s.send_key(e2e::Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
}

// The screen is 80 x 25 whatever the window: what lies beyond it is
// cleared once, and a huge window costs no memory of its own.
TEST(TerminalLife, AHugeWindowCostsNoMoreMemoryThanTheScreen) {
  auto peak_kb = [](int rows, int cols) {
    e2e::Options o;
    o.rows = rows;
    o.cols = cols;
    e2e::PtySession s(o);
    EXPECT_TRUE(s.wait_until([&] { return menu_shown(s); }, 20000)) << rows << "x" << cols;
    for (e2e::Key k : {e2e::Key::F3, e2e::Key::Down, e2e::Key::Esc, e2e::Key::F1, e2e::Key::Esc})
      s.send_key(k);
    EXPECT_TRUE(s.wait_until([&] { return menu_shown(s); }, 20000));
    s.send_key(e2e::Key::Esc);
    EXPECT_EQ(s.wait_exit(20000), 255) << rows << "x" << cols;
    EXPECT_EQ(s.cell(cols, rows).text, " ") << "the far corner is blank";
    return s.peak_memory_kb();
  };
  const long small = peak_kb(25, 80);
  const long huge = peak_kb(500, 2000);
  ASSERT_GT(small, 0);
  // A copy of a 2000 x 500 window in curses takes tens of megabytes.
  EXPECT_LT(huge, small + 4096) << "80x25: " << small << " KB, 2000x500: " << huge << " KB";
}

}  // namespace

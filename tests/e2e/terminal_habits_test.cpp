// What users of full-screen terminal tools rely on: Ctrl+Z and fg under a
// shell with job control, Ctrl+L after something wrote over the screen,
// Alt+digit for the function keys, both forms of the cursor and function
// keys whatever terminfo says, ESCDELAY on slow links, and odd bytes that
// never take the keyboard away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using e2e::PtySession;
using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

bool menu_shown(const PtySession& s) {
  return s.screen_row(1).rfind(" F1[Edit]  F2[Info]  F3[Status]", 0) == 0 &&
         s.screen_row(15).find("[Status]  To change opened port DTS/RTS status") !=
             std::string::npos &&
         s.cell(68, 17).text == "┘";
}

bool editor_shown(const PtySession& s) {
  return s.screen_row(6).find("    Lock:  TRUE") != std::string::npos;
}

// The first cells where two screens differ in character or colours; ""
// when they look the same (a blank's foreground does not show).
std::string differences(const e2e::Screen& a, const e2e::Screen& b) {
  if (a.rows != b.rows || a.cols != b.cols) return "sizes differ";
  std::string out;
  int shown = 0;
  for (int r = 1; r <= a.rows; ++r)
    for (int c = 1; c <= a.cols; ++c) {
      const e2e::Cell &x = a.cell(c, r), &y = b.cell(c, r);
      const bool blank = x.text == " " && !x.reverse && !x.underline;
      if (x.text == y.text && (blank || x.fg == y.fg) && x.bg == y.bg && x.bold == y.bold &&
          x.blink == y.blink && x.reverse == y.reverse)
        continue;
      if (shown++ >= 5) continue;
      // Appended piece by piece: GCC 12 at -O2 misreads a literal put in
      // front of a string as an overlapping copy.
      for (const std::string& piece :
           {std::string(1, '('), std::to_string(c), std::string(1, ','), std::to_string(r),
            std::string(") '"), x.text, std::string("' "), std::to_string(x.fg),
            std::string(1, '/'), std::to_string(x.bg), std::string(" vs '"), y.text,
            std::string("' "), std::to_string(y.fg), std::string(1, '/'), std::to_string(y.bg),
            std::string("; ")})
        out += piece;
    }
  return out;
}

// Alt+digit as terminals send it: Esc, then the digit.
std::string alt(char digit) {
  return std::string("\x1b") + digit;
}

void sleep_ms(int ms) {
  poll(nullptr, 0, ms);
}

// A directory with TALVORN.INI and a copy of the example driver state.
class Habits : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_ = read_file(TALV_FIXTURES "/talvorn_default.ini");
    write_file(dir_.path() + "/TALVORN.INI", ini_);
    write_file(dir_.path() + "/driver.state",
               read_file(TALV_FIXTURES "/../../examples/talvorn-driver.state"));
  }
  e2e::Options options() const {
    e2e::Options o;
    o.cwd = dir_.path();
    o.driver = "emulated:" + dir_.path() + "/driver.state";
    return o;
  }
  TempDir dir_;
  std::string ini_;
};

TEST_F(Habits, CtrlZGivesTheShellBackAndFgDrawsTheWholeScreen) {
  e2e::Options o = options();
  o.binary = "/bin/bash";
  o.args = {"--norc", "--noprofile", "-i"};
  o.driver.clear();
  o.env = {{"PS1", "$ "}, {"HISTFILE", "/dev/null"}};
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text(1, "$ ")) << s.screen_text();
  s.send(std::string(TALV_BINARY) + " --driver=emulated:driver.state\r");
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  // The status screen: colours, a frame and the port lines to compare.
  s.send_key(e2e::Key::F3);
  ASSERT_TRUE(s.wait_for_text(19, "RTS : ON")) << s.screen_text();
  const e2e::Screen before = s.snapshot();

  s.send("\x1a");  // Ctrl+Z
  ASSERT_TRUE(s.wait_until([&] {
    return !s.alternate_screen() && s.screen_text().find("Stopped") != std::string::npos;
  })) << s.screen_text();
  EXPECT_EQ(e2e::terminal_not_given_back(s), "");
  // The shell reads lines again, echoing them.
  s.send("echo back-in-the-$((6*7))\r");
  ASSERT_TRUE(s.wait_until([&] {
    return s.screen_text().find("back-in-the-42") != std::string::npos;
  })) << s.screen_text();

  s.send("fg\r");
  ASSERT_TRUE(s.wait_until([&] {
    return s.alternate_screen() && differences(s.snapshot(), before) == "";
  })) << differences(s.snapshot(), before)
      << "\n"
      << s.screen_text();
  EXPECT_FALSE(s.cursor_visible());
  // Keys work as before: Esc back to the menu, Esc out.
  s.send_key(e2e::Key::Esc);
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send_key(e2e::Key::Esc);
  ASSERT_TRUE(s.wait_until([&] { return !s.alternate_screen(); })) << s.screen_text();
  s.send("echo status=$?\r");
  EXPECT_TRUE(s.wait_until([&] { return s.screen_text().find("status=255") != std::string::npos; }))
      << s.screen_text();
  s.send("exit\r");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(read_file(dir_.path() + "/TALVORN.INI"), ini_);
}

TEST_F(Habits, CtrlLDrawsTheWholeScreenAgainAfterItWasOverwritten) {
  PtySession s(options());
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send_key(e2e::Key::F1);
  ASSERT_TRUE(s.wait_until([&] { return editor_shown(s); })) << s.screen_text();
  s.send_key(e2e::Key::F2);  // Port 2, a field selected
  ASSERT_TRUE(s.wait_for_text(25, " Port 2 ")) << s.screen_text();
  const e2e::Screen before = s.snapshot();

  // Another program writes over the terminal, as a wall message would.
  char tty[PATH_MAX] = {};
  const std::string fd = "/proc/" + std::to_string(s.pid()) + "/fd/1";
  ASSERT_GT(readlink(fd.c_str(), tty, sizeof tty - 1), 0);
  const int out = open(tty, O_WRONLY | O_NOCTTY);
  ASSERT_GE(out, 0) << tty;
  const std::string noise = "\x1b[0m\x1b[2J\x1b[HBroadcast message: the system goes down";
  ASSERT_EQ(write(out, noise.data(), noise.size()), static_cast<ssize_t>(noise.size()));
  close(out);
  ASSERT_TRUE(s.wait_for_text(1, "Broadcast message")) << s.screen_text();

  s.send("\x0c");  // Ctrl+L
  ASSERT_TRUE(s.wait_until([&] { return differences(s.snapshot(), before) == ""; }))
      << differences(s.snapshot(), before) << "\n"
      << s.screen_text();
  // The field is still selected: Ctrl+L is no key for the editor.
  s.send("\x1b");
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send("\x1b");
  EXPECT_EQ(s.wait_exit(), 255);
  EXPECT_EQ(read_file(dir_.path() + "/TALVORN.INI"), ini_);
}

TEST_F(Habits, AltDigitsActAsFunctionKeys) {
  PtySession s(options());
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send(alt('1'));  // Alt+1: F1, the editor
  ASSERT_TRUE(s.wait_until([&] { return editor_shown(s); })) << s.screen_text();
  s.send(alt('0'));  // Alt+0: F10, back to the menu without saving
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send(alt('1'));
  ASSERT_TRUE(s.wait_until([&] { return editor_shown(s); })) << s.screen_text();
  s.send(alt('4'));  // Port 4
  ASSERT_TRUE(s.wait_for_text(25, " Port 4 ")) << s.screen_text();
  s.send("\x1b");
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send(alt('2'));  // the information screen
  ASSERT_TRUE(s.wait_for_text(3, "TALVORN emulated driver 1.00")) << s.screen_text();
  s.send(alt('3'));  // F3 there: the status screen
  ASSERT_TRUE(s.wait_for_text(19, "RTS : ON")) << s.screen_text();
  s.send("\x1b");
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send("\x1b");
  EXPECT_EQ(s.wait_exit(), 255);
  EXPECT_EQ(read_file(dir_.path() + "/TALVORN.INI"), ini_);
}

// Both forms of the cursor keys and of F1-F4, under entries that list one
// form or the other (xterm: ESC O B for Down; linux: ESC [ [ A for F1).
std::string port1_lock(const PtySession& s) {
  return s.screen_row(6).substr(26, 5);
}

class BothKeyForms : public Habits, public ::testing::WithParamInterface<const char*> {};

TEST_P(BothKeyForms, AreUnderstood) {
  e2e::Options o = options();
  o.term = GetParam();
  PtySession s(o);
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send("\x1b[11~");  // F1 as VT220
  ASSERT_TRUE(s.wait_until([&] { return editor_shown(s); })) << s.screen_text();
  s.send("\x1bOP");  // F1 as VT100: Port 1
  ASSERT_TRUE(s.wait_for_text(25, " Port 1 ")) << s.screen_text();
  s.send("\x1b[B");  // Down, normal mode
  s.send("\x1bOB");  // Down, application mode: the lock
  s.send("+");
  ASSERT_TRUE(s.wait_until([&] { return port1_lock(s) == "FALSE"; })) << s.screen_text();
  s.send("\x1bOA\x1b[1;2B+");  // Up, Shift+Down: the lock again
  ASSERT_TRUE(s.wait_until([&] { return port1_lock(s) == " TRUE"; })) << s.screen_text();
  s.send("\x1b[A\x1bOB+");
  ASSERT_TRUE(s.wait_until([&] { return port1_lock(s) == "FALSE"; })) << s.screen_text();
  s.send("\x1b");  // the menu, unsaved
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send("\x1b[[C");  // F3 as the Linux console sends it
  ASSERT_TRUE(s.wait_for_text(19, "RTS : ON")) << s.screen_text();
  s.send("\x1b");
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send("\x1b");
  EXPECT_EQ(s.wait_exit(), 255);
  EXPECT_EQ(read_file(dir_.path() + "/TALVORN.INI"), ini_);
}

INSTANTIATE_TEST_SUITE_P(Terminals, BothKeyForms,
                         ::testing::Values("xterm", "xterm-256color", "linux", "vt100"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// A function key whose bytes arrive 100 ms apart: one key with ESCDELAY=400,
// Esc and stray bytes with the default 25 ms (Esc on the menu ends the
// program).
TEST_F(Habits, EscDelayFromTheEnvironmentJoinsASlowFunctionKey) {
  struct Case {
    const char* first;
    const char* rest;
  };
  const Case keys[] = {{"\x1bO", "P"}, {"\x1b[1", "1~"}, {"\x1b", "[11~"}};
  for (const Case& k : keys) {
    e2e::Options o = options();
    o.env = {{"ESCDELAY", "400"}};
    PtySession s(o);
    ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
    s.send(k.first);
    sleep_ms(100);
    s.send(k.rest);
    EXPECT_TRUE(s.wait_until([&] { return editor_shown(s); })) << k.rest << "\n" << s.screen_text();
  }
  PtySession s(options());
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send("\x1bO");
  sleep_ms(100);
  s.send("P");
  EXPECT_EQ(s.wait_exit(), 255) << s.screen_text();
}

// Bytes of characters cut short, stray continuation bytes and broken-off
// sequences: the key after them counts, and an Esc after a cut character
// is an Esc.
TEST_F(Habits, OddBytesNeverTakeTheKeyboardAway) {
  PtySession s(options());
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send("\xe2\x82\x1bOP");  // a cut character, then F1 as terminfo gives it
  ASSERT_TRUE(s.wait_until([&] { return editor_shown(s); })) << s.screen_text();
  s.send(
      "\xff\xfe\x80\xbf\xf0\x9f\x1b[?25;;\x1b"
      "0");  // junk, then Alt+0 (F10)
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  s.send("\xc3\x1b");  // a cut character, then Esc: the program ends
  EXPECT_EQ(s.wait_exit(), 255) << s.screen_text();
  EXPECT_EQ(read_file(dir_.path() + "/TALVORN.INI"), ini_);
}

}  // namespace

// The program never arms the mouse, so the terminal is never asked for
// mouse reports, and reports that arrive anyway change nothing.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_session.h"

namespace {

bool menu_shown(const e2e::PtySession& s) {
  return s.screen_row(15).find("[Status]") != std::string::npos;
}

// Private modes that switch a terminal's mouse reporting on.
constexpr const char* kMouseModes[] = {"\x1b[?9h",    "\x1b[?1000h", "\x1b[?1001h", "\x1b[?1002h",
                                       "\x1b[?1003h", "\x1b[?1005h", "\x1b[?1006h", "\x1b[?1015h"};

TEST(MouseOff, TheTerminalIsNeverAskedForMouseReports) {
  e2e::PtySession s;
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  const std::string menu = s.screen_text();

  // A left click at column 20, row 10, as X10 and as SGR reports.
  s.send("\x1b[M 4*\x1b[M#4*");
  s.send("\x1b[<0;20;10M\x1b[<0;20;10m");
  s.pump(200);
  EXPECT_EQ(s.screen_text(), menu);

  s.send_key(e2e::Key::F2);
  ASSERT_TRUE(s.wait_until([&] { return !menu_shown(s); })) << s.screen_text();
  s.send_key(e2e::Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
  for (const char* mode : kMouseModes)
    EXPECT_EQ(s.output().find(mode), std::string::npos) << mode + 1;
}

}  // namespace

// The editor and the port status screen, end to end: the real binary in a
// pseudo-terminal, real files in a temporary directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using testfiles::read_file;
using testfiles::write_file;

using testfiles::TempDir;

// Drives the program's screens through a pseudo-terminal and checks both what is drawn and what
// reaches the files. Each test starts a session in a temporary directory of its own and alternates
// keys with waits: the program is a separate process, so a key sent before its screen is up could
// act on the one before. Whole files are compared only after wait_exit, when the program can write
// no more. Each test leaves by Esc on the main menu, which ends the program with status 255.
TEST(ScreensE2E, EditorChangesPort1LockAndSaves) {
  TempDir dir;
  const std::string fixtures = TALV_FIXTURES;
  write_file(dir.path() + "/TALVORN.INI", read_file(fixtures + "/talvorn_default.ini"));
  e2e::Options opt;
  opt.cwd = dir.path();
  opt.args = {"--driver=none"};
  e2e::PtySession s(opt);
  ASSERT_TRUE(s.wait_for_text(1, "F1[Edit]")) << s.screen_text();
  s.send_key(e2e::Key::F1);
  ASSERT_TRUE(s.wait_for_text(6, "    Lock:  TRUE")) << s.screen_text();
  EXPECT_TRUE(s.wait_for_text(1, "F8[Reset] F9[Save]      F10[Main]"));
  s.send_key(e2e::Key::F1);
  ASSERT_TRUE(s.wait_for_text(25, " Port 1 ")) << s.screen_text();
  // Two steps down from the field selected first reach Lock, where + turns TRUE into FALSE.
  s.send_key(e2e::Key::Down, 2);
  s.send("+");
  // Port 2's block shares the row: look at Port 1's value cells only.
  ASSERT_TRUE(s.wait_until([&] { return s.cell(27, 6).text == "F"; })) << s.screen_text();
  // Cells count from 1 but the string from 0, so substr(16, 15) is columns 17 to 31. The value is
  // right-aligned in five cells from column 27: that cell is blank for TRUE and F for FALSE.
  EXPECT_EQ(s.screen_row(6).substr(16, 15), "    Lock: FALSE");
  EXPECT_EQ(s.cell(27, 6).bg, e2e::kLightGrey);
  EXPECT_EQ(s.cell(27, 6).fg, e2e::kBlack);
  s.send_key(e2e::Key::F9);
  ASSERT_TRUE(s.wait_for_text(9, "[Edit]    To edit talvorn.ini file")) << s.screen_text();
  s.send_key(e2e::Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
  EXPECT_EQ(read_file(dir.path() + "/TALVORN.INI"),
            read_file(fixtures + "/expected_port1_unlocked.ini"));
  EXPECT_EQ(read_file(dir.path() + "/TALVORN.BAK"), read_file(fixtures + "/talvorn_default.ini"));
}

TEST(ScreensE2E, StatusScreenSwitchesDtrOfPort1) {
  TempDir dir;
  const std::string state = dir.path() + "/driver.state";
  // port0 here is Port 1 on the screen, and its lines=0x0000 shows as DTR OFF. Port 3 would be
  // port2, which has no line and so is shown as not opened.
  write_file(state,
             "; two ports open\n"
             "port0 = open lines=0x0000 inbuf=4096\n"
             "port1 = open lines=0x0003\n");
  e2e::Options opt;
  opt.cwd = dir.path();
  opt.args = {"/S", "--driver=emulated:" + state};
  e2e::PtySession s(opt);
  ASSERT_TRUE(s.wait_for_text(6, "    DTR : OFF")) << s.screen_text();
  EXPECT_TRUE(s.wait_for_text(15, " Port 3 does not opened"));
  s.send_key(e2e::Key::F1);
  s.send("+");
  ASSERT_TRUE(s.wait_for_text(6, "    DTR : ON ")) << s.screen_text();
  s.send_key(e2e::Key::Enter);
  // The write shows in the driver's state file.
  ASSERT_TRUE(s.wait_until([&] {
    return read_file(state).find("port0 = open lines=0x0001") != std::string::npos;
  })) << read_file(state);
  s.send_key(e2e::Key::Esc);
  ASSERT_TRUE(s.wait_for_text(1, "F1[Edit]")) << s.screen_text();
  s.send_key(e2e::Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
  // Only the lines value of port0 may differ: the remark, inbuf=4096 and the whole port1 line must
  // survive the write.
  EXPECT_EQ(read_file(state),
            "; two ports open\n"
            "port0 = open lines=0x0001 inbuf=4096\n"
            "port1 = open lines=0x0003\n");
}

TEST(ScreensE2E, InformationScreenWithoutDriverShowsTheNoticeThenTheMenu) {
  TempDir dir;
  e2e::Options opt;
  opt.cwd = dir.path();
  opt.args = {"/V", "--driver=none"};
  e2e::PtySession s(opt);
  ASSERT_TRUE(s.wait_for_text(12, "FOSSIL driver does not exist")) << s.screen_text();
  EXPECT_TRUE(s.cell(26, 12).blink);
  EXPECT_EQ(s.cell(26, 12).bg, e2e::kRed);
  // No key is sent before this wait: the notice has to give way to the menu by itself within 6000
  // ms.
  ASSERT_TRUE(s.wait_for_text(1, "F1[Edit]", 6000)) << s.screen_text();
  s.send_key(e2e::Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
}

}  // namespace

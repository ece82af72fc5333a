// One whole session under valgrind: every screen, a save and a switch of
// a line, then Esc. It needs a talvtool built without the sanitizers, named
// by TALV_VALGRIND_BINARY (scripts/test builds one in build-valgrind); the
// test is skipped when that is not given. No error, and no block lost or
// possibly lost, may remain once valgrind.supp beside this file has taken
// out what belongs to ncurses.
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

using e2e::Key;

// The bytes valgrind's leak summary gives for a kind ("definitely lost");
// 0 when the summary does not name it (every block was freed).
long lost_bytes(const std::string& report, const std::string& kind) {
  const std::size_t at = report.find(kind + ": ");
  if (at == std::string::npos) return 0;
  std::string digits;
  for (std::size_t i = at + kind.size() + 2; i < report.size() && report[i] != ' '; ++i)
    if (report[i] != ',') digits += report[i];
  return std::atol(digits.c_str());
}

// Start-up and each screen are many times slower under valgrind.
constexpr int kSlowMs = 60000;

TEST(Valgrind, WholeSessionHasNoErrorAndNoLeak) {
  const char* binary = std::getenv("TALV_VALGRIND_BINARY");
  if (binary == nullptr || *binary == '\0') GTEST_SKIP() << "TALV_VALGRIND_BINARY not set";
  ASSERT_EQ(access("/usr/bin/valgrind", X_OK), 0) << "valgrind is not installed";
  ASSERT_EQ(access(binary, X_OK), 0) << binary;

  char tmpl[] = "/tmp/talv-valgrind-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string ini = read_file(TALV_FIXTURES "/talvorn_default.ini");
  std::ofstream(dir + "/TALVORN.INI", std::ios::binary) << ini;
  const std::string state = dir + "/driver.state";
  std::ofstream(state, std::ios::binary)
      << read_file(TALV_FIXTURES "/../../examples/talvorn-driver.state");
  const std::string log = dir + "/valgrind.log";

  e2e::Options o;
  o.cwd = dir;
  o.binary = "/usr/bin/valgrind";
  // ncurses keeps its screens "still reachable" until the process ends by
  // design; errors and blocks lost or possibly lost count, and make
  // valgrind end with 99 instead of the program's own status.
  o.args = {"--error-exitcode=99",
            "--leak-check=full",
            "--show-leak-kinds=definite,indirect,possible",
            "--errors-for-leak-kinds=definite,indirect,possible",
            "--suppressions=" TALV_FIXTURES "/../e2e/valgrind.supp",
            "--log-file=" + log,
            binary,
            "--driver=emulated:" + state};
  e2e::PtySession s(o);
  const auto menu = [&] {
    return s.screen_row(15).find("[Status]") != std::string::npos &&
           s.cell(70, 18).bg == e2e::kBlack;
  };
  ASSERT_TRUE(s.wait_until(menu, kSlowMs)) << s.screen_text() << read_file(log);

  // The editor: Port 1's lock changed and saved.
  s.send_key(Key::F1);
  ASSERT_TRUE(s.wait_for_text(6, "    Lock:  TRUE", kSlowMs)) << s.screen_text();
  s.send_key(Key::F1);
  ASSERT_TRUE(s.wait_for_text(25, " Port 1 ", kSlowMs)) << s.screen_text();
  s.send_key(Key::Down, 2);
  s.send("+");
  ASSERT_TRUE(s.wait_until([&] { return s.cell(27, 6).text == "F"; }, kSlowMs)) << s.screen_text();
  s.send_key(Key::F9);
  ASSERT_TRUE(s.wait_until(menu, kSlowMs)) << s.screen_text();

  // The port status screen: DTR of port 1 switched off.
  s.send_key(Key::F3);
  ASSERT_TRUE(s.wait_for_text(6, "DTR : ON", kSlowMs)) << s.screen_text();
  s.send_key(Key::F1);
  s.send("+");
  ASSERT_TRUE(s.wait_for_text(6, "DTR : OFF", kSlowMs)) << s.screen_text();
  s.send_key(Key::Enter);
  ASSERT_TRUE(s.wait_until(
      [&] { return read_file(state).find("lines=0x0000 inbuf=2048") != std::string::npos; },
      kSlowMs));
  s.send_key(Key::Esc);
  ASSERT_TRUE(s.wait_until(menu, kSlowMs)) << s.screen_text();

  // The information screen; Esc there ends the program.
  s.send_key(Key::F2);
  ASSERT_TRUE(s.wait_for_text(3, "TALVORN emulated driver 1.00", kSlowMs)) << s.screen_text();
  s.send_key(Key::Esc);
  const int status = s.wait_exit(kSlowMs);
  const std::string report = read_file(log);
  EXPECT_EQ(status, 255) << report;
  EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
  EXPECT_NE(report.find("HEAP SUMMARY"), std::string::npos) << report;
  EXPECT_EQ(lost_bytes(report, "definitely lost"), 0) << report;
  EXPECT_EQ(lost_bytes(report, "indirectly lost"), 0) << report;
  EXPECT_EQ(lost_bytes(report, "possibly lost"), 0) << report;
  EXPECT_NE(ini, read_file(dir + "/TALVORN.INI"));
  EXPECT_EQ(ini, read_file(dir + "/TALVORN.BAK"));
  const std::size_t summary = report.find("LEAK SUMMARY");
  if (summary != std::string::npos) std::printf("%s", report.c_str() + summary);
  if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << dir;
}

}  // namespace

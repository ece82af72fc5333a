// An emulated driver whose state file holds garbage: the program ends
// before it draws anything, with one line naming the file and status 2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "e2e/pty_session.h"

namespace {

std::string garbage(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(BadStateFile, GarbageGivesOneLineAndStatus2) {
  char tmpl[] = "/tmp/talv-state-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string cases[] = {
      garbage(4096, 1),
      garbage(10 << 20, 2),
      std::string("port0 = open lines=0x0001\0 baud=3\n", 34),
      std::string(1000, '\0'),
      "port0 = open lines=0x0001\r" + garbage(300, 3),
      "# " + std::string(1 << 20, '#') + "\n",
      "id = \xff\xfe\x80" + std::string(200, '\x1b') + "\n",
      "answers = 99999999999999999999\n",
      "port1 = open lines=0x" + std::string(5000, 'F') + "\n",
  };
  int n = 0;
  for (const std::string& text : cases) {
    const std::string path = dir + "/state" + std::to_string(n++);
    std::ofstream(path, std::ios::binary) << text;
    const e2e::RunResult r =
        e2e::run_without_terminal({"/E", "--driver=emulated:" + path}, "", 20000);
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.out, "") << path;
    const std::string head = "talvtool: " + path;
    EXPECT_EQ(r.err.compare(0, head.size(), head), 0) << path << ": " << r.err.substr(0, 200);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err.substr(0, 200);
    EXPECT_LE(r.err.size(), 400u) << path;
  }
  const std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace

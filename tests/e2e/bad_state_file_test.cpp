// An emulated driver whose state file holds garbage, is no regular file or
// is too large: at the start the program ends before it draws anything,
// with one line naming the file and status 2; while it runs, the driver's
// notice names the file and the fault and the program goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

std::string garbage(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(BadStateFile, GarbageGivesOneLineAndStatus2) {
  const testfiles::TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  const std::string dir = temp.path();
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
    testfiles::write_file(path, text);
    const e2e::RunResult r =
        e2e::run_without_terminal({"/E", "--driver=emulated:" + path}, "", 20000);
    EXPECT_EQ(r.status, 2) << path;
    EXPECT_EQ(r.out, "") << path;
    const std::string head = "talvtool: " + path;
    EXPECT_EQ(r.err.compare(0, head.size(), head), 0) << path << ": " << r.err.substr(0, 200);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err.substr(0, 200);
    EXPECT_LE(r.err.size(), 400u) << path;
  }
}

// What takes the state file's place: a FIFO (whose open would wait for a
// writer), a link to /dev/zero (which never ends a line), a file past the
// bound of 1 MiB.
struct OddFile {
  const char* name;
  void (*make)(const std::string& path);
  const char* fault;
};

const OddFile kOddFiles[] = {
    {"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0644); },
     "the driver state file is not a regular file"},
    {"zero", [](const std::string& p) { (void)!symlink("/dev/zero", p.c_str()); },
     "the driver state file is not a regular file"},
    {"large",
     [](const std::string& p) { testfiles::write_file(p, std::string((1 << 20) + 1, '\n')); },
     "the driver state file is larger than 1048576 bytes"},
};

TEST(BadStateFile, NoRegularFileOrTooLargeAtTheStart) {
  testfiles::TempDir dir;
  for (const OddFile& odd : kOddFiles) {
    const std::string path = dir.path() + "/" + odd.name;
    odd.make(path);
    const e2e::RunResult r = e2e::run_without_terminal({"/E", "--driver=emulated:" + path});
    EXPECT_EQ(r.status, 2) << odd.name;
    EXPECT_EQ(r.err, "talvtool: " + path + ": " + odd.fault + "\n") << odd.name;
  }
}

// The text of the notice window (rows 11 to 13), its rows joined by blanks.
std::string notice_text(const e2e::PtySession& s) {
  std::string text;
  for (int row = 11; row <= 13; ++row) {
    std::string part;
    for (int col = 6; col <= 74; ++col) part += s.cell(col, row).text;
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    if (!part.empty()) text += (text.empty() ? "" : " ") + part;
  }
  return text;
}

TEST(BadStateFile, NoRegularFileOrTooLargeWhileRunning) {
  testfiles::TempDir dir;
  const std::string path = dir.path() + "/driver.state";
  for (const OddFile& odd : kOddFiles) {
    testfiles::write_file(path, "id = still here\nport0 = open lines=0x0001\n");
    e2e::Options o;
    o.driver = "emulated:" + path;
    o.args = {"/V"};
    e2e::PtySession s(o);
    ASSERT_TRUE(s.wait_for_text(3, "still here")) << s.screen_text();
    ASSERT_EQ(unlink(path.c_str()), 0);
    odd.make(path);
    s.send_key(e2e::Key::F2);  // the screen asks the driver again
    EXPECT_TRUE(s.wait_until([&] { return notice_text(s).find(odd.fault) != std::string::npos; }))
        << odd.name << "\n"
        << s.screen_text();
    s.send_key(e2e::Key::Esc);  // read once the notice has gone: the main menu ends
    EXPECT_EQ(s.wait_exit(8000), 255) << odd.name;
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

}  // namespace

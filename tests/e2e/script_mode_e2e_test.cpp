// --check, --get and --set as scripts use them: the real binary with no
// terminal, no TERM and no standard input at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace {

using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs talvtool in dir with args; standard input closed, TERM unset, no
// controlling terminal; output and messages through files beside dir.
Result run_script(const std::string& dir, const std::vector<std::string>& args) {
  const std::string out_path = dir + ".out", err_path = dir + ".err";
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    unsetenv("TERM");
    close(0);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0)
      _exit(127);
    std::vector<char*> argv;
    std::string binary = TALV_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  Result r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int st = 0;
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return r;
}

const std::string kMachine =
    "MAXPORT=2\r\n"
    "COM1ADDR=3F8 ; onboard\r\n"
    "COM1IRQ=4\r\n"
    "COM1SPEED=57600\r\n"
    "COM2ADDR=2F8\r\n"
    "COM2SPEED=57600\r\n";

TEST(ScriptModeE2E, ChecksGetsAndSetsWithoutATerminal) {
  TempDir tmp;
  const std::string m1 = tmp.path() + "/m1", m2 = tmp.path() + "/m2";
  ASSERT_EQ(mkdir(m1.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(m2.c_str(), 0755), 0);
  write_file(m1 + "/TALVORN.INI", kMachine);
  write_file(m2 + "/talvorn.ini", kMachine + "COM2SPEED=300\r\n COM2IRQ=3\r\n");

  // In the current directory, and a directory named as a script's loop
  // would name it.
  Result r = run_script(m1, {"--check"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  r = run_script(tmp.path(), {"--check", "m2"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "m2/talvorn.ini:7: warning: COM2SPEED is set again: line 6 is read, this one never\n"
            "m2/talvorn.ini:8: note: leading blanks: this line is never read\n");
  EXPECT_EQ(r.err, "");

  r = run_script(m1, {"--get", "com2speed"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "57600\n");

  r = run_script(tmp.path(), {"--set", "COM2SPEED=9600", "--set", "COM1IRQ=3", "m1/TALVORN.INI"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  std::string want = kMachine;
  want.replace(want.find("COM1IRQ=4"), 9, "COM1IRQ=3");
  want.replace(want.find("COM2SPEED=57600"), 15, "COM2SPEED=9600");
  EXPECT_EQ(read_file(m1 + "/TALVORN.INI"), want);
  EXPECT_EQ(read_file(m1 + "/TALVORN.BAK"), kMachine);

  // A value the field cannot take: status 2, the valid values, no change.
  r = run_script(m1, {"--set", "COM2SPEED=1234"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "talvtool: COM2SPEED=1234: COM2SPEED takes 19200, 38400, 57600, 115200, 1200, 2400, "
            "4800, 9600\n");
  EXPECT_EQ(read_file(m1 + "/TALVORN.INI"), want);

  r = run_script(tmp.path(), {"--get", "COM9IRQ", "m1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown key 'COM9IRQ'"), std::string::npos) << r.err;

  r = run_script(tmp.path(), {"--help"});
  for (const char* s : {"--check [PATH]", "--get KEY [PATH]", "--set KEY=VALUE"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

}  // namespace

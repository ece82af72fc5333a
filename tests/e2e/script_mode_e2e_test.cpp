// --check, --get and --set as scripts use them: the real binary with no
// terminal, no TERM and no standard input at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

using Result = e2e::RunResult;

using e2e::run_script;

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
  for (const char* s :
       {"--check [PATH]", "--get KEY [KEY ...] [PATH]", "--set KEY=VALUE", "--dry-run"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

}  // namespace

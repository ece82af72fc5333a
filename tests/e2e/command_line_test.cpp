// Ways through the command line that end without a screen, and output
// for the shell that must outlive the program's screen.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

TEST(CommandLine, EarlyEndsNeedNoTerminal) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // expected in standard output
    const char* err;  // expected in standard error ("" for none at all)
  };
  const Case cases[] = {
      {{"/?"}, 255, "usage: talvtool", ""},
      {{"--help"}, 0, "usage: talvtool", ""},
      {{"-h"}, 0, "/E", ""},
      {{"--version"}, 0, "talvtool 1.00b\n", ""},
      {{"/x"}, 255, "use /? for help\n", ""},
      {{"/"}, 255, "use /? for help\n", ""},
      {{"--bogus"}, 2, "", "unknown option '--bogus'"},
      {{"/V", "--bogus"}, 2, "", "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    const e2e::RunResult r = e2e::run_without_terminal(c.args);
    const std::string what = c.args[0];
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << what << ": " << r.out;
    if (*c.err == '\0')
      EXPECT_EQ(r.err, "") << what;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
  }
}

// Answering --help or --version does no start-up work: nothing reads the
// terminal description or the time zone (the mouse reset reads both).
TEST(CommandLine, HelpAndVersionReadNeitherTerminfoNorTheTimeZone) {
  testfiles::TempDir dir;
  for (const char* arg : {"--version", "--help"}) {
    const std::string log = dir.path() + "/trace";
    // Leak checking cannot run under ptrace; without TZ the C library
    // would read /etc/localtime on its first local time.
    const std::string cmd =
        "env -u TZ ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=%file -o '" + log +
        "' '" TALV_BINARY "' " + arg + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string trace = testfiles::read_file(log);
    ASSERT_NE(trace.find("execve"), std::string::npos) << trace;
    for (const char* path : {"terminfo", "localtime", "zoneinfo"})
      EXPECT_EQ(trace.find(path), std::string::npos) << arg << " touched " << path << ":\n"
                                                     << trace;
  }
}

TEST(CommandLine, UsageNamesTheSwitches) {
  const e2e::RunResult r = e2e::run_without_terminal({"/?"});
  for (const char* s :
       {"/E", "/S", "/V", "--driver", "--help", "--version", "Alt+1", "Alt+0", "F10", "ESCDELAY"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

TEST(CommandLine, WithoutATerminalTheProgramSaysSoAndEndsWith2) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"x"}}) {
    const e2e::RunResult r = e2e::run_without_terminal(args, "\x1b");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("talvtool: standard input and output must be a terminal\n"),
              std::string::npos)
        << r.err;
  }
}

TEST(CommandLine, HintForAnUnknownArgumentIsInTheShellAfterExit) {
  e2e::Options o;
  o.args = {"x", "ignored"};
  e2e::PtySession s(o);
  ASSERT_TRUE(s.wait_for_text(1, "F1[Edit]")) << s.screen_text();
  // The menu covers the hint while it runs.
  EXPECT_EQ(s.screen_text().find("use /? for help"), std::string::npos);
  s.send_key(e2e::Key::Esc);
  ASSERT_EQ(s.wait_exit(), 255);
  EXPECT_FALSE(s.alternate_screen());
  EXPECT_NE(s.screen_text().find("use /? for help"), std::string::npos) << s.screen_text();
}

TEST(CommandLine, SwitchWithAnotherLetterEndsWithoutShowingAScreen) {
  e2e::Options o;
  o.args = {"/q"};
  e2e::PtySession s(o);
  ASSERT_EQ(s.wait_exit(), 255);
  EXPECT_NE(s.screen_row(1).find("use /? for help"), std::string::npos) << s.screen_text();
  // Curses never started: no switch of screens, no cursor changes.
  EXPECT_EQ(s.last_alternate_screen().rows, 0);
  EXPECT_EQ(s.output().find("\x1b["), std::string::npos);
}

}  // namespace

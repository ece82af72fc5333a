// Every way out of every screen gives the terminal back: a normal end,
// SIGINT, SIGTERM, SIGHUP and SIGQUIT, and the end of input when the
// terminal's other side closes; an ending signal also while the program is
// blocked in a call. The real program in a pseudo-terminal, with
// TALVORN.INI and the emulated driver's state in a directory of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
using e2e::PtySession;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool menu_shown(const PtySession& s) {
  return s.screen_row(15).find("[Status]") != std::string::npos && s.cell(70, 18).bg == e2e::kBlack;
}

enum class Screen { Menu, Editor, Info, Status };
enum class End { Normal, Sigint, Sigterm, Sighup, Sigquit, EndOfInput };

const char* name(Screen s) {
  constexpr const char* kNames[] = {"Menu", "Editor", "Info", "Status"};
  return kNames[static_cast<int>(s)];
}
const char* name(End e) {
  constexpr const char* kNames[] = {"NormalEnd", "Sigint",  "Sigterm",
                                    "Sighup",    "Sigquit", "EndOfInput"};
  return kNames[static_cast<int>(e)];
}

// CPU time the process has used so far, in milliseconds (from /proc).
long cpu_ms(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  long utime = 0, stime = 0;
  // Fields after the name: state is field 3; utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stol(f);
    if (i == 15) stime = std::stol(f);
  }
  return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

long children_cpu_ms() {
  rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000L +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000L;
}

class Signals : public ::testing::TestWithParam<std::tuple<Screen, End>> {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    ASSERT_FALSE(dir_.empty());
    ini_ = read_file(TALV_FIXTURES "/talvorn_default.ini");
    ASSERT_FALSE(ini_.empty());
    write_file(dir_ + "/TALVORN.INI", ini_);
    write_file(dir_ + "/driver.state",
               read_file(TALV_FIXTURES "/../../examples/talvorn-driver.state"));
  }

  // Brings the program into the screen and waits until it is drawn; in the
  // editor a field is changed too, so that an unsaved change is pending.
  void enter(PtySession& s, Screen screen) {
    ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
    switch (screen) {
      case Screen::Menu:
        break;
      case Screen::Editor:
        s.send_key(Key::F1);
        ASSERT_TRUE(s.wait_for_text(6, "    Lock:  TRUE")) << s.screen_text();
        s.send_key(Key::F1);
        ASSERT_TRUE(s.wait_for_text(25, " Port 1 ")) << s.screen_text();
        s.send_key(Key::Down, 2);
        s.send("+");
        ASSERT_TRUE(s.wait_until([&] { return s.cell(27, 6).text == "F"; })) << s.screen_text();
        break;
      case Screen::Info:
        s.send_key(Key::F2);
        ASSERT_TRUE(s.wait_for_text(3, "TALVORN emulated driver 1.00")) << s.screen_text();
        ASSERT_TRUE(s.wait_for_text(21, "BAud Rate")) << s.screen_text();
        break;
      case Screen::Status:
        s.send_key(Key::F3);
        ASSERT_TRUE(s.wait_for_text(19, "RTS : ON")) << s.screen_text();
        s.send_key(Key::F1);
        ASSERT_TRUE(s.wait_until([&] { return s.cell(27, 6).bg == e2e::kLightGrey; }))
            << s.screen_text();
        break;
    }
  }

  // Esc until the program ends: out of a field, out of the screen, out of
  // the main menu.
  static void leave(PtySession& s, Screen screen) {
    if (screen == Screen::Editor || screen == Screen::Status) {
      s.send_key(Key::Esc);
      ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
    }
    s.send_key(Key::Esc);
  }

  testfiles::TempDir temp_;
  std::string dir_, ini_;
};

TEST_P(Signals, TheTerminalComesBackAndNothingIsWritten) {
  const auto [screen, end] = GetParam();
  e2e::Options o;
  o.cwd = dir_;
  o.driver = "emulated:" + dir_ + "/driver.state";
  PtySession s(o);
  enter(s, screen);
  if (HasFatalFailure()) return;

  constexpr int kSignalOf[] = {0, SIGINT, SIGTERM, SIGHUP, SIGQUIT, 0};
  const int sig = kSignalOf[static_cast<int>(end)];
  const long cpu_before_children = children_cpu_ms();
  long cpu_before = 0;
  const auto since = std::chrono::steady_clock::now();
  switch (end) {
    case End::Normal:
      leave(s, screen);
      EXPECT_EQ(s.wait_exit(), 255) << s.screen_text();
      break;
    case End::EndOfInput:
      cpu_before = cpu_ms(s.pid());
      s.hang_up();
      EXPECT_EQ(s.wait_exit(3000), 128 + SIGHUP);
      break;
    default:
      kill(s.pid(), sig);
      EXPECT_EQ(s.wait_exit(), 128 + sig) << strsignal(sig);
      break;
  }
  const long waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - since)
                          .count();

  if (end == End::EndOfInput) {
    // Ended at once, not after spinning on a terminal that reads nothing.
    const long cpu_after_hang_up = children_cpu_ms() - cpu_before_children - cpu_before;
    EXPECT_LT(waited, 2000);
    EXPECT_LT(cpu_after_hang_up, 500) << "CPU time after the hang-up, ms";
  } else {
    // The terminal as the shell gets it back: the normal screen, the
    // cursor shown, text written next in the terminal's own colours, echo
    // and line editing on.
    EXPECT_EQ(e2e::terminal_not_given_back(s), "");
    EXPECT_TRUE(s.cooked());
  }
  if (sig != 0) {
    EXPECT_LT(waited, 1000) << "ms from the signal to the end";
  }
  EXPECT_EQ(read_file(dir_ + "/TALVORN.INI"), ini_);
  EXPECT_FALSE(exists(dir_ + "/TALVORN.BAK"));
}

INSTANTIATE_TEST_SUITE_P(EveryScreenEveryEnd, Signals,
                         ::testing::Combine(::testing::Values(Screen::Menu, Screen::Editor,
                                                              Screen::Info, Screen::Status),
                                            ::testing::Values(End::Normal, End::Sigint,
                                                              End::Sigterm, End::Sighup,
                                                              End::Sigquit, End::EndOfInput)),
                         [](const ::testing::TestParamInfo<std::tuple<Screen, End>>& info) {
                           return std::string(name(std::get<0>(info.param))) + "_" +
                                  name(std::get<1>(info.param));
                         });

// An ending signal while the program is stuck in a call: writing to a
// terminal whose output the user stopped (Ctrl+S), or asking the emulated
// driver while its state file has been turned into a FIFO; and while it
// waits for a key with the output stopped, so that its orderly end would
// be stuck.
enum class Stuck { OutputStopped, StateFileFifo, OutputStoppedIdle };

class SignalWhileStuck : public ::testing::TestWithParam<std::tuple<Stuck, int>> {};

TEST_P(SignalWhileStuck, EndsPromptlyWithTheTerminalBack) {
  const auto [stuck, sig] = GetParam();
  testfiles::TempDir dir;
  const std::string state = dir.path() + "/driver.state";
  write_file(state, read_file(TALV_FIXTURES "/../../examples/talvorn-driver.state"));
  e2e::Options o;
  o.cwd = dir.path();
  o.driver = "emulated:" + state;
  PtySession s(o);
  ASSERT_TRUE(s.wait_until([&] { return menu_shown(s); })) << s.screen_text();
  if (stuck == Stuck::StateFileFifo) {
    ASSERT_EQ(unlink(state.c_str()), 0);
    ASSERT_EQ(mkfifo(state.c_str(), 0644), 0);
  } else {
    s.send("\x13");  // XOFF: output cannot go out
  }
  if (stuck != Stuck::OutputStoppedIdle) s.send_key(Key::F2);
  s.pump(300);
  const auto since = std::chrono::steady_clock::now();
  kill(s.pid(), sig);
  EXPECT_EQ(s.wait_exit(3000), 128 + sig) << strsignal(sig);
  const long waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - since)
                          .count();
  EXPECT_LT(waited, 1000) << "ms from the signal to the end";
  EXPECT_EQ(e2e::terminal_not_given_back(s), "");
  EXPECT_TRUE(s.cooked());
}

std::string stuck_name(const ::testing::TestParamInfo<std::tuple<Stuck, int>>& info) {
  constexpr const char* kNames[] = {"OutputStopped", "StateFileFifo", "OutputStoppedIdle"};
  return std::string(kNames[static_cast<int>(std::get<0>(info.param))]) + "_" +
         sigabbrev_np(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EverySignal, SignalWhileStuck,
                         ::testing::Combine(::testing::Values(Stuck::OutputStopped,
                                                              Stuck::StateFileFifo,
                                                              Stuck::OutputStoppedIdle),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT)),
                         stuck_name);

}  // namespace

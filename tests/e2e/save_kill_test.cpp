// The real program killed (SIGKILL) at many moments of a save of a large
// TALVORN.INI: after every kill the former contents, or the new ones, must
// still exist complete, in TALVORN.INI or in a copy beside it (TALVORN.BAK,
// or TALVORN.$$$ while the file is rewritten), and the next start must
// show one of the two complete. Likewise for the replacement of a file
// without a valid MAXPORT line: its contents never leave the directory.
//
// The file is several megabytes of comment lines behind the settings, so
// that each phase of the save (copying, rewriting line by line, ending and
// renaming) lasts long enough for a kill to land in it; the program itself
// runs at its own speed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using testfiles::names;
using testfiles::read_file;
using testfiles::write_file;

using Clock = std::chrono::steady_clock;

// The default text, then about 4 MB of comments: mostly short lines, every
// seventh one longer than the line buffer, so that the rewrite also passes
// long lines through in pieces.
std::string large_ini() {
  std::string text = read_file(std::string(TALV_FIXTURES) + "/talvorn_default.ini");
  char line[64];
  for (int i = 0; text.size() < 4u << 20; ++i) {
    std::snprintf(line, sizeof line, "; remark %07d about nothing in particular", i);
    text += line;
    if (i % 7 == 0) text += std::string(300, '.');
    text += "\r\n";
  }
  return text;
}

// What a kill left behind, and in which phase of the save it landed.
enum class Phase { NotStarted, Copying, Rewriting, Renaming, Done, Lost };
const char* const kPhaseNames[] = {"not started",         "copying", "rewriting",
                                   "ending and renaming", "done",    "LOST"};

// TALVORN.$$0 is the copy while it is written; TALVORN.$$$ the complete
// copy, there while the file is rewritten.
Phase classify(const std::string& dir, const std::string& old_text, const std::string& new_text,
               std::string* why) {
  const std::string ini = read_file(dir + "/TALVORN.INI");
  bool bak_old = false, part = false, copy = false, copy_old = false, stray = false;
  for (const std::string& n : names(dir)) {
    if (n == "TALVORN.INI") continue;
    const std::string text = read_file(dir + "/" + n);
    if (n == "TALVORN.BAK") {
      bak_old = text == old_text;
    } else if (n == "TALVORN.$$0") {
      part = true;
    } else if (n == "TALVORN.$$$") {
      copy = true;
      copy_old = text == old_text;
    } else {
      stray = true;
    }
    *why += n + " (" + std::to_string(text.size()) + " bytes) ";
  }
  *why += "TALVORN.INI " + std::to_string(ini.size()) + " bytes";
  if (stray || (copy && !copy_old)) return Phase::Lost;
  if (ini == old_text)
    return copy || part ? Phase::Copying : (bak_old ? Phase::Lost : Phase::NotStarted);
  if (ini == new_text) {
    if (copy_old) return Phase::Renaming;
    return bak_old && !copy && !part ? Phase::Done : Phase::Lost;
  }
  return copy_old ? Phase::Rewriting : Phase::Lost;
}

class SaveKill : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    ASSERT_FALSE(dir_.empty());
  }

  void fresh(const std::string& text) {
    for (const std::string& n : names(dir_)) unlink((dir_ + "/" + n).c_str());
    write_file(dir_ + "/TALVORN.INI", text);
  }

  // Starts the editor, switches Port 1's lock from TRUE to FALSE and waits
  // until the screen shows it, so that F9 is the only key left to act on.
  bool ready(e2e::PtySession& s) {
    if (!s.wait_for_text(1, "F9[Save]", 10000)) return false;
    s.send_key(e2e::Key::F1);
    s.send_key(e2e::Key::Down, 2);
    s.send("+");
    return s.wait_until([&] { return s.screen_row(6).substr(16, 15) == "    Lock: FALSE"; }, 10000);
  }

  e2e::Options options() const {
    e2e::Options o;
    o.args = {"/E"};
    o.cwd = dir_;
    return o;
  }

  testfiles::TempDir temp_;
  std::string dir_;
};

TEST_F(SaveKill, FormerOrNewContentsSurviveAKillAtAnyMoment) {
  const std::string old_text = large_ini();

  // A save left to finish gives the new contents and the time it takes
  // from F9 to the main menu.
  fresh(old_text);
  double save_us = 0;
  {
    e2e::PtySession s(options());
    ASSERT_TRUE(ready(s)) << s.screen_text();
    const auto start = Clock::now();
    s.send_key(e2e::Key::F9);
    ASSERT_TRUE(s.wait_for_text(1, "F1[Edit]", 20000)) << s.screen_text();
    save_us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    s.send_key(e2e::Key::Esc);
    ASSERT_EQ(s.wait_exit(), 255);
  }
  const std::string new_text = read_file(dir_ + "/TALVORN.INI");
  ASSERT_EQ(read_file(dir_ + "/TALVORN.BAK"), old_text);
  ASSERT_EQ(names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}));
  ASSERT_NE(new_text.find("\r\nCOM1LOCK=FALSE \r\n"), std::string::npos);
  // The comments behind the settings come through unchanged.
  const std::size_t tail = old_text.find("; remark 0000000");
  ASSERT_NE(tail, std::string::npos);
  ASSERT_EQ(new_text.substr(new_text.size() - (old_text.size() - tail)), old_text.substr(tail));

  // One kill, delay microseconds after F9; gives the phase it landed in.
  std::map<Phase, int> hits;
  int moments = 0;
  int restarts = 0;
  auto kill_at = [&](long delay) {
    fresh(old_text);
    {
      e2e::PtySession s(options());
      if (!ready(s)) {
        ADD_FAILURE() << s.screen_text();
        return Phase::Lost;
      }
      s.send_key(e2e::Key::F9);
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      kill(s.pid(), SIGKILL);
      s.wait_exit(10000);
    }
    std::string why;
    const Phase phase = classify(dir_, old_text, new_text, &why);
    ++hits[phase];
    ++moments;
    EXPECT_NE(phase, Phase::Lost) << "killed " << delay << " us after F9: " << why;
    // The next start puts the file back from the copy where one was left
    // complete, and says so until Enter (a few times).
    if ((phase == Phase::Rewriting || phase == Phase::Renaming) && restarts < 4) {
      ++restarts;
      e2e::PtySession s(options());
      EXPECT_TRUE(s.wait_for_text(12, "A save was interrupted", 10000)) << s.screen_text();
      s.send_key(e2e::Key::Enter);
      EXPECT_TRUE(s.wait_for_text(3, "Port 1", 10000)) << s.screen_text();
      s.send_key(e2e::Key::Esc);
      EXPECT_TRUE(s.wait_for_text(1, "F1[Edit]", 10000)) << s.screen_text();
      s.send_key(e2e::Key::Esc);
      EXPECT_EQ(s.wait_exit(), 255);
      EXPECT_TRUE(read_file(dir_ + "/TALVORN.INI") == old_text) << "put back after " << delay;
      EXPECT_TRUE(read_file(dir_ + "/TALVORN.BAK") == old_text);
      EXPECT_EQ(names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}));
    }
    return phase;
  };

  // First kills spread evenly over the save and a little beyond it; they
  // tell roughly where the copy ends and where the rewrite ends. Then as
  // many again before the end of the copy, and as many around the end of
  // the rewrite, where the phases are short.
  constexpr int kEach = 16;
  const long total = static_cast<long>(save_us * 1.2);
  long copy_end = total, rewrite_last = 0, rewrite_end = total;
  for (int i = 0; i < kEach; ++i) {
    const long delay = total * i / kEach;
    const Phase p = kill_at(delay);
    if (p >= Phase::Rewriting && delay < copy_end) copy_end = delay;
    if (p == Phase::Rewriting) rewrite_last = std::max(rewrite_last, delay);
    if (p >= Phase::Renaming && p != Phase::Lost && delay < rewrite_end) rewrite_end = delay;
  }
  for (int i = 0; i < kEach; ++i) kill_at(copy_end * i / kEach);
  // Ending the file, its flush and the rename take a few milliseconds, not
  // much more than the kills vary in their timing: find the moment the
  // rewrite ends by halving the span between the last kill that found it
  // going on and the first that found the file complete, then spread the
  // last kills closely around that moment.
  long lo = rewrite_last, hi = rewrite_end;
  for (int i = 0; i < kEach / 2 && hi - lo > 4000; ++i) {
    const long mid = (lo + hi) / 2;
    const Phase p = kill_at(mid);
    if (p <= Phase::Rewriting) lo = mid;
    if (p >= Phase::Renaming && p != Phase::Lost) hi = mid;
  }
  const long end = (lo + hi) / 2;
  for (int i = 0; i < kEach; ++i) kill_at(std::max(0L, end - 8000 + 16000 * i / kEach));

  std::string summary = "save of " + std::to_string(old_text.size()) + " bytes took " +
                        std::to_string(static_cast<long>(save_us)) + " us; " +
                        std::to_string(moments) + " kills per phase:";
  for (const auto& [phase, n] : hits)
    summary += std::string(" ") + kPhaseNames[static_cast<int>(phase)] + " " + std::to_string(n);
  std::printf("%s\n", summary.c_str());
  RecordProperty("kills_per_phase", summary);
  // The kills must have landed inside the save, or they proved nothing.
  EXPECT_GE(hits[Phase::Copying] + hits[Phase::Rewriting] + hits[Phase::Renaming], moments / 4)
      << summary;
  EXPECT_GE(restarts, 1) << "no kill left a copy to put back: " << summary;
}

TEST_F(SaveKill, AReplacedFilesContentsNeverLeaveTheDirectory) {
  // No MAXPORT line: opening the file keeps its contents in TALVORN.001
  // and gives it the default text.
  std::string old_text = large_ini();
  old_text.replace(old_text.find("MAXPORT=4"), 9, "MAXPORT=9");
  fresh(old_text);
  double open_us = 0;
  {
    e2e::PtySession s(options());
    const auto start = Clock::now();
    ASSERT_TRUE(s.wait_for_text(12, "had no valid MAXPORT", 20000)) << s.screen_text();
    open_us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
  ASSERT_EQ(read_file(dir_ + "/TALVORN.001"), old_text);

  int kept_whole = 0;
  constexpr int kKills = 16;
  for (int i = 0; i < kKills; ++i) {
    fresh(old_text);
    const long delay = static_cast<long>(open_us * 1.2) * i / kKills;
    {
      e2e::PtySession s(options());
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      kill(s.pid(), SIGKILL);
      s.wait_exit(10000);
    }
    bool found = false;
    std::string why;
    for (const std::string& n : names(dir_)) {
      found = found || read_file(dir_ + "/" + n) == old_text;
      why += n + " ";
    }
    EXPECT_TRUE(found) << "killed " << delay << " us after the start: " << why;
    kept_whole += found;
  }
  EXPECT_EQ(kept_whole, kKills);
}

}  // namespace

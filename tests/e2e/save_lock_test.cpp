// Real programs saving one TALVORN.INI at once. Through the test seam of
// the file services (TALV_TEST_PAUSE) one --set is stopped before each of
// its steps in turn while a second --set, or the editor, runs into it: no
// change that ended with success may be lost, no copy may be left behind,
// and the editor never takes a live save's copy for an interrupted one.
// Then root's program in a directory of another user, against that user's
// links.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using testfiles::names;
using testfiles::read_file;
using testfiles::TempDir;
using testfiles::write_file;

// A script mode of the real binary running in the background, its standard
// error read as it comes.
class Running {
 public:
  Running(const std::string& cwd, const std::vector<std::string>& args,
          const std::string& pause = "") {
    int err[2];
    if (pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err[1], 2);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      close(err[0]);
      if (chdir(cwd.c_str()) != 0) _exit(127);
      if (!pause.empty()) setenv("TALV_TEST_PAUSE", pause.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(TALV_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(TALV_BINARY, argv.data());
      _exit(127);
    }
    close(err[1]);
    err_ = err[0];
    fcntl(err_, F_SETFL, O_NONBLOCK);
  }
  ~Running() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& err() const { return errtext_; }
  bool ended() {
    take();
    if (status_ >= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    take();
    return true;
  }
  // Waits until it ends or done() holds; false at the deadline.
  template <typename Done>
  bool wait_for(Done done, int deadline_ms = 10000) {
    for (int waited = 0; waited < deadline_ms; waited += 2) {
      if (ended() || done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  int finish() {
    wait_for([] { return false; }, 20000);
    return status_;
  }

 private:
  void take() {
    char buf[512];
    for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;) errtext_.append(buf, n);
  }
  pid_t pid_ = -1;
  int err_ = -1;
  int status_ = -1;
  std::string errtext_;
};

const std::string kDefault = read_file(std::string(TALV_FIXTURES) + "/talvorn_default.ini");

std::string with(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class SaveLock : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path() + "/m";
    pause_ = tmp_.path() + "/pause";
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(pause_.c_str(), 0700), 0);
  }
  void fresh() {
    for (const std::string& n : names(dir_)) unlink((dir_ + "/" + n).c_str());
    write_file(dir_ + "/TALVORN.INI", kDefault);
  }
  std::string marker(const Running& r) const {
    return pause_ + "/paused." + std::to_string(r.pid());
  }
  bool paused(const Running& r) const { return access(marker(r).c_str(), F_OK) == 0; }
  // Starts --set COM1IRQ=5, stopped before the nth call of its file
  // services; false when it ended without getting there.
  bool start_paused(std::unique_ptr<Running>* a, int n) {
    *a = std::make_unique<Running>(dir_, std::vector<std::string>{"--set", "COM1IRQ=5"},
                                   pause_ + ":" + std::to_string(n));
    Running& r = **a;
    r.wait_for([&] { return paused(r); });
    return paused(r);
  }

  TempDir tmp_;
  std::string dir_, pause_;
};

TEST_F(SaveLock, TwoSetsOverlappingAtEveryStepBothKeepTheirChange) {
  const std::string both = with(with(kDefault, "COM1IRQ=4", "COM1IRQ=5"), "COM2IRQ=3", "COM2IRQ=7");
  int steps = 0, waited = 0;
  for (int n = 1; n < 100; ++n) {
    fresh();
    std::unique_ptr<Running> a;
    if (!start_paused(&a, n)) {
      EXPECT_EQ(a->finish(), 0) << a->err();
      break;
    }
    const std::string step = read_file(marker(*a));
    ++steps;
    // The second saver either goes through while the first holds no lock,
    // or waits for it and says for whom.
    Running b(dir_, {"--set", "COM2IRQ=7"});
    const std::string waiting =
        "in use by talvtool (pid " + std::to_string(a->pid()) + "); waiting";
    ASSERT_TRUE(b.wait_for([&] { return b.err().find(waiting) != std::string::npos; }))
        << "at " << step;
    if (!b.ended()) ++waited;
    unlink(marker(*a).c_str());
    EXPECT_EQ(a->finish(), 0) << "at " << step << a->err();
    EXPECT_EQ(b.finish(), 0) << "at " << step << b.err();
    EXPECT_TRUE(read_file(dir_ + "/TALVORN.INI") == both) << "at " << step;
    EXPECT_EQ(names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}))
        << "at " << step;
  }
  std::printf("a --set stopped at each of its %d steps; the other waited at %d\n", steps, waited);
  EXPECT_GE(steps, 15);
  EXPECT_GE(waited, steps / 2);
}

TEST_F(SaveLock, AnEditorStartedDuringASaveWaitsForItInsteadOfRollingItBack) {
  // The step at which the live save's copy stands beside the file, the
  // file not yet rewritten: what an interrupted save would leave.
  std::unique_ptr<Running> a;
  int n = 1;
  for (; n < 100; ++n) {
    fresh();
    ASSERT_TRUE(start_paused(&a, n)) << "the save ended before its copy was made";
    if (read_file(marker(*a)).find("write") != std::string::npos &&
        access((dir_ + "/TALVORN.$$$").c_str(), F_OK) == 0)
      break;
    unlink(marker(*a).c_str());
    ASSERT_EQ(a->finish(), 0);
  }
  e2e::Options o;
  o.args = {"/E"};
  o.cwd = dir_;
  e2e::PtySession s(o);
  const std::string holder = "in use by talvtool (pid " + std::to_string(a->pid()) + ")";
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find(holder) != std::string::npos; }))
      << s.screen_text();
  EXPECT_TRUE(paused(*a)) << "the save is still where it was stopped";
  unlink(marker(*a).c_str());
  EXPECT_EQ(a->finish(), 0) << a->err();
  // The editor then shows the saved file, with no rollback.
  ASSERT_TRUE(s.wait_for_text(8, "     IRQ: 5")) << s.screen_text();
  EXPECT_EQ(s.screen_text().find("interrupted"), std::string::npos) << s.screen_text();
  s.send_key(e2e::Key::Esc);
  ASSERT_TRUE(s.wait_for_text(1, "F1[Edit]")) << s.screen_text();
  s.send_key(e2e::Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
  EXPECT_EQ(read_file(dir_ + "/TALVORN.INI"), with(kDefault, "COM1IRQ=4", "COM1IRQ=5"));
  EXPECT_EQ(read_file(dir_ + "/TALVORN.BAK"), kDefault);
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}));
}

// ---- root in another user's directory ----

class Nobody : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    dir_ = tmp_.path() + "/theirs";
    secret_ = tmp_.path() + "/secret";
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    write_file(secret_, kSecret);
    ASSERT_EQ(chmod(secret_.c_str(), 0600), 0);
  }
  void plant(const std::string& name) {
    const std::string at = dir_ + "/" + name;
    ASSERT_EQ(symlink(secret_.c_str(), at.c_str()), 0);
    ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
  }
  e2e::Options editor() const {
    e2e::Options o;
    o.args = {"/E"};
    o.cwd = dir_;
    return o;
  }
  static constexpr const char* kSecret = "root's secret, no MAXPORT line\n";
  TempDir tmp_;
  std::string dir_, secret_;
};

TEST_F(Nobody, TheirLinkAsTalvornIniIsNeitherReadNorWritten) {
  plant("TALVORN.INI");
  const e2e::RunResult r = e2e::run_without_terminal({"--set", "COM1IRQ=5", dir_});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "talvtool: " + dir_ +
                       "/TALVORN.INI: cannot open for writing: a symbolic link owned by nobody, "
                       "not followed\n");
  {
    e2e::PtySession s(editor());
    EXPECT_TRUE(s.wait_until([&] {
      return s.screen_text().find("a symbolic link owned by nobody") != std::string::npos;
    })) << s.screen_text();
    EXPECT_TRUE(s.wait_for_text(1, "F1[Edit]", 8000)) << s.screen_text();
    s.send_key(e2e::Key::Esc);
    EXPECT_EQ(s.wait_exit(), 255);
  }
  EXPECT_EQ(read_file(secret_), kSecret);
  EXPECT_EQ(names(dir_), std::vector<std::string>{"TALVORN.INI"});
}

TEST_F(Nobody, TheirLinkAsTheCopyIsNotPutBackAndStopsTheSave) {
  write_file(dir_ + "/TALVORN.INI", kDefault);
  plant("TALVORN.$$$");
  e2e::PtySession s(editor());
  ASSERT_TRUE(s.wait_until([&] {
    return s.screen_text().find("TALVORN.$$$ is a symbolic link owned by nobody") !=
           std::string::npos;
  })) << s.screen_text();
  s.send_key(e2e::Key::Enter);
  ASSERT_TRUE(s.wait_for_text(1, "F9[Save]")) << s.screen_text();
  s.send_key(e2e::Key::F9);
  EXPECT_TRUE(s.wait_until([&] {
    return s.screen_text().find("Save failed: TALVORN.$$$ is a symbolic link owned by nobody") !=
           std::string::npos;
  })) << s.screen_text();
  s.send_key(e2e::Key::Esc);
  s.wait_for_text(1, "F1[Edit]", 8000);
  s.send_key(e2e::Key::Esc);
  EXPECT_EQ(s.wait_exit(), 255);
  EXPECT_EQ(read_file(dir_ + "/TALVORN.INI"), kDefault);
  EXPECT_EQ(read_file(secret_), kSecret);
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"TALVORN.$$$", "TALVORN.INI"}));
}

}  // namespace

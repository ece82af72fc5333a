// The editor against what other users and other programs do to its file:
// links and copies planted by another user, a file read-only for root too,
// another program's lock, notices that must not be missed, a change with
// no line to hold it, and files opened in turn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/talvtool.h"
#include "config/talvini.h"
#include "platform/headless/headless.h"
#include "screen/general.h"
#include "support/dosfile_faults.h"
#include "support/files.h"
#include "support/lock_holder.h"
#include "support/screen_log.h"
#include "unit/config_support.h"

namespace {

using namespace screenlog;
using testfiles::read_file;
using testfiles::write_file;

constexpr uid_t kNobody = 65534;
const char kSecret[] = "root's secret, no MAXPORT line\n";

std::string with(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A notice's text on a screen, its rows joined by blanks, then its lower
// edge.
std::string notice_at(std::size_t screen) {
  std::string s;
  for (int row = 11; row <= 13; ++row) {
    std::string line = text(screen, row, 7, 73);
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line = line.substr(first, line.find_last_not_of(' ') - first + 1);
    s += (s.empty() ? "" : " ") + line;
  }
  return s + "\n" + text(screen, 14, 5, 75);
}

class EditIni : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    determine_video_mode();
    screenlog::start();
    char tmpl[] = "/tmp/safety-edit-XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    secret_ = "/tmp/safety-secret-" + std::to_string(getpid());
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_), 0);
    std::free(old_);
    EXPECT_EQ(std::system(("rm -rf '" + dir_ + "' '" + secret_ + "'").c_str()), 0);
  }
  int16_t edit(std::initializer_list<uint16_t> keys) {
    headless::push_keys(keys);
    return Edit_INI(run_);
  }
  static void type_dir(const char* dir) {
    headless::push_key(KEY_HOME);
    for (int i = 0; i < 40; ++i) headless::push_key(KEY_DELETE);
    headless::push_text(dir);
  }
  bool root() const { return geteuid() == 0; }
  // Root's secret, and this directory handed to another user.
  void share_with_nobody() {
    write_file(secret_, kSecret);
    ASSERT_EQ(chmod(secret_.c_str(), 0600), 0);
    ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
  }
  void plant_link(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    ASSERT_EQ(lchown(name.c_str(), kNobody, kNobody), 0);
  }
  std::string ini() const { return read_file(dir_ + "/TALVORN.INI"); }
  std::vector<std::string> names() const { return cfgtest::Names(dir_); }

  std::string dir_, secret_;
  char* old_ = nullptr;
  Session run_;
};

TEST_F(EditIni, AnotherUsersLinkIsNeitherFollowedNorWritten) {
  if (!root()) GTEST_SKIP() << "links of another user need root to make";
  share_with_nobody();
  plant_link("TALVORN.INI", secret_);
  ASSERT_EQ(mkdir("sub", 0777), 0);
  ASSERT_EQ(chown("sub", kNobody, kNobody), 0);
  plant_link("sub/TALVORN.INI", secret_);
  // Here, then at the path prompt (TALVORN.INI moved out of the way).
  EXPECT_EQ(edit({KEY_ESC}), -1);
  EXPECT_NE(notice_row(12).find("Cannot open TALVORN.INI: a symbolic link owned by nobody, not"),
            std::string::npos)
      << notice_row(12);
  ASSERT_EQ(rename("TALVORN.INI", "elsewhere"), 0);
  screenlog::start();
  type_dir("sub");
  EXPECT_EQ(edit({KEY_ENTER, KEY_ESC}), -1);
  EXPECT_NE(notice_row(12).find("Cannot open sub/TALVORN.INI: a symbolic link owned by nobody"),
            std::string::npos)
      << notice_row(12);
  // The secret was not replaced, kept or copied anywhere.
  EXPECT_EQ(read_file(secret_), kSecret);
  EXPECT_EQ(names(), (std::vector<std::string>{"elsewhere", "sub"}));
  EXPECT_EQ(cfgtest::Names(dir_ + "/sub"), std::vector<std::string>{"TALVORN.INI"});
}

TEST_F(EditIni, RootsOwnLinkIsFollowedAndSavedThrough) {
  if (!root()) GTEST_SKIP() << "a link of root needs root to make";
  ASSERT_EQ(mkdir("etc", 0755), 0);
  write_file("etc/talvorn.conf", cfgtest::DefaultText());
  ASSERT_EQ(symlink((dir_ + "/etc/talvorn.conf").c_str(), "TALVORN.INI"), 0);
  edit({KEY_F1, KEY_DOWN, KEY_DOWN, '+', KEY_F9, KEY_ESC});
  EXPECT_EQ(read_file("etc/talvorn.conf"),
            with(cfgtest::DefaultText(), "COM1LOCK=TRUE ", "COM1LOCK=FALSE "));
  struct stat st;
  ASSERT_EQ(lstat("TALVORN.INI", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file("TALVORN.BAK"), cfgtest::DefaultText());
}

TEST_F(EditIni, ACopyPlantedByAnotherUserIsNotPutBackAndStopsSaves) {
  if (!root()) GTEST_SKIP() << "links of another user need root to make";
  share_with_nobody();
  write_file("TALVORN.INI", cfgtest::DefaultText());
  plant_link("TALVORN.$$$", secret_);
  edit({KEY_ENTER, KEY_F1, KEY_DOWN, '+', KEY_F9, KEY_ESC, KEY_ESC});
  EXPECT_NE(notice_at(0).find("TALVORN.$$$ is a symbolic link owned by nobody; nothing was put"),
            std::string::npos)
      << notice_at(0);
  EXPECT_NE(notice_at(0).find("Enter: go on"), std::string::npos);
  EXPECT_NE(notice_row(12).find("Save failed: TALVORN.$$$ is a symbolic link owned by nobody:"),
            std::string::npos)
      << notice_row(12);
  EXPECT_EQ(ini(), cfgtest::DefaultText());
  EXPECT_EQ(read_file(secret_), kSecret);
  EXPECT_EQ(names(), (std::vector<std::string>{"TALVORN.$$$", "TALVORN.INI"}));
}

TEST_F(EditIni, ThePutBackAndReplacementNoticesWaitForEnterOrEsc) {
  const struct {
    const char* what;
    std::string ini, copy;
    const char* says;
  } cases[] = {
      {"put back", "MAXPORT=4\r\nCOM1IRQ=", cfgtest::DefaultText(),
       "A save was interrupted: TALVORN.INI put back from TALVORN.$$$, now TALVORN.BAK"},
      {"replaced", "; no MAXPORT\r\n", "",
       "TALVORN.INI had no valid MAXPORT line: its contents are kept in TALVORN.001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& n : names()) unlink(n.c_str());
    write_file("TALVORN.INI", c.ini);
    if (!c.copy.empty()) write_file("TALVORN.$$$", c.copy);
    screenlog::start();
    // Keys other than Enter and Esc do not end it.
    edit({KEY_F1, '+', KEY_F9, KEY_ENTER, KEY_ESC, KEY_ESC});
    ASSERT_GE(g_screens.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NE(notice_at(i).find(c.says), std::string::npos) << i << "\n" << notice_at(i);
      EXPECT_NE(notice_at(i).find("Enter: go on"), std::string::npos) << i;
    }
    EXPECT_EQ(text(4, 3, 17, 22), "Port 1") << "the editor, once Enter was pressed";
    EXPECT_EQ(g_waited, 0u) << "it does not go by itself";
    EXPECT_EQ(ini(), cfgtest::DefaultText());
  }
}

TEST_F(EditIni, EachFileOpenedAtThePromptIsReadAfresh) {
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(mkdir("b", 0755), 0);
  write_file("a/TALVORN.INI", "MAXPORT=1\r\nCOM1ADDR=123\r\nCOM1TYPE=VXSER\r\nCOM1IRQ=7\r\n");
  write_file("b/TALVORN.INI", "MAXPORT=1\r\nCOM1SPEED=9600\r\n");
  // The editor's screen is the one before the last (the main menu's).
  type_dir("a");
  edit({KEY_ENTER, KEY_ESC, KEY_ESC});
  std::size_t shown = g_screens.size() - 2;
  EXPECT_EQ(text(shown, 4, 17, 31), " ComPort:  0123");
  EXPECT_EQ(text(shown, 5, 17, 32), "UartType:  VXSER");
  screenlog::start();
  type_dir("b");
  edit({KEY_ENTER, KEY_ESC, KEY_ESC});
  shown = g_screens.size() - 2;
  EXPECT_EQ(text(shown, 4, 17, 31), " ComPort:  03F8");
  EXPECT_EQ(text(shown, 5, 17, 32), "UartType: SERIAL");
  EXPECT_EQ(text(shown, 8, 17, 29), "     IRQ: 4  ");
  EXPECT_EQ(text(shown, 7, 17, 31), "   Speed: 9600 ");
}

TEST_F(EditIni, AFileThatCannotBeReadIsSaidSoAndLeftAsItIs) {
  const std::string text = "; no MAXPORT line to be found\r\n";
  write_file("TALVORN.INI", text);
  dosfile::inject_fault(dosfile::Op::read, 1, EIO, -1);
  EXPECT_EQ(edit({KEY_ESC}), -1);
  dosfile::clear_faults();
  EXPECT_NE(notice_row(12).find("Cannot read TALVORN.INI: Input/output error"), std::string::npos)
      << notice_row(12);
  EXPECT_EQ(ini(), text);
  EXPECT_EQ(names(), std::vector<std::string>{"TALVORN.INI"});
}

TEST_F(EditIni, AFileWithoutAnyWriteBitIsNotSavedByRootEither) {
  const std::string text = cfgtest::DefaultText();
  write_file("TALVORN.INI", text);
  ASSERT_EQ(chmod("TALVORN.INI", 0444), 0);
  edit({KEY_F1, KEY_DOWN, KEY_DOWN, '+', KEY_F9, KEY_ESC, KEY_ESC});
  EXPECT_NE(notice_row(12).find("Save failed: cannot write TALVORN.INI: Permission denied"),
            std::string::npos)
      << notice_row(12);
  EXPECT_EQ(ini(), text);
  EXPECT_EQ(names(), std::vector<std::string>{"TALVORN.INI"});
}

TEST_F(EditIni, AChangeWithoutALineGetsOneAndOneHiddenIsNamed) {
  // No COM1IRQ line: IRQ 4 shown, 5 after '+', and saved.
  const std::string text = with(cfgtest::DefaultText(), "COM1IRQ=4\r\n", "");
  write_file("TALVORN.INI", text);
  edit({KEY_F1, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, '+', KEY_F9, KEY_ESC});
  EXPECT_EQ(ini(), with(text, "COM1FIFO=AUTO  \r\n", "COM1FIFO=AUTO  \r\nCOM1IRQ=5\r\n"));
  EXPECT_STREQ(notice_row(12).c_str(), "") << notice_row(12);

  // With MAXPORT=2 a port without any line gets its lines too.
  write_file("TALVORN.INI", "MAXPORT=2\r\nCOM1IRQ=4\r\nCOM2IRQ=3\r\n;end\r\n");
  edit({KEY_F3, KEY_DOWN, '+', KEY_F9, KEY_ESC});
  EXPECT_EQ(ini(), "MAXPORT=2\r\nCOM1IRQ=4\r\nCOM2IRQ=3\r\nCOM3TYPE=VXPPI\r\n;end\r\n");

  // An earlier line that decides the key hides the change: said so.
  write_file("TALVORN.INI", "MAXPORT=1\r\nCOM1IRQ is the mouse's\r\nCOM1IRQ=4\r\n");
  screenlog::start();
  edit({KEY_F1, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, '+', KEY_F9, KEY_ESC});
  EXPECT_NE(notice_row(12).find("Saved, but not read back as saved: COM1IRQ (line 2 hides it)"),
            std::string::npos)
      << notice_row(12);
  EXPECT_EQ(ini(), "MAXPORT=1\r\nCOM1IRQ is the mouse's\r\nCOM1IRQ=5\r\n");
}

// The lock another program holds, taken and let go by the test between the
// editor's steps.
int g_fd = -1;
int g_take_at = -1;     // key read before which the lock is taken
int g_release_at = -1;  // wait after which it is let go
int g_waits = 0;

void lock_at_key(int reads) {
  screenlog::record(reads);
  if (reads == g_take_at) flock(g_fd, LOCK_EX);
}

void release_at_wait(unsigned ms) {
  screenlog::record_wait(ms);
  if (++g_waits == g_release_at) flock(g_fd, LOCK_UN);
}

TEST_F(EditIni, TheEditorWaitsForAnotherProgramsLockAndEscLeaves) {
  const std::string before = cfgtest::DefaultText();
  write_file("TALVORN.INI", before);
  {
    // At the opening: Esc leaves for the main menu.
    testlock::LockHolder other(dir_ + "/TALVORN.INI", true);
    EXPECT_EQ(edit({KEY_ESC, KEY_F2}), 2);
    const std::string who = "talv_unit (pid " + std::to_string(other.pid()) + ")";
    EXPECT_NE(notice_at(0).find("TALVORN.INI is in use by " + who), std::string::npos)
        << notice_at(0);
    EXPECT_EQ(text(1, 1, 1, 9), " F1[Edit]");
  }
  {
    // At a save (a reader holds the lock, which the opening shares): the
    // bound passes and the save fails, naming the holder.
    testlock::LockHolder reader(dir_ + "/TALVORN.INI", false);
    screenlog::start();
    edit({KEY_F1, KEY_DOWN, '+', KEY_F9});
  }
  EXPECT_NE(notice_row(12).find("Save failed: TALVORN.INI stays locked by talv_unit"),
            std::string::npos)
      << notice_row(12);
  EXPECT_EQ(ini(), before);

  // A lock let go during the wait: the save goes on, on top of the file.
  g_fd = open("TALVORN.INI", O_RDONLY);
  ASSERT_GE(g_fd, 0);
  g_take_at = 3;  // before F9 is read
  g_release_at = 4;
  g_waits = 0;
  headless::reset();
  determine_video_mode();
  screenlog::start();
  headless::set_key_hook(lock_at_key);
  headless::set_wait_hook(release_at_wait);
  edit({KEY_F1, KEY_DOWN, '+', KEY_F9});
  close(g_fd);
  EXPECT_EQ(g_waits, 4);
  EXPECT_NE(notice_row(12).find("TALVORN.INI is in use by another program"), std::string::npos)
      << notice_row(12);
  EXPECT_EQ(ini(), with(before, "COM1TYPE=SERIAL", "COM1TYPE=VXPPI"));
}

}  // namespace

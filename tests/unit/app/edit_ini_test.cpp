// The configuration editor driven by key scripts against real files; and
// the editor against what other users and other programs do to its file:
// links and copies planted by another user, a file read-only for root too,
// another program's lock, notices that must not be missed, a change with
// no line to hold it, and files opened in turn.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/talvtool.h"
#include "config/talvini.h"
#include "platform/driver_error.h"
#include "platform/driver_select.h"
#include "platform/headless/headless.h"
#include "platform/int14.h"
#include "platform/int14_seam.h"
#include "screen/general.h"
#include "support/config_support.h"
#include "support/dosfile_faults.h"
#include "support/files.h"
#include "support/lock_holder.h"
#include "support/screen_log.h"

namespace {

using namespace screenlog;
using testfiles::read_file;
using testfiles::write_file;

constexpr uid_t kNobody = 65534;
const char kSecret[] = "root's secret, no MAXPORT line\n";

// Replaces the first occurrence of `from` in `text`.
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
    dir_ = temp_.path();
    ASSERT_FALSE(dir_.empty());
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    secret_ = "/tmp/safety-secret-" + std::to_string(getpid());
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_), 0);
    std::free(old_);
    testfiles::remove_tree(secret_);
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
  std::vector<std::string> names() const { return testfiles::names(dir_); }

  testfiles::TempDir temp_;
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
  EXPECT_EQ(testfiles::names(dir_ + "/sub"), std::vector<std::string>{"TALVORN.INI"});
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

namespace {

using testfiles::read_file;
using testfiles::write_file;
using namespace screenlog;

std::vector<std::string> cfgtest_names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string default_text() {
  const testfiles::TempDir temp;
  if (temp.path().empty()) return "";
  const std::string path = temp.path() + "/TALVORN.INI";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  InitTalvIni(fd);
  close(fd);
  return read_file(path);
}

class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh();
    dir_ = temp_.path();
    ASSERT_FALSE(dir_.empty());
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  static void fresh() {
    headless::reset();
    determine_video_mode();
    screenlog::start();
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_), 0);
    std::free(old_);
    fossil::set_handler(nullptr);
  }
  // Runs the editor with the keys; Esc in the main menu afterwards ends it.
  int16_t edit(std::initializer_list<uint16_t> keys) {
    headless::push_keys(keys);
    const int16_t next = Edit_INI(run_);
    return next;
  }
  std::string ini() const { return read_file(dir_ + "/TALVORN.INI"); }
  std::vector<std::string> names_here() const { return cfgtest_names(dir_); }
  // Types a directory at the next path prompt, over whatever an earlier
  // visit of the run left in its field.
  static void type_dir(const char* dir) {
    headless::push_key(KEY_HOME);
    for (int i = 0; i < 40; ++i) headless::push_key(KEY_DELETE);
    headless::push_text(dir);
  }
  testfiles::TempDir temp_;
  std::string dir_;
  char* old_ = nullptr;
  Session run_;  // one run of the program: a typed directory lasts for the test
};

TEST_F(Editor, DefaultFileShowsFourBlocksAtTheirPlaces) {
  write_file("TALVORN.INI", default_text());
  EXPECT_EQ(edit({KEY_ESC, KEY_ESC}), -1);
  // Screen 0: the port choice, as first drawn.
  EXPECT_EQ(text(0, 1, 1, 79),
            " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4] F8[Reset] F9[Save]      F10[Main] ");
  EXPECT_EQ(attr(0, 1, 1), 0x7E);
  EXPECT_EQ(text(0, 2, 26, 54), "     TALVORN Port Set Up     ");
  EXPECT_EQ(attr(0, 30, 2), 0x13);
  const char* port1[] = {
      "Port 1",      " ComPort:  03F8", "UartType: SERIAL", "    Lock:  TRUE",  "   Speed: 57600 ",
      "     IRQ: 4", "  Parity: NONE",  "    Stop: 1  ",    "    Fifo: AUTO  ", " CharLen: 8"};
  for (int i = 0; i < 10; ++i) {
    const std::string want = port1[i];
    EXPECT_EQ(text(0, 3 + i, 17, 17 + static_cast<int>(want.size()) - 1), want) << i;
    EXPECT_EQ(attr(0, 17, 3 + i), 0x1E);
  }
  EXPECT_EQ(text(0, 3, 45, 50), "Port 2");
  EXPECT_EQ(text(0, 4, 45, 59), " ComPort:  02F8");
  EXPECT_EQ(text(0, 6, 45, 59), "    Lock: FALSE");
  EXPECT_EQ(text(0, 15, 17, 22), "Port 3");
  EXPECT_EQ(text(0, 16, 17, 31), " ComPort:  03E8");
  EXPECT_EQ(text(0, 15, 45, 50), "Port 4");
  EXPECT_EQ(text(0, 24, 45, 55), " CharLen: 8");
  EXPECT_FALSE(g_cursor[0]);
}

TEST_F(Editor, FieldEditingHighlightsAndPromptsOnRow25) {
  write_file("TALVORN.INI", default_text());
  edit({KEY_F1, KEY_ENTER, KEY_DOWN, KEY_ESC, KEY_ESC});
  // Screen 1: ComPort selected, cursor on its first digit.
  EXPECT_EQ(text(1, 4, 27, 32), " 03F8 ");
  for (int c = 27; c <= 32; ++c) EXPECT_EQ(attr(1, c, 4), 0x70) << c;
  EXPECT_EQ(attr(1, 26, 4), 0x1E);
  EXPECT_TRUE(g_cursor[1]);
  EXPECT_EQ(g_cursor_rc[1], 3 * 256 + 27);
  const std::string prompt = text(1, 25, 1, 80);
  EXPECT_EQ(prompt.substr(0, 7), " Port 1");
  EXPECT_EQ(static_cast<uint8_t>(prompt[8]), 0xB3);
  EXPECT_EQ(prompt.substr(9, 9), "   Press ");
  EXPECT_EQ(static_cast<uint8_t>(prompt[18]), 0x18);
  EXPECT_EQ(static_cast<uint8_t>(prompt[23]), 0x19);
  EXPECT_EQ(prompt.substr(24, 31), " to select, <Enter> to accept  ");
  EXPECT_EQ(attr(1, 80, 25), 0x7E);
  // Screen 3 (after Enter, Down): UartType selected, ComPort back to normal.
  EXPECT_EQ(attr(3, 27, 4), 0x1E);
  EXPECT_EQ(attr(3, 27, 5), 0x70);
  EXPECT_FALSE(g_cursor[3]);
}

TEST_F(Editor, UpAndDownWrapAroundTheNineFields) {
  write_file("TALVORN.INI", default_text());
  edit({KEY_F1, KEY_UP, KEY_DOWN, KEY_ESC, KEY_ESC});
  EXPECT_EQ(attr(2, 27, 12), 0x70);  // Up on ComPort selects CharLen
  EXPECT_EQ(attr(3, 27, 4), 0x70);   // Down on CharLen selects ComPort
}

TEST_F(Editor, OptionFieldsCycle) {
  const std::string plus(1, '+');
  struct Case {
    const char* name;
    std::string file;
    int downs;
    uint16_t key;
    std::vector<std::string> shown;  // value after each key, from column 27
  };
  const Case cases[] = {
      {"speed up",
       with(default_text(), "COM1SPEED=57600", "COM1SPEED=19200"),
       3,
       0x0D2B,
       {"38400 ", "57600 ", "115200", "1200  ", "2400  ", "4800  ", "9600  ", " 19200"}},
      {"speed down", default_text(), 3, 0x0C2D, {"38400 ", " 19200", "9600  "}},
      {"irq from 10 up", with(default_text(), "COM1IRQ=4", "COM1IRQ=10"), 4, 0x0D2B, {"3 ", "4 "}},
      {"irq from 10 down", with(default_text(), "COM1IRQ=4", "COM1IRQ=10"), 4, 0x0C2D, {"9 "}},
      {"irq up to 7 and round", default_text(), 4, 0x4E2B, {"5 ", "6 ", "7 ", "3 "}},
      // A shorter number leaves nothing of a longer one behind.
      {"irq 100 down",
       with(default_text(), "COM1IRQ=4", "COM1IRQ=100"),
       4,
       0x0C2D,
       {"99    ", "98    "}},
      {"irq 0 down wraps", with(default_text(), "COM1IRQ=4", "COM1IRQ= 4"), 4, 0x0C2D, {"7     "}},
      {"irq -1 up leaves no minus behind",
       with(default_text(), "COM1IRQ=4", "COM1IRQ=65535"),
       4,
       0x0D2B,
       {"0     "}},
      {"charlen",
       with(default_text(), "COM1CHARLEN=8", "COM1CHARLEN=6"),
       8,
       0x0D2B,
       {"7", "8", "5", "6"}},
      {"fifo leaves no trailing characters",
       with(default_text(), "COM1FIFO=AUTO", "COM1FIFO=NOFIFO"),
       7,
       0x0D2B,
       {"AUTO  ", "NOFIFO"}},
      {"parity",
       with(default_text(), "COM1PARITY=NONE", "COM1PARITY=EVEN"),
       5,
       0x0D2B,
       {"ODD ", "NONE", "EVEN"}},
      {"lock", default_text(), 2, 0x0D2B, {"FALSE", " TRUE"}},
      {"type", default_text(), 1, 0x0D2B, {" VXPPI", "VXPARA", " VXSER", "SERIAL"}},
      {"stop", default_text(), 6, 0x0D2B, {"1.5", "2  ", "1  "}},
  };
  for (const Case& c : cases) {
    fresh();
    write_file("TALVORN.INI", c.file);
    headless::push_key(KEY_F1);
    for (int i = 0; i < c.downs; ++i) headless::push_key(KEY_DOWN);
    for (size_t i = 0; i < c.shown.size(); ++i) headless::push_key(c.key);
    headless::push_keys({KEY_ESC, KEY_ESC});
    Edit_INI(run_);
    const int row = 4 + c.downs;
    for (size_t i = 0; i < c.shown.size(); ++i) {
      const size_t screen = 2 + c.downs + i;
      const int width = static_cast<int>(c.shown[i].size());
      EXPECT_EQ(text(screen, row, 27, 27 + width - 1), c.shown[i]) << c.name << " step " << i;
    }
  }
}

TEST_F(Editor, F10InAFieldGoesBackToTheMainMenuWithoutSaving) {
  const std::string before = default_text();
  write_file("TALVORN.INI", before);
  // F10 on the address field (GetHex) and on an option field.
  EXPECT_EQ(edit({KEY_F1, headless::key_for('2'), KEY_F10, KEY_ESC}), -1);
  EXPECT_EQ(text(3, 1, 1, 16), " F1[Edit]  F2[In");
  EXPECT_EQ(edit({KEY_F1, KEY_DOWN, '+', KEY_F10, KEY_ESC}), -1);
  EXPECT_EQ(ini(), before);
  EXPECT_EQ(names_here(), std::vector<std::string>{"TALVORN.INI"});
}

TEST_F(Editor, HexEntryStoresTheTypedAddress) {
  write_file("TALVORN.INI", default_text());
  headless::push_key(KEY_F1);
  headless::push_text("02F8");
  headless::push_keys({KEY_ENTER, KEY_F9, KEY_ESC});
  Edit_INI(run_);
  EXPECT_NE(ini().find("\r\nCOM1ADDR=2F8 \r\n"), std::string::npos);
}

TEST_F(Editor, MaxPortTwoDrawsTwoBlocksAndF3StillEditsPort3) {
  write_file("TALVORN.INI", with(default_text(), "MAXPORT=4", "MAXPORT=2"));
  edit({KEY_F3, KEY_ESC, KEY_ESC});
  EXPECT_EQ(text(0, 3, 17, 22), "Port 1");
  EXPECT_EQ(text(0, 3, 45, 50), "Port 2");
  EXPECT_EQ(text(0, 15, 17, 22), "      ");
  EXPECT_EQ(text(1, 15, 17, 22), "Port 3");
  EXPECT_EQ(attr(1, 28, 16), 0x70);
  EXPECT_EQ(text(1, 25, 1, 7), " Port 3");
}

TEST_F(Editor, MaxPortZeroDrawsNoBlock) {
  write_file("TALVORN.INI", with(default_text(), "MAXPORT=4", "MAXPORT=0"));
  edit({KEY_ESC, KEY_ESC});
  for (int r = 3; r <= 24; ++r) EXPECT_EQ(text(0, r, 1, 80), std::string(80, ' ')) << r;
}

TEST_F(Editor, F2MovesToPort2) {
  write_file("TALVORN.INI", default_text());
  edit({KEY_F1, KEY_F2, KEY_ESC, KEY_ESC});
  // Screen 2: after F2 the old block lost its highlight, the new one has it.
  for (int r = 4; r <= 12; ++r) EXPECT_EQ(attr(2, 27, r), 0x1E) << r;
  EXPECT_EQ(attr(2, 55, 4), 0x70);
  EXPECT_EQ(text(2, 25, 1, 7), " Port 2");
  EXPECT_EQ(g_cursor_rc[2], 3 * 256 + 55);
}

TEST_F(Editor, EscLeavesTheFileUnchangedAndF9WritesWhatIsShown) {
  const std::string original = default_text();
  write_file("TALVORN.INI", original);
  edit({KEY_F1, KEY_DOWN, KEY_DOWN, 0x0D2B, KEY_ESC, KEY_ESC});
  EXPECT_EQ(ini(), original);
  // F10 in the port choice leaves for the main menu without saving too; the
  // editor's result is the main menu's.
  EXPECT_EQ(edit({KEY_F10, KEY_F2}), 2);
  EXPECT_EQ(ini(), original);
  EXPECT_NE(access("TALVORN.BAK", F_OK), 0);

  edit({KEY_F1, KEY_DOWN, KEY_DOWN, 0x0D2B, KEY_F9, KEY_ESC});
  EXPECT_EQ(text(g_screens.size() - 2, 6, 27, 31), "FALSE");
  const std::string saved = ini();
  EXPECT_EQ(saved, with(original, "COM1LOCK=TRUE ", "COM1LOCK=FALSE "));
  EXPECT_EQ(read_file(dir_ + "/TALVORN.BAK"), original);
}

TEST_F(Editor, F9InThePortChoiceSaves) {
  write_file("TALVORN.INI", default_text());
  edit({KEY_F9, KEY_ESC});
  EXPECT_EQ(ini(), default_text());
  EXPECT_EQ(read_file(dir_ + "/TALVORN.BAK"), default_text());
}

uint16_t g_sent[9];
int g_sent_port = -1;
void capture_22h(fossil::Regs& r) {
  if ((r.ax >> 8) != 0x22) return;
  g_sent_port = r.dx;
  std::memcpy(g_sent, fossil::host_address(fossil::make_far(r.es, r.di)), sizeof g_sent);
}

TEST_F(Editor, F8HandsTheUnsavedValuesToTheDriver) {
  const std::string original = default_text();
  write_file("TALVORN.INI", original);
  write_file("driver.state", "port1 = open\n");
  char err[256];
  ASSERT_TRUE(
      fossil::select_driver(("emulated:" + dir_ + "/driver.state").c_str(), err, sizeof err))
      << err;
  // Port 2, Speed one step up (57600 to 115200), unsaved, then F8.
  edit({KEY_F2, KEY_DOWN, KEY_DOWN, KEY_DOWN, 0x0D2B, KEY_F8, KEY_ESC, KEY_ESC});
  EXPECT_EQ(read_file(dir_ + "/driver.state"), "port1 = open\nset1 = 760 0 3 0 3 0 8 0 1\n");
  EXPECT_EQ(ini(), original);
  ASSERT_TRUE(fossil::select_driver("none", err, sizeof err));
}

TEST_F(Editor, F8SaysWhenTheDriverRefusedTheSettings) {
  write_file("TALVORN.INI", default_text());
  write_file("driver.state", "port0 = open\n");
  chmod("driver.state", 0444);  // the emulated driver cannot take the settings
  char err[256];
  ASSERT_TRUE(
      fossil::select_driver(("emulated:" + dir_ + "/driver.state").c_str(), err, sizeof err))
      << err;
  // From a field, then from the reset choice; each time the notice, and the
  // editor as it was afterwards.
  edit({KEY_F1, KEY_DOWN, KEY_F8, KEY_ESC, KEY_ESC});
  EXPECT_EQ(g_waited, 3000u);
  EXPECT_NE(notice_row(12).find("driver.state"), std::string::npos) << notice_row(12);
  EXPECT_EQ(text(3, 5, 27, 32), "SERIAL") << "the field is shown again after the notice";
  screenlog::start();
  edit({KEY_F8, KEY_F1, KEY_ESC, KEY_ESC});
  EXPECT_EQ(g_waited, 3000u);
  EXPECT_EQ(text(2, 1, 46, 54), "F8[Reset]") << "back in the port choice";
  EXPECT_EQ(read_file(dir_ + "/driver.state"), "port0 = open\n");
  ASSERT_TRUE(fossil::select_driver("none", err, sizeof err));
}

TEST_F(Editor, ResetChoiceSendsAPortAndReturnsToThePortChoice) {
  write_file("TALVORN.INI", default_text());
  fossil::set_handler(capture_22h);
  g_sent_port = -1;
  edit({KEY_F8, KEY_F3, KEY_F8, KEY_F10, KEY_ESC, KEY_ESC});
  EXPECT_EQ(g_sent_port, 2);
  EXPECT_EQ(text(1, 1, 1, 79),
            " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4]                         F10[Prev] ");
  EXPECT_EQ(text(2, 1, 70, 79), "F10[Main] ");
  EXPECT_EQ(text(4, 1, 70, 79), "F10[Main] ");
}

TEST_F(Editor, PathPromptCreatesTheFileAndEditsIt) {
  // Enter at once creates TALVORN.INI here with the default text, and the
  // editor edits it at once.
  EXPECT_EQ(edit({KEY_ENTER, KEY_ESC, KEY_ESC}), -1);
  EXPECT_EQ(text(0, 12, 9, 27), "TALVORN.INI path = ");
  EXPECT_EQ(attr(0, 9, 12), 0x4F);
  EXPECT_TRUE(g_cursor[0]);
  EXPECT_EQ(g_cursor_rc[0], 11 * 256 + 27);
  EXPECT_EQ(text(1, 3, 17, 22), "Port 1");
  EXPECT_FALSE(g_cursor[1]);
  EXPECT_EQ(ini(), default_text());
}

TEST_F(Editor, PathPromptEditsTheFileInTheTypedDirectoryOnEveryVisit) {
  ASSERT_EQ(mkdir("my dir", 0755), 0);  // a blank inside the name
  type_dir("my dir  ");                 // blanks at the end are dropped
  edit({KEY_ENTER, KEY_F1, KEY_DOWN, KEY_DOWN, '+', KEY_F9, KEY_ESC});
  const std::string there = dir_ + "/my dir/";
  EXPECT_EQ(read_file(there + "TALVORN.BAK"), default_text());
  // Only the Lock's value changed.
  EXPECT_EQ(read_file(there + "TALVORN.INI"),
            with(default_text(), "COM1LOCK=TRUE ", "COM1LOCK=FALSE "));
  EXPECT_NE(access("TALVORN.INI", F_OK), 0);

  // Each later visit shows the directory typed before, and Enter takes it:
  // the editor edits the same file, never a path that grows.
  for (int visit = 0; visit < 8; ++visit) {
    screenlog::start();
    edit({KEY_ENTER, KEY_ESC, KEY_ESC});
    EXPECT_EQ(text(0, 12, 28, 35), "my dir  ") << visit;
    EXPECT_EQ(g_cursor_rc[0], 11 * 256 + 27 + 8) << visit;  // at the end of the text
    EXPECT_EQ(text(1, 3, 17, 22), "Port 1") << visit;
  }
  EXPECT_EQ(cfgtest_names(there), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}));
}

TEST_F(Editor, PathPromptFailuresNameThePathAndTheReason) {
  ASSERT_EQ(mkdir("d", 0755), 0);
  ASSERT_EQ(mkdir("d/TALVORN.INI", 0755), 0);
  const struct {
    const char* typed;
    const char* notice;
  } cases[] = {
      {"nowhere", "Cannot open nowhere: no such directory (a new file must be"},
      {"d", "Cannot open d/TALVORN.INI: Is a directory"},
  };
  for (const auto& c : cases) {
    fresh();
    type_dir(c.typed);
    EXPECT_EQ(edit({KEY_ENTER, KEY_ESC}), -1);
    EXPECT_NE(notice_row(12).find(c.notice), std::string::npos) << notice_row(12);
    EXPECT_EQ(g_waited, 3000u);
    EXPECT_FALSE(g_cursor.back()) << "the menu hides the cursor";
  }
  EXPECT_NE(access("nowhere", F_OK), 0);
}

TEST_F(Editor, PathPromptNeverCreatesThroughALink) {
  // A directory of another user with a dangling link where TALVORN.INI
  // would be created: nothing may be written where it points.
  ASSERT_EQ(mkdir("theirs", 0777), 0);
  const std::string target = dir_ + "/target";
  ASSERT_EQ(symlink(target.c_str(), "theirs/TALVORN.INI"), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(lchown("theirs/TALVORN.INI", 65534, 65534), 0);
    ASSERT_EQ(chown("theirs", 65534, 65534), 0);
  }
  type_dir("theirs");
  EXPECT_EQ(edit({KEY_ENTER, KEY_ESC}), -1);
  EXPECT_NE(access(target.c_str(), F_OK), 0);
  // Another user's link is not followed at all; one's own, dangling, is
  // not created through.
  const std::string notice = notice_row(12) + notice_row(13);
  if (geteuid() == 0)
    EXPECT_NE(notice.find("Cannot open theirs/TALVORN.INI: a symbolic link owned by nobody"),
              std::string::npos)
        << notice;
  else
    EXPECT_NE(notice.find("Cannot create theirs/TALVORN.INI: File exists"), std::string::npos)
        << notice;
}

TEST_F(Editor, PathPromptInATypedDirectoryAndEscCreatesNothing) {
  mkdir("sub", 0755);
  type_dir("sub");
  edit({KEY_ENTER, KEY_ESC, KEY_ESC});
  EXPECT_EQ(read_file(dir_ + "/sub/TALVORN.INI"), default_text());
  g_screens.clear();
  edit({KEY_ESC, KEY_ESC});
  EXPECT_NE(access("TALVORN.INI", F_OK), 0);
  EXPECT_FALSE(g_cursor.back()) << "Esc at the prompt leaves the cursor hidden in the menu";
}

TEST_F(Editor, ADirectoryNamedTalvornIniIsRefusedWithANotice) {
  mkdir("TALVORN.INI", 0755);
  EXPECT_EQ(edit({KEY_ESC}), -1);
  EXPECT_NE(notice_row(12).find("Cannot open TALVORN.INI: "), std::string::npos) << notice_row(12);
  EXPECT_EQ(g_screens.size(), 1u);  // the main menu's key, no path prompt
}

}  // namespace

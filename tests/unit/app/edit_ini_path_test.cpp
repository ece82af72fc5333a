// The editor's path prompt given the path of the file itself: an existing
// file, TALVORN.INI to be made in any letter case, names it refuses, and a
// typed file path that meets the same checks as TALVORN.INI here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/talvtool.h"
#include "platform/headless/headless.h"
#include "screen/general.h"
#include "support/config_support.h"
#include "support/files.h"
#include "support/screen_log.h"

namespace {

using namespace screenlog;
using testfiles::read_file;
using testfiles::write_file;

const char kOwn[] = "MAXPORT=1\r\nCOM1ADDR=123\r\n";

class PathPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    determine_video_mode();
    screenlog::start();
    dir_ = tmp_.path();
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(mkdir("d", 0755), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_), 0);
    std::free(old_);
  }
  // Types path at the prompt (the current directory has no TALVORN.INI),
  // then the keys.
  int16_t type(const std::string& path, std::initializer_list<uint16_t> keys) {
    headless::push_text(path.c_str());
    headless::push_keys(keys);
    return Edit_INI(run_);
  }
  // The notice's two rows, joined.
  static std::string notice() { return notice_row(12) + "|" + notice_row(13); }

  testfiles::TempDir tmp_;
  std::string dir_;
  char* old_ = nullptr;
  Session run_;
};

TEST_F(PathPrompt, AnExistingFileIsEditedAndSavedInPlace) {
  // Its own name in another letter case, as DOS takes it.
  write_file("d/talvorn.ini", kOwn);
  type("d/talvorn.ini",
       {KEY_ENTER, KEY_F1, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, '+', KEY_F9, KEY_ESC});
  // The screen of the last key the editor read (F9), before the menu's.
  EXPECT_EQ(text(g_screens.size() - 2, 4, 17, 31), " ComPort:  0123")
      << "the file typed, not the default text";
  EXPECT_EQ(read_file("d/talvorn.ini"), std::string(kOwn) + "COM1IRQ=5\r\n");
  EXPECT_EQ(read_file("d/TALVORN.BAK"), kOwn);
  EXPECT_EQ(testfiles::names(dir_ + "/d"),
            (std::vector<std::string>{"TALVORN.BAK", "talvorn.ini"}));
}

TEST_F(PathPrompt, TalvornIniInAnyCaseIsCreatedInAnExistingDirectory) {
  type("d/Talvorn.Ini  ", {KEY_ENTER, KEY_ESC, KEY_ESC});  // blanks at the end are dropped
  EXPECT_EQ(text(g_screens.size() - 2, 3, 17, 22), "Port 1") << "the new file is edited at once";
  EXPECT_EQ(read_file("d/Talvorn.Ini"), cfgtest::DefaultText());
  EXPECT_EQ(testfiles::names(dir_ + "/d"), std::vector<std::string>{"Talvorn.Ini"});
}

TEST_F(PathPrompt, OtherNamesAreRefusedWithANoticeAndNothingMade) {
  write_file("d/talvorn.cfg", kOwn);
  const struct {
    const char* typed;
    const char* row12;
    const char* row13;
  } cases[] = {
      {"d/other.ini", "Cannot open d/other.ini: no such directory (a new file must be",
       "named TALVORN.INI)"},
      {"d/talvorn.cfg", "Cannot edit d/talvorn.cfg: the file must be named TALVORN.INI", ""},
      {"nowhere/TALVORN.INI", "Cannot create nowhere/TALVORN.INI: No such file or directory", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    headless::reset();
    determine_video_mode();
    screenlog::start();
    run_.typed_path[0] = '\0';
    EXPECT_EQ(type(c.typed, {KEY_ENTER, KEY_ESC}), -1);
    EXPECT_NE(notice_row(12).find(c.row12), std::string::npos) << notice();
    EXPECT_NE(notice_row(13).find(c.row13), std::string::npos) << notice();
  }
  EXPECT_EQ(read_file("d/talvorn.cfg"), kOwn);
  EXPECT_EQ(testfiles::names(dir_ + "/d"), std::vector<std::string>{"talvorn.cfg"});
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"d"});
}

TEST_F(PathPrompt, ATypedFilePathThatIsAnotherUsersLinkIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root to make";
  write_file("secret", kOwn);
  ASSERT_EQ(chmod("d", 0777), 0);
  ASSERT_EQ(symlink((dir_ + "/secret").c_str(), "d/TALVORN.INI"), 0);
  ASSERT_EQ(lchown("d/TALVORN.INI", 65534, 65534), 0);
  EXPECT_EQ(type("d/TALVORN.INI", {KEY_ENTER, KEY_ESC}), -1);
  EXPECT_NE(notice_row(12).find("Cannot open d/TALVORN.INI: a symbolic link owned by nobody"),
            std::string::npos)
      << notice();
  EXPECT_EQ(read_file("secret"), kOwn);
  EXPECT_EQ(testfiles::names(dir_ + "/d"), std::vector<std::string>{"TALVORN.INI"});
}

TEST_F(PathPrompt, APathLongerThanTheFieldIsTakenWhole) {
  // Ten directories of 19 letters: 200 characters.
  std::string path;
  for (char c = 'a'; c < 'a' + 10; ++c) {
    path += (path.empty() ? "" : "/") + std::string(19, c);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  }
  write_file(path + "/TALVORN.INI", kOwn);
  type(path, {KEY_ENTER, KEY_ESC, KEY_ESC});
  // Screens at the prompt's Enter, the editor's Esc and the menu's.
  const std::size_t prompt = g_screens.size() - 3;
  EXPECT_EQ(text(prompt, 12, 28, 67), path.substr(path.size() - 39) + " ");
  EXPECT_EQ(g_cursor_rc[prompt], 11 * 256 + 27 + 39);
  EXPECT_EQ(text(prompt + 1, 4, 17, 31), " ComPort:  0123");
  EXPECT_EQ(std::string(run_.typed_path), path);
}

}  // namespace

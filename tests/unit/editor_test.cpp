// The configuration editor driven by key scripts against real files.
#include <dirent.h>
#include <gtest/gtest.h>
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
#include "support/files.h"
#include "support/screen_log.h"

namespace {

using testfiles::read_file;
using testfiles::write_file;
using namespace screenlog;

// Runs Edit_INI on the headless console from queued keys and checks the drawn screens, the written
// files and the data handed to the port driver. A test puts a TALVORN.INI into its own temporary
// directory, queues keys through the fixture and then looks up recorded screens by number. One
// screen is recorded for each key read, so screen 0 is what was shown before the first key and
// screen n what was shown after n keys. Because the editor finds its file through the current
// directory, the fixture changes into the temporary directory first and leaves it before removing
// it.
std::vector<std::string> cfgtest_names(const std::string& dir) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list, not an error. Names that begin with a
  // dot are skipped, which drops "." and ".." but would also hide a dot file.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order, so the names are sorted to make them comparable with a literal
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// Lets InitTalvIni write into a temporary file and reads that back, so the tests compare with the
// program's own default text and not with a copy that could drift from it.
std::string default_text() {
  // mkstemp replaces the X characters in place, so this has to be a writable array; afterwards it
  // holds the real name for read_file and unlink.
  char tmpl[] = "/tmp/talv-default-XXXXXX";
  const int fd = mkstemp(tmpl);
  InitTalvIni(fd);
  close(fd);
  std::string text = read_file(tmpl);
  unlink(tmpl);
  return text;
}

// Replaces the first occurrence of `from` in `text`.
std::string with(std::string text, const std::string& from, const std::string& to) {
  // A pattern that is not found leaves the text as it was, without any error. The pattern must
  // therefore match the default file exactly, blanks included, or a test runs on unmodified
  // defaults.
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Gives each test an empty current directory, a reset console and one Session. Queued keys,
// recorded screens and the Session can carry over between several runs of the editor inside one
// test, so tests that need new screen numbers call fresh or screenlog::start themselves.
class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh();
    char tmpl[] = "/tmp/talv-editor-XXXXXX";
    // mkdtemp returns the address of the local array, and the string member keeps a copy that
    // outlives SetUp.
    dir_ = mkdtemp(tmpl);
    // With a null buffer getcwd allocates the result itself; TearDown frees it.
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  // Also called between the cases of a table, so that each case starts with recorded screen 0
  // again. The console is reset before the video mode is determined, and recording starts last.
  static void fresh() {
    headless::reset();
    determine_video_mode();
    screenlog::start();
  }
  void TearDown() override {
    // The process has to leave the directory before it is removed. EXPECT is used instead of
    // ASSERT so that the rest of the clean-up runs even after a failure.
    EXPECT_EQ(chdir(old_), 0);
    std::free(old_);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // Keeps a handler such as capture_22h from staying installed after the test that set it.
    fossil::set_handler(nullptr);
  }
  // Runs the editor with the keys; Esc in the main menu afterwards ends it.
  int16_t edit(std::initializer_list<uint16_t> keys) {
    // The keys go behind those already queued, so type_dir must be called before edit: its text
    // then reaches the prompt ahead of the Enter given here.
    headless::push_keys(keys);
    const int16_t next = Edit_INI(run_);
    return next;
  }
  std::string ini() const { return read_file(dir_ + "/TALVORN.INI"); }
  std::vector<std::string> names_here() const { return cfgtest_names(dir_); }
  // Types a directory at the next path prompt, over whatever an earlier
  // visit of the run left in its field.
  static void type_dir(const char* dir) {
    // A later visit opens the prompt with the cursor behind the old text, where Delete would find
    // nothing to remove. Home has to come first. The closing Enter is left to the caller.
    headless::push_key(KEY_HOME);
    for (int i = 0; i < 40; ++i) headless::push_key(KEY_DELETE);
    headless::push_text(dir);
  }
  std::string dir_;
  char* old_ = nullptr;
  Session run_;  // one run of the program: a typed directory lasts for the test
};

TEST_F(Editor, DefaultFileShowsFourBlocksAtTheirPlaces) {
  // With the file in the current directory the run opens on the port choice. Without it screen 0
  // would be the path prompt.
  write_file("TALVORN.INI", default_text());
  EXPECT_EQ(edit({KEY_ESC, KEY_ESC}), -1);
  // Screen 0: the port choice, as first drawn.
  EXPECT_EQ(text(0, 1, 1, 79),
            " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4] F8[Reset] F9[Save]      F10[Main] ");
  // The arguments are in a different order here: attr takes screen, column, row, while text takes
  // screen, row, first and last column. The value holds the background in the high four bits and
  // the foreground in the low four, so 0x7E is colour 14 on 7.
  EXPECT_EQ(attr(0, 1, 1), 0x7E);
  EXPECT_EQ(text(0, 2, 26, 54), "     TALVORN Port Set Up     ");
  EXPECT_EQ(attr(0, 30, 2), 0x13);
  // Blanks at both ends of these strings count, because exactly as many cells are compared as the
  // string is long.
  const char* port1[] = {
      "Port 1",      " ComPort:  03F8", "UartType: SERIAL", "    Lock:  TRUE",  "   Speed: 57600 ",
      "     IRQ: 4", "  Parity: NONE",  "    Stop: 1  ",    "    Fifo: AUTO  ", " CharLen: 8"};
  for (int i = 0; i < 10; ++i) {
    const std::string want = port1[i];
    EXPECT_EQ(text(0, 3 + i, 17, 17 + static_cast<int>(want.size()) - 1), want) << i;
    EXPECT_EQ(attr(0, 17, 3 + i), 0x1E);
  }
  // The other blocks repeat the first one 28 columns to the right and 12 rows down. Port 4 thus
  // starts at column 45, row 15, and its CharLen line is at row 15 + 9 = 24.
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
  // The highlight covers the four digits and one blank on either side, columns 27 to 32; column 26
  // still has the block's normal colours.
  for (int c = 27; c <= 32; ++c) EXPECT_EQ(attr(1, c, 4), 0x70) << c;
  EXPECT_EQ(attr(1, 26, 4), 0x1E);
  EXPECT_TRUE(g_cursor[1]);
  // The cursor is recorded zero-based as row * 256 + column. The first digit at row 4, column 28
  // therefore gives 3 * 256 + 27.
  EXPECT_EQ(g_cursor_rc[1], 3 * 256 + 27);
  const std::string prompt = text(1, 25, 1, 80);
  EXPECT_EQ(prompt.substr(0, 7), " Port 1");
  // The cast is needed because char may be signed, and 0xB3 would then compare as a negative
  // number. In code page 437 this is a vertical line, and 0x18 and 0x19 below are the up and down
  // arrows.
  EXPECT_EQ(static_cast<uint8_t>(prompt[8]), 0xB3);
  EXPECT_EQ(prompt.substr(9, 9), "   Press ");
  EXPECT_EQ(static_cast<uint8_t>(prompt[18]), 0x18);
  EXPECT_EQ(static_cast<uint8_t>(prompt[23]), 0x19);
  EXPECT_EQ(prompt.substr(24, 31), " to select, <Enter> to accept  ");
  EXPECT_EQ(attr(1, 80, 25), 0x7E);
  // Screen 3 (after Enter, Down): UartType selected, ComPort back to normal.
  EXPECT_EQ(attr(3, 27, 4), 0x1E);
  // Enter alone stays on the field. Had it moved on, the Down after it would have reached Lock in
  // row 6 and not UartType in row 5.
  EXPECT_EQ(attr(3, 27, 5), 0x70);
  EXPECT_FALSE(g_cursor[3]);
}

TEST_F(Editor, UpAndDownWrapAroundTheNineFields) {
  write_file("TALVORN.INI", default_text());
  // The nine fields stand in rows 4 to 12, so a step up from the first shows in row 12 and the
  // step down from there in row 4 again.
  edit({KEY_F1, KEY_UP, KEY_DOWN, KEY_ESC, KEY_ESC});
  EXPECT_EQ(attr(2, 27, 12), 0x70);  // Up on ComPort selects CharLen
  EXPECT_EQ(attr(3, 27, 4), 0x70);   // Down on CharLen selects ComPort
}

TEST_F(Editor, OptionFieldsCycle) {
  const std::string plus(1, '+');
  struct Case {
    const char* name;
    std::string file;
    // Number of Down keys from ComPort to the field. It also gives the field's row, 4 + downs:
    // Speed has 3 and stands in row 7.
    int downs;
    // A key word has the scan code in its high byte and the character in its low byte. 0x0D2B and
    // 0x4E2B are the two plus keys of the keyboard, and 0x0C2D is minus.
    uint16_t key;
    std::vector<std::string> shown;  // value after each key, from column 27
  };
  // The IRQ cases pin down steps from values outside the usual 3 to 7. Going up, anything past 7
  // becomes 3, so 10 gives 3. Going down there is no upper check, so 10 gives 9 and 100 gives 99,
  // and only a step below 0 wraps to 7. 65535 is -1 as a signed 16-bit number and goes up to 0.
  // With the blank before the digit the value is not read as 4, which would step down to 3.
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
      // Screen 0 is the port choice, screen 1 follows F1, and each Down adds one, so the first
      // changed value is on screen 2 + downs. For Lock, with downs = 2, screens 4 and 5 show FALSE
      // and TRUE.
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
  // No TALVORN.BAK either, which a save would have left beside the file.
  EXPECT_EQ(names_here(), std::vector<std::string>{"TALVORN.INI"});
}

TEST_F(Editor, HexEntryStoresTheTypedAddress) {
  write_file("TALVORN.INI", default_text());
  headless::push_key(KEY_F1);
  // The four digits overwrite 03F8 from the left, so nothing has to be deleted first.
  headless::push_text("02F8");
  headless::push_keys({KEY_ENTER, KEY_F9, KEY_ESC});
  Edit_INI(run_);
  // The address is written without its leading zero and with a blank behind it. The line ends on
  // both sides make the search match the whole line.
  EXPECT_NE(ini().find("\r\nCOM1ADDR=2F8 \r\n"), std::string::npos);
}

TEST_F(Editor, MaxPortTwoDrawsTwoBlocksAndF3StillEditsPort3) {
  write_file("TALVORN.INI", with(default_text(), "MAXPORT=4", "MAXPORT=2"));
  // MAXPORT limits the blocks drawn in the port choice but not the function keys: F3 still opens
  // Port 3, whose block is drawn only then, at its usual place.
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
  // The same field one block to the right: column 27 + 28 = 55. The cursor on its first digit,
  // column 56, is recorded as 55.
  EXPECT_EQ(attr(2, 55, 4), 0x70);
  EXPECT_EQ(text(2, 25, 1, 7), " Port 2");
  EXPECT_EQ(g_cursor_rc[2], 3 * 256 + 55);
}

TEST_F(Editor, EscLeavesTheFileUnchangedAndF9WritesWhatIsShown) {
  const std::string original = default_text();
  write_file("TALVORN.INI", original);
  // Lock is switched to FALSE before Esc, so the unchanged file shows that the edit was dropped.
  edit({KEY_F1, KEY_DOWN, KEY_DOWN, 0x0D2B, KEY_ESC, KEY_ESC});
  EXPECT_EQ(ini(), original);
  // F10 in the port choice leaves for the main menu without saving too; the
  // editor's result is the main menu's.
  EXPECT_EQ(edit({KEY_F10, KEY_F2}), 2);
  EXPECT_EQ(ini(), original);
  EXPECT_NE(access("TALVORN.BAK", F_OK), 0);

  edit({KEY_F1, KEY_DOWN, KEY_DOWN, 0x0D2B, KEY_F9, KEY_ESC});
  // Counted from the end, because the two earlier runs left their screens in the list. The last
  // screen is the main menu waiting for Esc, and the one before it is the field as it stood when
  // F9 was typed.
  EXPECT_EQ(text(g_screens.size() - 2, 6, 27, 31), "FALSE");
  const std::string saved = ini();
  // A save changes the one value and leaves every other byte alone, including the blanks behind
  // values.
  EXPECT_EQ(saved, with(original, "COM1LOCK=TRUE ", "COM1LOCK=FALSE "));
  EXPECT_EQ(read_file(dir_ + "/TALVORN.BAK"), original);
}

TEST_F(Editor, F9InThePortChoiceSaves) {
  write_file("TALVORN.INI", default_text());
  edit({KEY_F9, KEY_ESC});
  EXPECT_EQ(ini(), default_text());
  // Even a save without any change leaves a backup.
  EXPECT_EQ(read_file(dir_ + "/TALVORN.BAK"), default_text());
}

uint16_t g_sent[9];
// Port numbers in the driver call start at 0, so -1 can stand for no call yet.
int g_sent_port = -1;
// Interrupt handler that records calls of function 22h and ignores the others. The function number
// is in the high byte of AX, the port in DX, and ES:DI points to the nine words of settings.
void capture_22h(fossil::Regs& r) {
  if ((r.ax >> 8) != 0x22) return;
  g_sent_port = r.dx;
  std::memcpy(g_sent, fossil::host_address(fossil::make_far(r.es, r.di)), sizeof g_sent);
}

TEST_F(Editor, F8HandsTheUnsavedValuesToTheDriver) {
  const std::string original = default_text();
  write_file("TALVORN.INI", original);
  // The state file counts ports from 0, so port1 is what the editor calls Port 2.
  write_file("driver.state", "port1 = open\n");
  char err[256];
  ASSERT_TRUE(
      fossil::select_driver(("emulated:" + dir_ + "/driver.state").c_str(), err, sizeof err))
      << err;
  // Port 2, Speed one step up (57600 to 115200), unsaved, then F8.
  edit({KEY_F2, KEY_DOWN, KEY_DOWN, KEY_DOWN, 0x0D2B, KEY_F8, KEY_ESC, KEY_ESC});
  // The settings arrive as nine numbers in decimal, the first being Port 2's address: 02F8 is 760.
  // The file on disk stays as it was, so they can only have come from the editor's memory.
  EXPECT_EQ(read_file(dir_ + "/driver.state"), "port1 = open\nset1 = 760 0 3 0 3 0 8 0 1\n");
  EXPECT_EQ(ini(), original);
  // TearDown does not undo the driver selection, and the state file is removed with the directory,
  // so the test has to select "none" itself.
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
  // A new recording makes the screen numbers and the waited time belong to the second run alone;
  // the same 3000 is expected again.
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
  // The variable is global, so a value from an earlier call must not pass for this test's result.
  g_sent_port = -1;
  edit({KEY_F8, KEY_F3, KEY_F8, KEY_F10, KEY_ESC, KEY_ESC});
  // F3 means Port 3, which is number 2 for the driver. The later F10 in the reset choice only goes
  // back.
  EXPECT_EQ(g_sent_port, 2);
  EXPECT_EQ(text(1, 1, 1, 79),
            " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4]                         F10[Prev] ");
  // The last label tells the two menus apart: F10[Main] belongs to the port choice, F10[Prev] to
  // the reset choice.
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
  // The label fills columns 9 to 27, so typing starts at column 28, recorded zero-based as 27.
  EXPECT_EQ(g_cursor_rc[0], 11 * 256 + 27);
  EXPECT_EQ(text(1, 3, 17, 22), "Port 1");
  EXPECT_FALSE(g_cursor[1]);
  EXPECT_EQ(ini(), default_text());
}

TEST_F(Editor, PathPromptEditsTheFileInTheTypedDirectoryOnEveryVisit) {
  ASSERT_EQ(mkdir("my dir", 0755), 0);  // a blank inside the name
  type_dir("my dir  ");                 // blanks at the end are dropped
  // A plain '+' without a scan code changes Lock as well, as the saved file below shows.
  edit({KEY_ENTER, KEY_F1, KEY_DOWN, KEY_DOWN, '+', KEY_F9, KEY_ESC});
  const std::string there = dir_ + "/my dir/";
  // Enter created the file with the default text, so that is what the save found and kept as the
  // backup.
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
  // A directory standing where the file belongs makes the open fail although the typed path
  // exists.
  ASSERT_EQ(mkdir("d/TALVORN.INI", 0755), 0);
  const struct {
    const char* typed;
    const char* notice;
  } cases[] = {
      {"nowhere", "Cannot create nowhere/TALVORN.INI: No such file or directory"},
      {"d", "Cannot open d/TALVORN.INI: Is a directory"},
  };
  for (const auto& c : cases) {
    // This resets the console but not run_, so the prompt can still hold the directory of the case
    // before; type_dir clears it.
    fresh();
    type_dir(c.typed);
    // After the notice the editor is back in the main menu, so one Esc ends the run.
    EXPECT_EQ(edit({KEY_ENTER, KEY_ESC}), -1);
    EXPECT_NE(notice_row(12).find(c.notice), std::string::npos) << notice_row(12);
    EXPECT_EQ(g_waited, 3000u);
    EXPECT_FALSE(g_cursor.back()) << "the menu hides the cursor";
  }
  // A missing directory is reported and not created.
  EXPECT_NE(access("nowhere", F_OK), 0);
}

TEST_F(Editor, PathPromptNeverCreatesThroughALink) {
  // A directory of another user with a dangling link where TALVORN.INI
  // would be created: nothing may be written where it points.
  ASSERT_EQ(mkdir("theirs", 0777), 0);
  const std::string target = dir_ + "/target";
  ASSERT_EQ(symlink(target.c_str(), "theirs/TALVORN.INI"), 0);
  // Only root can give files away, so the foreign link is tested as root and one's own link
  // otherwise. lchown changes the link itself where chown would follow it.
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
  // The second run stops at the prompt, so nothing may have appeared in the current directory.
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

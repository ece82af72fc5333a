// The driver information and port status screens, with the emulated driver
// (its state file written by the test) and with scripted drivers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/talvtool.h"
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

class DriverScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh();
    dir_ = temp_.path();
    ASSERT_FALSE(dir_.empty());
    state_ = dir_ + "/driver.state";
  }
  static void fresh() {
    headless::reset();
    determine_video_mode();
    screenlog::start();
  }
  void TearDown() override { fossil::set_handler(nullptr); }
  void use_state(const std::string& text) {
    write_file(state_, text);
    char err[256];
    ASSERT_TRUE(fossil::select_driver(("emulated:" + state_).c_str(), err, sizeof err)) << err;
  }
  testfiles::TempDir temp_;
  std::string dir_, state_;
  Session run_;
};

const char* kState =
    "id = TALVORN test driver 2.1\n"
    "port0 = open lines=0x0001 inbuf=4096 infree=4000 outbuf=2048 outfree=2047 baud=0\n"
    "port1 = open lines=0x0000 inbuf=40000 infree=100 outbuf=512 outfree=512 baud=3\n"
    "port2 = closed inbuf=1024 infree=1024 outbuf=1024 outfree=1 baud=227\n"
    "port3 = open lines=0x0003 baud=7\n";

TEST_F(DriverScreens, InformationScreenLayout) {
  use_state(kState);
  headless::push_keys({KEY_ENTER, KEY_F4, headless::key_for('q'), KEY_LEFT, KEY_ESC});
  EXPECT_EQ(View_TALV(run_), -1);
  ASSERT_EQ(g_screens.size(), 5u);  // every other key read and passed over
  EXPECT_EQ(text(0, 1, 1, 80),
            " F1[Edit INI]  F2[View Fossil Info]  F3[Change Fossil Status]         ESC[Exit] ");
  EXPECT_EQ(attr(0, 79, 1), 0x7E);
  EXPECT_EQ(attr(0, 80, 1), 0x1E);
  EXPECT_EQ(text(0, 2, 26, 54), "     TALVORN Information     ");
  EXPECT_EQ(attr(0, 26, 2), 0x13);
  EXPECT_EQ(text(0, 3, 28, 52), " TALVORN test driver 2.1 ");
  EXPECT_EQ(attr(0, 30, 3), 0x13);
  EXPECT_EQ(text(0, 7, 10, 15), "Port 0");
  EXPECT_EQ(attr(0, 10, 7), 0x17);
  EXPECT_EQ(text(0, 8, 3, 33), "      Input Buffer Size : 4096 ");
  EXPECT_EQ(text(0, 9, 3, 33), " Input Free Buffer Size : 4000 ");
  EXPECT_EQ(text(0, 10, 3, 33), "     Output Buffer Size : 2048 ");
  EXPECT_EQ(text(0, 11, 3, 33), "Output Free Buffer Size : 2047 ");
  EXPECT_EQ(text(0, 12, 3, 34), "              BAud Rate :  19200");
  EXPECT_EQ(text(0, 7, 50, 55), "Port 1");
  EXPECT_EQ(text(0, 8, 43, 74), "      Input Buffer Size : -25536");
  EXPECT_EQ(text(0, 12, 43, 74), "              BAud Rate : 115200");
  EXPECT_EQ(text(0, 16, 10, 15), "Port 2");
  EXPECT_EQ(text(0, 21, 3, 32), "              BAud Rate : ?227");
  EXPECT_EQ(text(0, 16, 50, 55), "Port 3");
  EXPECT_EQ(text(0, 21, 43, 74), "              BAud Rate : 9600  ");
}

// Straight from the command line the screens must hide the cursor that the
// shell left showing, as the menu does.
TEST_F(DriverScreens, SwitchesHideTheCursor) {
  use_state(kState);
  for (const char* sw : {"/V", "/S"}) {
    fresh();
    headless::push_key(KEY_ESC);
    char name[] = "talvtool";
    char arg[4];
    std::snprintf(arg, sizeof arg, "%s", sw);
    char* argv[] = {name, arg, nullptr};
    talv::main(2, argv);
    ASSERT_FALSE(g_cursor.empty()) << sw;
    EXPECT_FALSE(g_cursor[0]) << sw;
  }
}

TEST_F(DriverScreens, InformationScreenKeys) {
  use_state(kState);
  const struct {
    uint16_t key;
    int16_t next;
  } cases[] = {{KEY_F1, 1}, {KEY_F2, 2}, {KEY_F3, 3}, {KEY_ESC, -1}};
  for (const auto& c : cases) {
    headless::push_key(c.key);
    EXPECT_EQ(View_TALV(run_), c.next);
  }
}

TEST_F(DriverScreens, F2ShowsChangesMadeMeanwhile) {
  use_state(kState);
  headless::push_key(KEY_F2);
  EXPECT_EQ(View_TALV(run_), 2);
  write_file(state_, std::string(kState).replace(std::string(kState).find("infree=4000"), 11,
                                                 "infree=12  "));
  headless::push_key(KEY_ESC);
  View_TALV(run_);
  EXPECT_EQ(text(1, 9, 3, 31), " Input Free Buffer Size : 12 ");
}

TEST_F(DriverScreens, LongIdentificationIsCutAt80) {
  use_state("id = " + std::string(80, 'I') + "\nport0 = open\n");
  headless::push_key(KEY_ESC);
  View_TALV(run_);
  EXPECT_EQ(text(0, 3, 1, 80), std::string(80, 'I'));
  EXPECT_EQ(text(0, 4, 1, 1), " ");
}

TEST_F(DriverScreens, NoDriverShowsOnlyTheNoticeForThreeSeconds) {
  const struct {
    const char* name;
    std::string state;  // empty: no driver at all
  } cases[] = {{"none", ""}, {"stops answering at port 2", "answers = 2\nport0 = open\n"}};
  for (const auto& c : cases) {
    fresh();
    if (c.state.empty())
      fossil::set_handler(nullptr);
    else
      use_state(c.state);
    clear(' ', 14, 1);
    printat(1, 20, 14, 1, "left from before");
    headless::push_keys({KEY_F3});  // typed during the wait: left for the menu
    EXPECT_EQ(View_TALV(run_), 0) << c.name;
    EXPECT_EQ(g_waited, 3000u);
    EXPECT_EQ(g_reads_before_wait, 0);
    EXPECT_EQ(headless::pending_keys(), 1);
    std::string row12;
    for (int col = 26; col <= 53; ++col)
      row12 += static_cast<char>(g_notice[(11 * 80 + col - 1) * 2]);
    EXPECT_EQ(row12, "FOSSIL driver does not exist");
    EXPECT_EQ(g_notice[(11 * 80 + 25) * 2 + 1], 0xCF);
    EXPECT_EQ(g_notice[(9 * 80 + 4) * 2], 0xDA);  // frame corner at column 5, row 10
    EXPECT_EQ(g_notice[(19 * 80 + 0) * 2], 'l');  // the screen behind stays
    EXPECT_EQ(Menu(run_), 3);
  }
}

TEST_F(DriverScreens, StatusScreenShowsOpenAndClosedPorts) {
  use_state(kState);
  headless::push_keys({KEY_ESC, KEY_ESC});
  EXPECT_EQ(Set_TALV(run_), -1);
  EXPECT_EQ(text(0, 1, 1, 80),
            " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4]                                    ");
  EXPECT_EQ(text(0, 2, 26, 54), "     TALVORN Port Status     ");
  EXPECT_EQ(text(0, 4, 17, 23), " Port 1");
  EXPECT_EQ(text(0, 6, 17, 29), "    DTR : ON ");
  EXPECT_EQ(text(0, 8, 17, 29), "    RTS : OFF");
  EXPECT_EQ(text(0, 4, 45, 51), " Port 2");
  EXPECT_EQ(text(0, 6, 45, 57), "    DTR : OFF");
  EXPECT_EQ(text(0, 15, 17, 39), " Port 3 does not opened");
  EXPECT_EQ(text(0, 17, 17, 29), "             ");
  EXPECT_EQ(text(0, 15, 45, 51), " Port 4");
  EXPECT_EQ(text(0, 17, 45, 57), "    DTR : ON ");
  EXPECT_EQ(text(0, 19, 45, 57), "    RTS : ON ");
  EXPECT_EQ(attr(0, 55, 19), 0x1E);
}

TEST_F(DriverScreens, StatusLineLoopMarksFlipsAndWritesOnEnter) {
  use_state(kState);
  const std::string before = read_file(state_);
  // Port 2: DTR marked first; + switches it on; Down marks RTS; - switches
  // it on; F1 does not change the port; Esc before Enter writes nothing.
  headless::push_keys({KEY_F2, 0x0D2B, KEY_DOWN, 0x0C2D, KEY_F1, KEY_ESC, KEY_ESC});
  EXPECT_EQ(Set_TALV(run_), -1);
  EXPECT_EQ(attr(1, 55, 6), 0x70);
  EXPECT_EQ(attr(1, 55, 8), 0x1E);
  EXPECT_EQ(text(2, 6, 55, 57), "ON ");
  EXPECT_EQ(attr(3, 55, 6), 0x1E);
  EXPECT_EQ(attr(3, 55, 8), 0x70);
  EXPECT_EQ(text(4, 8, 55, 57), "ON ");
  EXPECT_EQ(attr(5, 55, 8), 0x70);  // still port 2 after F1
  EXPECT_EQ(read_file(state_), before);

  // Now with Enter: both lines written in one call.
  headless::push_keys({KEY_F2, 0x0D2B, KEY_DOWN, 0x0D2B, KEY_ENTER, KEY_ESC, KEY_ESC});
  Set_TALV(run_);
  const std::string after = read_file(state_);
  EXPECT_NE(after.find("port1 = open lines=0x0003"), std::string::npos) << after;
  EXPECT_NE(after.find("port0 = open lines=0x0001 inbuf=4096"), std::string::npos);
}

TEST_F(DriverScreens, StatusWithoutDriverShowsEveryPortClosed) {
  fossil::set_handler(nullptr);
  headless::push_keys({KEY_F1, KEY_UP, KEY_DOWN, KEY_ENTER, 0x0D2B, 0x0C2D, KEY_ESC, KEY_ESC});
  EXPECT_EQ(Set_TALV(run_), -1);
  EXPECT_EQ(text(0, 4, 17, 39), " Port 1 does not opened");
  EXPECT_EQ(text(0, 4, 45, 67), " Port 2 does not opened");
  EXPECT_EQ(text(0, 15, 17, 39), " Port 3 does not opened");
  EXPECT_EQ(text(0, 15, 45, 67), " Port 4 does not opened");
  for (size_t s = 1; s < 7; ++s) EXPECT_EQ(g_screens[s], g_screens[0]) << s;
  EXPECT_EQ(g_waited, 0u);  // no notice on this screen
}

// Rows 11 to 13, columns 6 to 74: the notice's interior at the last wait.
std::string notice_rows() {
  std::string rows;
  for (int row = 11; row <= 13; ++row) {
    for (int col = 6; col <= 74; ++col) {
      const uint8_t ch = g_notice.at(((row - 1) * 80 + col - 1) * 2);
      rows += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    rows += '\n';
  }
  return rows;
}

// The notice's text again, from the rows it was broken into.
std::string notice_text() {
  const std::string rows = notice_rows();
  std::string joined;
  for (std::size_t at = 0; at < rows.size(); at += 70) {
    std::string row = rows.substr(at, 69);
    row.erase(0, row.find_first_not_of(' '));
    row.erase(row.find_last_not_of(' ') + 1);
    if (row.empty()) continue;
    if (!joined.empty() && joined.back() != '/') joined += ' ';
    joined += row;
  }
  return joined;
}

// A state file that goes bad while the program runs: both screens name the
// file, the line and the fault in the notice, as the start does.
TEST_F(DriverScreens, AStateFileThatWentBadIsNamedInTheNotice) {
  use_state(kState);
  write_file(state_, "port0 = open\nport1 = ajar\n");
  const std::string why =
      state_ + ":2: port1 must be 'closed' or 'open', then fields such as lines=0x0001";
  ASSERT_GT(why.size(), 69u);
  ASSERT_LE(why.size(), 3 * 69u);
  EXPECT_EQ(View_TALV(run_), 0);
  EXPECT_EQ(g_waited, 3000u);
  EXPECT_EQ(notice_text(), why) << notice_rows();

  fresh();
  headless::push_keys({KEY_ESC});
  EXPECT_EQ(Set_TALV(run_), 0);
  EXPECT_EQ(g_waited, 3000u);
  EXPECT_EQ(notice_text(), why) << notice_rows();
  EXPECT_EQ(headless::pending_keys(), 1);  // the key is left for the main menu
}

// A switch the driver cannot write into its state file is told on the
// status screen, and the file stays as it was.
TEST_F(DriverScreens, AStatusSwitchThatCannotBeWrittenIsTold) {
  use_state(kState);
  ASSERT_EQ(chmod(state_.c_str(), 0444), 0);
  // Port 2: DTR on, Enter.
  headless::push_keys({KEY_F2, 0x0D2B, KEY_ENTER, KEY_ESC, KEY_ESC});
  EXPECT_EQ(Set_TALV(run_), -1);
  EXPECT_EQ(g_waited, 3000u);
  EXPECT_EQ(notice_text(), state_ + ": cannot write the driver state file (it is read-only)")
      << notice_rows();
  EXPECT_EQ(read_file(state_), kState);
}

TEST_F(DriverScreens, EscAtThePortPromptGoesToTheMainMenu) {
  use_state(kState);
  headless::push_keys({KEY_ESC, KEY_F2});
  EXPECT_EQ(Set_TALV(run_), 2);
  EXPECT_EQ(text(1, 1, 1, 9), " F1[Edit]");
}

}  // namespace

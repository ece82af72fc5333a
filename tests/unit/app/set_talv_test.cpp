// The port status screen after a switch the driver refused or could not
// make: the block shows the lines as the driver has them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/talvtool.h"
#include "platform/driver_select.h"
#include "platform/headless/headless.h"
#include "platform/int14_seam.h"
#include "screen/general.h"
#include "support/files.h"
#include "support/screen_log.h"

namespace {

using namespace screenlog;
using testfiles::read_file;
using testfiles::write_file;

const char kState[] =
    "port0 = open lines=0x0001\n"
    "port1 = open lines=0x0000\n";

class SetTalv : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::reset();
    determine_video_mode();
    screenlog::start();
    char tmpl[] = "/tmp/safety-status-XXXXXX";
    dir_ = mkdtemp(tmpl);
    state_ = dir_ + "/driver.state";
    write_file(state_, kState);
    char err[256];
    ASSERT_TRUE(fossil::select_driver(("emulated:" + state_).c_str(), err, sizeof err)) << err;
  }
  void TearDown() override {
    char err[256];
    EXPECT_TRUE(fossil::select_driver("none", err, sizeof err));
    EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }
  std::string dir_, state_;
  Session run_;
};

// Port 1: DTR from ON to OFF with '-', Enter, then the screen at the next
// key read (4) and after Down (5).
constexpr uint16_t kMinus = 0x0C2D;

TEST_F(SetTalv, ARefusedSwitchShowsTheLinesTheDriverStillHas) {
  ASSERT_EQ(chmod(state_.c_str(), 0444), 0);
  headless::push_keys({KEY_F1, kMinus, KEY_ENTER, KEY_DOWN, KEY_ESC, KEY_ESC});
  EXPECT_EQ(Set_TALV(run_), -1);
  EXPECT_EQ(text(2, 6, 27, 29), "OFF") << "as the user switched it";
  const std::string notice = notice_row(11) + notice_row(12) + notice_row(13);
  EXPECT_NE(notice.find("cannot write the driver"), std::string::npos) << notice;
  EXPECT_EQ(text(3, 6, 27, 29), "ON ") << "as the driver has it";
  EXPECT_EQ(text(4, 6, 27, 29), "ON ");
  EXPECT_EQ(read_file(state_), kState);
}

std::string g_state;  // the state file, for the key hook

TEST_F(SetTalv, APortClosedMeanwhileShowsTheLinesFromBefore) {
  // The port closes while the user switches its line: nothing is written,
  // and the block goes back to what the driver last had.
  g_state = state_;
  headless::set_key_hook([](int reads) {
    screenlog::record(reads);
    if (reads == 2) write_file(g_state, "port1 = open\n");
  });
  headless::push_keys({KEY_F1, kMinus, KEY_ENTER, KEY_ESC, KEY_ESC});
  EXPECT_EQ(Set_TALV(run_), -1);
  EXPECT_EQ(text(2, 6, 27, 29), "OFF");
  EXPECT_EQ(text(3, 6, 27, 29), "ON ");
}

TEST_F(SetTalv, ASwitchThatWentThroughShowsTheNewLines) {
  headless::push_keys({KEY_F1, kMinus, KEY_ENTER, KEY_ESC, KEY_ESC});
  EXPECT_EQ(Set_TALV(run_), -1);
  EXPECT_EQ(text(3, 6, 27, 29), "OFF");
  EXPECT_EQ(g_waited, 0u);
  EXPECT_NE(read_file(state_).find("port0 = open lines=0x0000"), std::string::npos);
}

}  // namespace

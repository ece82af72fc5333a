// The emulated driver (--driver=emulated:PATH) through the three driver
// routines, with real state files in a temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/fossil.h"
#include "platform/driver_select.h"
#include "platform/int14.h"
#include "support/files.h"

namespace {

using testfiles::read_file;
using testfiles::write_file;

// Runs the information query, the line reads and writes, and raw function 22h calls against a
// driver that keeps its state in a text file. A test calls start(), which writes the file and
// selects the driver, then makes calls and compares the results or the file's exact bytes. Later
// calls look at the file again, so a test can rewrite it between two calls without selecting anew.
// When a selection fails, err_ holds the message.
const std::string kExample = TALV_FIXTURES "/../../examples/talvorn-driver.state";

// Gives each test its own directory and state file path. The selected driver outlives the fixture
// object, so TearDown has to put "none" back for the tests that follow.
class Emulated : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talv_driver_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/driver.state";
    // Fills the record with a pattern, so a 16-bit field that no call wrote still reads 0x5A5A.
    std::memset(&info_, 0x5A, sizeof info_);
  }
  void TearDown() override {
    char err[64];
    // The driver is deselected before its state file is removed with the directory.
    fossil::select_driver("none", err, sizeof err);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Writes the state file and selects the driver; true when it was taken.
  bool start(const std::string& text) {
    // The file must be in place first, because selecting the driver already reads and checks it.
    write_file(path_, text);
    return select(path_);
  }
  bool select(const std::string& path) {
    const std::string choice = "emulated:" + path;
    return fossil::select_driver(choice.c_str(), err_, sizeof err_);
  }
  // Function 22h with the nine words, as the editor's reset issues it.
  uint16_t hand_settings(uint16_t port, const uint16_t (&words)[9]) {
    // Static storage keeps the block at one address for all calls; the driver receives only its
    // far address.
    static uint16_t block[9];
    std::memcpy(block, words, sizeof block);
    const uint32_t far = fossil::far_address(block);
    // Function 22h goes in AH, the port in DX and the block's address in ES:DI. BX repeats the
    // segment, as ResetIni also does.
    fossil::Regs r{0x2200, fossil::far_segment(far), 0,
                   port,   fossil::far_offset(far),  fossil::far_segment(far)};
    fossil::int14(r);
    // AX is 0 when the driver took the words and still 0x2200 when nothing answered.
    return r.ax;
  }
  // True when the state file is all the directory holds (no temporary
  // file was left behind).
  bool only_the_state_file() {
    // The listing includes hidden names, so any second file makes the comparison fail.
    std::string cmd = "test \"$(ls -A '" + dir_ + "')\" = driver.state";
    return std::system(cmd.c_str()) == 0;
  }

  std::string dir_, path_;
  char err_[512] = "";
  FossilInfo info_;
};

TEST_F(Emulated, TheShippedExampleReportsFourPortsInDifferentStates) {
  ASSERT_TRUE(start(read_file(kExample))) << err_;

  ASSERT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_EQ(info_.StructSize, 19);
  EXPECT_STREQ(DrvIdText(info_.DrvId), "TALVORN emulated driver 1.00");
  EXPECT_EQ(info_.InBufSize[0], 2048);
  EXPECT_EQ(info_.InFreeBuf[0], 1990);
  EXPECT_EQ(info_.OutFreeBuf[1], 1000);
  EXPECT_EQ(info_.InBufSize[2], 512);  // a closed port reports its buffers too
  EXPECT_EQ(info_.Baud[0], 2);
  EXPECT_EQ(info_.Baud[1], 7);
  EXPECT_EQ(info_.Baud[3], 227);
  EXPECT_EQ(info_.ScrnWidth[0], 0x5A5A);

  struct Case {
    int16_t result, dtr, rts;
  };
  // The third port is closed: the call returns 1 and leaves both nines in the record. Nine serves
  // as the marker because a line is reported as 0 or 1.
  const Case want[4] = {{0, 1, 0}, {0, 0, 0}, {1, 9, 9}, {0, 1, 1}};
  for (int16_t p = 0; p < 4; ++p) {
    PortRegister reg{9, 9};
    EXPECT_EQ(GetPortRegister(p, &reg), want[p].result) << p;
    EXPECT_EQ(reg.Dtr, want[p].dtr) << p;
    EXPECT_EQ(reg.Rts, want[p].rts) << p;
  }
}

TEST_F(Emulated, WriteChangesOnlyTheValueOfThatPortsLinesField) {
  // Uneven blanks, a comment line, CR LF breaks and different hex spellings are there on purpose:
  // a writer that rebuilt the file from parsed values would change some of them.
  const std::string before =
      "# state\r\n"
      "id =   my driver  \r\n"
      "port0 = open  lines=0xf1 baud=3\r\n"
      "port1=open inbuf=10   lines=0xA500 outbuf=20 \r\n"
      "port2 = open\r\n"
      "port3 = closed lines=0x0001\r\n";
  ASSERT_TRUE(start(before)) << err_;

  // DTR is bit 0 and RTS is bit 1 of the word, and the other bits stay. So 0xA500 with DTR off and
  // RTS on becomes 0xA502.
  PortRegister reg{0, 1};
  EXPECT_EQ(SetPortRegister(1, &reg), 0);
  std::string want = before;
  want.replace(want.find("0xA500"), 6, "0xA502");
  EXPECT_EQ(read_file(path_), want);

  // A port line without a lines= field gets one after "open".
  reg = {1, 1};
  // Without the field the word counts as 0, and both lines on make it 0x0003.
  EXPECT_EQ(SetPortRegister(2, &reg), 0);
  want.replace(want.find("port2 = open"), 12, "port2 = open lines=0x0003");
  EXPECT_EQ(read_file(path_), want);

  // Writing the word the port already has leaves its line as it was written.
  reg = {1, 0};
  // Port 0 has 0xf1, where bit 0 is set and bit 1 clear, just as in reg. A rewrite in the
  // four-digit style of the other writes would show as 0x00F1.
  EXPECT_EQ(SetPortRegister(0, &reg), 0);
  EXPECT_EQ(read_file(path_), want);

  // The read sees the write.
  reg = {0, 0};
  // reg was cleared first, so the ones below can only come from the file.
  EXPECT_EQ(GetPortRegister(2, &reg), 0);
  EXPECT_EQ(reg.Dtr, 1);
  EXPECT_EQ(reg.Rts, 1);
  EXPECT_EQ(read_file(path_), want);

  // A closed port is not written.
  EXPECT_EQ(SetPortRegister(3, &reg), 1);
  // reg now holds 1 and 1, which differs from port 3's 0x0001, so a write that wrongly went
  // through would show.
  EXPECT_EQ(read_file(path_), want);
  EXPECT_TRUE(only_the_state_file());
}

TEST_F(Emulated, WriteKeepsTheFilesPermissions) {
  ASSERT_TRUE(start("port0 = open lines=0x0000\n")) << err_;
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  PortRegister reg{1, 0};
  SetPortRegister(0, &reg);
  struct stat sb;
  ASSERT_EQ(stat(path_.c_str(), &sb), 0);
  // Saving may not fall back to default permissions: if the file is replaced by a new one, the
  // mode has to be carried over.
  EXPECT_EQ(sb.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file(path_), "port0 = open lines=0x0001\n");
}

TEST_F(Emulated, FunctionTwentyTwoAppendsOneLinePerCallInCallOrder) {
  ASSERT_TRUE(start("port0 = open\nanswers = 4")) << err_;  // no line break at the end

  EXPECT_EQ(hand_settings(2, {1016, 0, 4, 1, 2, 0, 8, 0, 1}), 0);
  // 65535 checks that the words are written as unsigned numbers, not as -1.
  EXPECT_EQ(hand_settings(0, {760, 1, 3, 0, 65535, 2, 7, 1, 0}), 0);
  // The first append has to end the open last line before adding its own, or the result would be
  // "answers = 4set2 = ...".
  EXPECT_EQ(read_file(path_),
            "port0 = open\nanswers = 4\n"
            "set2 = 1016 0 4 1 2 0 8 0 1\n"
            "set0 = 760 1 3 0 65535 2 7 1 0\n");

  // The file with its set lines is still a good state file.
  EXPECT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_TRUE(only_the_state_file());
}

TEST_F(Emulated, FunctionTwentyTwoFollowsTheFilesLineBreaks) {
  ASSERT_TRUE(start("port0 = open\r\n")) << err_;
  // The file does not mention port 1, and its settings are recorded all the same.
  hand_settings(1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(read_file(path_), "port0 = open\r\nset1 = 1 2 3 4 5 6 7 8 9\r\n");
}

TEST_F(Emulated, AChangeToTheFileShowsAtTheNextCall) {
  ASSERT_TRUE(start("id = first\nport0 = closed infree=10\n")) << err_;
  ASSERT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_EQ(info_.InFreeBuf[0], 10);
  EXPECT_STREQ(DrvIdText(info_.DrvId), "first");
  PortRegister reg{};
  EXPECT_EQ(GetPortRegister(0, &reg), 1);

  // Only the file changes here; the driver is not selected again. The new id, the new buffer count
  // and the opened port must all show.
  write_file(path_, "id = second\nport0 = open lines=0x0002 infree=7\n");
  ASSERT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_EQ(info_.InFreeBuf[0], 7);
  EXPECT_STREQ(DrvIdText(info_.DrvId), "second");
  EXPECT_EQ(GetPortRegister(0, &reg), 0);
  EXPECT_EQ(reg.Rts, 1);
}

TEST_F(Emulated, AnswersLimitsTheInformationQuery) {
  ASSERT_TRUE(start("answers = 2\nport0 = closed inbuf=5\nport1 = closed inbuf=6\n")) << err_;
  // Ports 0 and 1 answer. The query for port 2 leaves AX at 0x1B00, and GetFossilInfo returns that
  // value and stops, so entry 2 keeps the pattern.
  EXPECT_EQ(GetFossilInfo(&info_), 0x1B00);
  EXPECT_EQ(info_.InBufSize[0], 5);
  EXPECT_EQ(info_.InBufSize[1], 6);
  EXPECT_EQ(info_.InBufSize[2], 0x5A5A);

  write_file(path_, "answers = 5\n");  // defaults: unnamed ports are closed with zeros
  // The query covers ports 0 to 3, so five answering ports are enough for a result of 0.
  EXPECT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_EQ(info_.InBufSize[3], 0);
  EXPECT_STREQ(DrvIdText(info_.DrvId), "TALVORN emulated driver");
}

TEST_F(Emulated, AnswersZeroIsNoDriverAtAll) {
  const std::string text = "answers = 0\nport0 = open lines=0x0003\n";
  // Such a file is valid and gets selected; the calls are what go unanswered.
  ASSERT_TRUE(start(text)) << err_;
  EXPECT_EQ(GetFossilInfo(&info_), 0x1B00);
  PortRegister reg{1, 0};
  EXPECT_EQ(GetPortRegister(0, &reg), 1);
  EXPECT_EQ(SetPortRegister(0, &reg), 1);
  // AX comes back exactly as it was sent, which is how a caller sees that no driver is there.
  EXPECT_EQ(hand_settings(0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0x2200);
  EXPECT_EQ(read_file(path_), text);
}

TEST_F(Emulated, AFileThatGoesBadWhileRunningMakesTheDriverSilent) {
  ASSERT_TRUE(start("port0 = open lines=0x0001\n")) << err_;
  // Port 0's line is still good, but one bad line makes the whole file unusable, so port 0 falls
  // silent too.
  const std::string bad = "port0 = open lines=0x0001\nport1 = ajar\n";
  write_file(path_, bad);
  EXPECT_EQ(GetFossilInfo(&info_), 0x1B00);
  EXPECT_EQ(info_.StructSize, 0x5A5A);
  PortRegister reg{0, 0};
  EXPECT_EQ(GetPortRegister(0, &reg), 1);
  EXPECT_EQ(SetPortRegister(0, &reg), 1);
  EXPECT_EQ(hand_settings(0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0x2200);
  // Neither the line write nor function 22h may touch a file that the driver cannot parse.
  EXPECT_EQ(read_file(path_), bad);

  ASSERT_EQ(unlink(path_.c_str()), 0);
  // A file that has vanished is treated like a bad one.
  EXPECT_EQ(GetPortRegister(0, &reg), 1);
}

TEST_F(Emulated, EachBadFileIsReportedWithItsLine) {
  struct Case {
    const char* text;
    const char* message;  // after "PATH, line "
  };
  // Named strings that outlive the table, because the cases keep only their c_str() pointers. 81
  // is one more than the longest id allowed.
  const std::string long_id = "id = " + std::string(81, 'x') + "\n";
  const std::string long_line = "# " + std::string(300, '-') + "\n";
  const Case cases[] = {
      {"answers = 4\nfoo\n", "2: not a 'key = value' line: 'foo'"},
      {"  = 3\n", "1: not a 'key = value' line: '= 3'"},
      {"port 0 = open\n", "1: not a 'key = value' line: 'port 0 = open'"},
      {"; comment\n\ncolour = red\n", "3: unknown key 'colour'"},
      {"port8 = open\n", "1: unknown key 'port8'"},
      {"port00 = open\n", "1: unknown key 'port00'"},
      {"port1 = ajar\n", "1: port1 must be 'closed' or 'open', then fields such as lines=0x0001"},
      {"port1 =\n", "1: port1 must be 'closed' or 'open', then fields such as lines=0x0001"},
      {"port1 = open lines=0x10000\n",
       "1: malformed field 'lines=0x10000' in port1 (expected 0x0000 to 0xFFFF)"},
      {"port1 = open lines=0xG\n",
       "1: malformed field 'lines=0xG' in port1 (expected 0x0000 to 0xFFFF)"},
      {"port2 = closed baud=256\n", "1: malformed field 'baud=256' in port2 (expected 0 to 255)"},
      {"port3 = open inbuf=2k\n", "1: malformed field 'inbuf=2k' in port3 (expected 0 to 65535)"},
      {"port3 = open outfree=\n", "1: malformed field 'outfree=' in port3 (expected 0 to 65535)"},
      {"port3 = open infree=-1\n", "1: malformed field 'infree=-1' in port3 (expected 0 to 65535)"},
      {"port3 = open baud 2\n", "1: malformed field 'baud' in port3 (expected name=value)"},
      {"port3 = open speed=9600\n", "1: unknown field 'speed' in port3"},
      {"port3 = open baud=1 baud=2\n", "1: field 'baud' is given twice in port3"},
      {"port0 = open\n\nport0 = closed\n", "3: port0 is already given on line 1"},
      {"answers = 9\n", "1: answers must be a number 0 to 8, not '9'"},
      {"answers = some\n", "1: answers must be a number 0 to 8, not 'some'"},
      {"id = a\nid = b\n", "2: id is already given on line 1"},
      {long_id.c_str(), "1: id is longer than 80 characters"},
      {long_line.c_str(), "1: line is longer than 256 characters"},
      {"\n\nset1 = 1 2 3\n", "3: set1 must hold nine numbers 0 to 65535"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(start(c.text)) << c.text;
    EXPECT_EQ(std::string(err_), path_ + ", line " + c.message);
  }
}

TEST_F(Emulated, AMissingOrUnreadableFileIsReported) {
  EXPECT_FALSE(select(dir_ + "/absent.state"));
  EXPECT_EQ(std::string(err_),
            dir_ + "/absent.state: cannot read the driver state file (No such file or directory)");

  // A directory exists but cannot be read as a file, so this reaches a different system error than
  // the missing name.
  EXPECT_FALSE(select(dir_));
  EXPECT_EQ(std::string(err_), dir_ + ": cannot read the driver state file (Is a directory)");

  // An empty path gets a message about the option itself instead of a file error.
  EXPECT_FALSE(fossil::select_driver("emulated:", err_, sizeof err_));
  EXPECT_STREQ(err_, "the emulated driver needs a state file: --driver=emulated:PATH");
}

TEST_F(Emulated, ARejectedFileKeepsTheDriverThatWasThere) {
  ASSERT_TRUE(start("port0 = open lines=0x0001\n")) << err_;
  write_file(dir_ + "/bad.state", "nonsense\n");
  ASSERT_FALSE(select(dir_ + "/bad.state"));
  PortRegister reg{};
  // The failed selection must leave the first state file in use: port 0 still answers, with DTR on
  // from 0x0001.
  EXPECT_EQ(GetPortRegister(0, &reg), 0);
  EXPECT_EQ(reg.Dtr, 1);
}

}  // namespace

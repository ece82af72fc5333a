// The emulated driver (--driver=emulated:PATH) through the three driver
// routines, with real state files in a temporary directory.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/fossil.h"
#include "platform/driver_error.h"
#include "platform/driver_select.h"
#include "platform/int14.h"
#include "platform/int14_seam.h"
#include "support/files.h"

namespace {

using testfiles::read_file;
using testfiles::write_file;

// The path is joined from adjacent string literals, so TALV_FIXTURES has to be a macro that
// expands to a quoted string.
const std::string kExample = TALV_FIXTURES "/../../examples/talvorn-driver.state";

// Each test gets its own directory and state file path, while the chosen driver is state of the
// fossil module shared by the whole process. A test normally calls start() first, then uses the
// driver routines and compares their results with the text left in the file.
class Emulated : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/driver.state";
    // The fill makes untouched fields visible: a 16-bit field the driver did not set still reads
    // 0x5A5A, a value several tests look for.
    std::memset(&info_, 0x5A, sizeof info_);
  }
  void TearDown() override {
    char err[64];
    // The selection outlives the fixture object, so without this the next test would begin with a
    // driver bound to this test's file.
    fossil::select_driver("none", err, sizeof err);
  }

  // Writes the state file and selects the driver; true when it was taken.
  bool start(const std::string& text) {
    write_file(path_, text);
    // Selecting already reads and checks the file, so a false result means that the text was
    // refused and err_ says why.
    return select(path_);
  }
  bool select(const std::string& path) {
    const std::string choice = "emulated:" + path;
    return fossil::select_driver(choice.c_str(), err_, sizeof err_);
  }
  // Function 22h with the nine words, as the editor's reset issues it.
  uint16_t hand_settings(uint16_t port, const uint16_t (&words)[9]) {
    static uint16_t block[9];
    // The registers carry only the address of the words, so the words must sit in memory that
    // stays in place during the call.
    std::memcpy(block, words, sizeof block);
    const uint32_t far = fossil::far_address(block);
    fossil::Regs r{0x2200, fossil::far_segment(far), 0,
                   port,   fossil::far_offset(far),  fossil::far_segment(far)};
    fossil::int14(r);
    // ax goes in as 0x2200. A return of 0 is success, and 0x2200 coming back means that no driver
    // took the call.
    return r.ax;
  }
  // True when the state file is all the directory holds (no temporary
  // file was left behind).
  bool only_the_state_file() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename());
    // The comparison is with the complete list of names, so one extra entry of any name makes it
    // false.
    return names == std::vector<std::string>{"driver.state"};
  }

  testfiles::TempDir temp_;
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
  // The emulated driver gives no screen width, so the fill pattern from SetUp is still there.
  EXPECT_EQ(info_.ScrnWidth[0], 0x5A5A);

  struct Case {
    int16_t result, dtr, rts;
  };
  // Port 2 is closed: its result is 1 and the register keeps the 9s it was handed. Since 9 is
  // neither 0 nor 1, a driver that wrote to the register before failing would be noticed.
  const Case want[4] = {{0, 1, 0}, {0, 0, 0}, {1, 9, 9}, {0, 1, 1}};
  for (int16_t p = 0; p < 4; ++p) {
    PortRegister reg{9, 9};
    EXPECT_EQ(GetPortRegister(p, &reg), want[p].result) << p;
    EXPECT_EQ(reg.Dtr, want[p].dtr) << p;
    EXPECT_EQ(reg.Rts, want[p].rts) << p;
  }
}

// The odd spacing, the CRLF breaks, the mixed digit case and the order of the fields are all bait:
// the whole file is compared after each call, so a driver that parsed the file and printed it anew
// would fail.
TEST_F(Emulated, WriteChangesOnlyTheValueOfThatPortsLinesField) {
  const std::string before =
      "# state\r\n"
      "id =   my driver  \r\n"
      "port0 = open  lines=0xf1 baud=3\r\n"
      "port1=open inbuf=10   lines=0xA500 outbuf=20 \r\n"
      "port2 = open\r\n"
      "port3 = closed lines=0x0001\r\n";
  ASSERT_TRUE(start(before)) << err_;

  PortRegister reg{0, 1};
  EXPECT_EQ(SetPortRegister(1, &reg), 0);
  std::string want = before;
  // DTR is bit 0 and RTS is bit 1 of the lines word. With DTR 0 and RTS 1, 0xA500 becomes 0xA502,
  // and the upper bits stay as they were.
  want.replace(want.find("0xA500"), 6, "0xA502");
  EXPECT_EQ(read_file(path_), want);

  // A port line without a lines= field gets one after "open".
  reg = {1, 1};
  EXPECT_EQ(SetPortRegister(2, &reg), 0);
  want.replace(want.find("port2 = open"), 12, "port2 = open lines=0x0003");
  EXPECT_EQ(read_file(path_), want);

  // Writing the word the port already has leaves its line as it was written.
  reg = {1, 0};
  // 0xf1 ends in the bits 01, which already mean DTR 1 and RTS 0. The word does not change, so
  // even its short lower-case spelling must survive.
  EXPECT_EQ(SetPortRegister(0, &reg), 0);
  EXPECT_EQ(read_file(path_), want);

  // The read sees the write.
  reg = {0, 0};
  EXPECT_EQ(GetPortRegister(2, &reg), 0);
  EXPECT_EQ(reg.Dtr, 1);
  EXPECT_EQ(reg.Rts, 1);
  EXPECT_EQ(read_file(path_), want);

  // A closed port is not written.
  EXPECT_EQ(SetPortRegister(3, &reg), 1);
  EXPECT_EQ(read_file(path_), want);
  EXPECT_TRUE(only_the_state_file());
}

// Writing a new file and renaming it over the old one would give a new inode, and the second hard
// link would go on showing the old text. The test therefore demands a write in place, for both a
// changed field and an appended line.
TEST_F(Emulated, WritingKeepsTheFileItsModeOwnerAndLinks) {
  ASSERT_TRUE(start("port0 = open lines=0x0000\n")) << err_;
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  // Giving a file to another user takes root's rights; without them the test stops here.
  ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  const std::string link = dir_ + "/other-name";
  ASSERT_EQ(::link(path_.c_str(), link.c_str()), 0);
  struct stat before;
  // Taken after the second link was made, so the link count to be kept is 2.
  ASSERT_EQ(stat(path_.c_str(), &before), 0);

  PortRegister reg{1, 0};
  EXPECT_EQ(SetPortRegister(0, &reg), 0);
  EXPECT_EQ(hand_settings(0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0);
  const std::string want = "port0 = open lines=0x0001\nset0 = 1 2 3 4 5 6 7 8 9\n";
  EXPECT_EQ(read_file(path_), want);
  EXPECT_EQ(read_file(link), want);
  struct stat after;
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_gid, 65534u);
}

// The last line has no line break, so the driver has to end it before it appends; otherwise the
// first set line would run on from "answers = 4". Port 2 is set before port 0 to show that the
// lines follow the calls and not the port numbers.
TEST_F(Emulated, FunctionTwentyTwoAppendsOneLinePerCallInCallOrder) {
  ASSERT_TRUE(start("port0 = open\nanswers = 4")) << err_;  // no line break at the end

  EXPECT_EQ(hand_settings(2, {1016, 0, 4, 1, 2, 0, 8, 0, 1}), 0);
  EXPECT_EQ(hand_settings(0, {760, 1, 3, 0, 65535, 2, 7, 1, 0}), 0);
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
  hand_settings(1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The new line ends in CRLF because the existing one does; compare the plain line feeds in the
  // test above.
  EXPECT_EQ(read_file(path_), "port0 = open\r\nset1 = 1 2 3 4 5 6 7 8 9\r\n");
}

TEST_F(Emulated, AChangeToTheFileShowsAtTheNextCall) {
  ASSERT_TRUE(start("id = first\nport0 = closed infree=10\n")) << err_;
  ASSERT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_EQ(info_.InFreeBuf[0], 10);
  EXPECT_STREQ(DrvIdText(info_.DrvId), "first");
  PortRegister reg{};
  EXPECT_EQ(GetPortRegister(0, &reg), 1);

  // The driver is not selected again after this write, so the new values can only come from
  // reading the file again at the call.
  write_file(path_, "id = second\nport0 = open lines=0x0002 infree=7\n");
  ASSERT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_EQ(info_.InFreeBuf[0], 7);
  EXPECT_STREQ(DrvIdText(info_.DrvId), "second");
  EXPECT_EQ(GetPortRegister(0, &reg), 0);
  EXPECT_EQ(reg.Rts, 1);
}

TEST_F(Emulated, AnswersLimitsTheInformationQuery) {
  ASSERT_TRUE(start("answers = 2\nport0 = closed inbuf=5\nport1 = closed inbuf=6\n")) << err_;
  // The query goes through the ports in turn. Ports 0 and 1 are answered and their fields filled,
  // then port 2 gets no answer and the whole call returns 0x1B00. A caller can thus find a partly
  // filled structure behind a failure.
  EXPECT_EQ(GetFossilInfo(&info_), 0x1B00);
  EXPECT_EQ(info_.InBufSize[0], 5);
  EXPECT_EQ(info_.InBufSize[1], 6);
  EXPECT_EQ(info_.InBufSize[2], 0x5A5A);

  write_file(path_, "answers = 5\n");  // defaults: unnamed ports are closed with zeros
  EXPECT_EQ(GetFossilInfo(&info_), 0);
  // Five answers cover the four ports, so the 0 here was written by the driver; an untouched field
  // would read 0x5A5A.
  EXPECT_EQ(info_.InBufSize[3], 0);
  EXPECT_STREQ(DrvIdText(info_.DrvId), "TALVORN emulated driver");
}

// With no answers allowed, an open port looks like a closed one and 0x2200 comes back from
// function 22h unchanged. The file must keep its text, so a refused call may not write.
TEST_F(Emulated, AnswersZeroIsNoDriverAtAll) {
  const std::string text = "answers = 0\nport0 = open lines=0x0003\n";
  ASSERT_TRUE(start(text)) << err_;
  EXPECT_EQ(GetFossilInfo(&info_), 0x1B00);
  PortRegister reg{1, 0};
  EXPECT_EQ(GetPortRegister(0, &reg), 1);
  EXPECT_EQ(SetPortRegister(0, &reg), 1);
  EXPECT_EQ(hand_settings(0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0x2200);
  EXPECT_EQ(read_file(path_), text);
}

TEST_F(Emulated, AFileThatGoesBadWhileRunningMakesTheDriverSilentAndSaysWhy) {
  ASSERT_TRUE(start("port0 = open lines=0x0001\n")) << err_;
  EXPECT_STREQ(fossil::driver_last_error(), "");
  const std::string bad = "port0 = open lines=0x0001\nport1 = ajar\n";
  write_file(path_, bad);
  const std::string why =
      path_ + ":2: port1 must be 'closed' or 'open', then fields such as lines=0x0001";
  EXPECT_EQ(GetFossilInfo(&info_), 0x1B00);
  // The structure is untouched, because the file was refused before the first answer was given.
  EXPECT_EQ(info_.StructSize, 0x5A5A);
  EXPECT_EQ(fossil::driver_last_error(), why);
  PortRegister reg{0, 0};
  EXPECT_EQ(GetPortRegister(0, &reg), 1);
  EXPECT_EQ(fossil::driver_last_error(), why);
  EXPECT_EQ(SetPortRegister(0, &reg), 1);
  EXPECT_EQ(hand_settings(0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0x2200);
  EXPECT_EQ(fossil::driver_last_error(), why);
  EXPECT_EQ(read_file(path_), bad);

  ASSERT_EQ(unlink(path_.c_str()), 0);
  EXPECT_EQ(GetPortRegister(0, &reg), 1);
  EXPECT_EQ(fossil::driver_last_error(),
            path_ + ": cannot read the driver state file (No such file or directory)");

  write_file(path_, "port0 = open lines=0x0001\n");  // mended: the driver answers again
  EXPECT_EQ(GetPortRegister(0, &reg), 0);
  // A successful call clears the error text, so the text always belongs to the latest state of the
  // file.
  EXPECT_STREQ(fossil::driver_last_error(), "");
}

// Only a regular file is opened at all: a FIFO would block the open for
// good, /dev/zero never ends a line, a device may be a serial port.
TEST_F(Emulated, OnlyARegularFileIsTakenAtStartAndWhileRunning) {
  const std::string good = "port0 = open lines=0x0001\n";
  struct Case {
    const char* name;
    // The maker returns void because ASSERT_EQ leaves its function with a plain return. A failed
    // assertion inside it ends only the maker and not the test.
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
      {"tty", [](const std::string& p) { ASSERT_EQ(symlink("/dev/tty", p.c_str()), 0); }},
      {"dir", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
  };
  for (const Case& c : cases) {
    const std::string odd = dir_ + "/" + c.name;
    c.make(odd);
    // First the check at selection, with the odd object named directly.
    EXPECT_FALSE(select(odd)) << c.name;
    EXPECT_EQ(std::string(err_), odd + ": the driver state file is not a regular file");

    ASSERT_TRUE(start(good)) << err_;
    ASSERT_EQ(unlink(path_.c_str()), 0);
    // Then the check while running: the driver was chosen with a good file, and the odd object now
    // takes over the same path. rename moves a symbolic link itself and not its target, so the
    // devices are left alone.
    ASSERT_EQ(rename(odd.c_str(), path_.c_str()), 0);
    PortRegister reg{0, 0};
    EXPECT_EQ(GetPortRegister(0, &reg), 1) << c.name;
    EXPECT_EQ(GetFossilInfo(&info_), 0x1B00) << c.name;
    EXPECT_EQ(SetPortRegister(0, &reg), 1) << c.name;
    EXPECT_EQ(fossil::driver_last_error(), path_ + ": the driver state file is not a regular file");
    // The path must be free before the next round, whose start() writes to it. Opening a leftover
    // FIFO for writing would block, and a leftover link would send the text to the device.
    testfiles::remove_tree(path_);
  }
}

TEST_F(Emulated, TheWholeFileIsBounded) {
  const std::string head = "port0 = open lines=0x0000\n";
  // The filler is made of comment lines of 100 bytes each, well below the limit of 256 characters
  // for a line, so that only the size of the whole file is tested.
  std::string text = head;
  while (text.size() + 100 <= (1u << 20)) text += "# " + std::string(97, '-') + "\n";
  // The head has 26 bytes and 10485 filler lines bring the text to 1048526. The last line fills
  // the 50 bytes left with 49 '#' and a line break, which gives exactly 1048576.
  text += std::string((1u << 20) - text.size() - 1, '#') + "\n";
  ASSERT_EQ(text.size(), 1u << 20);
  ASSERT_TRUE(start(text)) << err_;  // exactly at the bound

  // Nothing that would push it past the bound is written.
  PortRegister reg{1, 0};
  // 0x0000 turns into 0x0001, so the file keeps its length and the write is allowed even at the
  // bound.
  EXPECT_EQ(SetPortRegister(0, &reg), 0);  // same length: fine
  EXPECT_NE(hand_settings(0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0);
  EXPECT_EQ(fossil::driver_last_error(),
            path_ + ": the driver state file would grow past 1048576 bytes");
  EXPECT_EQ(read_file(path_).size(), 1u << 20);

  // One byte more, at the start or while running.
  write_file(path_, text + "\n");
  // The file is now 1048577 bytes long and even reading it is refused, both by the running driver
  // and by a new selection.
  EXPECT_EQ(GetFossilInfo(&info_), 0x1B00);
  EXPECT_EQ(fossil::driver_last_error(),
            path_ + ": the driver state file is larger than 1048576 bytes");
  EXPECT_FALSE(select(path_));
  EXPECT_EQ(std::string(err_), path_ + ": the driver state file is larger than 1048576 bytes");
}

TEST_F(Emulated, EachBadFileIsReportedWithItsLine) {
  struct Case {
    const char* text;
    const char* message;  // after "PATH:"
  };
  // The table keeps only pointers into these two strings, so they have to live until the loop is
  // done. 81 is one more than an id may have, and the other line comes to 302 characters, which
  // shows that comments are bounded too.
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
    EXPECT_EQ(std::string(err_), path_ + ":" + c.message);
  }
}

TEST_F(Emulated, AMissingOrUnreadableFileIsReported) {
  EXPECT_FALSE(select(dir_ + "/absent.state"));
  EXPECT_EQ(std::string(err_),
            dir_ + "/absent.state: cannot read the driver state file (No such file or directory)");

  EXPECT_FALSE(select(dir_));
  EXPECT_EQ(std::string(err_), dir_ + ": the driver state file is not a regular file");

  EXPECT_FALSE(fossil::select_driver("emulated:", err_, sizeof err_));
  EXPECT_STREQ(err_, "the emulated driver needs a state file: --driver=emulated:PATH");
}

TEST_F(Emulated, ARejectedFileKeepsTheDriverThatWasThere) {
  ASSERT_TRUE(start("port0 = open lines=0x0001\n")) << err_;
  write_file(dir_ + "/bad.state", "nonsense\n");
  // The new file is checked before the old driver is given up, so after a refusal port 0 is still
  // answered from the first file.
  ASSERT_FALSE(select(dir_ + "/bad.state"));
  PortRegister reg{};
  EXPECT_EQ(GetPortRegister(0, &reg), 0);
  EXPECT_EQ(reg.Dtr, 1);
}

// Another program changes port 1's infree under the lock, 200 times, half
// of them in place and half through a new file renamed over the old one,
// while the driver switches port 0's DTR: neither loses a change.
void bump_infree_200_times(const std::string& path) {
  for (int round = 0; round < 200; ++round) {
    // The file is opened anew in each round, because after a rename the old descriptor would refer
    // to a file that no longer has this name.
    const int fd = open(path.c_str(), O_RDWR);
    // Each step that can fail has its own exit status, which the parent prints if it is not 0.
    // _exit ends the forked child without running the exit handlers it inherited from the test
    // program.
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    char buf[4096];
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) _exit(2);
    std::string text(buf, static_cast<std::size_t>(n));
    const std::size_t at = text.find("infree=");
    if (at == std::string::npos) _exit(3);
    const std::size_t end = text.find_first_not_of("0123456789", at + 7);
    const int value = std::atoi(text.c_str() + at + 7);
    // Only the digits are replaced, and the text may grow: "infree=9" becomes "infree=10". The
    // field of port 0 is written back as it was read under the lock.
    text.replace(at + 7, end - at - 7, std::to_string(value + 1));
    if (round % 2 == 0) {
      if (pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
          ftruncate(fd, static_cast<off_t>(text.size())) != 0)
        _exit(4);
    } else {
      const std::string temp = path + ".new";
      const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        _exit(5);
      close(out);
      // The lock is still held on the old file here. A driver that was waiting for it gets the
      // lock of a file that has lost its name; writing there without looking at the path again
      // would lose the change.
      if (rename(temp.c_str(), path.c_str()) != 0) _exit(6);
    }
    // Closing the only descriptor lets the lock go, and the short sleep gives the driver a chance
    // to take it.
    close(fd);
    usleep(500);
  }
  _exit(0);
}

TEST_F(Emulated, AnotherProgramsLockedChangesAreNeverUndone) {
  ASSERT_TRUE(start("port0 = open lines=0x0000\nport1 = open infree=0\n")) << err_;
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) bump_infree_200_times(path_);
  int status = -1;
  int rounds = 0;
  // The loop goes on until the writer has ended and at least 200 rounds are done, so the two
  // overlap for as long as the writer lives.
  for (bool running = true; running || rounds < 200; ++rounds) {
    // Once the child has been collected it must not be waited for again; running guards that, and
    // status keeps its exit value for the checks below.
    if (running && waitpid(writer, &status, WNOHANG) == writer) running = false;
    PortRegister reg{static_cast<int16_t>(rounds % 2), 0}, back{9, 9};
    ASSERT_EQ(SetPortRegister(0, &reg), 0) << rounds << ": " << fossil::driver_last_error();
    ASSERT_EQ(GetPortRegister(0, &back), 0) << rounds;
    // DTR changes with each round, so a lost write shows up as the value of the round before.
    ASSERT_EQ(back.Dtr, reg.Dtr) << "the driver's own change was lost in round " << rounds;
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(GetFossilInfo(&info_), 0);
  // The writer added 1 two hundred times, so a lower number would mean that the driver had written
  // back an old copy of the file.
  EXPECT_EQ(info_.InFreeBuf[1], 200) << read_file(path_);
  // rounds has already been raised past the last round. After 200 rounds the last one was number
  // 199, which is odd, so lines ends as 0x0001.
  EXPECT_EQ(read_file(path_), "port0 = open lines=0x000" + std::to_string((rounds - 1) % 2) +
                                  "\nport1 = open infree=200\n");
}

// A file that cannot be written: the failure is the driver's error and the
// file stays as it was. Root may write any file, so a file without any
// write permission is refused on purpose; as another user the system says
// no. A read-only directory does not matter: the file is written in place.
std::string switch_dtr_on(const std::string& path) {
  char err[512];
  if (!fossil::select_driver(("emulated:" + path).c_str(), err, sizeof err)) return err;
  PortRegister reg{1, 0};
  const int16_t result = SetPortRegister(0, &reg);
  // The outcome comes back as text because this also runs in a child process, where a failed
  // EXPECT would not reach the parent. Success reads "0 " with nothing after the space, failure "1
  // " and the reason.
  return std::to_string(result != 0) + " " + fossil::driver_last_error();
}

// Runs f in a child process that has become the user nobody, and returns
// what f returned; "" when the child could not become nobody.
std::string as_nobody(const std::function<std::string()>& f) {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string result;
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) result = f();
    (void)!write(out[1], result.data(), result.size());
    _exit(0);
  }
  // The parent has to close its own writing end, or the read loop below would never see the end of
  // the data.
  close(out[1]);
  std::string result;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) result.append(buf, n);
  close(out[0]);
  // The child is waited for only after the pipe has been read empty; the other way round, a result
  // too large for the pipe would leave both processes waiting.
  waitpid(child, nullptr, 0);
  return result;
}

TEST_F(Emulated, AWriteThatCannotBeDoneIsReportedAndChangesNothing) {
  const std::string text = "port0 = open lines=0x0000\n";
  ASSERT_TRUE(start(text)) << err_;
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  EXPECT_EQ(switch_dtr_on(path_),
            "1 " + path_ + ": cannot write the driver state file (it is read-only)");
  EXPECT_NE(hand_settings(0, {1, 2, 3, 4, 5, 6, 7, 8, 9}), 0);
  EXPECT_EQ(fossil::driver_last_error(),
            path_ + ": cannot write the driver state file (it is read-only)");
  EXPECT_EQ(read_file(path_), text);

  // A write that the system cuts short (here: a file size limit, as a full
  // disk would) leaves the file as it was.
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // The text has 26 bytes, so the limit is 36, and the set line needs 25 more. The write can thus
  // begin and then fail part of the way, and the driver has to undo what it wrote. Only the soft
  // limit is lowered, so it can be raised again.
  const rlimit small = {text.size() + 10, before.rlim_max};
  // By default SIGXFSZ ends the process; when it is ignored, the write fails with an error that
  // the driver can report.
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const uint16_t result = hand_settings(0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  const std::string why = fossil::driver_last_error();
  // The limit holds for the whole process, so it is lifted before the first check, which may
  // itself write output to a file.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_NE(result, 0);
  EXPECT_EQ(why, path_ + ": cannot write the driver state file (File too large)");
  EXPECT_EQ(read_file(path_), text);
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);

  // The same as a user without root's override.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // The 0755 on the directory lets nobody reach the file, so the refusal comes from the file's own
  // mode and is worded by the system.
  const std::string as_user = as_nobody([&] { return switch_dtr_on(path_); });
  if (as_user.empty()) GTEST_SKIP() << "cannot run as the user nobody (uid 65534)";
  EXPECT_EQ(as_user, "1 " + path_ + ": cannot write the driver state file (Permission denied)");
  EXPECT_EQ(read_file(path_), text);

  // A writable file in a read-only directory is written, in place.
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  EXPECT_EQ(as_nobody([&] { return switch_dtr_on(path_); }), "0 ");
  EXPECT_EQ(read_file(path_), "port0 = open lines=0x0001\n");
  // Without write permission on the directory, its owner could not remove the entries in it unless
  // he is root.
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
}

TEST_F(Emulated, AFileLockedForLongIsReported) {
  ASSERT_TRUE(start("port0 = open lines=0x0000\n")) << err_;
  const int fd = open(path_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // A lock taken through another open file: held against this process too.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  PortRegister reg{1, 0};
  // Nothing lets the lock go while this call runs, so the driver must give up waiting by itself
  // and return an error.
  EXPECT_EQ(SetPortRegister(0, &reg), 1);
  EXPECT_EQ(fossil::driver_last_error(),
            path_ + ": the driver state file stays locked by another program");
  close(fd);
  // The close above released the lock, and the same call now succeeds without selecting the driver
  // again.
  EXPECT_EQ(SetPortRegister(0, &reg), 0);
  EXPECT_EQ(read_file(path_), "port0 = open lines=0x0001\n");
}

}  // namespace

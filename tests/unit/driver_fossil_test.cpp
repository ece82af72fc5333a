// The driver routines against scripted drivers: which registers they load,
// and what they make of each answer.
#include <gtest/gtest.h>

#include <cstring>

#include "config/talvini.h"
#include "driver/fossil.h"
#include "platform/driver_error.h"
#include "platform/driver_select.h"
#include "platform/int14.h"
#include "platform/int14_seam.h"

namespace {

// Installs a function as the interrupt handler, so the driver routines can be checked register by
// register. The handler records each call in the global script object and takes its answers from
// there; a test fills in the answers, calls a routine and then inspects script.calls. The fixture
// starts every test with a fresh script, and tests that loop over cases reset it for each one. The
// ResetIni test has its own handler and globals.
constexpr int kBlock = 19;
// The fixture's 0x5A fill read as a 16-bit field: a value equal to this was never written.
constexpr int16_t kUntouched = 0x5A5A;

// What the scripted driver answers, and what it was called with.
struct Script {
  // Function 1Bh: ports below info_ports answer with block[port].
  int info_ports = 4;
  uint8_t block[4][kBlock] = {};
  // Function 1Fh: the word a read returns for each port (0x1234: not open).
  uint16_t lines[4] = {0x1234, 0x1234, 0x1234, 0x1234};
  // Neither 0 nor 1, so a test can tell the driver's AX from a result that the routine made up
  // itself.
  uint16_t write_ax = 0x7E57;
  fossil::Regs calls[16] = {};
  int ncalls = 0;
};

Script script;

void scripted_driver(fossil::Regs& r) {
  // Recorded before anything is answered, so calls[] shows the registers as the routine loaded
  // them.
  script.calls[script.ncalls++] = r;
  const int port = r.dx;
  // AX holds the function in its high byte and the subfunction in its low byte. A value without a
  // case leaves the registers alone, as if no driver had answered.
  switch (r.ax) {
    case 0x1B00: {
      // AX stays 0x1B00, which the caller takes as no answer.
      if (port >= script.info_ports) return;
      void* dest = fossil::host_address(fossil::make_far(r.es, r.di));
      ASSERT_NE(dest, nullptr);
      // The caller's CX decides how much is copied; the tests check that it is 19.
      std::memcpy(dest, script.block[port], r.cx);
      r.ax = kBlock;
      return;
    }
    case 0x1F00:
      // The routines load BX with 0x1234 before the call, so returning that same value looks like
      // a port that is not open.
      r.bx = script.lines[port];
      return;
    case 0x1F01:
      r.ax = script.write_ax;
      return;
  }
}

// A block whose every field differs by port, so a value in the wrong place
// shows.
void fill_block(uint8_t* b, int port, uint32_t drvid) {
  const uint16_t words[] = {static_cast<uint16_t>(19 + port * 0x100),  // structure size
                            0,
                            0,
                            0,
                            static_cast<uint16_t>(0x1000 + port),   // in size
                            static_cast<uint16_t>(0x2000 + port),   // in free
                            static_cast<uint16_t>(0x8000 + port),   // out size (negative)
                            static_cast<uint16_t>(0x4000 + port)};  // out free
  // Words go in low byte first: 0x2001 is stored as 01 20.
  for (int i = 0; i < 8; ++i) {
    b[2 * i] = static_cast<uint8_t>(words[i]);
    b[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  // This must follow the loop, which puts zeros in bytes 2 to 7. Version, revision and the driver
  // id then replace them.
  b[2] = static_cast<uint8_t>(5 + port);  // version
  b[3] = static_cast<uint8_t>(port);      // revision
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(drvid >> (8 * i));
  b[16] = 0x77;  // screen width and height: never copied
  b[17] = 0x66;
  b[18] = static_cast<uint8_t>(port);
}

class DriverCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    script = Script{};
    fossil::set_handler(scripted_driver);
    std::memset(&info, 0x5A, sizeof info);
  }
  void TearDown() override { fossil::set_handler(nullptr); }

  FossilInfo info;
};

const char kDriverText[] = "TALVORN scripted driver";

TEST_F(DriverCalls, InfoLoadsTheRegistersAndFillsEntriesZeroToThree) {
  const uint32_t id = fossil::far_address(kDriverText);
  // Ports 0 to 2 get an id that differs from the real one, so a header taken from the wrong answer
  // is noticed.
  for (int p = 0; p < 4; ++p) fill_block(script.block[p], p, p == 3 ? id : 0xDEADBEEF);
  // 0xE3 is 227, a value with high bits set that would change if the routine masked the byte.
  script.block[1][18] = 0xE3;

  ASSERT_EQ(GetFossilInfo(&info), 0);

  ASSERT_EQ(script.ncalls, 4);
  const void* first_block =
      fossil::host_address(fossil::make_far(script.calls[0].es, script.calls[0].di));
  ASSERT_NE(first_block, nullptr);
  for (int p = 0; p < 4; ++p) {
    const fossil::Regs& c = script.calls[p];
    EXPECT_EQ(c.ax, 0x1B00) << p;
    EXPECT_EQ(c.cx, kBlock) << p;
    EXPECT_EQ(c.dx, p);
    // Every query must pass the same block. The addresses are compared after conversion, so the
    // split into segment and offset does not matter.
    EXPECT_EQ(fossil::host_address(fossil::make_far(c.es, c.di)), first_block) << p;
    EXPECT_EQ(info.InBufSize[p], 0x1000 + p);
    EXPECT_EQ(info.InFreeBuf[p], 0x2000 + p);
    // 0x8000 and above is negative in a signed 16-bit field, so the expected value needs the same
    // conversion.
    EXPECT_EQ(info.OutBufSize[p], static_cast<int16_t>(0x8000 + p));
    EXPECT_EQ(info.OutFreeBuf[p], 0x4000 + p);
  }
  EXPECT_EQ(info.Baud[0], 0);
  EXPECT_EQ(info.Baud[1], 227);  // the raw byte, not masked
  EXPECT_EQ(info.Baud[3], 3);

  // The header comes from the answer for port 3.
  EXPECT_EQ(info.StructSize, 19 + 0x300);
  EXPECT_EQ(info.MajorVer, 8);
  EXPECT_EQ(info.MinorVer, 3);
  EXPECT_EQ(info.DrvId, id);
  EXPECT_EQ(DrvIdText(info.DrvId), kDriverText);  // the driver's text itself, not a copy

  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(info.ScrnWidth[i], kUntouched) << i;
    EXPECT_EQ(info.ScrnHeight[i], kUntouched) << i;
  }
  for (int i = 4; i < 8; ++i) {
    EXPECT_EQ(info.InBufSize[i], kUntouched) << i;
    EXPECT_EQ(info.Baud[i], kUntouched) << i;
  }
}

TEST_F(DriverCalls, InfoStopsAtThePortThatDoesNotAnswer) {
  for (int p = 0; p < 4; ++p) fill_block(script.block[p], p, 0x00010000);
  script.info_ports = 2;

  EXPECT_EQ(GetFossilInfo(&info), 0x1B00);

  // Ports 0 and 1 answer, the third call asks port 2 in vain, and port 3 is never asked.
  EXPECT_EQ(script.ncalls, 3);
  EXPECT_EQ(info.InBufSize[0], 0x1000);
  EXPECT_EQ(info.OutFreeBuf[1], 0x4001);
  EXPECT_EQ(info.Baud[1], 1);
  for (int p = 2; p < 4; ++p) {
    EXPECT_EQ(info.InBufSize[p], kUntouched) << p;
    EXPECT_EQ(info.Baud[p], kUntouched) << p;
  }
  // The first two answers held a header as well, but it is taken only from port 3, so these fields
  // stay untouched.
  EXPECT_EQ(info.StructSize, kUntouched);
  EXPECT_EQ(info.MajorVer, 0x5A);
  EXPECT_EQ(info.MinorVer, 0x5A);
  EXPECT_EQ(info.DrvId, 0x5A5A5A5Au);
}

TEST_F(DriverCalls, ReadTakesDtrFromBitZeroAndRtsFromBitOne) {
  struct Case {
    uint16_t word;
    int16_t dtr, rts;
  };
  // 0xFFFC has every bit set except the two that count. 0x1235 is one bit away from the 0x1234
  // marker and must pass as a real word.
  const Case cases[] = {
      {0x0000, 0, 0}, {0x0001, 1, 0}, {0x0002, 0, 1},
      {0x00FF, 1, 1}, {0xFFFC, 0, 0}, {0x1235, 1, 0},
  };
  for (const Case& c : cases) {
    script = Script{};
    script.lines[2] = c.word;
    PortRegister reg{7, 7};
    EXPECT_EQ(GetPortRegister(2, &reg), 0) << std::hex << c.word;
    EXPECT_EQ(reg.Dtr, c.dtr) << std::hex << c.word;
    EXPECT_EQ(reg.Rts, c.rts) << std::hex << c.word;
    ASSERT_EQ(script.ncalls, 1);
    EXPECT_EQ(script.calls[0].ax, 0x1F00);
    EXPECT_EQ(script.calls[0].bx, 0x1234);
    EXPECT_EQ(script.calls[0].dx, 2);
  }
}

TEST_F(DriverCalls, WriteKeepsTheDriversBitsAndTakesOnlyBitZeroOfEachField) {
  struct Case {
    uint16_t read;
    int16_t dtr, rts;
    uint16_t written;
  };
  // In the first case the routine clears the two low bits of 0x00FF, giving 0x00FC. Bit 0 of 2 is
  // clear and bit 0 of 3 is set, so only RTS (0x0002) is added: 0x00FE. The last case has -1,
  // whose bit 0 is set, so DTR goes on.
  const Case cases[] = {
      {0x00FF, 2, 3, 0x00FE},  // BH 00, BL FC plus RTS only
      {0x00FF, 1, 1, 0x00FF}, {0x00FF, 0, 0, 0x00FC},  {0xA5F0, 1, 0, 0xA5F1},
      {0x0003, 0, 0, 0x0000}, {0x0000, -1, 0, 0x0001},
  };
  for (const Case& c : cases) {
    script = Script{};
    script.lines[1] = c.read;
    PortRegister reg{c.dtr, c.rts};
    // On success SetPortRegister returns the AX of the write call, not a fixed 0.
    EXPECT_EQ(SetPortRegister(1, &reg), 0x7E57);
    ASSERT_EQ(script.ncalls, 2);
    EXPECT_EQ(script.calls[0].ax, 0x1F00);
    EXPECT_EQ(script.calls[0].bx, 0x1234);
    EXPECT_EQ(script.calls[1].ax, 0x1F01);
    EXPECT_EQ(script.calls[1].dx, 1);
    EXPECT_EQ(script.calls[1].bx, c.written)
        << std::hex << "read " << c.read << " dtr " << c.dtr << " rts " << c.rts;
  }
}

TEST_F(DriverCalls, WritingBackWhatWasReadLeavesTheWordAsItWas) {
  for (uint16_t word : {0x0000, 0x0001, 0x0002, 0x0003, 0x8E01, 0x4C02}) {
    script = Script{};
    script.lines[0] = word;
    PortRegister reg{};
    ASSERT_EQ(GetPortRegister(0, &reg), 0);
    SetPortRegister(0, &reg);
    ASSERT_EQ(script.ncalls, 3);
    // GetPortRegister makes one call and SetPortRegister two, a read and then the write, so the
    // write is at index 2.
    EXPECT_EQ(script.calls[2].bx, word) << std::hex << word;
  }
}

TEST_F(DriverCalls, BxLeftAt1234MeansNotOpenAndNothingIsWritten) {
  PortRegister reg{kUntouched, kUntouched};
  EXPECT_EQ(GetPortRegister(3, &reg), 1);
  EXPECT_EQ(reg.Dtr, kUntouched);
  EXPECT_EQ(reg.Rts, kUntouched);

  // Only the counter is reset; the lines keep their 0x1234, so port 3 is still not open.
  script.ncalls = 0;
  PortRegister on{1, 1};
  EXPECT_EQ(SetPortRegister(3, &on), 1);
  EXPECT_EQ(script.ncalls, 1);  // the read only
}

TEST_F(DriverCalls, WithoutADriverEveryRoutineReportsFailure) {
  char err[128];
  // This takes the fixture's scripted handler out of use for the rest of the test.
  ASSERT_TRUE(fossil::select_driver("none", err, sizeof err));
  EXPECT_EQ(GetFossilInfo(&info), 0x1B00);
  EXPECT_EQ(info.InBufSize[0], kUntouched);
  EXPECT_EQ(info.StructSize, kUntouched);
  PortRegister reg{kUntouched, kUntouched};
  EXPECT_EQ(GetPortRegister(0, &reg), 1);
  EXPECT_EQ(reg.Dtr, kUntouched);
  EXPECT_EQ(SetPortRegister(0, &reg), 1);

  fossil::Regs r{0x2200, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005};
  fossil::int14(r);
  // An unanswered interrupt must return the registers unchanged, since the routines detect failure
  // by finding their own values again.
  EXPECT_EQ(r.ax, 0x2200);
  EXPECT_EQ(r.bx, 0x0001);
}

TEST(DriverIdText, FarPointersThatNameNothingGiveAnEmptyText) {
  EXPECT_STREQ(DrvIdText(0), "");
  EXPECT_STREQ(DrvIdText(0xFFFF0000), "");
  // Adding 8 to the far pointer moves past "TALVORN " and must give the rest of the text.
  EXPECT_STREQ(DrvIdText(fossil::far_address(kDriverText) + 8), kDriverText + 8);
}

// ---- ResetIni (function 22h) ----

fossil::Regs g_seen;
int16_t g_block[9];
int g_calls;

void settings_driver(fossil::Regs& r) {
  ++g_calls;
  g_seen = r;
  const void* p = fossil::host_address(fossil::make_far(r.es, r.di));
  // Copied while the call is running, so the block need not exist after ResetIni returns.
  if (p != nullptr) std::memcpy(g_block, p, sizeof g_block);
  r.ax = 0x1234;
}

TEST(DriverResetIni, HandsThePortsNineWordsToFunction22h) {
  TalvIni ini{};
  for (int i = 0; i < 8; ++i) {
    ini.ComPort[i] = static_cast<int16_t>(0x100 + i);
    ini.UartType[i] = static_cast<int16_t>(i % 4);
    ini.Irq[i] = static_cast<int16_t>(10 + i);
    ini.Lock[i] = static_cast<int16_t>(i % 2);
    ini.Speed[i] = static_cast<int16_t>(7 - i);
    ini.Parity[i] = static_cast<int16_t>(i % 3);
    ini.CharLen[i] = static_cast<int16_t>(5 + i % 4);
    ini.Stop[i] = static_cast<int16_t>(2 - i % 3);
    ini.Fifo[i] = static_cast<int16_t>(1 - i % 2);
  }
  TalvIni before = ini;
  g_calls = 0;
  fossil::set_handler(settings_driver);
  int ax = ResetIni(2, &ini);
  // Removed before the checks, so no later test reaches this handler.
  fossil::set_handler(nullptr);

  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(ax, 0x1234);
  EXPECT_EQ(g_seen.ax >> 8, 0x22);
  EXPECT_EQ(g_seen.dx, 2);
  EXPECT_NE(g_seen.es, 0);
  EXPECT_EQ(g_seen.bx, g_seen.es);
  // The third port's fields in the order that function 22h takes them: address, type, IRQ, lock,
  // speed, parity, character length, stop bits, FIFO. Each comes from its formula with i = 2, such
  // as 7 - 2 = 5 for the speed.
  const int16_t want[9] = {0x102, 2, 12, 0, 5, 2, 7, 0, 1};
  EXPECT_EQ(std::memcmp(g_block, want, sizeof want), 0);
  EXPECT_EQ(std::memcmp(&ini, &before, sizeof ini), 0);
}

}  // namespace

// The configuration record's tables, the default text, PathName and ResetIni.
#include <cstring>

#include "config_support.h"
#include "platform/driver_error.h"
#include "platform/driver_select.h"
#include "platform/int14.h"
#include "platform/int14_seam.h"

namespace {

using cfgtest::ConfigDir;

// Checks the record's fixed tables by index, the default text by its bytes, and the routines that
// write, read and hand on the settings. The default text is written through a dosfile handle and
// read back through the same handle into a TalvIni. ResetIni is tested with a handler that copies
// its registers and the nine words into globals, which the test compares after the call. The
// handler must be installed before that call and removed after it.
TEST(ConfigTables, CodesAreThePositionsOfTheDriversKeywords) {
  EXPECT_STREQ(kSpeedWords[3], "115200");
  EXPECT_STREQ(kSpeedWords[4], "1200");
  EXPECT_STREQ(kStopWords[1], "1.5");
  EXPECT_STREQ(kLockWords[0], "FALSE");
  EXPECT_STREQ(kFifoWords[0], "NOFIFO");
  EXPECT_STREQ(kTypeWords[3], "VXSER");
  EXPECT_STREQ(kParityWords[2], "ODD");
  const char* names[9] = {"ADDR",   "TYPE",    "IRQ",     "LOCK", "SPEED",
                          "PARITY", "CHARLEN", "STOPBIT", "FIFO"};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(kPortKeys[i].name, names[i]);
  EXPECT_STREQ(kIniName, "TALVORN.INI");
  EXPECT_STREQ(kBakName, "TALVORN.BAK");
}

TEST(ConfigDefaultText, IsTheFixtureByteForByte) {
  std::string fixture = cfgtest::DefaultText();
  // ReadAll gives an empty string for a file it cannot open, so the size check stops a missing
  // fixture here.
  ASSERT_EQ(fixture.size(), 1915u);
  EXPECT_EQ(std::string(kDefaultIni, kDefaultIniLen), fixture);
}

TEST_F(ConfigDir, InitTalvIniWritesTheDefaultTextAtTheHandlesPosition) {
  int h = dosfile::create(Path("TALVORN.INI").c_str());
  ASSERT_GE(h, 0);
  // With the handle in handles_, TearDown closes it even when a later assertion ends the test
  // early.
  handles_.push_back(h);
  ASSERT_EQ(dosfile::write(h, "x", 1), 1);  // not moved, not cut
  EXPECT_EQ(InitTalvIni(h), static_cast<int>(kDefaultIniLen));
  EXPECT_EQ(Ini(), "x" + cfgtest::DefaultText());
}

TEST_F(ConfigDir, TheDefaultTextReadsAsItsComments) {
  int h = dosfile::create(Path("TALVORN.INI").c_str());
  ASSERT_GE(h, 0);
  handles_.push_back(h);
  InitTalvIni(h);
  TalvIni ini;
  // InitTalvIni leaves the handle at the end of the text, yet the read must still find all four
  // ports.
  EXPECT_EQ(ReadTalvIni(h, &ini), 4);
  // The comparison covers the whole record, so ports 5 to 8, which the text does not set, must
  // hold their built-in values.
  EXPECT_TRUE(cfgtest::SameRecord(ini, cfgtest::DefaultRecord()));
}

TEST(ConfigPathName, JoinsTheTypedDirectoryAndTheName) {
  struct Case {
    const char* dir;
    const char* want;
  } cases[] = {
      {"/drv", "/drv/TALVORN.INI"},
      {"/drv/", "/drv/TALVORN.INI"},
      {"/drv          ", "/drv/TALVORN.INI"},               // blanks at the end are dropped
      {"my drivers/conf ", "my drivers/conf/TALVORN.INI"},  // blanks inside are kept
      {"sub/dir", "sub/dir/TALVORN.INI"},
      {"", "TALVORN.INI"},
      {"      ", "TALVORN.INI"},
      {"/", "/TALVORN.INI"},
  };
  for (const Case& c : cases) {
    char out[64];
    ASSERT_EQ(PathName(c.dir, "TALVORN.INI", out, sizeof out), 0) << c.dir;
    EXPECT_STREQ(out, c.want) << "directory \"" << c.dir << "\"";
  }
  // A path that does not fit is refused, never cut or written past the end.
  char small[16];
  // "abcdef/TALVORN.INI" needs 19 bytes with its terminator; with "abc" the path needs exactly 16.
  EXPECT_EQ(PathName("abcdef", "TALVORN.INI", small, sizeof small), -1);
  EXPECT_EQ(PathName("abc", "TALVORN.INI", small, sizeof small), 0);
  EXPECT_STREQ(small, "abc/TALVORN.INI");
}

// ---- ResetIni through a scripted driver ----

fossil::Regs g_seen;
int16_t g_block[9];
int g_calls;

void ScriptedDriver(fossil::Regs& r) {
  ++g_calls;
  g_seen = r;
  // The words are copied during the call, through the far pointer in ES:DI, so the test does not
  // depend on how long ResetIni keeps its block.
  const void* p = fossil::host_address(fossil::make_far(r.es, r.di));
  if (p != nullptr) std::memcpy(g_block, p, sizeof g_block);
  // An unusual value, so the test can tell that ResetIni returns the driver's AX.
  r.ax = 0x1234;
}

TEST(ConfigResetIni, HandsThePortsNineWordsToFunction22h) {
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
  fossil::set_handler(ScriptedDriver);
  int ax = ResetIni(2, &ini);
  fossil::set_handler(nullptr);

  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(ax, 0x1234);
  EXPECT_EQ(g_seen.ax >> 8, 0x22);
  EXPECT_EQ(g_seen.dx, 2);
  EXPECT_NE(g_seen.es, 0);
  EXPECT_EQ(g_seen.bx, g_seen.es);
  // The values for index 2 of the loop above: 0x100 + 2, 2 % 4, 10 + 2, 2 % 2, 7 - 2, 2 % 3, 5 +
  // 2, 2 - 2 and 1 - 0.
  const int16_t want[9] = {0x102, 2, 12, 0, 5, 2, 7, 0, 1};
  EXPECT_EQ(std::memcmp(g_block, want, sizeof want), 0);
  EXPECT_TRUE(cfgtest::SameRecord(ini, before));
}

}  // namespace

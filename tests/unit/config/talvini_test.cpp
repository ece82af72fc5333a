// The configuration record's tables, the default text and PathName.
#include <cstring>

#include "support/config_support.h"

namespace {

using cfgtest::ConfigDir;

// The record stores a keyword as its index in these tables, so speed code 3 means 115200 and 4
// means 1200. Reordering a table, say by size, would change the meaning of stored codes. The order
// of kPortKeys likewise fixes the key numbers, from 0 for ADDR to 8 for FIFO.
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
  ASSERT_EQ(fixture.size(), 1915u);
  // Built from pointer and length, so a wrong kDefaultIniLen fails here even if the text itself is
  // right.
  EXPECT_EQ(std::string(kDefaultIni, kDefaultIniLen), fixture);
}

TEST_F(ConfigDir, InitTalvIniWritesTheDefaultTextAtTheHandlesPosition) {
  int h = dosfile::create(Path("TALVORN.INI").c_str());
  ASSERT_GE(h, 0);
  handles_.push_back(h);
  ASSERT_EQ(dosfile::write(h, "x", 1), 1);  // not moved, not cut
  // The count covers only the default text, not the "x" already in the file.
  EXPECT_EQ(InitTalvIni(h), static_cast<int>(kDefaultIniLen));
  EXPECT_EQ(Ini(), std::string("x").append(cfgtest::DefaultText()));
}

TEST_F(ConfigDir, TheDefaultTextReadsAsItsComments) {
  int h = dosfile::create(Path("TALVORN.INI").c_str());
  ASSERT_GE(h, 0);
  handles_.push_back(h);
  InitTalvIni(h);
  TalvIni ini;
  // InitTalvIni leaves the handle at the end of the text and nothing rewinds it here, so the
  // reader has to go back to the start itself.
  EXPECT_EQ(ReadTalvIni(h, &ini), 4);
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
  // The terminating NUL counts towards the size. "abcdef/TALVORN.INI" needs 18 + 1 = 19 bytes and
  // is refused, while "abc/TALVORN.INI" needs 15 + 1 = 16 and just fits.
  EXPECT_EQ(PathName("abcdef", "TALVORN.INI", small, sizeof small), -1);
  EXPECT_EQ(PathName("abc", "TALVORN.INI", small, sizeof small), 0);
  EXPECT_STREQ(small, "abc/TALVORN.INI");
}

}  // namespace

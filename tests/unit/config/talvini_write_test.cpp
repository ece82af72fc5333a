// A save on top of what the file holds when it begins: the changes of
// another saver since the file was read stay, only this save's changes are
// written, and what does not read back as written is named.
#include "config/ini_lock.h"
#include "config/talvini_read.h"
#include "support/lock_holder.h"
#include "unit/config_support.h"

namespace {

using cfgtest::ConfigDir;

// What another program saved meanwhile, through a handle of its own.
void SaveElsewhere(const std::string& path, void (*edit)(TalvIni&)) {
  const int h = dosfile::open_rw(path.c_str());
  ASSERT_GE(h, 0);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  const TalvIni as_read = ini;
  edit(ini);
  ASSERT_EQ(WriteTalvIni(h, path.c_str(), &ini, &as_read), 0);
  dosfile::close(h);
}

TEST_F(ConfigDir, ASaveKeepsWhatAnotherSavedSinceTheFileWasRead) {
  const int h = Open(cfgtest::DefaultText());
  TalvIni ini;
  ReadTalvIni(h, &ini);
  const TalvIni as_read = ini;
  ini.Irq[0] = 5;  // this user: COM1IRQ and COM2SPEED
  ini.Speed[1] = 7;

  // Meanwhile another: COM2IRQ, and COM2SPEED too.
  SaveElsewhere(Path("TALVORN.INI"), [](TalvIni& r) {
    r.Irq[1] = 7;
    r.Speed[1] = 3;
  });
  const std::string theirs = Ini();

  SaveReport report;
  ASSERT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, &as_read, &report), 0) << report.text;
  EXPECT_EQ(report.unread, 0);
  TalvIni now;
  ReadTalvIni(h, &now);
  EXPECT_EQ(now.Irq[0], 5);
  EXPECT_EQ(now.Irq[1], 7) << "the other saver's change stays";
  EXPECT_EQ(now.Speed[1], 7) << "the later save of the same setting wins";
  EXPECT_EQ(cfgtest::ReadAll(Path("TALVORN.BAK")), theirs);
  std::string want = cfgtest::DefaultText();
  for (const auto& [from, to] : {std::pair<const char*, const char*>{"COM1IRQ=4", "COM1IRQ=5"},
                                 {"COM2IRQ=3", "COM2IRQ=7"},
                                 {"COM2SPEED=57600", "COM2SPEED=9600"}})
    want.replace(want.find(from), std::string(from).size(), to);
  EXPECT_EQ(Ini(), want);
}

TEST_F(ConfigDir, ASettingThatAnEarlierLineHidesIsNamedWithThatLine) {
  const int h =
      Open("MAXPORT=2\r\nCOM1IRQ 9\r\nCOM1IRQ=4\r\nCOM2ADDRESS=1\r\nCOM2IRQ=3\r\n;end\r\n");
  TalvIni ini;
  ReadTalvIni(h, &ini);
  const TalvIni as_read = ini;
  ini.Irq[0] = 5;          // its line stands behind "COM1IRQ 9"
  ini.ComPort[1] = 0x300;  // added after COM2IRQ, but COM2ADDRESS decides COM2ADDR
  ini.Parity[1] = 1;       // added, and read
  SaveReport report;
  ASSERT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, &as_read, &report), 0);
  EXPECT_EQ(report.unread, 2);
  EXPECT_STREQ(report.text, "COM1IRQ (line 2 hides it), COM2ADDR (line 4 hides it)");
  EXPECT_EQ(Ini(),
            "MAXPORT=2\r\nCOM1IRQ 9\r\nCOM1IRQ=5\r\nCOM2ADDRESS=1\r\nCOM2IRQ=3\r\n"
            "COM2ADDR=300\r\nCOM2PARITY=EVEN\r\n;end\r\n");
}

TEST_F(ConfigDir, AFileThatLostItsMaxportLineMeanwhileIsNotSaved) {
  const int h = Open(cfgtest::DefaultText());
  TalvIni ini;
  ReadTalvIni(h, &ini);
  const TalvIni as_read = ini;
  ini.Irq[0] = 5;
  const std::string other = "; rewritten by hand, MAXPORT forgotten\r\nCOM1IRQ=3\r\n";
  cfgtest::WriteAll(Path("TALVORN.INI"), other);  // in place: the same file
  SaveReport report;
  EXPECT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, &as_read, &report), EINVAL);
  EXPECT_STREQ(report.text, "TALVORN.INI no longer has a valid MAXPORT line: not saved");
  EXPECT_EQ(Ini(), other);
  EXPECT_EQ(cfgtest::Names(dir_), std::vector<std::string>{"TALVORN.INI"});
}

// The waiter does not pause: the bound is reached at once.
bool NoPause(void*, unsigned, const char*) {
  return true;
}

TEST_F(ConfigDir, ASaveWaitsForTheLockOfAnotherProgramAndWritesNothingWithoutIt) {
  const std::string text = cfgtest::DefaultText();
  const int h = Open(text);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  ini.Irq[0] = 5;
  testlock::LockHolder reader(Path("TALVORN.INI"), false);  // even a reader keeps saves out
  SaveReport report;
  const LockWaiter waiter{NoPause, nullptr};
  EXPECT_EQ(SaveTalvIni(h, "TALVORN.INI", &ini, ChangedSettings(ini, nullptr), &report, &waiter),
            dosfile::kErrLocked);
  EXPECT_EQ(std::string(report.text),
            "TALVORN.INI stays locked by talv_unit (pid " + std::to_string(reader.pid()) + ")");
  EXPECT_EQ(Ini(), text);
  EXPECT_EQ(cfgtest::Names(dir_), std::vector<std::string>{"TALVORN.INI"});
  reader.release();
  EXPECT_EQ(SaveTalvIni(h, "TALVORN.INI", &ini, ChangedSettings(ini, nullptr), &report, &waiter),
            0);
  EXPECT_NE(Ini().find("\r\nCOM1IRQ=5\r\n"), std::string::npos);
}

// The rewrite on its own writes the new contents anywhere, the file only
// read: what a dry run needs.
TEST_F(ConfigDir, TheNewContentsCanBeWrittenElsewhere) {
  const std::string text = "MAXPORT=1\r\nCOM1IRQ=4 ; mouse\r\n";
  const int h = Open(text);
  TalvIni as_read, ini;
  IniScan scan;
  ReadTalvIni(h, &as_read, &scan);
  ini = as_read;
  ini.Irq[0] = 3;
  ini.Speed[0] = 7;
  const int out = dosfile::create(Path("out").c_str());
  ASSERT_GE(out, 0);
  handles_.push_back(out);
  EXPECT_EQ(RewriteTalvIni(h, out, &ini, &as_read, &scan), 0);
  EXPECT_EQ(cfgtest::ReadAll(Path("out")), "MAXPORT=1\r\nCOM1IRQ=3 ; mouse\r\nCOM1SPEED=9600\r\n");
  EXPECT_EQ(Ini(), text);
}

}  // namespace

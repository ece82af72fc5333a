// Saving the record into TALVORN.INI in place; and a save on top of what
// the file holds when it begins: the changes of another saver since the
// file was read stay, only this save's changes are written, and what does
// not read back as written is named.
#include "config/ini_lock.h"
#include "config/talvini_read.h"
#include "support/config_support.h"
#include "support/lock_holder.h"

namespace {

using cfgtest::ConfigDir;

// What another program saved meanwhile, through a handle of its own.
void SaveElsewhere(const std::string& path, void (*edit)(TalvIni&)) {
  const int h = dosfile::open_rw(path.c_str());
  ASSERT_GE(h, 0);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  // The copy taken before edit is the base of the save: what differs between ini and as_read
  // counts as this saver's change. If it were taken after edit, the two would be equal and the
  // edit would not count as a change.
  const TalvIni as_read = ini;
  edit(ini);
  // The handle is this function's own, but the path leads to the same file the test holds open, so
  // the rewrite in place is seen through the test's handle as well.
  ASSERT_EQ(WriteTalvIni(h, path.c_str(), &ini, &as_read), 0);
  dosfile::close(h);
}

// Two savers start from the same default text. The other one finishes first, so this save begins
// on contents that its as_read copy no longer describes, and it has to merge setting by setting
// instead of writing its whole record.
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
  // Taken after the other save and before this one: the backup must hold what the file contained
  // when this save began, not what it contained when the record was read.
  const std::string theirs = Ini();

  SaveReport report;
  ASSERT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, &as_read, &report), 0) << report.text;
  EXPECT_EQ(report.unread, 0);
  // A fresh record read through the same handle shows what the merged file now means, apart from
  // the byte comparison further down.
  TalvIni now;
  ReadTalvIni(h, &now);
  EXPECT_EQ(now.Irq[0], 5);
  EXPECT_EQ(now.Irq[1], 7) << "the other saver's change stays";
  EXPECT_EQ(now.Speed[1], 7) << "the later save of the same setting wins";
  EXPECT_EQ(testfiles::read_file(Path("TALVORN.BAK")), theirs);
  // The expected file is the default text with three values exchanged: COM1IRQ from this user,
  // COM2IRQ from the other, and COM2SPEED from 57600 to 9600, which is record value 7. The other
  // saver's value 3, 115200, is left only in the backup. A text that the default file lacks would
  // make find return npos and replace throw std::out_of_range, so these pairs must follow changes
  // of the default text.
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
  // The save still returns 0, because the file was written in full; the settings that do not read
  // back are told through the report alone. A caller that looks just at the return value misses
  // them.
  ASSERT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, &as_read, &report), 0);
  EXPECT_EQ(report.unread, 2);
  EXPECT_STREQ(report.text, "COM1IRQ (line 2 hides it), COM2ADDR (line 4 hides it)");
  EXPECT_EQ(Ini(),
            "MAXPORT=2\r\nCOM1IRQ 9\r\nCOM1IRQ=5\r\nCOM2ADDRESS=1\r\nCOM2IRQ=3\r\n"
            "COM2ADDR=300\r\nCOM2PARITY=EVEN\r\n;end\r\n");
}

// A merge needs a file that still counts as a settings file when the save begins. The valid
// MAXPORT line seen at the first read is not enough, since the contents may have been exchanged
// since then.
TEST_F(ConfigDir, AFileThatLostItsMaxportLineMeanwhileIsNotSaved) {
  const int h = Open(cfgtest::DefaultText());
  TalvIni ini;
  ReadTalvIni(h, &ini);
  const TalvIni as_read = ini;
  ini.Irq[0] = 5;
  const std::string other = "; rewritten by hand, MAXPORT forgotten\r\nCOM1IRQ=3\r\n";
  testfiles::write_file(Path("TALVORN.INI"), other);  // in place: the same file
  SaveReport report;
  EXPECT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, &as_read, &report), EINVAL);
  EXPECT_STREQ(report.text, "TALVORN.INI no longer has a valid MAXPORT line: not saved");
  EXPECT_EQ(Ini(), other);
  // No TALVORN.BAK either: a refused save must not leave a backup, or it would push out the one
  // from the last good save.
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});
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
  // The bound is reached while the other process still holds its lock, so the call comes back with
  // kErrLocked instead of blocking the test.
  EXPECT_EQ(SaveTalvIni(h, "TALVORN.INI", &ini, ChangedSettings(ini, nullptr), &report, &waiter),
            dosfile::kErrLocked);
  EXPECT_EQ(std::string(report.text),
            "TALVORN.INI stays locked by talv_unit (pid " + std::to_string(reader.pid()) + ")");
  EXPECT_EQ(Ini(), text);
  // Neither a backup nor a half-made copy is left by the save that did not get the lock.
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});
  reader.release();
  // The same handle, record and waiter work once the lock is gone: giving up on the lock leaves
  // nothing that must be reopened or read again before another try.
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
  // The scan is filled by this read and handed to the rewrite below together with as_read, so all
  // three must describe the same contents of the file behind h.
  ReadTalvIni(h, &as_read, &scan);
  ini = as_read;
  ini.Irq[0] = 3;
  ini.Speed[0] = 7;
  const int out = dosfile::create(Path("out").c_str());
  ASSERT_GE(out, 0);
  handles_.push_back(out);
  // Source and target are separate handles here. COM1IRQ has a line and is changed there, its
  // remark kept; COM1SPEED has none, so a line is added behind it, with value 7 written as 9600.
  EXPECT_EQ(RewriteTalvIni(h, out, &ini, &as_read, &scan), 0);
  EXPECT_EQ(testfiles::read_file(Path("out")),
            "MAXPORT=1\r\nCOM1IRQ=3 ; mouse\r\nCOM1SPEED=9600\r\n");
  EXPECT_EQ(Ini(), text);
}

}  // namespace

namespace {

using cfgtest::ConfigDir;

// A path of nothing but blanks stands for TALVORN.INI in the current directory, and the backup
// goes there too. The tests with files elsewhere pass a real path instead.
const char kBlanks[] = "                                                            ";

// With as_read equal to the record no setting counts as changed, yet the save still runs and still
// makes its backup, here the first one in the directory.
TEST_F(ConfigDir, SavingTheDefaultTextUnchangedKeepsEveryByte) {
  std::string before = cfgtest::DefaultText();
  int h = Open(before);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  const TalvIni as_read = ini;
  ASSERT_EQ(WriteTalvIni(h, kBlanks, &ini, &as_read), 0);
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(testfiles::read_file(Path("TALVORN.BAK")), before);
  EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}));
}

// There is one backup generation. After the second save TALVORN.BAK holds the text with COM1IRQ=5,
// and the default text from before the first save is gone.
TEST_F(ConfigDir, TwoSavesInOneRunEachLeaveTheContentsBeforeThem) {
  int h = Open(cfgtest::DefaultText());
  TalvIni ini;
  ReadTalvIni(h, &ini);
  ini.Irq[0] = 5;
  ASSERT_EQ(WriteTalvIni(h, kBlanks, &ini), 0);
  std::string first = Ini();
  EXPECT_NE(first.find("COM1IRQ=5\r\n"), std::string::npos);

  ini.Irq[0] = 7;
  ASSERT_EQ(WriteTalvIni(h, kBlanks, &ini), 0);
  EXPECT_NE(Ini().find("COM1IRQ=7\r\n"), std::string::npos);
  EXPECT_EQ(testfiles::read_file(Path("TALVORN.BAK")), first);
  EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}));
}

// One save from start to end: in is placed as the file and read, edit changes the record, and out
// is what the whole file must then hold, byte for byte. As edit is a plain function pointer, the
// lambdas in the table cannot capture anything.
struct WriterCase {
  const char* name;
  std::string in;
  void (*edit)(TalvIni&);
  std::string out;
};

// 610 characters, well over the 251 read of a line, with text that looks like a setting starting
// at offset 301. If the tail of a long line were taken for a line of its own or searched for keys,
// that COM1IRQ=9 could be rewritten or read as a setting.
const std::string kLongComment = ";" + std::string(300, 'c') + "COM1IRQ=9" + std::string(300, 'd');
// 1 + 250 = 251 characters, so the line end comes directly after the last character that fits.
// Both strings must stay above the table: within one source file such objects are initialized in
// the order of their definitions, and the table copies them.
const std::string kExactLine = ";" + std::string(250, 'e');  // just fits the line buffer

// Every case here must also read back as edited, with nothing reported as unread, so a file in
// which an earlier line hides a changed setting belongs in a test of its own. Values in the edits
// are record values: Speed 7 is 9600 and Speed 3 is 115200, while addresses are written in hex
// without a prefix.
const WriterCase kWriterCases[] = {
    {"a changed key keeps its letter case", "MAXPORT=1\r\ncom1irq=5\r\n",
     [](TalvIni& r) { r.Irq[0] = 10; }, "MAXPORT=1\r\ncom1irq=10\r\n"},
    {"blanks before the = stay, and a remark after the value",
     "MAXPORT=1\r\ncom1Addr \t =3F8 ; old\r\n", [](TalvIni& r) { r.ComPort[0] = 0x300; },
     "MAXPORT=1\r\ncom1Addr \t =300 ; old\r\n"},
    {"anything after the value stays", "MAXPORT=1\r\nCOM1IRQ=4 junk\tmore  \r\n",
     [](TalvIni& r) { r.Irq[0] = 5; }, "MAXPORT=1\r\nCOM1IRQ=5 junk\tmore  \r\n"},
    {"blanks read as the value go with it", "MAXPORT=1\r\nCOM1IRQ=  4 ;x\r\nCOM1FIFO=  ;y\r\n",
     [](TalvIni& r) {
       // The two blanks in front of the 4 count as part of the value and vanish with it, whereas
       // the blank before the remark stays.
       r.Irq[0] = 5;
       // There is no value here, just blanks and a remark; AUTO goes directly behind the = and
       // both blanks are kept after it.
       r.Fifo[0] = 1;
     },
     "MAXPORT=1\r\nCOM1IRQ=5 ;x\r\nCOM1FIFO=AUTO  ;y\r\n"},
    {"address 0 gives an empty value", "MAXPORT=1\r\nCOM1ADDR=3F8\r\n",
     [](TalvIni& r) { r.ComPort[0] = 0; }, "MAXPORT=1\r\nCOM1ADDR=\r\n"},
    {"address 2F8", "MAXPORT=1\r\nCOM1ADDR=3F8\r\n", [](TalvIni& r) { r.ComPort[0] = 0x2F8; },
     "MAXPORT=1\r\nCOM1ADDR=2F8\r\n"},
    {"every key's form",
     "MAXPORT=1\r\nCOM1TYPE=x\r\nCOM1LOCK=TRUE,19200,8,N,1\r\nCOM1SPEED=1\r\n"
     "COM1PARITY=\r\nCOM1CHARLEN=8\r\nCOM1STOPBIT=1\r\nCOM1FIFO=AUTO  \r\n",
     [](TalvIni& r) {
       // Most of these fields hold a code, not the number in the file: type 2 is VXPARA, speed 3
       // is 115200, parity 1 is EVEN, stop 1 is 1.5 and FIFO 0 is NOFIFO. CharLen holds the number
       // itself.
       r.UartType[0] = 2;
       // The parameters after TRUE belong to the value, so FALSE replaces "TRUE,19200,8,N,1" as a
       // whole.
       r.Lock[0] = 0;
       r.Speed[0] = 3;
       r.Parity[0] = 1;
       r.CharLen[0] = 7;
       r.Stop[0] = 1;
       r.Fifo[0] = 0;
     },
     "MAXPORT=1\r\nCOM1TYPE=VXPARA\r\nCOM1LOCK=FALSE\r\nCOM1SPEED=115200\r\n"
     "COM1PARITY=EVEN\r\nCOM1CHARLEN=7\r\nCOM1STOPBIT=1.5\r\nCOM1FIFO=NOFIFO  \r\n"},
    {"ports beyond MAXPORT are written from the record", "MAXPORT=1\r\nCOM4IRQ=3\r\n",
     [](TalvIni& r) { r.Irq[3] = 7; }, "MAXPORT=1\r\nCOM4IRQ=7\r\n"},
    {"a line that is no setting is copied byte for byte",
     "maxport=1\r\nCOM5IRQ=3 \r\ncomment com1irq=3\r\n;COM1IRQ=3\r\nCOM1ADDRESS=1\r\n"
     "COM1IRQ;=4\r\n com1irq=4\r\ncom0irq=2\r\n\r\n\tx \r\n",
     [](TalvIni& r) { r.ComPort[0] = 0x2F8; },
     "maxport=1\r\nCOM1ADDR=2F8\r\nCOM5IRQ=3 \r\ncomment com1irq=3\r\n;COM1IRQ=3\r\n"
     "COM1ADDRESS=1\r\nCOM1IRQ;=4\r\n com1irq=4\r\ncom0irq=2\r\n\r\n\tx \r\n"},
    {"a line twice is rewritten twice", "MAXPORT=1\r\nCOM1IRQ=4\r\ncom1irq=3\r\n",
     [](TalvIni& r) { r.Irq[0] = 5; }, "MAXPORT=1\r\nCOM1IRQ=5\r\ncom1irq=5\r\n"},
    {"a last line without a line end stays without", "MAXPORT=1\r\n;end", [](TalvIni&) {},
     "MAXPORT=1\r\n;end"},
    {"a changed last line without a line end", "MAXPORT=1\nCOM1IRQ=4",
     [](TalvIni& r) { r.Irq[0] = 5; }, "MAXPORT=1\nCOM1IRQ=5"},
    {"every line keeps its own line end", "MAXPORT=1\n;a\rCOM1IRQ=4\n\r\n",
     [](TalvIni& r) { r.Irq[0] = 6; }, "MAXPORT=1\n;a\rCOM1IRQ=6\n\r\n"},
    {"LF CR is one line end", "MAXPORT=1\n\r;a\n\rCOM1IRQ=4\n\r", [](TalvIni& r) { r.Irq[0] = 9; },
     "MAXPORT=1\n\r;a\n\rCOM1IRQ=9\n\r"},
    {"unchanged settings keep every byte",
     "MAXPORT=2\r\nCOM1ADDR = 2F8\r\nCOM1IRQ = 5\r\nCOM1LOCK=TRUE,115200,8,N,1\r\n"
     "COM2IRQ=3 ; modem  \r\ncom2speed=300\t\r\ncom1addr=3f8   ; standard\r\n",
     [](TalvIni& r) { r.Parity[0] = 1; },
     "MAXPORT=2\r\nCOM1ADDR = 2F8\r\nCOM1IRQ = 5\r\nCOM1LOCK=TRUE,115200,8,N,1\r\n"
     "COM2IRQ=3 ; modem  \r\ncom2speed=300\t\r\ncom1addr=3f8   ; standard\r\n"
     "COM1PARITY=EVEN\r\n"},
    {"a changed setting keeps its remark", "MAXPORT=2\r\nCOM2IRQ=3 ; modem\r\nCOM1IRQ=4;x\r\n",
     [](TalvIni& r) {
       // One remark has a blank before it and the other has none; each line keeps its own spacing,
       // since just the value is exchanged.
       r.Irq[1] = 4;
       r.Irq[0] = 5;
     },
     "MAXPORT=2\r\nCOM2IRQ=4 ; modem\r\nCOM1IRQ=5;x\r\n"},
    {"a changed LOCK loses its parameters but not its remark",
     "MAXPORT=1\r\nCOM1LOCK=TRUE,115200,8,N,1 ;fast\r\n", [](TalvIni& r) { r.Lock[0] = 0; },
     "MAXPORT=1\r\nCOM1LOCK=FALSE ;fast\r\n"},
    {"ports beyond MAXPORT keep their own values",
     "MAXPORT=2\r\nCOM3ADDR=100\r\nCOM3LOCK=FALSE\r\nCOM3SPEED=9600\r\nCOM4FIFO=AUTO\r\n",
     [](TalvIni& r) { r.Irq[3] = 7; },
     "MAXPORT=2\r\nCOM3ADDR=100\r\nCOM3LOCK=FALSE\r\nCOM3SPEED=9600\r\nCOM4FIFO=AUTO\r\n"
     "COM4IRQ=7\r\n"},
    // ---- a changed setting without a line gets one ----
    {"after the port's last setting line, with the file's line end",
     "MAXPORT=2\n;c\nCOM1IRQ=4\nCOM2IRQ=3\nCOM1FIFO=AUTO\n;end\n",
     [](TalvIni& r) {
       // Speed is set first but COM1LOCK is written first: the order of added lines comes from the
       // writer, not from the edits. Both go behind COM1FIFO, the last line of port 1, even though
       // a line of port 2 stands between the port's lines, and they take the file's LF ends.
       r.Speed[0] = 7;
       r.Lock[0] = 0;
     },
     "MAXPORT=2\n;c\nCOM1IRQ=4\nCOM2IRQ=3\nCOM1FIFO=AUTO\nCOM1LOCK=FALSE\nCOM1SPEED=9600\n;end\n"},
    {"a port without lines: after the file's last setting line",
     "MAXPORT=2\r\nCOM1IRQ=4\r\nCOM2IRQ=3 ;m\r\n;end\r\n", [](TalvIni& r) { r.Irq[2] = 5; },
     "MAXPORT=2\r\nCOM1IRQ=4\r\nCOM2IRQ=3 ;m\r\nCOM3IRQ=5\r\n;end\r\n"},
    {"a last line without a line end gets one first", "MAXPORT=1\r\nCOM1IRQ=4",
     [](TalvIni& r) { r.Fifo[0] = 1; }, "MAXPORT=1\r\nCOM1IRQ=4\r\nCOM1FIFO=AUTO\r\n"},
    {"no line end in the whole file: CR LF", "MAXPORT=1", [](TalvIni& r) { r.Stop[0] = 2; },
     "MAXPORT=1\r\nCOM1STOPBIT=2\r\n"},
    {"a long comment goes through whole", "MAXPORT=1\r\n" + kLongComment + "\r\nCOM1IRQ=4\r\n",
     [](TalvIni& r) { r.Irq[0] = 3; }, "MAXPORT=1\r\n" + kLongComment + "\r\nCOM1IRQ=3\r\n"},
    {"a long last line without line end", "MAXPORT=1\r\n" + kLongComment, [](TalvIni&) {},
     "MAXPORT=1\r\n" + kLongComment},
    {"a line of exactly 251 characters", "MAXPORT=1\n" + kExactLine + "\nCOM1IRQ=4\n",
     [](TalvIni& r) { r.Irq[0] = 3; }, "MAXPORT=1\n" + kExactLine + "\nCOM1IRQ=3\n"},
    {"an unchanged long setting line is kept whole",
     "MAXPORT=1\r\nCOM1LOCK=TRUE" + std::string(400, ' ') + "x\r\n;next\r\n", [](TalvIni&) {},
     "MAXPORT=1\r\nCOM1LOCK=TRUE" + std::string(400, ' ') + "x\r\n;next\r\n"},
    {"a remark far out on a changed line stays",
     "MAXPORT=1\r\nCOM1SPEED=57600" + std::string(300, ' ') + "; remark\r\n;next\r\n",
     [](TalvIni& r) { r.Speed[0] = 7; },
     "MAXPORT=1\r\nCOM1SPEED=9600" + std::string(300, ' ') + "; remark\r\n;next\r\n"},
    {"a value that runs past the 251 characters read is replaced whole",
     "MAXPORT=1\r\nCOM1LOCK" + std::string(238, ' ') + "=TRUE,115200,8,N,1 ;r\r\n",
     [](TalvIni& r) { r.Lock[0] = 0; },
     "MAXPORT=1\r\nCOM1LOCK" + std::string(237, ' ') + "=FALSE ;r\r\n"},
    {"blanks before the = give way so the value stays within 251 characters",
     "MAXPORT=1\r\nCOM1IRQ" + std::string(242, ' ') + "=3\r\n", [](TalvIni& r) { r.Irq[0] = 1026; },
     "MAXPORT=1\r\nCOM1IRQ" + std::string(239, ' ') + "=1026\r\n"},
};

// All cases share one directory, so each Open puts a new file beside the backup of the case
// before. The comparison of TALVORN.BAK with c.in therefore also shows that an existing backup is
// replaced.
TEST_F(ConfigDir, WritesEachCaseAsTheRulesSay) {
  for (const WriterCase& c : kWriterCases) {
    int h = Open(c.in);
    TalvIni ini;
    ReadTalvIni(h, &ini);
    const TalvIni as_read = ini;
    c.edit(ini);
    SaveReport report;
    // A failed save ends the whole test, because the checks after it would compare a file that was
    // not written. The other checks let the remaining cases run and name the case in their
    // message.
    ASSERT_EQ(WriteTalvIni(h, kBlanks, &ini, &as_read, &report), 0) << c.name;
    EXPECT_EQ(Ini(), c.out) << c.name;
    // Every change reads back as made.
    EXPECT_EQ(report.unread, 0) << c.name << ": " << report.text;
    TalvIni back;
    ReadTalvIni(h, &back);
    // The loop covers all kEditPorts ports, also those beyond the file's MAXPORT, and takes the
    // fields from kPortKeys, so a key added to that table is compared without a change here. It
    // shows too that settings the edit left alone still read the same.
    for (int port = 0; port < kEditPorts; ++port)
      for (const PortKey& k : kPortKeys)
        EXPECT_EQ((back.*k.field)[port], (ini.*k.field)[port])
            << c.name << " COM" << port + 1 << k.name;
    EXPECT_EQ(testfiles::read_file(Path("TALVORN.BAK")), c.in) << c.name;
    EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.BAK", "TALVORN.INI"}))
        << c.name;
  }
}

TEST_F(ConfigDir, AValueWrittenBehindManyBlanksReadsBack) {
  // 7 characters of key, 242 blanks and the = make 250, so the 3 is character 251, the last one
  // read. The four digits of 1026 would end at 254, so the writer drops three blanks: 7 + 239 + 1
  // + 4 = 251. Without that, the next read would see a value cut short.
  int h = Open("MAXPORT=1\r\nCOM1IRQ" + std::string(242, ' ') + "=3\r\n");
  TalvIni ini;
  ReadTalvIni(h, &ini);
  EXPECT_EQ(ini.Irq[0], 3);
  ini.Irq[0] = 1026;
  ASSERT_EQ(WriteTalvIni(h, kBlanks, &ini), 0);
  TalvIni again;
  ReadTalvIni(h, &again);
  EXPECT_EQ(again.Irq[0], 1026);
}

// ---- where the backup goes ----

TEST_F(ConfigDir, APathNamingAnotherFileIsRefused) {
  ASSERT_EQ(::mkdir(Path("other").c_str(), 0755), 0);
  const std::string other = "MAXPORT=1\r\nCOM1IRQ=3\r\n";
  testfiles::write_file(Path("other/TALVORN.INI"), other);
  std::string before = cfgtest::DefaultText();
  int h = Open(before);  // in the current directory
  TalvIni ini;
  ReadTalvIni(h, &ini);

  // A path that names another file than the one open is refused: the
  // backup would land beside the wrong file.
  SaveReport report;
  // The path and the open handle must lead to the same file. Both files have valid contents, so
  // the refusal can come from nothing but their being different files.
  EXPECT_EQ(WriteTalvIni(h, Path("other/TALVORN.INI").c_str(), &ini, nullptr, &report),
            dosfile::kErrNotFound);
  EXPECT_NE(std::string(report.text).find("other/TALVORN.INI"), std::string::npos) << report.text;
  EXPECT_EQ(Ini(), before);
  EXPECT_EQ(testfiles::read_file(Path("other/TALVORN.INI")), other);
  EXPECT_EQ(testfiles::names(Path("other")), std::vector<std::string>{"TALVORN.INI"});
  // No backup appears in either directory: the refusal comes before anything is left on disk.
  EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.INI", "other"}));
}

TEST_F(ConfigDir, AFileOpenedUnderATypedPathGetsItsBackupThere) {
  ASSERT_EQ(::mkdir(Path("drv").c_str(), 0755), 0);
  const std::string text = "MAXPORT=1\r\nCOM1IRQ=3\r\n";
  testfiles::write_file(Path("drv/TALVORN.INI"), text);
  char path[80];  // relative to the current directory
  // The path is built once and used both to open and to save; the save takes the place of the
  // backup from it.
  ASSERT_EQ(PathName("drv", kIniName, path, sizeof path), 0);
  int h = dosfile::open_rw(path);
  ASSERT_GE(h, 0);
  handles_.push_back(h);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  ini.Irq[0] = 4;
  ASSERT_EQ(WriteTalvIni(h, path, &ini), 0);
  EXPECT_EQ(testfiles::read_file(Path("drv/TALVORN.INI")), "MAXPORT=1\r\nCOM1IRQ=4\r\n");
  EXPECT_EQ(testfiles::read_file(Path("drv/TALVORN.BAK")), text);
  // The current directory holds just drv, so the backup did not land there.
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"drv"});
}

// The opening finds talvorn.ini although upper case was asked for, and the save finds it again
// under the blank path. The rewrite must not create a second file named TALVORN.INI; the backup
// gets its fixed upper-case name.
TEST_F(ConfigDir, AFileInAnyLetterCaseIsFoundAndSavedUnderItsOwnName) {
  const std::string text = "MAXPORT=1\r\ncom1irq=3\r\n";
  testfiles::write_file(Path("talvorn.ini"), text);
  int h = dosfile::open_rw(Path("TALVORN.INI").c_str());
  ASSERT_GE(h, 0);
  handles_.push_back(h);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  EXPECT_EQ(ini.Irq[0], 3);
  ini.Irq[0] = 5;
  ASSERT_EQ(WriteTalvIni(h, kBlanks, &ini), 0);
  EXPECT_EQ(testfiles::read_file(Path("talvorn.ini")), "MAXPORT=1\r\ncom1irq=5\r\n");
  EXPECT_EQ(testfiles::read_file(Path("TALVORN.BAK")), text);
  EXPECT_EQ(testfiles::names(dir_), (std::vector<std::string>{"TALVORN.BAK", "talvorn.ini"}));
}

TEST_F(ConfigDir, AFileNoLongerInItsDirectoryIsNotSaved) {
  std::string text = "MAXPORT=1\r\nCOM1IRQ=3\r\n";
  int h = Open(text);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  // The open handle still reaches the file after the rename, so writing through it would work. The
  // save must notice that the name no longer leads to that file and stop before it makes a backup.
  ASSERT_EQ(::rename(Path("TALVORN.INI").c_str(), Path("moved.ini").c_str()), 0);
  int err = WriteTalvIni(h, kBlanks, &ini);
  EXPECT_EQ(err, dosfile::kErrNotFound);
  EXPECT_STRNE(dosfile::error_text(err), "");
  EXPECT_EQ(testfiles::read_file(Path("moved.ini")), text);
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"moved.ini"});
}

// ---- what the backup and the file keep ----

TEST_F(ConfigDir, TheBackupHasTheFilesModeAndOwnerAndTheFileKeepsItsOwnAndItsLinks) {
  const std::string text = "MAXPORT=1\r\nCOM1IRQ=3\r\n";
  int h = Open(text);
  // The mode is narrower than a newly created file usually gets, so a backup made with default
  // rights would fail the comparison below.
  ASSERT_EQ(::chmod(Path("TALVORN.INI").c_str(), 0600), 0);
  // The second name tells a rewrite in place from a new file renamed over the old one: the latter
  // would leave other-name with the former contents and a link count of 1.
  ASSERT_EQ(::link(Path("TALVORN.INI").c_str(), Path("other-name").c_str()), 0);
  const bool root = ::geteuid() == 0;
  // Giving a file to another user takes root, so an ordinary run checks mode and links but not the
  // owner.
  if (root) {
    ASSERT_EQ(::chown(Path("TALVORN.INI").c_str(), 65534, 65534), 0);
  }
  TalvIni ini;
  ReadTalvIni(h, &ini);
  const TalvIni as_read = ini;
  ini.Irq[0] = 4;
  ASSERT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, &as_read), 0);

  struct stat file, bak;
  ASSERT_EQ(::stat(Path("TALVORN.INI").c_str(), &file), 0);
  ASSERT_EQ(::stat(Path("TALVORN.BAK").c_str(), &bak), 0);
  // The mask removes the file type bits that st_mode carries beside the permissions.
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_EQ(bak.st_mode & 07777, 0600u) << "the backup is no easier to read than the file";
  EXPECT_EQ(file.st_nlink, 2u) << "rewritten in place: the hard link stays";
  EXPECT_EQ(testfiles::read_file(Path("other-name")), "MAXPORT=1\r\nCOM1IRQ=4\r\n");
  if (root) {
    EXPECT_EQ(file.st_uid, 65534u);
    EXPECT_EQ(bak.st_uid, 65534u);
    EXPECT_EQ(bak.st_gid, 65534u);
  }
}

TEST_F(ConfigDir, ASaveDoesNotNeedTheFullPathOfTheCurrentDirectory) {
  // A current directory whose full path is longer than the system's limit.
  const std::string step(200, 'd');
  // 25 steps of 201 characters with their slashes make 5025, past the 4096 a path may have on
  // Linux. The tree has to be made and entered one relative step at a time, since a full path of
  // that length would be refused.
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdir(step.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(step.c_str()), 0);
  }
  char cwd[8192];
  // Either answer proves that the setup worked: getcwd fails, or it returns a path over the limit.
  // Without this check the test could pass in a directory that is not deep enough.
  ASSERT_EQ(::getcwd(cwd, sizeof cwd) == nullptr || std::strlen(cwd) > 4096, true);
  // Relative names from here on, as Path() starts from the top directory and could not reach this
  // place within the limit.
  testfiles::write_file("TALVORN.INI", "MAXPORT=1\r\nCOM1IRQ=3\r\n");
  int h = dosfile::open_rw("TALVORN.INI");
  ASSERT_GE(h, 0);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  const TalvIni as_read = ini;
  ini.Irq[0] = 5;
  EXPECT_EQ(WriteTalvIni(h, "TALVORN.INI", &ini, &as_read), 0);
  // Closed here by hand because this handle was not added to handles_.
  dosfile::close(h);
  EXPECT_EQ(testfiles::read_file("TALVORN.INI"), "MAXPORT=1\r\nCOM1IRQ=5\r\n");
  EXPECT_EQ(testfiles::read_file("TALVORN.BAK"), "MAXPORT=1\r\nCOM1IRQ=3\r\n");
  // Leave the deep tree before it is removed.
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  testfiles::remove_tree(dir_ + "/" + step);
}

}  // namespace

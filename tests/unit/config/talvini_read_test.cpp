// Reading TALVORN.INI into the record; and the reader's one pass: nothing
// of an earlier read reaches the next, and the record is exactly the one
// the rescanning reader (a fresh scan of the file for every key) makes of
// the same bytes.
#include "config/talvini_read.h"

#include <random>

#include "support/config_support.h"
#include "support/reliability_lines.h"

namespace {

using cfgtest::ConfigDir;

class OnePass : public ConfigDir {
 protected:
  // Reads text as TALVORN.INI; *model gets the rescanning reader's record.
  int Read(const std::string& text, TalvIni* ini, TalvIni* model) {
    const int h = Open(text);
    const int got = ReadTalvIni(h, ini);
    EXPECT_EQ(got, inilines::RescanRead(text, model)) << Shown(text);
    EXPECT_EQ(Ini(), text) << "reading wrote";
    return got;
  }

  static std::string Shown(const std::string& text) {
    std::string s;
    for (const char c : text)
      s += c == '\r' ? std::string("\\r") : c == '\n' ? "\\n" : std::string(1, c);
    return s;
  }
};

TEST_F(OnePass, NothingOfAnEarlierFileShowsInTheNext) {
  // The first file sets every key of port 1; the second has none of them,
  // and a third has no valid MAXPORT line at all.
  TalvIni ini, model;
  Read(
      "MAXPORT=4\r\nCOM1ADDR=100\r\nCOM1TYPE=VXSER\r\nCOM1LOCK=FALSE\r\nCOM1IRQ=9\r\n"
      "COM1SPEED=9600\r\nCOM1FIFO=AUTO\r\nCOM6IRQ=5\r\n",
      &ini, &model);
  EXPECT_EQ(ini.ComPort[0], 0x100);
  EXPECT_EQ(ini.Fifo[0], 1);

  EXPECT_EQ(Read("MAXPORT=2\r\nCOM2IRQ=5\r\n", &ini, &model), 2);
  TalvIni want = cfgtest::BuiltInRecord();
  want.MaxPort = 2;
  want.Irq[1] = 5;
  for (int i = 0; i < kEditPorts; ++i) {
    want.Speed[i] = 2;  // what a read port takes when its line is missing
    want.Parity[i] = 0;
    want.CharLen[i] = 8;
    want.Stop[i] = 0;
  }
  EXPECT_TRUE(cfgtest::SameRecord(ini, want));
  EXPECT_EQ(ini.ComPort[0], 0x3F8) << "the address of the file read before";
  EXPECT_EQ(ini.UartType[0], 0);
  EXPECT_EQ(ini.Lock[0], 1);
  EXPECT_EQ(ini.Fifo[0], 0);

  EXPECT_EQ(Read("; notes\r\n", &ini, &model), kIniNoMaxPort);
  EXPECT_TRUE(cfgtest::SameRecord(ini, cfgtest::BuiltInRecord()));
}

using namespace std::string_literals;

// Inputs where the place of a line, not its text, decides.
const std::string kTricky[] = {
    "",
    "MAXPORT=4",
    "MAXPORT=4\r\nMAXPORT=1\r\n",
    "MAXPORTS=1\r\nMAXPORT=4\r\n",
    "MAXPORT =3\r\nCOM3IRQ=7\r\nCOM3IRQ=9\r\n",
    "COM1IRQ=7\r\nMAXPORT=1\r\nCOM1IRQ=9\r\n",
    "MAXPORT=1\r\nCOM1ADDRESS=100\r\nCOM1ADDR=2F8\r\n",
    "MAXPORT=1\r\nCOM1ADDR\r\nCOM1ADDR=2F8\r\n",
    "MAXPORT=1\r\ncom1addr=2f8 ;x\r\nCOM1ADDR=300\r\n",
    "MAXPORT=1\r\nCOM1STOPBIT=1.5\r\nCOM1STOPBIT=2\r\ncom1stopbit=1\r\n",
    "MAXPORT=1\r\nCOM1CHARLEN=65541\r\nCOM2IRQ=65539\r\nCOM3ADDR=123456\r\n",
    "MAXPORT=1\nCOM1IRQ=7\rCOM1LOCK=TRUE,9600\n\rCOM1FIFO=\r\n",
    "MAXPORT=1\r\nCOM1IRQ=7\0 9\r\nCOM2IR\0Q=5\r\nCOM2IRQ=6\r\nMAX\0PORT=2"s,
    "  MAXPORT=2\r\nMAXPORT=2\r\n\tCOM1IRQ=5\r\nCOM1IRQ=6\r\n",
    // Only the first 251 characters of a line count.
    "MAXPORT=1\r\n" + std::string(251, ';') + "COM1IRQ=5\r\nCOM1" + std::string(300, 'X') +
        "\r\nCOM1IRQ" + std::string(244, ' ') + "=9\r\nCOM1IRQ=6\r\n",
};

TEST_F(OnePass, GivesWhatTheRescanningReaderGivesOnTrickyInputs) {
  for (const std::string& text : kTricky) {
    TalvIni ini, model;
    Read(text, &ini, &model);
    EXPECT_TRUE(cfgtest::SameRecord(ini, model)) << Shown(text);
  }
}

TEST_F(OnePass, GivesWhatTheRescanningReaderGivesOnRandomFiles) {
  // Lines pieced together from keys, blanks, values, remarks and line ends,
  // so that keys repeat, hide one another and stand at odd places.
  const char* const keys[] = {
      "MAXPORT",     "maxport",    "MAXPORTS", "COM1IRQ",     "COM1IRQ",     "com1addr",
      "COM1ADDRESS", "COM2SPEED",  "COM2LOCK", "COM3STOPBIT", "COM3CHARLEN", "COM4FIFO",
      "COM4TYPE",    "COM2PARITY", "COM5IRQ",  " COM1IRQ",    ";COM1IRQ",    "COM1"};
  const char* const gaps[] = {"", "", "", " ", "\t ", "x"};
  const char* const values[] = {"0",     "3",   "4",    "7",    "9",      "40",
                                "2F8",   "1.5", "1.4",  "TRUE", "FALSE,", "9600",
                                "96000", "odd", "AUTO", "",     " 5",     "x"};
  const char* const tails[] = {"", "", " ; note", "  ", ",19200"};
  const char* const ends[] = {"\r\n", "\r\n", "\n", "\r", "\n\r"};
  std::mt19937 rng(7);
  auto pick = [&rng](const auto& list) { return list[rng() % std::size(list)]; };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 25);
    for (int i = 0; i < n; ++i) {
      text += pick(keys);
      text += pick(gaps);
      if (rng() % 6 != 0) text += "=";
      text += pick(values);
      text += pick(tails);
      if (i + 1 < n || rng() % 2 == 0) text += pick(ends);
    }
    TalvIni ini, model;
    Read(text, &ini, &model);
    ASSERT_TRUE(cfgtest::SameRecord(ini, model)) << Shown(text);
  }
}

TEST_F(OnePass, TheScanPlacesEveryKeyAtTheLineThatDecidesIt) {
  const std::string text =
      "MAXPORT=2\r\n"      // 1
      "COM1ADDRESS=1\r\n"  // 2: decides COM1ADDR, which counts as missing
      "COM1ADDR=2F8\r\n"   // 3
      "COM1IRQ=5\r\n"      // 4
      "COM1IRQ=7\r\n"      // 5
      "MAXPORT=4\r\n";     // 6
  IniScan scan;
  TalvIni ini;
  EXPECT_EQ(ReadTalvIni(Open(text), &ini, &scan), 2);
  EXPECT_EQ(scan.error, 0);
  EXPECT_EQ(scan.max_port, 2);
  const KeyPlace& maxport = scan.maxport;
  EXPECT_EQ(maxport.line, 1);
  EXPECT_TRUE(maxport.set);
  const KeyPlace& addr = scan.keys[0][0];
  EXPECT_EQ(addr.line, 2);
  EXPECT_FALSE(addr.set);
  EXPECT_EQ(addr.set_line, 3);
  const KeyPlace& irq = scan.keys[0][2];
  EXPECT_EQ(irq.line, 4);
  EXPECT_TRUE(irq.set);
  EXPECT_EQ(ini.Irq[0], 5);
  EXPECT_EQ(ini.ComPort[0], 0x3F8);
  EXPECT_EQ(scan.keys[1][2].line, 0);
}

}  // namespace

namespace {

using cfgtest::ConfigDir;
using cfgtest::DefaultRecord;

class ConfigReader : public ConfigDir {
 protected:
  // Reads the default text first: every read starts from the built-in
  // values, so nothing of it may show in the read that follows.
  TalvIni ReadAfterDefault(const std::string& text) {
    TalvIni ini;
    ReadTalvIni(Open(cfgtest::DefaultText()), &ini);
    EXPECT_TRUE(cfgtest::SameRecord(ini, DefaultRecord()));
    ReadTalvIni(Open(text), &ini);
    return ini;
  }
};

// What a read of port 1 alone gives when the file has no other setting:
// every port starts from its built-in values, and ports 1 to 4, which are
// read, from speed 57600, no parity, 8 data bits and 1 stop bit.
TalvIni Port1Fresh() {
  TalvIni r = cfgtest::BuiltInRecord();
  r.MaxPort = 1;
  for (int i = 0; i < kEditPorts; ++i) {
    r.Speed[i] = 2;
    r.Parity[i] = 0;
    r.CharLen[i] = 8;
    r.Stop[i] = 0;
  }
  return r;
}

struct ReaderCase {
  const char* name;
  std::string text;
  void (*expect)(TalvIni&);  // changes to Port1Fresh()
};

const std::string kLong300 = ";" + std::string(250, 'c') + "COM1IRQ=9" + std::string(40, 'd');

const ReaderCase kReaderCases[] = {
    {"lower-case key and hex digits", "MAXPORT=1\r\ncom1addr=2f8\r\n",
     [](TalvIni& r) { r.ComPort[0] = 0x2F8; }},
    {"blanks and tabs before the =", "MAXPORT=1\r\nCOM1ADDR \t =2F8\r\n",
     [](TalvIni& r) { r.ComPort[0] = 0x2F8; }},
    {"a blank after the = makes the number 0", "MAXPORT=1\r\nCOM1ADDR= 2F8\r\nCOM1IRQ= 5\r\n",
     [](TalvIni& r) {
       r.ComPort[0] = 0;
       r.Irq[0] = 0;
     }},
    {"COM1ADDRESS first makes COM1ADDR missing", "MAXPORT=1\r\nCOM1ADDRESS=100\r\nCOM1ADDR=2F8\r\n",
     [](TalvIni&) {}},
    {"the first of two lines wins", "MAXPORT=1\r\nCOM1IRQ=5\r\nCOM1IRQ=7\r\n",
     [](TalvIni& r) { r.Irq[0] = 5; }},
    {"leading blanks or a ; hide a line", "MAXPORT=1\r\n  COM1IRQ=7\r\n;COM1IRQ=7\r\n",
     [](TalvIni&) {}},
    {"LOCK keyword with framing after it", "MAXPORT=1\r\nCOM1LOCK=false\r\nCOM2LOCK=TRUE\r\n",
     [](TalvIni& r) {
       r.Lock[0] = 0;
       r.Lock[1] = 1;
     }},
    {"LOCK TRUE,speed,framing", "MAXPORT=1\r\nCOM1LOCK=TRUE,19200,8,N,1\r\n",
     [](TalvIni& r) { r.Lock[0] = 1; }},
    {"1.5 stop bits beat 1", "MAXPORT=1\r\nCOM1STOPBIT=1.5\r\n", [](TalvIni& r) { r.Stop[0] = 1; }},
    {"stop bits 2", "MAXPORT=1\r\nCOM1STOPBIT=2\r\n", [](TalvIni& r) { r.Stop[0] = 2; }},
    // "1.4" begins with the keyword "1" and not with "1.5".
    {"stop bits 1.4", "MAXPORT=1\r\nCOM1STOPBIT=1.4\r\n", [](TalvIni& r) { r.Stop[0] = 0; }},
    {"unknown speed keeps 57600", "MAXPORT=1\r\nCOM1SPEED=300\r\n", [](TalvIni&) {}},
    {"speed 115200 and 1200", "MAXPORT=1\r\nCOM1SPEED=115200\r\nCOM2SPEED=1200\r\n",
     [](TalvIni& r) {
       r.Speed[0] = 3;
       r.Speed[1] = 4;
     }},
    {"speed 1200", "MAXPORT=1\r\nCOM1SPEED=1200\r\n", [](TalvIni& r) { r.Speed[0] = 4; }},
    {"keywords in any case", "MAXPORT=1\r\nCOM1TYPE=vxser\r\nCOM1FIFO=NoFifo\r\nCOM1PARITY=odd\r\n",
     [](TalvIni& r) {
       r.UartType[0] = 3;
       r.Fifo[0] = 0;
       r.Parity[0] = 2;
     }},
    {"unknown keyword keeps the built-in value", "MAXPORT=1\r\nCOM1TYPE=UART\r\nCOM1FIFO=\r\n",
     [](TalvIni&) {}},
    {"CHARLEN 7", "MAXPORT=1\r\nCOM1CHARLEN=7\r\n", [](TalvIni& r) { r.CharLen[0] = 7; }},
    {"CHARLEN 9 gives 8", "MAXPORT=1\r\nCOM1CHARLEN=9\r\n", [](TalvIni&) {}},
    {"CHARLEN 4 gives 8", "MAXPORT=1\r\nCOM1CHARLEN=4\r\n", [](TalvIni&) {}},
    {"CHARLEN X gives 8", "MAXPORT=1\r\nCOM1CHARLEN=X\r\n", [](TalvIni&) {}},
    {"IRQ without digits gives 0", "MAXPORT=1\r\nCOM1IRQ=x\r\n", [](TalvIni& r) { r.Irq[0] = 0; }},
    {"a last line without CR LF", "MAXPORT=1\r\nCOM1FIFO=NOFIFO",
     [](TalvIni& r) { r.Fifo[0] = 0; }},
    {"only the first character of MAXPORT counts", "MAXPORT=10\r\nCOM1IRQ=7\r\nCOM2IRQ=9\r\n",
     [](TalvIni& r) {
       r.Irq[0] = 7;
       r.Irq[1] = 9;
     }},
    // MAXPORT says how many ports the driver serves; the settings of all
    // four are read, so that a save keeps the file's own values.
    {"MAXPORT 0 still reads ports 1 to 4", "MAXPORT=0\r\nCOM1IRQ=7\r\nCOM4ADDR=100\r\n",
     [](TalvIni& r) {
       r.MaxPort = 0;
       r.Irq[0] = 7;
       r.ComPort[3] = 0x100;
     }},
    {"ports beyond MAXPORT are read", "MAXPORT=2\r\nCOM2IRQ=9\r\nCOM3IRQ=9\r\nCOM4SPEED=9600\r\n",
     [](TalvIni& r) {
       r.MaxPort = 2;
       r.Irq[1] = 9;
       r.Irq[2] = 9;
       r.Speed[3] = 7;
     }},
    {"ports 5 to 8 are never read", "MAXPORT=4\r\nCOM5IRQ=9\r\n",
     [](TalvIni& r) { r.MaxPort = 4; }},
    // Line ends of other systems.
    {"LF alone ends a line", "MAXPORT=1\nCOM1IRQ=7\nCOM1ADDR=2F8\n",
     [](TalvIni& r) {
       r.Irq[0] = 7;
       r.ComPort[0] = 0x2F8;
     }},
    {"CR alone ends a line", "MAXPORT=1\rCOM1IRQ=7\rCOM1ADDR=2F8",
     [](TalvIni& r) {
       r.Irq[0] = 7;
       r.ComPort[0] = 0x2F8;
     }},
    {"mixed line ends", ";x\nMAXPORT=1\r\nCOM1IRQ=7\rCOM1ADDR=2F8\n\r\nCOM1CHARLEN=6",
     [](TalvIni& r) {
       r.Irq[0] = 7;
       r.ComPort[0] = 0x2F8;
       r.CharLen[0] = 6;
     }},
    // Over-long lines: only the first 251 characters are looked at.
    {"the rest of a long comment is no setting", "MAXPORT=1\r\n" + kLong300 + "\r\n",
     [](TalvIni&) {}},
    {"the line after a long line is read", kLong300 + "\nMAXPORT=1\nCOM1IRQ=6\n",
     [](TalvIni& r) { r.Irq[0] = 6; }},
    {"a long setting line gives its value",
     "MAXPORT=1\r\nCOM1LOCK=FALSE" + std::string(400, ' ') + "\r\nCOM1IRQ=5\r\n",
     [](TalvIni& r) {
       r.Lock[0] = 0;
       r.Irq[0] = 5;
     }},
    {"an = beyond the 251st character is not seen",
     "MAXPORT=1\r\nCOM1IRQ" + std::string(260, ' ') + "=5\r\n", [](TalvIni&) {}},
};

TEST_F(ConfigReader, ReadsEachCaseAsTheRulesSay) {
  for (const ReaderCase& c : kReaderCases) {
    TalvIni got = ReadAfterDefault(c.text);
    TalvIni want = Port1Fresh();
    c.expect(want);
    EXPECT_TRUE(cfgtest::SameRecord(got, want)) << c.name;
    EXPECT_EQ(Ini(), c.text) << c.name << ": a valid file is never changed by reading";
  }
}

TEST_F(ConfigReader, TheFileIsReadInOnePass) {
  int h = Open(cfgtest::DefaultText());
  TalvIni ini;
  dosfile::clear_faults();
  ReadTalvIni(h, &ini);
  EXPECT_EQ(dosfile::calls(dosfile::Op::rewind), 1);
  EXPECT_EQ(dosfile::calls(dosfile::Op::read), 1);  // the file fits one block
}

TEST_F(ConfigReader, ALineOfExactlyTheBufferLengthIsOneLine) {
  // 251 characters and its CR LF: the line end must not count as an empty
  // line nor swallow the next line.
  std::string line(251, 'x');
  line[0] = ';';
  TalvIni got = ReadAfterDefault("MAXPORT=1\r\n" + line + "\r\nCOM1IRQ=7\r\n");
  EXPECT_EQ(got.Irq[0], 7);
}

// ---- a file without a valid MAXPORT line ----

// The reader only reads: such a file is given the default text by the
// editor's own step (ReplaceTalvIni) before the editor reads it.
int ReplaceThenRead(int h, TalvIni* ini) {
  SaveReport report;
  if (!HasValidMaxPort(h)) ReplaceTalvIni(h, "", &report);
  return ReadTalvIni(h, ini);
}

TEST_F(ConfigReader, AFileWithoutMaxportIsReadAsTheBuiltInValuesAndNotWritten) {
  const std::string texts[] = {"", "MAXPORT=5\r\nCOM1IRQ=7\r\n", "COM1IRQ=7\r\n",
                               "MAXPORT= 4\r\nCOM1IRQ=7\r\n", "MAXPORTS=4\r\nMAXPORT=4\r\n"};
  for (const std::string& text : texts) {
    int h = Open(text);
    TalvIni ini;
    dosfile::clear_faults();
    EXPECT_EQ(ReadTalvIni(h, &ini), kIniNoMaxPort) << text;
    EXPECT_EQ(dosfile::calls(dosfile::Op::write), 0) << text;
    EXPECT_TRUE(cfgtest::SameRecord(ini, cfgtest::BuiltInRecord())) << text;
    EXPECT_EQ(Ini(), text);
    EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});
  }
}

TEST_F(ConfigReader, AnEmptyFileGetsTheDefaultTextAndNoBackup) {
  int h = Open("");
  TalvIni ini;
  EXPECT_EQ(ReplaceThenRead(h, &ini), 4);
  EXPECT_EQ(Ini(), cfgtest::DefaultText());
  EXPECT_TRUE(cfgtest::SameRecord(ini, DefaultRecord()));
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});
}

TEST_F(ConfigReader, FormerContentsWithoutMaxportAreKeptInANumberedFile) {
  const char* texts[] = {
      "MAXPORT=5\r\nCOM1IRQ=7\r\n",
      "; my notes\r\nCOM1IRQ=7\r\n",
      "MAXPORT= 4\r\n",
      "  MAXPORT=4\r\n",
  };
  for (const char* text : texts) {
    testfiles::write_file(Path("TALVORN.BAK"), "an older backup");
    int h = Open(text);
    TalvIni ini;
    EXPECT_EQ(ReplaceThenRead(h, &ini), 4) << text;
    EXPECT_EQ(Ini(), cfgtest::DefaultText()) << text;
    // TALVORN.BAK keeps its meaning (the contents before the last save);
    // the replaced contents go to a file that no save replaces.
    EXPECT_EQ(testfiles::read_file(Path("TALVORN.001")), text);
    EXPECT_EQ(testfiles::read_file(Path("TALVORN.BAK")), "an older backup");
    EXPECT_TRUE(cfgtest::SameRecord(ini, DefaultRecord())) << text;
    EXPECT_EQ(testfiles::names(dir_),
              (std::vector<std::string>{"TALVORN.001", "TALVORN.BAK", "TALVORN.INI"}));
    ::unlink(Path("TALVORN.001").c_str());
  }
}

TEST_F(ConfigReader, AFileThatTakesNoDataEndsWithTheBuiltInDefaults) {
  const std::string texts[] = {"", "garbage\r\n"};
  for (const std::string& text : texts) {
    int h = Open(text);
    dosfile::inject_fault(dosfile::Op::write, 1, ENOSPC, -1);
    TalvIni ini;
    EXPECT_EQ(ReplaceThenRead(h, &ini), kIniNoMaxPort);
    dosfile::clear_faults();
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(ini.ComPort[i], kBuiltInPortPara[i].ComPort);
      EXPECT_EQ(ini.Lock[i], 1);
      EXPECT_EQ(ini.Speed[i], 0);
      EXPECT_EQ(ini.Fifo[i], 0);
    }
    EXPECT_EQ(ini.MaxPort, 4);
    EXPECT_EQ(Ini(), text) << "the former contents stay";
    EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});
  }
}

TEST_F(ConfigReader, AFileThatCannotBeReadIsNeverReplaced) {
  std::string text = cfgtest::DefaultText();
  int h = Open(text);
  dosfile::inject_fault(dosfile::Op::read, 1, EIO);
  TalvIni ini;
  EXPECT_EQ(ReadTalvIni(h, &ini), kIniUnreadable);
  EXPECT_TRUE(cfgtest::SameRecord(ini, cfgtest::BuiltInRecord()));
  EXPECT_EQ(Ini(), text);
  EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});

  // The editor's steps: a read that fails while MAXPORT is looked for is
  // no reason to replace the file, whether the next read goes through
  // (the file is then read as it is) or fails too.
  for (const int times : {1, -1}) {
    dosfile::clear_faults();
    dosfile::inject_fault(dosfile::Op::read, 1, EIO, times);
    const int got = ReplaceThenRead(h, &ini);
    dosfile::clear_faults();
    EXPECT_EQ(got, times == 1 ? 4 : kIniUnreadable);
    EXPECT_EQ(Ini(), text);
    EXPECT_EQ(testfiles::names(dir_), std::vector<std::string>{"TALVORN.INI"});
  }
  SaveReport report;
  dosfile::inject_fault(dosfile::Op::read, 1, EIO, -1);
  EXPECT_EQ(ReplaceTalvIni(h, "TALVORN.INI", &report), EIO);
  dosfile::clear_faults();
  EXPECT_STREQ(report.text, "cannot read TALVORN.INI: Input/output error");
  EXPECT_EQ(Ini(), text);
}

}  // namespace

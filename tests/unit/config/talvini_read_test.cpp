// The reader's one pass: nothing of an earlier read reaches the next, and
// the record is exactly the one the rescanning reader (a fresh scan of the
// file for every key) makes of the same bytes.
#include "config/talvini_read.h"

#include <random>

#include "unit/config_support.h"
#include "unit/reliability_lines.h"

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

// The grammar of TALVORN.INI: keys at the start of a line, the parts of a
// setting line, numbers with and without the reader's 16-bit wrap,
// keywords, and the text a value is written as.
#include "config/ini_grammar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IniGrammar, KeyAtFindsTheKeyALineBeginsWith) {
  struct Case {
    const char* text;
    int port, key;  // key -1: MAXPORT; port -1: no key
    int after;      // position after the key
  } cases[] = {
      {"MAXPORT=4", 0, -1, 7},      {"maxports=4", 0, -1, 7},  // a longer word begins with the key
      {"COM1ADDR=3F8", 1, 0, 8},    {"com4fifo=AUTO", 4, 8, 8},
      {"COM2STOPBIT =1", 2, 7, 11}, {"COM3IRQS=4", 3, 2, 7},
      {"COM5IRQ=4", -1, 0, 0},                                 // ports 1 to 4 only
      {"COM0IRQ=4", -1, 0, 0},      {" COM1IRQ=4", -1, 0, 0},  // at the line's first character only
      {";COM1IRQ=4", -1, 0, 0},     {"COM1BAUD=9600", -1, 0, 0},
      {"COM1", -1, 0, 0},           {"", -1, 0, 0},
  };
  for (const Case& c : cases) {
    IniKey key{99, 99};
    const char* after = KeyAt(c.text, &key);
    if (c.port < 0) {
      EXPECT_EQ(after, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(after, nullptr) << c.text;
    EXPECT_EQ(after - c.text, c.after) << c.text;
    EXPECT_EQ(key.port, c.port) << c.text;
    EXPECT_EQ(key.key, c.key) << c.text;
  }
}

TEST(IniGrammar, ParseLineSaysWhereTheValueAndTheRemarkStand) {
  struct Case {
    const char* line;
    const char* value;   // the value's text; nullptr: no "=" after the key
    const char* remark;  // from the remark's ";" to the line's end
  } cases[] = {
      {"COM1IRQ=4", "4", ""},
      {"COM1IRQ \t= 4  ", " 4", ""},
      {"COM1LOCK=TRUE,9600,8,N,1 ; the modem", "TRUE,9600,8,N,1", "; the modem"},
      {"COM1ADDR=;nothing", "", ";nothing"},
      {"COM1ADDR=", "", ""},
      {"COM1ADDR 2F8", nullptr, nullptr},
      {"COM1ADDRESS=2F8", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::string line = c.line;
    SettingLine s;
    ASSERT_TRUE(ParseLine(line.c_str(), line.c_str() + line.size(), &s)) << c.line;
    if (c.value == nullptr) {
      EXPECT_EQ(s.eq, nullptr) << c.line;
      continue;
    }
    ASSERT_NE(s.eq, nullptr) << c.line;
    EXPECT_EQ(*s.eq, '=');
    EXPECT_EQ(s.value, s.eq + 1);
    EXPECT_EQ(std::string(s.value, s.value_end), c.value) << c.line;
    EXPECT_EQ(std::string(s.remark), c.remark) << c.line;
  }
  SettingLine s;
  EXPECT_FALSE(ParseLine("; COM1IRQ=4", nullptr, &s));
}

TEST(IniGrammar, NumbersWrapAt16BitsForTheReaderAndNotForTheChecker) {
  struct Case {
    const char* text;
    int base;
    uint16_t wrapped;
    int32_t whole;
    int digits;
  } cases[] = {
      {"3F8", 16, 0x3F8, 0x3F8, 3},
      {"3f8 ;x", 16, 0x3F8, 0x3F8, 3},
      {"0x3F8", 16, 0, 0, 1},
      {"FFFF", 16, 0xFFFF, 0xFFFF, 4},
      {"12345", 16, 0x2345, 0x10000, 5},
      {"65535", 10, 65535, 65535, 5},
      {"65541", 10, 5, 0x10000, 5},
      {"99999999999", 10, 0xE7FF, 0x10000, 11},
      {"9A", 10, 9, 9, 1},
      {"", 10, 0, 0, 0},
      {" 7", 10, 0, 0, 0},
      {"x5", 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const IniNumber n = ReadNumber(c.text, c.base);
    EXPECT_EQ(n.wrapped, c.wrapped) << c.text;
    EXPECT_EQ(n.whole, c.whole) << c.text;
    EXPECT_EQ(n.digits, c.digits) << c.text;
    EXPECT_EQ(n.end, c.text + c.digits) << c.text;
  }
}

TEST(IniGrammar, ValuesAreReadAsTheReaderStoresThem) {
  // Port key indexes: 0 ADDR, 1 TYPE, 2 IRQ, 3 LOCK, 4 SPEED, 5 PARITY,
  // 6 CHARLEN, 7 STOPBIT, 8 FIFO.
  struct Case {
    int16_t key;
    const char* value;
    int stored;  // -1: the field keeps its value
  } cases[] = {
      {0, "2f8", 0x2F8},   {0, " 2F8", 0},  {0, "12345", 0x2345}, {2, "10", 10},
      {2, "x", 0},         {6, "7", 7},     {6, "9", 8},          {6, "4", 8},
      {6, "X", 8},         {6, "65541", 5}, {7, "1.5", 1},        {7, "1.4", 0},
      {7, "2", 2},         {4, "96000", 7}, {4, "300", -1},       {4, "115200", 3},
      {3, "TRUE,9600", 1}, {5, "odd", 2},   {8, "", -1},          {1, " SERIAL", -1},
      {1, "vxpara", 2},
  };
  for (const Case& c : cases) {
    int16_t field = -1;
    const bool stored = ReadValue(c.key, c.value, &field);
    EXPECT_EQ(stored, c.stored >= 0) << c.key << " " << c.value;
    if (stored) {
      EXPECT_EQ(field, c.stored) << c.key << " " << c.value;
    }
  }
  EXPECT_EQ(MaxPortDigit("40"), 4);
  EXPECT_EQ(MaxPortDigit("0"), 0);
  EXPECT_EQ(MaxPortDigit("5"), -1);
  EXPECT_EQ(MaxPortDigit(" 4"), -1);
  EXPECT_EQ(MaxPortDigit(""), -1);
}

TEST(IniGrammar, ValueTextIsWhatTheFileHolds) {
  struct Case {
    int16_t key, value;
    const char* text;
  } cases[] = {
      {0, 0x2F8, "2F8"}, {0, 0x300, "300"}, {0, 0, ""},  {0, -1, "FFFF"}, {2, 10, "10"},
      {2, 0, "0"},       {2, -1, "65535"},  {6, 7, "7"}, {7, 1, "1.5"},   {4, 3, "115200"},
      {4, 4, "1200"},    {8, 0, "NOFIFO"},  {1, 9, ""},  // a code outside its table has no keyword
  };
  for (const Case& c : cases) {
    char text[kValueTextSize];
    char* end = ValueText(c.key, c.value, text);
    EXPECT_STREQ(text, c.text) << c.key << " " << c.value;
    EXPECT_EQ(end, text + std::string(c.text).size());
  }
  char name[16];
  IniKeyName(IniKey{3, 7}, name, sizeof name);
  EXPECT_STREQ(name, "COM3STOPBIT");
  IniKeyName(kMaxPortKey, name, sizeof name);
  EXPECT_STREQ(name, "MAXPORT");
}

}  // namespace

// Terminal input into BIOS key codes: the terminfo key table and the
// decoder for what curses hands over byte by byte.
#include "platform/term/termkeys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using termkeys::Decoder;

TEST(TermKeys, TerminfoKeysGiveTheirBiosCodes) {
  struct Case {
    const char* cap;
    uint16_t code;
  };
  const Case cases[] = {
      {"kf1", 0x3B00},
      {"kf2", 0x3C00},
      {"kf3", 0x3D00},
      {"kf4", 0x3E00},
      {"kf5", 0x3F00},
      {"kf7", 0x4100},
      {"kf9", 0x4300},
      {"kf10", 0x4400},
      {"kcuu1", 0x4800},
      {"kcud1", 0x5000},
      {"kcub1", 0x4B00},
      {"kcuf1", 0x4D00},
      {"khome", 0x4700},
      {"kend", 0x4F00},
      {"kpp", 0x4900},
      {"knp", 0x5100},
      {"kich1", 0x5200},
      {"kdch1", 0x5300},
      {"kbs", 0x0E08},
      {"kent", 0x1C0D},
      {"kpADD", 0x4E2B},
      {"kpSUB", 0x4A2D},
      // Keys a PC keyboard cannot give through function 00h.
      {"kf11", 0},
      {"kf12", 0},
      {"kmous", 0},
      {"kUP5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(termkeys::cap_key(c.cap), c.code) << c.cap;
}

TEST(TermKeys, EveryTableEntryIsAKeyWithACode) {
  for (std::size_t i = 0; i < termkeys::kCapKeyCount; ++i) {
    const termkeys::CapKey& k = termkeys::kCapKeys[i];
    EXPECT_EQ(k.cap[0], 'k') << k.cap;
    EXPECT_NE(k.code, 0) << k.cap;
  }
}

TEST(TermKeys, CharactersGiveUsKeyboardCodes) {
  struct Case {
    char32_t ch;
    uint16_t code;
  };
  const Case cases[] = {
      {'a', 0x1E61},  {'A', 0x1E41},  {'0', 0x0B30},  {'9', 0x0A39},  {'+', 0x0D2B},
      {'-', 0x0C2D},  {' ', 0x3920},  {'~', 0x297E},  {0x0D, 0x1C0D}, {0x0A, 0x1C0D},
      {0x08, 0x0E08}, {0x7F, 0x0E08}, {0x09, 0x0F09}, {0x1B, 0x011B}, {0x00E9, 0},
      {0x80, 0},      {0x2500, 0},    {0, 0},         {0x1F600, 0},
  };
  for (const Case& c : cases) {
    const uint16_t got = termkeys::char_key(c.ch);
    EXPECT_EQ(got, c.code) << std::hex << static_cast<uint32_t>(c.ch);
  }
  EXPECT_EQ(termkeys::char_key('~') & 0xFF, '~');
}

// Input for the decoder: a character, a key curses recognised, or the
// moment the wait for more input runs out.
struct Unit {
  enum Kind { Char, Key, Expire } kind;
  uint32_t value;
};
constexpr Unit C(char32_t c) {
  return {Unit::Char, c};
}
constexpr Unit K(uint16_t k) {
  return {Unit::Key, k};
}
constexpr Unit kTimeout = {Unit::Expire, 0};

std::vector<uint16_t> decode(const std::vector<Unit>& input) {
  Decoder d;
  std::vector<uint16_t> out;
  for (const Unit& u : input) {
    if (u.kind == Unit::Char) d.feed_char(u.value);
    if (u.kind == Unit::Key) d.feed_key(static_cast<uint16_t>(u.value));
    if (u.kind == Unit::Expire) d.expire();
    uint16_t code;
    while (d.pop(code)) out.push_back(code);
  }
  return out;
}

TEST(TermKeysDecoder, SequencesOfInput) {
  struct Case {
    const char* what;
    std::vector<Unit> input;
    std::vector<uint16_t> keys;
  };
  const Case cases[] = {
      {"plain keys", {C('a'), C('+'), C('\r')}, {0x1E61, 0x0D2B, 0x1C0D}},
      {"lone Esc after the wait", {C(0x1B), kTimeout}, {0x011B}},
      {"Esc without the wait is not yet a key", {C(0x1B)}, {}},
      {"Esc typed ahead of a letter", {C(0x1B), C('x')}, {0x011B, 0x2D78}},
      {"Esc typed ahead of Enter", {C(0x1B), C('\r')}, {0x011B, 0x1C0D}},
      {"Esc twice", {C(0x1B), C(0x1B), kTimeout}, {0x011B, 0x011B}},
      {"Esc typed ahead of F1", {C(0x1B), K(0x3B00)}, {0x011B, 0x3B00}},
      {"recognised key", {K(0x4800)}, {0x4800}},
      {"recognised key without a BIOS code", {K(0), C('b')}, {0x3062}},
      {"unknown control sequence is dropped whole",
       {C(0x1B), C('['), C('1'), C(';'), C('5'), C('X'), C('z')},
       {0x2C7A}},
      {"mouse report is dropped",
       {C(0x1B), C('['), C('M'), C(' '), C('!'), C('!'), C('q')},
       {0x1071}},
      {"M ending a sequence with parameters is its final byte",
       {C(0x1B), C('['), C('2'), C('M'), C('q')},
       {0x1071}},
      {"control sequence broken off by a control", {C(0x1B), C('['), C('2'), C('\r')}, {0x1C0D}},
      {"keypad plus in application mode", {C(0x1B), C('O'), C('k')}, {0x4E2B}},
      {"keypad minus in application mode", {C(0x1B), C('O'), C('m')}, {0x4A2D}},
      {"keypad digit in application mode", {C(0x1B), C('O'), C('q')}, {0x4F31}},
      {"keypad Enter in application mode", {C(0x1B), C('O'), C('M')}, {0x1C0D}},
      {"unknown SS3 key is dropped", {C(0x1B), C('O'), C('Z'), C('a')}, {0x1E61}},
      {"Esc and O typed slowly", {C(0x1B), C('O'), kTimeout}, {0x011B, 0x184F}},
      {"non-ASCII character is dropped", {C(0x00E9), C('a')}, {0x1E61}},
      {"timeout with nothing pending", {kTimeout, C('1')}, {0x0231}},
      {"bytes of a non-ASCII character are dropped", {C(0xC3), C(0xA9), C('a')}, {0x1E61}},
      {"character cut short keeps the Esc after it", {C(0xC3), C(0x1B), kTimeout}, {0x011B}},
      {"character cut short keeps the key after it", {C(0xE2), C(0x82), K(0x3B00)}, {0x3B00}},
      {"stray continuation byte", {C(0x80), C(0xFF), C('+')}, {0x0D2B}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.input), c.keys) << c.what;
}

std::vector<Unit> bytes(const std::string& s) {
  std::vector<Unit> out;
  for (unsigned char ch : s) out.push_back(C(ch));
  return out;
}

// Sequences that reach the decoder because terminfo does not describe
// them: the other form of the cursor keys and F1-F4, the Linux console's
// F-keys, xterm's modifier forms, and Alt+digit for F1-F10.
TEST(TermKeysDecoder, KeySequencesWhateverTerminfoSays) {
  struct Case {
    const char* input;
    std::vector<uint16_t> keys;
  };
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {0x4700, 0x4F00, 0x4700, 0x4F00}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"\x1b[15~\x1b[17~\x1b[18~", {0x3F00, 0x4000, 0x4100}},
      {"\x1b[19~\x1b[20~\x1b[21~", {0x4200, 0x4300, 0x4400}},
      {"\x1b[[A\x1b[[B\x1b[[E", {0x3B00, 0x3C00, 0x3F00}},
      {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~", {0x4700, 0x5200, 0x5300, 0x4F00}},
      {"\x1b[5~\x1b[6~\x1b[7~\x1b[8~", {0x4900, 0x5100, 0x4700, 0x4F00}},
      {"\x1b[Z", {0x0F00}},
      // Modifiers: Shift gives the plain cursor key, Ctrl and Alt the PC's
      // codes where function 00h has them, nothing where it has none.
      {"\x1b[1;2A\x1b[1;2B", {0x4800, 0x5000}},
      {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F", {0x7300, 0x7400, 0x7700, 0x7500}},
      {"\x1b[1;5A\x1b[1;3B\x1b[1;5Bx", {0x2D78}},
      {"\x1b[5;5~\x1b[6;5~", {0x8400, 0x7600}},
      {"\x1b[1;2P\x1b[1;5Q\x1b[1;3R", {0x5400, 0x5F00, 0x6A00}},
      {"\x1b[15;2~\x1b[21;5~\x1b[21;3~", {0x5800, 0x6700, 0x7100}},
      {"\x1b[1;7S", {0x6B00}},  // Alt outweighs Ctrl
      {"\x1bO2P\x1bO5A", {0x5400}},
      // Alt+1 ... Alt+9, Alt+0: F1 ... F10.
      {"\x1b"
       "1\x1b"
       "2\x1b"
       "9\x1b"
       "0",
       {0x3B00, 0x3C00, 0x4300, 0x4400}},
      // No BIOS code: F11, F12, private and odd sequences; the next key counts.
      {"\x1b[23~\x1b[24;2~+", {0x0D2B}},
      {"\x1b[?1;2c\x1b[<0;3;4M\x1b[1;2;3A\x1b[9A-", {0x0C2D}},
      {"\x1b[99999999999~a", {0x1E61}},
  };
  for (const Case& c : cases) {
    std::vector<Unit> in = bytes(c.input);
    in.push_back(kTimeout);
    EXPECT_EQ(decode(in), c.keys) << c.input;
  }
}

// Pasted junk of any kind: once the sequence time has run out, nothing is
// pending and the next key counts.
TEST(TermKeysDecoder, RandomBytesNeverKeepTheNextKeyAway) {
  std::mt19937 rng(20261216);
  for (int round = 0; round < 2000; ++round) {
    Decoder d;
    const int n = static_cast<int>(rng() % 24);
    std::string junk;
    for (int i = 0; i < n; ++i) {
      // Esc, "[" and "O" often, so that sequences start and break off.
      const unsigned pick = rng() % 8;
      const unsigned char b = pick == 0 ? 0x1B : pick == 1 ? '[' : pick == 2 ? 'O' : rng() % 256;
      junk += static_cast<char>(b);
      d.feed_char(b);
    }
    d.expire();
    EXPECT_EQ(d.wait_ms(), -1) << ::testing::PrintToString(junk);
    uint16_t code;
    while (d.pop(code)) {
    }
    d.feed_char('+');
    ASSERT_TRUE(d.pop(code)) << ::testing::PrintToString(junk);
    EXPECT_EQ(code, 0x0D2B) << ::testing::PrintToString(junk);
  }
}

TEST(TermKeysDecoder, CtrlLAsksForARedrawAndIsNoKey) {
  Decoder d;
  d.feed_char(0x0C);
  d.feed_char('a');
  uint16_t code = 0;
  ASSERT_TRUE(d.pop(code));
  EXPECT_EQ(code, 0x1E61);
  EXPECT_FALSE(d.pop(code));
  EXPECT_TRUE(d.take_redraw());
  EXPECT_FALSE(d.take_redraw());
}

TEST(TermKeysDecoder, ClearDropsKeysAndSequences) {
  Decoder d;
  d.feed_char('a');
  d.feed_char(0x1B);
  d.feed_char('[');
  d.clear();
  EXPECT_FALSE(d.ready());
  EXPECT_EQ(d.wait_ms(), -1);
  d.feed_char('B');  // not the end of a Down key any more
  uint16_t code = 0;
  ASSERT_TRUE(d.pop(code));
  EXPECT_EQ(code, 0x3042);
}

TEST(TermKeys, EscDelayComesFromTheEnvironmentWithinBounds) {
  struct Case {
    const char* env;
    int ms;
  };
  const Case cases[] = {
      {nullptr, 25}, {"", 25},   {"400", 400}, {"0", 0},    {"10000", 10000},
      {"10001", 25}, {"-5", 25}, {"12ms", 25}, {" 40", 25}, {"99999999999999", 25},
  };
  for (const Case& c : cases)
    EXPECT_EQ(termkeys::esc_delay_ms(c.env), c.ms) << (c.env ? c.env : "(unset)");
}

TEST(TermKeysDecoder, WaitsOnlyWhileSomethingIsPending) {
  Decoder d(400);
  EXPECT_EQ(d.wait_ms(), -1);
  d.feed_char(0x1B);
  EXPECT_EQ(d.wait_ms(), 0);  // curses has already waited after the Esc
  d.feed_char('[');
  EXPECT_EQ(d.wait_ms(), 400);
  d.feed_char('x');  // a sequence without a key
  EXPECT_EQ(d.wait_ms(), -1);
  EXPECT_FALSE(d.ready());
}

}  // namespace

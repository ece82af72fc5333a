// Terminal input into BIOS key codes: the terminfo key table and the
// decoder for what curses hands over character by character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/termkeys.h"

namespace {

using termkeys::Decoder;

// Pins cap_key for both outcomes: a capability with a BIOS code returns it, and one without
// returns 0 rather than a nearby key.
TEST(TermKeys, TerminfoKeysGiveTheirBiosCodes) {
  struct Case {
    const char* cap;
    uint16_t code;
  };
  // Each code holds the scan code in the high byte and the ASCII value in the low byte. So kbs is
  // 0x0E08, scan code 0x0E with backspace 0x08, while kf1 is 0x3B00 because F1 has no character.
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

// Since cap_key answers 0 for a capability without a code, a table row holding 0 would look the
// same as no row. Keys that have no code therefore stay out of the table.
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
  // Shift changes only the low byte: 'a' and 'A' share scan code 0x1E. CR and LF both become
  // Enter, 0x08 and 0x7F both become Backspace, and NUL and the samples from 0x80 up give 0.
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
// The value is a filler; decode() looks only at the kind here.
constexpr Unit kTimeout = {Unit::Expire, 0};

// Runs one input script through a fresh Decoder, draining finished keys after each unit. It adds
// no timeout at the end, so an Esc still pending is missing from the result unless the script
// includes kTimeout.
std::vector<uint16_t> decode(const std::vector<Unit>& input) {
  Decoder d;
  std::vector<uint16_t> out;
  for (const Unit& u : input) {
    if (u.kind == Unit::Char) d.feed_char(u.value);
    if (u.kind == Unit::Key) d.feed_key(static_cast<uint16_t>(u.value));
    if (u.kind == Unit::Expire) d.expire();
    // Left unset because it is read only after pop() has returned true.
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
  // An Esc is held until the next unit or a timeout shows whether it starts a sequence. A mouse
  // report takes three characters after its M, so ' ', '!', '!' vanish and q still gives 0x1071.
  // With a parameter, as in Esc [ 2 M, the M ends the sequence and nothing after it is swallowed.
  // If time runs out after Esc O, both come out as typed keys, 0x011B and 0x184F.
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
       {C(0x1B), C('['), C('1'), C(';'), C('5'), C('P'), C('z')},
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
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.input), c.keys) << c.what;
}

// Follows wait_ms() through one sequence: -1 when nothing is pending, otherwise how long the
// caller should wait for more input before calling expire().
TEST(TermKeysDecoder, WaitsOnlyWhileSomethingIsPending) {
  Decoder d;
  EXPECT_EQ(d.wait_ms(), -1);
  d.feed_char(0x1B);
  EXPECT_EQ(d.wait_ms(), 0);  // curses has already waited after the Esc
  d.feed_char('[');
  EXPECT_EQ(d.wait_ms(), termkeys::kSequenceMs);
  // A is the final byte, so the sequence is complete and the wait returns to -1. It is dropped
  // whole, leaving no key queued, not even the letter A.
  d.feed_char('A');
  EXPECT_EQ(d.wait_ms(), -1);
  EXPECT_FALSE(d.ready());
}

}  // namespace

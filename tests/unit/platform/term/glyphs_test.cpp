// The bytes each code page 437 character goes out as, for terminal
// descriptions and locales people have.
#include "platform/term/glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// acsc strings as the descriptions have them.
constexpr const char* kXtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
// The string is read in pairs, the VT100 letter and then the byte to send for it. Unlike xterm's,
// it has pairs for arrows, the board and the block, so code 0x18 is found under '-' and goes out
// as "alt:-".
constexpr const char* kLinuxAcsc =
    "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// A locale of Latin-1: the characters up to U+00FF, one byte each.
int latin1(char32_t ch, char* out) {
  // Zero bytes means the locale lacks the character, and the choice moves on to a look-alike: the
  // up arrow, U+2191, ends as "^", while e acute, U+00E9, is the single byte 0xE9.
  if (ch > 0xFF) return 0;
  out[0] = static_cast<char>(ch);
  return 1;
}

// Leaving out the encoder with utf8 false gives a plain C locale, where a character beyond ASCII
// has to come from the line-drawing set or a look-alike.
glyphs::Terminal terminal(bool utf8, bool acs_in_utf8, const char* acsc,
                          glyphs::LocaleEncoder encode = nullptr) {
  glyphs::Terminal t;
  t.utf8 = utf8;
  t.acs_in_utf8 = acs_in_utf8;
  t.acsc = acsc;
  t.encode = encode;
  return t;
}

// The bytes, with "alt:" before those sent in the alternate set.
std::string sent(const glyphs::Terminal& t, uint8_t code) {
  const cellwriter::Char c = glyphs::shown(t, code);
  // The text is taken by its length, since a UTF-8 character fills several bytes. The prefix keeps
  // a frame line, "alt:q", apart from the letter "q".
  return (c.alt ? "alt:" : "") + std::string(c.text, c.len);
}

TEST(Glyphs, EachCharacterAsItselfFromTheLineDrawingSetOrAsALookAlike) {
  const glyphs::Terminal xterm_c = terminal(false, false, kXtermAcsc);
  const glyphs::Terminal linux_c = terminal(false, false, kLinuxAcsc);
  const glyphs::Terminal no_acs_c = terminal(false, false, nullptr);
  const glyphs::Terminal xterm_utf8 = terminal(true, true, kXtermAcsc);
  // This differs from xterm_utf8 in that its set may not be used in UTF-8, so code 0xC4 arrives as
  // U+2500 and not as "alt:q".
  const glyphs::Terminal linux_utf8 = terminal(true, false, kLinuxAcsc);
  const glyphs::Terminal xterm_latin1 = terminal(false, false, kXtermAcsc, latin1);
  struct Case {
    const char* what;
    // A reference, so the terminals above must outlive the table.
    const glyphs::Terminal& t;
    uint8_t code;
    std::string expected;
  };
  // A usable set wins over the locale for frame lines: 0xC4 stays "alt:q" on xterm even in UTF-8.
  // Characters the set lacks go out in the locale's own bytes, and a look-alike or "?" comes last.
  const Case cases[] = {
      // The editor's prompt: arrows xterm's line-drawing set does not have.
      {"C, xterm: up arrow", xterm_c, 0x18, "^"},
      {"C, xterm: down arrow", xterm_c, 0x19, "v"},
      {"C, xterm: right arrow", xterm_c, 0x1A, ">"},
      {"C, xterm: left arrow", xterm_c, 0x1B, "<"},
      {"C, xterm: frame line", xterm_c, 0xC4, "alt:q"},
      {"C, xterm: frame corner", xterm_c, 0xDA, "alt:l"},
      {"C, xterm: prompt bar", xterm_c, 0xB3, "alt:x"},
      {"C, xterm: light shade (no board in its set)", xterm_c, 0xB0, "#"},
      {"C, xterm: medium shade", xterm_c, 0xB1, "alt:a"},
      {"C, xterm: pound sign", xterm_c, 0x9C, "alt:}"},
      {"C, xterm: e acute", xterm_c, 0x82, "e"},
      {"C, linux: up arrow from its set", linux_c, 0x18, "alt:-"},
      {"C, no set: corner", no_acs_c, 0xDA, "+"},
      {"C, no set: double corner", no_acs_c, 0xC9, "+"},
      {"C, no set: line", no_acs_c, 0xC4, "-"},
      {"C, no set: double line", no_acs_c, 0xCD, "="},
      {"C, no set: bar", no_acs_c, 0xB3, "|"},
      {"C, no set: block", no_acs_c, 0xDB, "#"},
      {"C, no set: shade", no_acs_c, 0xB2, "#"},
      {"C, no set: heart has no look-alike", no_acs_c, 0x03, "?"},
      {"C, no set: plus-minus is not plus", no_acs_c, 0xF1, "?"},
      {"ASCII as itself", xterm_c, 'A', "A"},
      {"NUL as a blank", xterm_c, 0x00, " "},
      {"no-break space as a blank", xterm_utf8, 0xFF, " "},
      {"UTF-8, xterm: line from its set", xterm_utf8, 0xC4, "alt:q"},
      {"UTF-8, xterm: up arrow itself", xterm_utf8, 0x18, "\u2191"},
      {"UTF-8, xterm: e acute itself", xterm_utf8, 0x82, "\u00e9"},
      {"UTF-8, linux: line itself", linux_utf8, 0xC4, "\u2500"},
      {"UTF-8, linux: up arrow itself", linux_utf8, 0x18, "\u2191"},
      {"Latin-1: e acute in the locale", xterm_latin1, 0x82, "\xe9"},
      {"Latin-1: line from the set", xterm_latin1, 0xC4, "alt:q"},
      {"Latin-1: up arrow as a look-alike", xterm_latin1, 0x18, "^"},
  };
  for (const Case& c : cases) EXPECT_EQ(sent(c.t, c.code), c.expected) << c.what;
}

// What stands for a character where neither the locale nor the set has it
// reads as that character: arrows as arrows, frame pieces as lines and
// corners, blocks and shades as #.
TEST(Glyphs, LookAlikesNeverMeanSomethingElse) {
  // With no UTF-8, set or encoder, a look-alike is all that is left for codes beyond ASCII.
  const glyphs::Terminal plain = terminal(false, false, nullptr);
  auto look_alike = [&](int code) { return sent(plain, static_cast<uint8_t>(code)); };
  for (int code : {0x10, 0x1A}) EXPECT_EQ(look_alike(code), ">") << code;
  for (int code : {0x11, 0x1B}) EXPECT_EQ(look_alike(code), "<") << code;
  for (int code : {0x18, 0x1E}) EXPECT_EQ(look_alike(code), "^") << code;
  for (int code : {0x19, 0x1F}) EXPECT_EQ(look_alike(code), "v") << code;
  // In code page 437 this range holds the single, double and mixed frame pieces. Any of the four
  // signs passes here; the table in the test above pins some of them exactly, such as "=" for
  // 0xCD.
  for (int code = 0xB3; code <= 0xDA; ++code) {
    const std::string s = look_alike(code);
    EXPECT_TRUE(s == "+" || s == "-" || s == "|" || s == "=") << std::hex << code << " " << s;
  }
  for (int code : {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFE})
    EXPECT_EQ(look_alike(code), "#") << code;
  // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would not end.
  for (int code = 0x80; code < 0x100; ++code) {
    const cellwriter::Char c = glyphs::shown(plain, static_cast<uint8_t>(code));
    // This one stops the test on failure, as the checks below read the first byte and take it for
    // the whole character.
    ASSERT_EQ(c.len, 1) << code;
    EXPECT_FALSE(c.alt) << code;
    // Control bytes and DEL would act on the terminal instead of filling a cell. The space is
    // allowed because 0xFF, the no-break space, becomes one.
    EXPECT_TRUE(c.text[0] >= 0x20 && c.text[0] < 0x7F) << code;
  }
}

// The encoder may erase blank cells instead of writing them and ignores their foreground, so a
// visible character marked blank could vanish from the screen.
TEST(Glyphs, OnlyBlanksAreBlank) {
  const glyphs::Terminal t = terminal(true, true, kXtermAcsc);
  cellwriter::Char chars[256];
  // Fills one entry for each of the 256 codes, so the array must have that size.
  glyphs::build(t, chars);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(chars[code].blank, code == 0x00 || code == ' ' || code == 0xFF) << code;
}

// Curses' own rule for the line-drawing set in a UTF-8 locale.
TEST(Glyphs, LineDrawingSetInUtf8WhereCursesTrustsIt) {
  struct Case {
    const char* what;
    // In order: the value of NCURSES_NO_UTF8_ACS, the U8 number with -1 for none, the terminal's
    // name, the TERMCAP text, and the strings that enter and leave the set. A null pointer means
    // the fact is absent.
    glyphs::Utf8AcsFacts facts;
    bool trusted;
  };
  // The rows also fix which fact wins. The environment variable beats U8 ("1" with U8#0 is
  // refused), and U8 beats the name (U8#0 on "linux" is trusted). For screen, neither its TERMCAP
  // nor the shift-out byte 0x0E is enough alone to refuse the set; both together are.
  const Case cases[] = {
      {"xterm", {nullptr, -1, "xterm-256color", nullptr, "\x1b(0", nullptr}, true},
      {"vt100", {nullptr, -1, "vt100", nullptr, "\x0e", nullptr}, true},
      {"the Linux console", {nullptr, -1, "linux", nullptr, "\x0e", nullptr}, false},
      {"a description saying U8#1",
       {nullptr, 1, "screen-256color", nullptr, nullptr, nullptr},
       false},
      {"a description saying U8#0", {nullptr, 0, "linux", nullptr, nullptr, nullptr}, true},
      {"NCURSES_NO_UTF8_ACS=0 over the console",
       {"0", -1, "linux", nullptr, nullptr, nullptr},
       true},
      {"NCURSES_NO_UTF8_ACS=1", {"1", 0, "xterm", nullptr, nullptr, nullptr}, false},
      {"NCURSES_NO_UTF8_ACS not a number", {"yes", -1, "xterm", nullptr, nullptr, nullptr}, false},
      {"GNU screen's own TERMCAP, SO/SI",
       {nullptr, -1, "screen", "SC|screen|VT 100/ANSI:hhII00:as=\\E(0", "\x0e", nullptr},
       false},
      {"GNU screen's own TERMCAP, ESC ( 0",
       {nullptr, -1, "screen", "SC|screen|VT 100/ANSI:hhII00", "\x1b(0", "\x1b(B"},
       true},
      {"screen without its TERMCAP", {nullptr, -1, "screen", nullptr, "\x0e", nullptr}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(glyphs::acs_in_utf8(c.facts), c.trusted) << c.what;
}

}  // namespace

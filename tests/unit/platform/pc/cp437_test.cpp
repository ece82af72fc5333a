// Code page 437 as the terminal shows it.
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

namespace {

// Each row pins both the Unicode character and the acs letter, with 0 in acs for codes without a
// letter. The letters are coarser than the characters: 0xDA and 0xC9, a single and a double
// corner, both expect 'l', and 0xB1 and 0xB2 both expect 'a'.
TEST(Cp437, GlyphsTheScreensUse) {
  struct Case {
    uint8_t code;
    char32_t unicode;
    char acs;
  };
  const Case cases[] = {
      {0xDA, U'┌', 'l'}, {0xBF, U'┐', 'k'}, {0xC0, U'└', 'm'}, {0xD9, U'┘', 'j'}, {0xC4, U'─', 'q'},
      {0xB3, U'│', 'x'}, {0xB4, U'┤', 'u'}, {0xC3, U'├', 't'}, {0xC9, U'╔', 'l'}, {0xBB, U'╗', 'k'},
      {0xC8, U'╚', 'm'}, {0xBC, U'╝', 'j'}, {0xCD, U'═', 'q'}, {0xBA, U'║', 'x'}, {0xB9, U'╣', 'u'},
      {0xCC, U'╠', 't'}, {0x18, U'↑', '-'}, {0x19, U'↓', '.'}, {0xDB, U'█', '0'}, {0xB0, U'░', 'h'},
      {0xB1, U'▒', 'a'}, {0xB2, U'▓', 'a'}, {0xF8, U'°', 'f'}, {0xF1, U'±', 'g'}, {0x00, U' ', 0},
      {0x20, U' ', 0},   {'A', U'A', 0},    {0x7F, U'⌂', 0},   {0x81, U'ü', 0},   {0xE1, U'ß', 0},
      {0xFF, 0x00A0, 0},
  };
  for (const Case& c : cases) {
    const cp437::Glyph& g = cp437::glyph(c.code);
    // A uint8_t would be streamed as a character, so the code is widened to int to print as a hex
    // number.
    EXPECT_EQ(g.unicode, c.unicode) << std::hex << int{c.code};
    EXPECT_EQ(g.acs, c.acs) << std::hex << int{c.code};
  }
}

TEST(Cp437, WholeTableIsShowable) {
  int distinct_non_ascii = 0;
  for (int code = 0; code < 256; ++code) {
    const cp437::Glyph& g = cp437::glyph(static_cast<uint8_t>(code));
    // ASCII stands for itself; the ASCII fallback is always printable, and
    // no cell turns into a control character on the terminal.
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(g.unicode, static_cast<char32_t>(code));
      EXPECT_EQ(g.ascii, code);
    }
    EXPECT_GE(g.unicode, 0x20u) << code;
    // The check above shuts out the controls below 0x20; this one shuts out 0x7F to 0x9F, while
    // 0xA0, the no-break space expected for 0xFF, still passes.
    EXPECT_FALSE(g.unicode >= 0x7F && g.unicode < 0xA0) << code;
    EXPECT_GE(g.ascii, 0x20) << code;
    EXPECT_LT(g.ascii, 0x7F) << code;
    if (code >= 0x80) ++distinct_non_ascii;
  }
  // No two bytes above 0x7F share a character.
  for (int a = 0x80; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b)
      ASSERT_NE(cp437::glyph(static_cast<uint8_t>(a)).unicode,
                cp437::glyph(static_cast<uint8_t>(b)).unicode)
          << std::hex << a << " " << b;
  // The counter goes up once for each code from 0x80 to 0xFF, which gives 128; the pair loop is
  // what compares the characters.
  EXPECT_EQ(distinct_non_ascii, 128);
}

}  // namespace

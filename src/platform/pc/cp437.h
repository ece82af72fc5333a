// Code page 437, the character set of the PC text screen, as a terminal
// can show it: the Unicode character of each byte, the letter of the VT100
// line-drawing set that draws it (which a terminal's description maps to
// what it sends in its alternate set), and an ASCII look-alike for
// terminals that have neither.
#pragma once
#include <cstdint>

namespace cp437 {

struct Glyph {
  char32_t unicode;  // the character in a UTF-8 locale (0x00 shows as a blank)
  char acs;          // VT100 line-drawing letter, or 0 for none
  char ascii;        // ASCII look-alike, always printable; '?' where none
};

const Glyph& glyph(uint8_t code);

}  // namespace cp437

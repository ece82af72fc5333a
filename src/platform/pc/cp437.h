// Code page 437, the character set of the PC text screen, as a terminal
// can show it: the Unicode character of each byte, the VT100 alternate
// character set letter for what curses can draw as line graphics, and an
// ASCII stand-in for terminals that have neither.
#pragma once
#include <cstdint>

namespace cp437 {

struct Glyph {
  char32_t unicode;  // the character in a UTF-8 locale (0x00 shows as a blank)
  char acs;          // VT100 alternate character set letter, or 0 for none
  char ascii;        // plain ASCII approximation, always printable
};

const Glyph& glyph(uint8_t code);

}  // namespace cp437

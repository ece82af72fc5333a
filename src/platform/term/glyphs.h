// The bytes that show each code page 437 character on this terminal, in
// this locale, chosen so that no character is ever shown as one that means
// something else:
//
//  - ASCII is sent as itself.
//  - In a UTF-8 locale, a character of the terminal's line-drawing set (one
//    byte instead of three) where its description maps that character and
//    curses trusts the set in UTF-8 (acs_in_utf8 below); otherwise the
//    character itself in UTF-8.
//  - In any other locale, the character in the locale's own character set
//    where that set has it, else from the line-drawing set where the
//    description maps it, else an ASCII look-alike (cp437.h).
//
// A pure step: the terminal's description and the locale go in as values,
// so that tests and the benchmarks' floor ask it as the presenter does.
#pragma once
#include <cstdint>

#include "platform/term/cell_writer.h"

namespace glyphs {

// Writes ch in the locale's own character set to out (room for 4 bytes)
// and returns the byte count, or 0 when the set has no such character.
using LocaleEncoder = int (*)(char32_t ch, char* out);

struct Terminal {
  bool utf8 = false;         // the locale's character set is UTF-8
  bool acs_in_utf8 = false;  // the line-drawing set may be used in UTF-8
  // The description's acsc pairs (a line-drawing letter, then the byte that
  // shows it in the alternate set); null when the terminal has no
  // alternate set to switch to.
  const char* acsc = nullptr;
  LocaleEncoder encode = nullptr;  // unused in UTF-8; null: ASCII only
};

// How the terminal shows the code page 437 character `code`.
cellwriter::Char shown(const Terminal& t, uint8_t code);

// shown() for every code.
void build(const Terminal& t, cellwriter::Char (&chars)[256]);

// Whether curses itself trusts the terminal's line-drawing set in a UTF-8
// locale. Curses decides it from the environment variable
// NCURSES_NO_UTF8_ACS (no_utf8_acs, null when unset: "0" trusts, anything
// else does not), else from the description's number U8 (-1 when absent:
// 0 trusts), else from TERM: the Linux console never, GNU screen (known by
// the TERMCAP it sets) not when it switches sets with SO/SI in smacs or
// sgr.
struct Utf8AcsFacts {
  const char* no_utf8_acs = nullptr;  // NCURSES_NO_UTF8_ACS
  int u8 = -1;                        // the description's U8
  const char* term = nullptr;         // TERM
  const char* termcap = nullptr;      // TERMCAP
  const char* smacs = nullptr;        // the description's smacs
  const char* sgr = nullptr;          // the description's sgr
};
bool acs_in_utf8(const Utf8AcsFacts& facts);

}  // namespace glyphs

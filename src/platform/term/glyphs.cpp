/*
 * Settles, for each of the 256 character codes, which bytes the cell writer will send. build()
 * fills the table through shown(), which tries the possible encodings in a fixed order and returns
 * at the first that fits. acs_in_utf8() works apart from them, on facts passed in; its answer has
 * the form of the Terminal flag that shown() reads. Nothing here keeps state between calls.
 */
#include "platform/term/glyphs.h"

#include <cstdlib>
#include <cstring>

#include "platform/pc/cp437.h"

namespace glyphs {
namespace {

// The byte that shows the line-drawing letter in the alternate set, as the
// description's acsc pairs map it; 0 when they do not.
char acs_byte(const char* acsc, char letter) {
  if (acsc == nullptr || letter == 0) return 0;
  // Stepping by whole pairs keeps a mapped byte from being taken for a letter, and a lone last
  // letter ends the search.
  for (const char* p = acsc; p[0] != '\0' && p[1] != '\0'; p += 2)
    if (p[0] == letter) return p[1];
  return 0;
}

// len must be 1 to 4, the room in Char::text; no terminator is stored. A space byte in the
// alternate set is not marked blank, since it may show a glyph there.
cellwriter::Char bytes(const char* text, int len, bool alt) {
  cellwriter::Char c;
  std::memcpy(c.text, text, static_cast<std::size_t>(len));
  c.len = static_cast<uint8_t>(len);
  c.alt = alt;
  c.blank = !alt && len == 1 && text[0] == ' ';
  return c;
}

// Handles code points up to U+FFFF only. U+2500 becomes E2 94 80.
int utf8(char32_t u, char* out) {
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (u >> 12));
  out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

// A number as curses reads one from its environment: the whole text in C
// notation, not negative; -1 otherwise.
long env_number(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 0);
  // Trailing text makes the number invalid: "0x0" gives 0, but "0 " gives -1.
  if (end == text || *end != '\0' || value < 0) return -1;
  return value;
}

bool has_shift_out(const char* s) {
  return s != nullptr && (std::strchr(s, '\016') != nullptr || std::strchr(s, '\017') != nullptr);
}

}  // namespace

cellwriter::Char shown(const Terminal& t, uint8_t code) {
  const cp437::Glyph& g = cp437::glyph(code);
  char out[4];
  // The blanks (0x00, 0xFF) are spaces: erasing shows them as well.
  if (g.unicode < 0x80 || g.unicode == 0xA0) {
    out[0] = g.unicode == 0xA0 ? ' ' : static_cast<char>(g.unicode);
    return bytes(out, 1, false);
  }
  const char alt = acs_byte(t.acsc, g.acs);
  if (t.utf8) {
    if (alt != 0 && t.acs_in_utf8) {
      cellwriter::Char c = bytes(&alt, 1, true);
      c.plain_len = static_cast<uint8_t>(utf8(g.unicode, c.plain));
      return c;
    }
    return bytes(out, utf8(g.unicode, out), false);
  }
  if (t.encode != nullptr) {
    const int n = t.encode(g.unicode, out);
    // Any other count falls through to the alternate set, then to ASCII.
    if (n > 0 && n <= 4) return bytes(out, n, false);
  }
  if (alt != 0) return bytes(&alt, 1, true);
  return bytes(&g.ascii, 1, false);
}

void build(const Terminal& t, cellwriter::Char (&chars)[256]) {
  for (int code = 0; code < 256; ++code) chars[code] = shown(t, static_cast<uint8_t>(code));
}

bool acs_in_utf8(const Utf8AcsFacts& f) {
  // Once set, the variable decides alone: unreadable text gives -1, which is not 0, so the answer
  // is false.
  if (f.no_utf8_acs != nullptr) return env_number(f.no_utf8_acs) == 0;
  if (f.u8 >= 0) return f.u8 == 0;
  if (f.term == nullptr) return true;
  if (std::strstr(f.term, "linux") != nullptr) return false;
  const bool inside_screen = std::strstr(f.term, "screen") != nullptr && f.termcap != nullptr &&
                             std::strstr(f.termcap, "screen") != nullptr &&
                             std::strstr(f.termcap, "hhII00") != nullptr;
  return !(inside_screen && (has_shift_out(f.smacs) || has_shift_out(f.sgr)));
}

}  // namespace glyphs

// The grammar of TALVORN.INI: the one place that knows how its text is
// taken apart and put together. The keys a line begins with, the keywords
// and numbers of values, and the text a value is written as. The reader,
// the writer, the checker and the command line all go through it, so that
// none of them can take a line otherwise than the others.
//
// Texts are NUL-terminated (the line reader stores a line so): a NUL ends
// what a key, a keyword or a number is read from.
#pragma once
#include <cstdint>

#include "config/talvini.h"

// ---- characters ----

// Case-blind prefix test: the position in text after key (upper-case
// letters, digits and ".") when text begins with key, else nullptr.
const char* Compare(const char* key, const char* text);
const char* SkipSpace(const char* text);  // past blanks and tabs
int16_t StrLen(const char* text);

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// ---- keys ----

inline constexpr char kMaxPortName[] = "MAXPORT";
inline constexpr char kPortPrefix[] = "COM";  // then the port digit and a key name of kPortKeys
inline constexpr int kPortKeyCount = 9;       // entries of kPortKeys

// A key: MAXPORT, or the setting of one port.
struct IniKey {
  int16_t port;  // 1 to 4; 0 for MAXPORT
  int16_t key;   // index into kPortKeys; -1 for MAXPORT
};
inline constexpr IniKey kMaxPortKey = {0, -1};

inline bool IsMaxPort(const IniKey& key) {
  return key.key < 0;
}

// The key that text begins with, in any letter case: MAXPORT, or "COM", a
// port digit from 1 to 4 and one of the nine key names (none is the
// beginning of another, so at most one fits). Returns the position just
// after the key, or nullptr when text begins with no key: COM5 and above,
// leading blanks, a comment.
const char* KeyAt(const char* text, IniKey* key);

// The key's name in upper case ("COM2SPEED", "MAXPORT"); cap >= 12.
void IniKeyName(const IniKey& key, char* out, int cap);

// ---- lines ----

// A line that begins with a key, taken apart. Without "=" after the key
// (and blanks) the line sets nothing, yet it decides the key when it is the
// first to begin with it: the key then counts as missing.
struct SettingLine {
  IniKey key;             // the key the line begins with
  const char* eq;         // the "=" after the key and any blanks; nullptr when there is none
  const char* value;      // right after the "=": blanks here belong to the value; or nullptr
  const char* value_end;  // end of the value's text: before the blanks ahead of the remark or the
                          // line's end
  const char* remark;     // the ";" that opens a remark behind the value, or the line's end
};

// Takes apart the line whose stored text runs from line to line_end
// (NUL-terminated there). False when the line begins with no key.
bool ParseLine(const char* line, const char* line_end, SettingLine* out);

// True when only blanks, or blanks and a remark (";..."), follow.
bool OnlyRemarkFollows(const char* text);

// ---- values ----

// Digits of base 10 or 16 at the start of a text: "0" to "9", and letters
// of either case from 10 up; reading stops at the first character that is
// no digit of the base.
struct IniNumber {
  uint16_t wrapped;  // value x base + digit in 16 bits, wrapping over: what the reader stores
  int32_t whole;     // the same without the wrap, held at 0x10000 once it exceeds 16 bits
  int16_t digits;    // digits read; none gives 0
  const char* end;   // first character after them
};
IniNumber ReadNumber(const char* text, int base);

// The code of the longest keyword of the table that text begins with
// (letters in either case), with *end just after it; -1 when none does
// ("1.5" is stop code 1, not 0; "96000" is speed 9600).
int16_t MatchKeyword(const char* text, const KeywordTable& table, const char** end);

// The MAXPORT value's first character as a number when it is a digit from
// 0 to 4 (only that character counts: "40" gives 4); -1 otherwise, a blank
// included, and the file then has no valid MAXPORT line.
int16_t MaxPortDigit(const char* value);

// A number that the reader keeps only inside a range, storing `otherwise`
// in its place (also when it has no digits): CHARLEN, 5 to 8, else 8.
struct ReadRange {
  int16_t PortPara::*para;
  uint16_t low, high, otherwise;
};
// The range of port key `key`, or nullptr when it keeps any number.
const ReadRange* ReadRangeOf(int16_t key);

// What the reader stores in the field of port key `key` from value: a
// number of the key's base (0 without digits, wrapped at 16 bits); a data
// bit count, 8 when it has no digits or lies outside 5 to 8; the code of a
// keyword. False when the field keeps its value: a keyword of no table.
bool ReadValue(int16_t key, const char* value, int16_t* field);

// ---- the text of values ----

inline constexpr int kValueTextSize = 8;  // the longest value text ("115200", "65535") and a NUL

// Writes the value of port key `key`'s field in the file's form at out and
// returns where it ends (a NUL there): hexadecimal, upper case, without
// leading zeros (0 gives nothing at all); decimal; or the keyword of its
// code (nothing for a code outside the table). out has kValueTextSize bytes.
char* ValueText(int16_t key, int16_t value, char* out);

// The keys of TALVORN.INI as a user names them on the command line, and the
// texts of their values: what a field can take, how a value is written, and
// how the reader's rules take a value apart.
#pragma once
#include <cstdint>

#include "config/talvini.h"

// A key: MAXPORT, or "COM", a port digit 1 to 4 and one of the nine key
// names of kPortKeys.
struct IniKey {
  int16_t port;  // 1 to 4; 0 for MAXPORT
  int16_t key;   // index into kPortKeys; -1 for MAXPORT
};

// Takes the whole text as a key, in any letter case.
bool ParseIniKey(const char* text, IniKey* out);

// The key's name in upper case ("COM2SPEED", "MAXPORT"); cap >= 12.
void IniKeyName(const IniKey& key, char* out, int cap);

// A value of the key's field in the file's own format: hexadecimal without
// leading zeros (0 gives ""), decimal, or the keyword of its code ("?" for
// a code outside the table).
void FormatIniValue(int16_t key, int16_t value, char* out, int cap);

// A value typed for the field, as the editor's field could hold it: 1 to 4
// hexadecimal digits for the address, the IRQs the editor offers, data bits
// 5 to 8, or one keyword of the table (any letter case). Nothing else may
// follow. Returns false when the field cannot take it.
bool ParseSetValue(int16_t key, const char* text, int16_t* value);

// The values the field takes, for a message: "5, 6, 7, 8".
void ValidValuesText(int16_t key, char* out, int cap);

// ---- the reader's rules, for telling what a value is read as ----

// The code of the longest keyword of the table that text begins with
// (letters in either case), with *end just after it; -1 when none does.
int16_t MatchKeyword(const char* text, const KeywordTable& table, const char** end);

// The digits of base 10 or 16 that text begins with, as a number that does
// not wrap (it stops growing at 0x10000); *digits counts them and *end is
// the first character after them.
int32_t ReadDigits(const char* text, int base, int* digits, const char** end);

// True when only blanks, or blanks and a remark (";..."), follow.
bool OnlyRemarkFollows(const char* text);

// The keys and values of TALVORN.INI as a user types them on the command
// line: a key named whole, what a field can take, and the message that
// says so.
#pragma once
#include <cstdint>

#include "config/ini_grammar.h"

// Takes the whole text as a key, in any letter case.
bool ParseIniKey(const char* text, IniKey* out);

// A value typed for the field, as the editor's field could hold it: 1 to 4
// hexadecimal digits for the address, the IRQs the editor offers, data bits
// 5 to 8, or one keyword of the table (any letter case). Nothing else may
// follow. Returns false when the field cannot take it.
bool ParseSetValue(int16_t key, const char* text, int16_t* value);

// The values the field takes, for a message: "5, 6, 7, 8".
void ValidValuesText(int16_t key, char* out, int cap);

// Checking TALVORN.INI: where the reader finds each key, and what makes the
// driver read something other than what a line seems to say, or makes the
// editor change the file. Nothing here ever writes.
#pragma once
#include <cstdint>

#include "config/talvini.h"
#include "config/talvini_read.h"

enum class FindingKind {
  Warning,  // the driver or the editor takes the file otherwise than it reads
  Note,     // a line that is never read
};
// Where the findings go; context is the caller's, handed back unchanged.
using FindingSink = void (*)(void* context, int32_t line, FindingKind kind, const char* text);

// Reports every finding, in line order, to sink (with context); scan is the reader's
// (ReadTalvIni's) for the same file. as_read, when the file could be read,
// is the record the reader made of it; it tells what a keyword that
// matches nothing is read as. Returns the number of warnings, or -1 when
// the file could not be read.
int CheckTalvIni(int handle, const IniScan* scan, const TalvIni* as_read, FindingSink sink,
                 void* context = nullptr);

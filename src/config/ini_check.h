// Checking TALVORN.INI: where the reader finds each key, and what makes the
// driver read something other than what a line seems to say, or makes the
// editor change the file. Nothing here ever writes.
#pragma once
#include <cstdint>

#include "config/talvini.h"

// Where the reader finds one key.
struct KeyPlace {
  int32_t line;      // first line that begins with the key; it decides. 0: none
  bool set;          // that line has "=" after the key (and blanks): the key is found
  int32_t set_line;  // first line with the key, blanks and "=" anywhere; 0: none
};

struct IniScan {
  int error;         // reason of a failed read, or 0
  int16_t max_port;  // the MAXPORT digit; -1 when the file has no valid MAXPORT line
  KeyPlace maxport;
  KeyPlace keys[kEditPorts][9];  // [port - 1][index into kPortKeys]
};

// Reads the file open on handle from its start and fills scan. Returns 0 or
// the reason of a failed read (also in scan->error).
int ScanTalvIni(int handle, IniScan* scan);

enum class FindingKind {
  Warning,  // the driver or the editor takes the file otherwise than it reads
  Note,     // a line that is never read
};
using FindingSink = void (*)(int32_t line, FindingKind kind, const char* text);

// Reports every finding, in line order, to sink; scan is ScanTalvIni's for
// the same file. as_read, when the file could be read, is the record the
// reader made of it; it tells what a keyword that matches nothing is read
// as. Returns the number of warnings, or -1 when the file could not be read.
int CheckTalvIni(int handle, const IniScan* scan, const TalvIni* as_read, FindingSink sink);

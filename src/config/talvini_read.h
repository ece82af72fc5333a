// The reader's view of TALVORN.INI beyond the record: where each key
// stands, for the checker and the command line.
#pragma once
#include <cstdint>

#include "config/ini_grammar.h"
#include "config/ini_scan.h"
#include "config/talvini.h"

// The MAXPORT digit of the file open on handle, reading only as far as the
// line that decides it: 0 to 4, kIniNoMaxPort, or kIniUnreadable (*error
// then holds the reason).
int FindMaxPort(int handle, int* error);

// ReadTalvIni, and scan (not nullptr) filled in the same pass.
int ReadTalvIni(int handle, TalvIni* ini, IniScan* scan);

// The storage that reading, checking and saving TALVORN.INI need beyond a
// few hundred bytes: the blocks the file passes through, the paths of a
// save and the records it works with.
#pragma once
#include "config/ini_scan.h"
#include "config/talvini.h"
#include "platform/dosfile.h"

inline constexpr unsigned kRdBufSize = 4096;  // one block read
inline constexpr unsigned kWrBufSize = 4096;  // one block written

struct IniStorage {
  char in[kRdBufSize];            // blocks read: the file read or checked, or a save's copy
  char out[kWrBufSize];           // blocks a save writes into the file
  char dir[dosfile::kPathSize];   // a save's directory, ending in a separator; empty: the current
  char ini[dosfile::kPathSize];   // TALVORN.INI as found in dir
  char part[dosfile::kPathSize];  // the copy while it is being written (TALVORN.$$0)
  char copy[dosfile::kPathSize];  // the complete copy (TALVORN.$$$)
  char keep[dosfile::kPathSize];  // the copy's lasting name (TALVORN.BAK, TALVORN.001, ...)
  TalvIni now;                    // a save: the file as it reads under the save's lock
  TalvIni target;                 // a save: what it must read as afterwards
  TalvIni back;                   // a save: what it reads as afterwards
  IniScan scan;                   // where the settings stand in the file read or saved
};

// The one IniStorage. It is static because the DOS program's stack is far
// too small for it. A read, a check or a save is handed it by pointer for
// its own duration (none of them runs inside another), and sets up what it
// uses before using it: nothing passes from one to the next.
IniStorage* SharedIniStorage();

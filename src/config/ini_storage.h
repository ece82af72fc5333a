// The storage that reading, checking and saving TALVORN.INI need beyond a
// few hundred bytes: the blocks the file passes through, the current line,
// where each key stands and the paths of a save.
#pragma once
#include "config/talvini_read.h"
#include "platform/dosfile.h"

inline constexpr unsigned kRdBufSize = 4096;  // one block read
inline constexpr unsigned kWrBufSize = 4096;  // one block written
inline constexpr int kLineMax = 251;          // characters kept of a line

struct IniStorage {
  char in[kRdBufSize];            // blocks read: the file read or checked, or a save's copy
  char out[kWrBufSize];           // blocks a save writes into the file
  char line[kLineMax + 1];        // the line reader's current line (LineReader::LineBuf)
  IniScan scan;                   // where each key stands, for a read whose caller keeps none
  char dir[dosfile::kPathSize];   // a save's directory, ending in a separator; empty: the current
  char ini[dosfile::kPathSize];   // TALVORN.INI as found in dir
  char part[dosfile::kPathSize];  // the copy while it is being written (TALVORN.$$0)
  char copy[dosfile::kPathSize];  // the complete copy (TALVORN.$$$)
  char keep[dosfile::kPathSize];  // the copy's lasting name (TALVORN.BAK, TALVORN.001, ...)
};

// The one IniStorage. It is static because the DOS program's stack is far
// too small for it (even the line and the scan take a few hundred bytes
// each). A read, a check or a save is handed it by pointer for its own
// duration (none of them runs inside another), and sets up what it uses
// before using it: nothing passes from one to the next.
IniStorage* SharedIniStorage();

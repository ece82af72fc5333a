// Replacing the contents of TALVORN.INI so that the former contents exist
// complete in the file's directory at every moment, and putting them back
// after an interrupted save.
#pragma once
#include "config/ini_scan.h"
#include "config/line_reader.h"
#include "config/talvini.h"

// One rewrite of the file: the copy of its former contents read line by
// line, the file written from its start a block at a time.
struct Rewrite {
  LineReader* in;          // the copy
  int out;                 // the configuration file
  char* out_buf;           // kWrBufSize bytes (IniStorage::out): written bytes not yet in the file
  unsigned out_len;        // bytes waiting in out_buf
  int error;               // reason of the first failed write, or 0
  const TalvIni* ini;      // the values to write
  const TalvIni* as_read;  // the values the copy reads as: equal ones keep their lines
  const IniScan* scan;     // where the copy's settings stand; nullptr: no line is added
  int32_t line;            // lines of the copy taken so far
  char line_end[3];        // the file's line end as last seen, for an added line
};

// Writes the new contents through rw; returns 0 or a reason.
using Rewriter = int (*)(Rewrite* rw);

// What becomes of the copy once the file holds its new contents.
enum class KeepAs { Backup, Numbered };

// Appends length bytes to the file being rewritten, through out_buf: a
// block is written whenever it is full. False (and rw->error set) when a
// block could not be written whole, or an earlier write failed.
bool WriteOut(Rewrite* rw, const char* data, int length);

// Writes what waits in out_buf; false (and rw->error set) when it could
// not be written whole, or an earlier write failed.
bool FlushOut(Rewrite* rw);

// Fills report, when given, with what failed (what: a format with one %s,
// where) and the reason err; returns err.
int ReportFailure(SaveReport* report, int err, const char* what, const char* where);

// Replaces the contents of the file open on handle, named path: copies
// them to TALVORN.$$$ beside it (complete and on the disk before the file
// is touched), rewrites the file with rewrite(rw), ends it there, and gives
// the copy its lasting name: TALVORN.BAK, or the first free TALVORN.nnn
// (whose name then goes into report->text). On a failure the former
// contents are put back and the copy removed. Returns 0 or the reason,
// report->text then saying what failed.
int SaveThroughCopy(int handle, const char* path, Rewriter rewrite, Rewrite* rw, KeepAs keep,
                    SaveReport* report);

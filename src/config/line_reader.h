// The line reader of TALVORN.INI: a 4096-byte read buffer over a file
// handle and the lines cut from it. Each read, check or save makes one and
// hands it to these routines by pointer.
#pragma once
#include <cstdint>

#include "config/ini_storage.h"

inline constexpr int kLineMax = 251;  // characters kept of a line

struct LineReader {
  int RdHandle;                // the file the buffer reads from
  char* RdBuf;                 // kRdBufSize bytes (IniStorage::in): the last block read
  unsigned RdPos;              // next character to hand out
  unsigned RdEnd;              // end of the valid bytes
  bool RdEof;                  // the last block was the file's last: read no more
  int RdError;                 // reason of a failed read or rewind since ResetRdBuffer, or 0
  char LineBuf[kLineMax + 1];  // the current line, without its line end
  int16_t LineLen;             // characters in LineBuf
  bool LineGoesOn;             // the physical line is longer than LineBuf; its rest is unread
  char LineEnd[3];             // the line end as read: CR LF, LF CR, CR, LF, or none at the end
};

// Next character of the reader's file, or -1 at its end. A failed read
// ends the file (and sets RdError) until the next ResetRdBuffer.
int ReadCharFmINI(LineReader* r);

// Makes r read the file on handle from its start, through block
// (kRdBufSize bytes).
void StartLines(LineReader* r, int handle, char* block);

// Empties the read buffer and moves the reader's file to its start.
void ResetRdBuffer(LineReader* r);

// Reads the next line into LineBuf: CR LF, LF CR, CR and LF each end a line
// and are kept in LineEnd, not in the line. Of a longer line the first
// kLineMax characters are stored and LineGoesOn is set; what is left of it
// is passed over by the next call unless RdLineRest takes it first.
// Returns false when no character was left for a line.
bool RdStrFmFile(LineReader* r);

// Hands out the next characters (at most cap) of the current physical line
// beyond those already read; clears LineGoesOn (and sets LineEnd) once its
// line end is taken.
int RdLineRest(LineReader* r, char* buf, int cap);

// Passes over what is left of the current physical line, its line end
// included.
void RdSkipRest(LineReader* r);

// Inside the configuration file module: the read buffer, the line reader
// and the key comparison that the reader and the writer share, and the
// save through a copy that both use to replace the file's contents.
#pragma once
#include <cstdint>

#include "config/talvini.h"

inline constexpr unsigned kRdBufSize = 4096;  // one block read
inline constexpr int kLineMax = 251;          // characters kept of a line

// ---- read buffer and line reader (talvini_read.cpp) ----

extern int RdHandle;            // the file the buffer reads from
extern char RdBuf[kRdBufSize];  // also the block buffer of a copy
extern char LineBuf[kLineMax + 1];
extern int16_t LineLen;  // characters in LineBuf
extern bool LineGoesOn;  // the physical line is longer than LineBuf; its rest is unread
extern int RdError;      // reason of a failed read or rewind since ResetRdBuffer, or 0

// Next character of the read handle's file, or -1 at its end. A failed
// read ends the file (and sets RdError) until the next ResetRdBuffer.
int ReadCharFmINI();

// Empties the read buffer and moves the read handle to the file's start.
void ResetRdBuffer();

// Reads the next line into buffer (kLineMax + 1 characters): CR, LF and
// CR LF each end a line and are not stored. Of a longer line the first
// kLineMax characters are stored and LineGoesOn is set; what is left of it
// is passed over by the next call unless RdLineRest takes it first.
// Returns false when no character was left for a line.
bool RdStrFmFile(char* buffer);

// Hands out the next characters (at most cap) of the current physical line
// beyond those already read; clears LineGoesOn once its line end is taken.
int RdLineRest(char* buf, int cap);

// Case-blind prefix test: the position in text after key when text begins
// with key, else nullptr.
const char* Compare(const char* key, const char* text);
const char* SkipSpace(const char* text);  // past blanks and tabs
int16_t StrLen(const char* text);

// ---- saving through a copy (talvini_write.cpp) ----

// Writes the new contents through WrHandle, reading the former ones, if it
// needs them, line by line through the read handle; returns 0 or a reason.
using Rewriter = int (*)(const TalvIni* ini);
extern int WrHandle;

// Replaces the contents of the file open on handle: copies them to a new
// file with a generated name beside it, rewrites the file with rewrite(ini),
// ends it there and renames the copy to TALVORN.BAK. path names the file
// (see WriteTalvIni). On a failure the former contents are put back and the
// copy removed; returns 0 or the reason for dosfile::error_text.
int SaveThroughCopy(int handle, const char* path, Rewriter rewrite, const TalvIni* ini);

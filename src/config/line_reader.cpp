// Lines of TALVORN.INI through a 4096-byte read buffer.
#include "config/line_reader.h"

#include <cerrno>
#include <cstring>

#include "platform/dosfile.h"

namespace {

// The second character of a two-character line end (LF after CR, CR after
// LF) belongs to it; anything else is left for the next line.
void TakeLineEnd(LineReader* r, int c) {
  r->LineEnd[0] = static_cast<char>(c);
  r->LineEnd[1] = '\0';
  const int partner = c == '\r' ? '\n' : '\r';
  const int next = ReadCharFmINI(r);
  if (next == partner) {
    r->LineEnd[1] = static_cast<char>(next);
    r->LineEnd[2] = '\0';
  } else if (next >= 0) {
    --r->RdPos;  // still in the buffer: the block it came from is the current one
  }
}

// Characters before the first CR or LF of the n at from (n when none).
// LF first: it ends most lines, so the search for CR before it is short.
unsigned LineEndIn(const char* from, unsigned n) {
  const void* lf = std::memchr(from, '\n', n);
  const unsigned before_lf = lf ? static_cast<unsigned>(static_cast<const char*>(lf) - from) : n;
  const void* cr = std::memchr(from, '\r', before_lf);
  return cr ? static_cast<unsigned>(static_cast<const char*>(cr) - from) : before_lf;
}

// True when the buffer holds a character to look at, reading the next
// block when it is used up.
bool Filled(LineReader* r) {
  if (r->RdPos < r->RdEnd) return true;
  if (ReadCharFmINI(r) < 0) return false;
  --r->RdPos;
  return true;
}

// Copies characters of the current physical line into buf, at most cap,
// a block at a time. At its line end (taken into LineEnd) or the file's end
// LineGoesOn is cleared; with cap characters copied and the line not yet
// ended, it is set. Returns the characters copied.
int TakeLine(LineReader* r, char* buf, int cap) {
  int n = 0;
  for (;;) {
    if (n == cap) {
      r->LineGoesOn = true;
      return n;
    }
    if (!Filled(r)) {
      r->LineGoesOn = false;
      r->LineEnd[0] = '\0';
      return n;
    }
    const char* from = r->RdBuf + r->RdPos;
    const unsigned avail = r->RdEnd - r->RdPos, room = static_cast<unsigned>(cap - n);
    const unsigned span = avail < room ? avail : room;
    const unsigned take = LineEndIn(from, span);
    std::memcpy(buf + n, from, take);
    n += static_cast<int>(take);
    r->RdPos += take;
    if (take < span) {  // stopped at a line end
      r->LineGoesOn = false;
      TakeLineEnd(r, static_cast<unsigned char>(r->RdBuf[r->RdPos++]));
      return n;
    }
  }
}

}  // namespace

int ReadCharFmINI(LineReader* r) {
  if (r->RdPos < r->RdEnd) return static_cast<unsigned char>(r->RdBuf[r->RdPos++]);
  if (r->RdEof) return -1;
  int n = dosfile::read(r->RdHandle, r->RdBuf, kRdBufSize);
  r->RdPos = r->RdEnd = 0;
  if (n <= 0) {
    if (n < 0) r->RdError = dosfile::last_error() ? dosfile::last_error() : EIO;
    r->RdEof = true;
    return -1;
  }
  r->RdEof = n < static_cast<int>(kRdBufSize);
  r->RdEnd = static_cast<unsigned>(n);
  return static_cast<unsigned char>(r->RdBuf[r->RdPos++]);
}

void StartLines(LineReader* r, int handle, char* block) {
  r->RdHandle = handle;
  r->RdBuf = block;
  r->LineBuf[0] = '\0';
  r->LineLen = 0;
  ResetRdBuffer(r);
}

void ResetRdBuffer(LineReader* r) {
  r->RdPos = r->RdEnd = 0;
  r->RdEof = false;
  r->LineGoesOn = false;
  r->LineEnd[0] = '\0';
  r->RdError = 0;
  if (dosfile::rewind(r->RdHandle) != 0) {
    r->RdError = dosfile::last_error();
    r->RdEof = true;
  }
}

int RdLineRest(LineReader* r, char* buf, int cap) {
  return r->LineGoesOn ? TakeLine(r, buf, cap) : 0;
}

void RdSkipRest(LineReader* r) {
  char sink[256];
  while (r->LineGoesOn) TakeLine(r, sink, sizeof sink);
}

bool RdStrFmFile(LineReader* r) {
  RdSkipRest(r);
  r->LineEnd[0] = '\0';
  r->LineLen = static_cast<int16_t>(TakeLine(r, r->LineBuf, kLineMax));
  r->LineBuf[r->LineLen] = '\0';
  return r->LineLen > 0 || r->LineEnd[0] != '\0';
}

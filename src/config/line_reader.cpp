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

// Passes over what is left of a line longer than LineBuf, line end included.
void SkipLineRest(LineReader* r) {
  while (r->LineGoesOn) {
    if (!Filled(r)) {
      r->LineGoesOn = false;
      break;
    }
    r->RdPos += LineEndIn(r->RdBuf + r->RdPos, r->RdEnd - r->RdPos);
    if (r->RdPos < r->RdEnd) {
      r->LineGoesOn = false;
      TakeLineEnd(r, static_cast<unsigned char>(r->RdBuf[r->RdPos++]));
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
  int n = 0;
  while (r->LineGoesOn && n < cap) {
    int c = ReadCharFmINI(r);
    if (c < 0 || c == '\n' || c == '\r') {
      if (c >= 0)
        TakeLineEnd(r, c);
      else
        r->LineEnd[0] = '\0';
      r->LineGoesOn = false;
      break;
    }
    buf[n++] = static_cast<char>(c);
  }
  return n;
}

bool RdStrFmFile(LineReader* r) {
  SkipLineRest(r);

  r->LineLen = 0;
  r->LineEnd[0] = '\0';
  bool any = false;
  for (;;) {
    if (!Filled(r)) break;
    // The rest of the line as far as it is in the buffer and fits the line.
    const char* from = r->RdBuf + r->RdPos;
    unsigned room = static_cast<unsigned>(kLineMax - r->LineLen);
    unsigned n = r->RdEnd - r->RdPos < room ? r->RdEnd - r->RdPos : room;
    const unsigned take = LineEndIn(from, n);
    std::memcpy(r->LineBuf + r->LineLen, from, take);
    r->LineLen = static_cast<int16_t>(r->LineLen + take);
    r->RdPos += take;
    any = any || take > 0;
    if (take < n) {  // stopped at a line end
      any = true;
      TakeLineEnd(r, static_cast<unsigned char>(r->RdBuf[r->RdPos++]));
      break;
    }
    if (r->LineLen == kLineMax) {
      r->LineGoesOn = true;
      break;
    }
  }
  r->LineBuf[r->LineLen] = '\0';
  return any;
}

int16_t StrLen(const char* text) {
  int16_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

const char* Compare(const char* key, const char* text) {
  for (; *key != '\0'; ++key, ++text) {
    char c = *text;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *key) return nullptr;  // also at the text's end: *key is never NUL here
  }
  return text;
}

const char* SkipSpace(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

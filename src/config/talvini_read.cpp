// Reading TALVORN.INI: every key is looked up by a fresh scan of the file
// from its start, through a 4096-byte read buffer and a line reader.
#include <cerrno>

#include "config/inifile.h"
#include "platform/dosfile.h"

// ---- read buffer and line reader ----

int RdHandle = -1;
char RdBuf[kRdBufSize];
char LineBuf[kLineMax + 1];
int16_t LineLen = 0;
bool LineGoesOn = false;
int RdError = 0;

namespace {

unsigned RdPos = 0;   // next character to hand out
unsigned RdEnd = 0;   // end of the valid bytes
bool RdEof = false;   // the last block was the file's last: read no more
bool SkipLf = false;  // a CR ended the last line: an LF right after it belongs to it

// The next character with the LF of a CR LF pair taken out.
int NextChar() {
  int c = ReadCharFmINI();
  if (SkipLf) {
    SkipLf = false;
    if (c == '\n') c = ReadCharFmINI();
  }
  return c;
}

}  // namespace

int ReadCharFmINI() {
  if (RdPos < RdEnd) return static_cast<unsigned char>(RdBuf[RdPos++]);
  if (RdEof) return -1;
  int n = dosfile::read(RdHandle, RdBuf, kRdBufSize);
  RdPos = RdEnd = 0;
  if (n <= 0) {
    if (n < 0) RdError = dosfile::last_error() ? dosfile::last_error() : EIO;
    RdEof = true;
    return -1;
  }
  RdEof = n < static_cast<int>(kRdBufSize);
  RdEnd = static_cast<unsigned>(n);
  return static_cast<unsigned char>(RdBuf[RdPos++]);
}

void ResetRdBuffer() {
  RdPos = RdEnd = 0;
  RdEof = false;
  SkipLf = false;
  LineGoesOn = false;
  RdError = 0;
  if (dosfile::rewind(RdHandle) != 0) {
    RdError = dosfile::last_error();
    RdEof = true;
  }
}

int RdLineRest(char* buf, int cap) {
  int n = 0;
  while (LineGoesOn && n < cap) {
    int c = NextChar();
    if (c < 0 || c == '\n' || c == '\r') {
      SkipLf = c == '\r';
      LineGoesOn = false;
      break;
    }
    buf[n++] = static_cast<char>(c);
  }
  return n;
}

bool RdStrFmFile(char* buffer) {
  char sink[64];
  while (LineGoesOn) RdLineRest(sink, sizeof sink);

  LineLen = 0;
  bool any = false;
  for (;;) {
    int c = NextChar();
    if (c < 0) break;
    any = true;
    if (c == '\r') {
      SkipLf = true;
      break;
    }
    if (c == '\n') break;
    buffer[LineLen++] = static_cast<char>(c);
    if (LineLen == kLineMax) {
      LineGoesOn = true;
      break;
    }
  }
  buffer[LineLen] = '\0';
  return any;
}

int16_t StrLen(const char* text) {
  int16_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

const char* Compare(const char* key, const char* text) {
  int16_t n = StrLen(key);
  for (int16_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != key[i]) return nullptr;  // also at the text's end: key[i] is never NUL
  }
  return text + n;
}

const char* SkipSpace(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

// ---- the reader ----

namespace {

PortPara PortParaTable[kIniPorts];  // retained per-port settings, for the whole run
bool TableSet = false;              // PortParaTable holds the built-in defaults or later reads
int16_t MaxPortValue = 0;
const char* ValuePos = nullptr;  // first character after the "=" of the key last found

// The port keys in lookup order; the fourth character takes the port digit.
struct ReadKey {
  char text[12];
  int16_t key;  // index into kPortKeys
};
ReadKey KeyTemplates[9] = {
    {"COMxIRQ", 2},    {"COMxADDR", 0},    {"COMxTYPE", 1},    {"COMxLOCK", 3}, {"COMxSPEED", 4},
    {"COMxPARITY", 5}, {"COMxCHARLEN", 6}, {"COMxSTOPBIT", 7}, {"COMxFIFO", 8},
};

// Finds the first line that begins with key. It decides: found when "="
// follows the key (blanks and tabs between them allowed), otherwise the key
// counts as missing.
bool CheckParameter(const char* key) {
  ResetRdBuffer();
  while (RdStrFmFile(LineBuf)) {
    const char* p = Compare(key, LineBuf);
    if (p == nullptr) continue;
    p = SkipSpace(p);
    if (*p != '=') return false;
    ValuePos = p + 1;
    return true;
  }
  return false;
}

// Decimal or hexadecimal digits, letters in either case; the number wraps
// at 16 bits. any tells whether there was a digit at all.
uint16_t StrToWord(const char* text, int base, bool* any) {
  uint16_t v = 0;
  *any = false;
  for (;; ++text) {
    int d;
    char c = *text;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'Z') {
      d = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'z') {
      d = c - 'a' + 10;
    } else {
      break;
    }
    if (d >= base) break;
    v = static_cast<uint16_t>(v * base + d);
    *any = true;
  }
  return v;
}

// The code of the keyword that value begins with, or -1. When two keywords
// match ("1" and "1.5") the longer one wins.
int16_t CmpStrToDec(const char* value, const KeywordTable& table) {
  int16_t code = -1;
  int16_t best = 0;
  for (int16_t i = 0; i < table.count; ++i) {
    if (Compare(table.words[i], value) == nullptr) continue;
    int16_t len = StrLen(table.words[i]);
    if (len > best) {
      best = len;
      code = i;
    }
  }
  return code;
}

void CheckPortPara(int n) {
  for (ReadKey& t : KeyTemplates) t.text[3] = static_cast<char>('0' + n);
  PortPara& e = PortParaTable[n - 1];
  e.Speed = 2;  // 57600
  e.Parity = 0;
  e.CharLen = 8;
  e.Stop = 0;  // 1 stop bit

  for (const ReadKey& t : KeyTemplates) {
    if (!CheckParameter(t.text)) continue;
    const PortKey& k = kPortKeys[t.key];
    bool any;
    switch (k.form) {
      case ValueForm::Hex:
        e.*k.para = static_cast<int16_t>(StrToWord(ValuePos, 16, &any));
        break;
      case ValueForm::Decimal: {
        uint16_t v = StrToWord(ValuePos, 10, &any);
        if (k.para == &PortPara::CharLen && (!any || v < 5 || v > 8)) v = 8;
        e.*k.para = static_cast<int16_t>(v);
        break;
      }
      case ValueForm::Keyword: {
        int16_t code = CmpStrToDec(ValuePos, k.words);
        if (code >= 0) e.*k.para = code;
        break;
      }
    }
  }
}

// The MAXPORT digit, or -1 when the line is missing or its value does not
// begin with a digit from 0 to 4.
int FindMaxPort() {
  if (!CheckParameter("MAXPORT")) return -1;
  if (*ValuePos < '0' || *ValuePos > '4') return -1;
  return *ValuePos - '0';
}

int WriteDefaultText(const TalvIni*) {
  int n = InitTalvIni(WrHandle);
  if (n == static_cast<int>(kDefaultIniLen)) return 0;
  return dosfile::last_error() ? dosfile::last_error() : ENOSPC;
}

// Gives the file the default text. An empty file takes it directly (and is
// emptied again if that fails); former contents are first kept as
// TALVORN.BAK, and stay untouched when that cannot be done.
bool ReplaceWithDefault(int handle) {
  long size = dosfile::size(handle);
  if (size < 0) return false;
  if (size > 0) return SaveThroughCopy(handle, "", WriteDefaultText, nullptr) == 0;
  if (dosfile::rewind(handle) != 0) return false;
  WrHandle = handle;
  if (WriteDefaultText(nullptr) == 0 && dosfile::truncate_here(handle) == 0) return true;
  if (dosfile::rewind(handle) == 0) dosfile::truncate_here(handle);
  return false;
}

void CopyToRecord(int16_t max_port, const PortPara* table, TalvIni* ini) {
  ini->MaxPort = max_port;
  for (int i = 0; i < kIniPorts; ++i)
    for (const PortKey& k : kPortKeys) (ini->*k.field)[i] = table[i].*k.para;
}

}  // namespace

int ReadTalvIni(int handle, TalvIni* ini) {
  if (!TableSet) {
    for (int i = 0; i < kIniPorts; ++i) PortParaTable[i] = kBuiltInPortPara[i];
    TableSet = true;
  }
  RdHandle = handle;

  // One replacement at most: if the default text does not give a MAXPORT
  // line either, the file takes no data and trying again would never end.
  // A file that could not be read is never replaced.
  int max_port = FindMaxPort();
  if (max_port < 0 && RdError == 0 && ReplaceWithDefault(handle)) {
    RdHandle = handle;
    max_port = FindMaxPort();
  }
  if (max_port < 0) {
    CopyToRecord(4, kBuiltInPortPara, ini);
    return ini->MaxPort;
  }

  MaxPortValue = static_cast<int16_t>(max_port);
  for (int n = 1; n <= MaxPortValue; ++n) CheckPortPara(n);
  CopyToRecord(MaxPortValue, PortParaTable, ini);
  return MaxPortValue;
}

// Reading TALVORN.INI: every key is looked up by a fresh scan of the file
// from its start, through the line reader.
#include <cerrno>

#include "config/line_reader.h"
#include "config/save_copy.h"
#include "config/talvini.h"
#include "platform/dosfile.h"

// ---- the reader ----

namespace {

LineReader Rd;                      // the file being read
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
  ResetRdBuffer(&Rd);
  while (RdStrFmFile(&Rd)) {
    const char* p = Compare(key, Rd.LineBuf);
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

int WriteDefaultText(Rewrite* rw) {
  return WriteOut(rw, kDefaultIni, static_cast<int>(kDefaultIniLen)) ? 0 : rw->error;
}

void CopyToRecord(int16_t max_port, const PortPara* table, TalvIni* ini) {
  ini->MaxPort = max_port;
  for (int i = 0; i < kIniPorts; ++i)
    for (const PortKey& k : kPortKeys) (ini->*k.field)[i] = table[i].*k.para;
}

}  // namespace

bool HasValidMaxPort(int handle) {
  Rd.RdHandle = handle;
  return FindMaxPort() >= 0;
}

int ReplaceTalvIni(int handle, const char* path, SaveReport* report) {
  report->error = 0;
  report->text[0] = '\0';
  const long size = dosfile::size(handle);
  if (size != 0) {
    Rewrite rw{};
    return SaveThroughCopy(handle, path, WriteDefaultText, &rw, KeepAs::Numbered, report);
  }
  // An empty file has nothing to keep: it takes the text directly, and is
  // emptied again if that fails.
  Rewrite rw{};
  rw.out = handle;
  int err = dosfile::writable(handle) ? 0 : EACCES;
  if (err == 0 && dosfile::rewind(handle) != 0) err = dosfile::last_error();
  if (err == 0) err = WriteDefaultText(&rw);
  if (err == 0 && (dosfile::truncate_here(handle) != 0 || dosfile::sync(handle) != 0))
    err = dosfile::last_error();
  if (err != 0 && dosfile::writable(handle) && dosfile::rewind(handle) == 0)
    dosfile::truncate_here(handle);
  report->error = err;
  return err;
}

int ReadTalvIni(int handle, TalvIni* ini) {
  if (!TableSet) {
    for (int i = 0; i < kIniPorts; ++i) PortParaTable[i] = kBuiltInPortPara[i];
    TableSet = true;
  }
  Rd.RdHandle = handle;

  // One replacement at most: if the default text does not give a MAXPORT
  // line either, the file takes no data and trying again would never end.
  // A file that could not be read is never replaced.
  int max_port = FindMaxPort();
  SaveReport report;
  if (max_port < 0 && Rd.RdError == 0 && ReplaceTalvIni(handle, "", &report) == 0) {
    Rd.RdHandle = handle;
    max_port = FindMaxPort();
  }
  if (max_port < 0) {
    CopyToRecord(4, kBuiltInPortPara, ini);
    return ini->MaxPort;
  }

  // Every port the editor shows is read, whatever MAXPORT says: the file's
  // own values are what a save must keep.
  MaxPortValue = static_cast<int16_t>(max_port);
  for (int n = 1; n <= kEditPorts; ++n) CheckPortPara(n);
  CopyToRecord(MaxPortValue, PortParaTable, ini);
  return MaxPortValue;
}

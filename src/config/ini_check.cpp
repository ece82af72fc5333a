// Checking TALVORN.INI against the reader's rules. Two passes through the
// configuration module's line reader: the first finds, for every key, the
// line that decides it (the first line that begins with it); the second
// goes through the lines in order and reports what each one makes the
// reader or the writer do differently from what it seems to say.
#include "config/ini_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/ini_values.h"
#include "config/line_reader.h"

namespace {

constexpr const char* kMaxPortName = "MAXPORT";
constexpr const char* kReplaced = "the editor would replace the file with the default text";

// ---- the line reader, as this module uses it ----

LineReader Rd;

void LinesFrom(int handle) {
  Rd.RdHandle = handle;
  ResetRdBuffer(&Rd);
}

// The next physical line; *rest counts its characters beyond the kLineMax
// held in the line buffer. False at the end of the file.
bool NextLine(int* rest) {
  if (!RdStrFmFile(&Rd)) return false;
  *rest = 0;
  char sink[64];
  while (Rd.LineGoesOn) *rest += RdLineRest(&Rd, sink, sizeof sink);
  return true;
}

const char* Line() {
  return Rd.LineBuf;
}
int ReadFailure() {
  return Rd.RdError;
}

// ---- how a line begins ----

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The index into kPortKeys of the key that line begins with ("COM", a
// digit 1 to 4, a key name), with *port set and *after just behind it; -1
// when it begins with none.
int PortKeyAt(const char* line, int* port, const char** after) {
  const char* p = Compare("COM", line);
  if (p == nullptr || *p < '1' || *p > '0' + kEditPorts) return -1;
  *port = *p - '0';
  for (int k = 0; k < 9; ++k) {
    const char* q = Compare(kPortKeys[k].name, p + 1);
    if (q == nullptr) continue;
    *after = q;
    return k;
  }
  return -1;
}

// The "=" that follows the key (after blanks), or nullptr.
const char* EqualsAfter(const char* after) {
  const char* p = SkipSpace(after);
  return *p == '=' ? p : nullptr;
}

void Place(KeyPlace* place, int32_t line, const char* after) {
  const bool set = EqualsAfter(after) != nullptr;
  if (place->line == 0) {
    place->line = line;
    place->set = set;
  }
  if (set && place->set_line == 0) place->set_line = line;
}

// ---- texts of findings ----

FindingSink Sink = nullptr;
int Warnings = 0;

void Report(int32_t line, FindingKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void Report(int32_t line, FindingKind kind, const char* format, ...) {
  char text[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (kind == FindingKind::Warning) ++Warnings;
  Sink(line, kind, text);
}

// The value as a message quotes it: up to a remark, without trailing
// blanks, at most 40 characters. Control characters become "?", so that a
// file cannot send the terminal that shows the message anything but text.
const char* Quoted(const char* value) {
  static char text[48];
  int n = 0;
  while (value[n] != '\0' && value[n] != ';' && n < 40) ++n;
  const bool cut = value[n] != '\0' && value[n] != ';';
  while (n > 0 && IsBlank(value[n - 1])) --n;
  std::snprintf(text, sizeof text, "%.*s%s", n, value, cut ? "..." : "");
  for (char* p = text; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = '?';
  return text;
}

// The word a line begins with ("COM1ADDRESS"), at most 31 characters.
const char* Word(const char* line) {
  static char word[32];
  int n = 0;
  while (IsWordChar(line[n]) && n < 31) ++n;
  std::snprintf(word, sizeof word, "%.*s", n, line);
  return word;
}

// The line that decides a key is not a setting: it makes the key count as
// missing, and any later setting of it goes unread.
void ReportMadeMissing(int32_t line, const char* key, const KeyPlace& place, const char* outcome) {
  const char* word = Word(Line());
  char later[48] = "";
  if (place.set_line != 0)
    std::snprintf(later, sizeof later, "; line %d is never read", static_cast<int>(place.set_line));
  if (std::strlen(word) > std::strlen(key))
    Report(line, FindingKind::Warning, "%s begins with %s and makes %s count as missing%s%s", word,
           key, key, later, outcome);
  else
    Report(line, FindingKind::Warning, "no \"=\" after %s: %s counts as missing%s%s", key, key,
           later, outcome);
}

// A line that sets a key which an earlier line decided.
void ReportNotDeciding(int32_t line, const char* key, const KeyPlace& place) {
  if (place.set)
    Report(line, FindingKind::Warning, "%s is set again: line %d is read, this one never", key,
           static_cast<int>(place.line));
  else
    Report(line, FindingKind::Warning,
           "%s is never read: line %d, which begins with %s, makes it count as missing", key,
           static_cast<int>(place.line), key);
}

// A line after the deciding one that begins with the key but has no "="
// after it: a longer name, or a key without "=".
void ReportSetsNothing(int32_t line, const char* key) {
  const char* word = Word(Line());
  if (std::strlen(word) > std::strlen(key))
    Report(line, FindingKind::Warning, "%s is not a key: this line sets nothing", word);
  else
    Report(line, FindingKind::Warning, "no \"=\" after %s: this line sets nothing", key);
}

// ---- the checks of one line ----

const IniScan* Scan = nullptr;
const TalvIni* AsRead = nullptr;
bool PortNoted[kEditPorts];

void CheckMaxPort(int32_t line, const char* after) {
  const KeyPlace& place = Scan->maxport;
  const char* eq = EqualsAfter(after);
  if (line != place.line) {
    if (eq != nullptr)
      ReportNotDeciding(line, kMaxPortName, place);
    else
      ReportSetsNothing(line, kMaxPortName);
    return;
  }
  if (eq == nullptr) {
    char outcome[80];
    std::snprintf(outcome, sizeof outcome, ": %s", kReplaced);
    ReportMadeMissing(line, kMaxPortName, place, outcome);
    return;
  }
  const char* value = eq + 1;
  if (IsBlank(*value))
    Report(line, FindingKind::Warning,
           "blank after \"=\": MAXPORT must begin with a digit from 0 to 4, or %s", kReplaced);
  else if (Scan->max_port < 0)
    Report(line, FindingKind::Warning, "MAXPORT value \"%s\" is not a digit from 0 to 4: %s",
           Quoted(value), kReplaced);
  else if (!OnlyRemarkFollows(value + 1))
    Report(line, FindingKind::Warning, "MAXPORT value \"%s\" is read as %d", Quoted(value),
           Scan->max_port);
}

// What a keyword that matches nothing leaves in the field, when known.
const char* KeptValue(int port, int key) {
  static char text[40];
  text[0] = '\0';
  if (AsRead == nullptr) return text;
  char value[16];
  FormatIniValue(static_cast<int16_t>(key), (AsRead->*kPortKeys[key].field)[port - 1], value,
                 sizeof value);
  std::snprintf(text, sizeof text, ": read as %s", value);
  return text;
}

void CheckKeyword(int32_t line, const char* name, int port, int key, const char* value) {
  const PortKey& k = kPortKeys[key];
  if (IsBlank(*value)) {
    Report(line, FindingKind::Warning, "blank after \"=\": %s matches no keyword%s", name,
           KeptValue(port, key));
    return;
  }
  const char* end = nullptr;
  const int16_t code = MatchKeyword(value, k.words, &end);
  if (code < 0) {
    char valid[120];
    ValidValuesText(static_cast<int16_t>(key), valid, sizeof valid);
    Report(line, FindingKind::Warning, "%s value \"%s\" is none of %s%s", name, Quoted(value),
           valid, KeptValue(port, key));
    return;
  }
  // The LOCK keyword may carry speed and framing after a comma; the
  // reader passes over them.
  const bool lock_form = k.para == &PortPara::Lock && *end == ',';
  if (!lock_form && !OnlyRemarkFollows(end))
    Report(line, FindingKind::Warning, "%s value \"%s\" is read as %s", name, Quoted(value),
           k.words.words[code]);
}

void CheckNumber(int32_t line, const char* name, int key, const char* value) {
  const PortKey& k = kPortKeys[key];
  const bool hex = k.form == ValueForm::Hex;
  const bool charlen = k.para == &PortPara::CharLen;
  const char* shown = hex ? "%s value \"%s\" is read as %X" : "%s value \"%s\" is read as %d";
  if (IsBlank(*value)) {
    Report(line, FindingKind::Warning, "blank after \"=\": %s is read from the blank, as %d", name,
           charlen ? 8 : 0);
    return;
  }
  int digits = 0;
  const char* end = nullptr;
  const int32_t v = ReadDigits(value, hex ? 16 : 10, &digits, &end);
  if (digits == 0) {
    // An empty address is how the file writes address 0.
    if (hex && OnlyRemarkFollows(value)) return;
    if (OnlyRemarkFollows(value))
      Report(line, FindingKind::Warning, "%s has no value: read as %d", name, charlen ? 8 : 0);
    else
      Report(line, FindingKind::Warning, "%s value \"%s\" has no digits: read as %d", name,
             Quoted(value), charlen ? 8 : 0);
    return;
  }
  if (v > 0xFFFF) {
    Report(line, FindingKind::Warning, "%s value \"%s\" does not fit in 16 bits", name,
           Quoted(value));
    return;
  }
  if (charlen && (v < 5 || v > 8)) {
    Report(line, FindingKind::Warning, "%s %d is outside 5 to 8: read as 8", name,
           static_cast<int>(v));
    return;
  }
  if (!OnlyRemarkFollows(end)) Report(line, FindingKind::Warning, shown, name, Quoted(value), v);
}

void CheckPortKey(int32_t line, int port, int key, const char* after) {
  char name[16];
  IniKeyName(IniKey{static_cast<int16_t>(port), static_cast<int16_t>(key)}, name, sizeof name);
  const KeyPlace& place = Scan->keys[port - 1][key];
  const char* eq = EqualsAfter(after);
  if (line != place.line) {
    if (eq != nullptr)
      ReportNotDeciding(line, name, place);
    else
      ReportSetsNothing(line, name);
    return;
  }
  if (eq == nullptr) {
    ReportMadeMissing(line, name, place, "");
    return;
  }
  if (Scan->max_port >= 0 && port > Scan->max_port && !PortNoted[port - 1]) {
    PortNoted[port - 1] = true;
    Report(line, FindingKind::Note,
           "COM%d is beyond MAXPORT=%d: the driver does not read its settings", port,
           Scan->max_port);
  }
  if (kPortKeys[key].form == ValueForm::Keyword)
    CheckKeyword(line, name, port, key, eq + 1);
  else
    CheckNumber(line, name, key, eq + 1);
}

// A line that looks like a setting (a word, blanks, "=") but that no key
// of the reader matches.
void CheckOtherLine(int32_t line, const char* text) {
  const char* word_end = text;
  while (IsWordChar(*word_end)) ++word_end;
  if (word_end == text || EqualsAfter(word_end) == nullptr) return;
  const char* p = Compare("COM", text);
  if (p == nullptr || *p < '0' || *p > '9') return;
  if (*p >= '1' && *p <= '0' + kEditPorts && !(p[1] >= '0' && p[1] <= '9')) {
    Report(line, FindingKind::Warning, "%s is not a key: this line sets nothing", Word(text));
    return;
  }
  // COM5 and above, COM0, COM10 ...
  const char* digits_end = p;
  while (*digits_end >= '0' && *digits_end <= '9') ++digits_end;
  Report(line, FindingKind::Note, "COM%.*s is never read: the file sets COM1 to COM%d only",
         static_cast<int>(digits_end - p), p, kEditPorts);
}

void CheckLine(int32_t line, int rest) {
  const char* text = Line();
  if (rest > 0)
    Report(line, FindingKind::Warning,
           "line of %d characters is longer than %d: it is read in pieces", kLineMax + rest,
           kLineMax);
  if (IsBlank(text[0])) {
    const char* p = SkipSpace(text);
    const char* com = Compare("COM", p);
    if (Compare(kMaxPortName, p) != nullptr || (com != nullptr && *com >= '0' && *com <= '9'))
      Report(line, FindingKind::Note, "leading blanks: this line is never read");
    return;
  }
  if (const char* after = Compare(kMaxPortName, text)) {
    CheckMaxPort(line, after);
    return;
  }
  int port = 0;
  const char* after = nullptr;
  const int key = PortKeyAt(text, &port, &after);
  if (key >= 0)
    CheckPortKey(line, port, key, after);
  else
    CheckOtherLine(line, text);
}

}  // namespace

int ScanTalvIni(int handle, IniScan* scan) {
  *scan = IniScan{};
  scan->max_port = -1;
  LinesFrom(handle);
  int32_t line = 0;
  int rest = 0;
  while (NextLine(&rest)) {
    ++line;
    const char* text = Line();
    if (const char* after = Compare(kMaxPortName, text)) {
      const bool first = scan->maxport.line == 0;
      Place(&scan->maxport, line, after);
      const char* eq = EqualsAfter(after);
      if (first && eq != nullptr && eq[1] >= '0' && eq[1] <= '0' + kEditPorts)
        scan->max_port = static_cast<int16_t>(eq[1] - '0');
      continue;
    }
    int port = 0;
    const char* after = nullptr;
    const int key = PortKeyAt(text, &port, &after);
    if (key >= 0) Place(&scan->keys[port - 1][key], line, after);
  }
  scan->error = ReadFailure();
  return scan->error;
}

int CheckTalvIni(int handle, const IniScan* scan, const TalvIni* as_read, FindingSink sink) {
  if (scan->error != 0) return -1;
  Sink = sink;
  Scan = scan;
  AsRead = as_read;
  Warnings = 0;
  for (bool& noted : PortNoted) noted = false;

  if (scan->maxport.line == 0) Report(1, FindingKind::Warning, "no MAXPORT line: %s", kReplaced);
  LinesFrom(handle);
  int32_t line = 0;
  int rest = 0;
  while (NextLine(&rest)) CheckLine(++line, rest);
  if (ReadFailure() != 0) return -1;
  return Warnings;
}

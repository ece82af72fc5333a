// Checking TALVORN.INI against the reader's rules. The reader's pass gives,
// for every key, the line that decides it (the first line that begins with
// it); the check goes through the lines in order and reports what each one
// makes the reader or the writer do differently from what it seems to
// say, in the grammar's own terms.
#include "config/ini_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/ini_grammar.h"
#include "config/ini_values.h"
#include "config/line_reader.h"

namespace {

constexpr const char* kReplaced = "the editor would replace the file with the default text";

// One check, made for each.
struct Check {
  LineReader lines;             // the file, line by line
  const IniScan* scan;          // where the reader finds each key
  const TalvIni* as_read;       // the record the reader made of the file, or nullptr
  FindingSink sink;             // where the findings go
  void* context;                // handed to sink
  int warnings;                 // warnings reported so far
  bool port_noted[kEditPorts];  // the port was noted as beyond MAXPORT
  char quoted[48];              // a value as the last message quoted it
  char word[32];                // the word a line begins with, for a message
  char kept[40];                // what a keyword of no table is read as, for a message
};

// The next physical line; *rest counts its characters beyond the kLineMax
// held in the line buffer. False at the end of the file.
bool NextLine(Check* c, int* rest) {
  if (!RdStrFmFile(&c->lines)) return false;
  *rest = 0;
  char sink[64];
  while (c->lines.LineGoesOn) *rest += RdLineRest(&c->lines, sink, sizeof sink);
  return true;
}

bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- texts of findings ----

void Report(Check* c, int32_t line, FindingKind kind, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void Report(Check* c, int32_t line, FindingKind kind, const char* format, ...) {
  char text[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (kind == FindingKind::Warning) ++c->warnings;
  c->sink(c->context, line, kind, text);
}

// The value as a message quotes it: up to a remark, without trailing
// blanks, at most 40 characters. Control characters become "?", so that a
// file cannot send the terminal that shows the message anything but text.
const char* Quoted(Check* c, const char* value) {
  int n = 0;
  while (value[n] != '\0' && value[n] != ';' && n < 40) ++n;
  const bool cut = value[n] != '\0' && value[n] != ';';
  while (n > 0 && IsBlank(value[n - 1])) --n;
  std::snprintf(c->quoted, sizeof c->quoted, "%.*s%s", n, value, cut ? "..." : "");
  for (char* p = c->quoted; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = '?';
  return c->quoted;
}

// The word a line begins with ("COM1ADDRESS"), at most 31 characters.
const char* Word(Check* c, const char* line) {
  int n = 0;
  while (IsWordChar(line[n]) && n < 31) ++n;
  std::snprintf(c->word, sizeof c->word, "%.*s", n, line);
  return c->word;
}

// The line that decides a key is not a setting: it makes the key count as
// missing, and any later setting of it goes unread.
void ReportMadeMissing(Check* c, int32_t line, const char* key, const KeyPlace& place,
                       const char* outcome) {
  const char* word = Word(c, c->lines.LineBuf);
  char later[48] = "";
  if (place.set_line != 0)
    std::snprintf(later, sizeof later, "; line %d is never read", static_cast<int>(place.set_line));
  if (std::strlen(word) > std::strlen(key))
    Report(c, line, FindingKind::Warning, "%s begins with %s and makes %s count as missing%s%s",
           word, key, key, later, outcome);
  else
    Report(c, line, FindingKind::Warning, "no \"=\" after %s: %s counts as missing%s%s", key, key,
           later, outcome);
}

// A line that sets a key which an earlier line decided.
void ReportNotDeciding(Check* c, int32_t line, const char* key, const KeyPlace& place) {
  if (place.set)
    Report(c, line, FindingKind::Warning, "%s is set again: line %d is read, this one never", key,
           static_cast<int>(place.line));
  else
    Report(c, line, FindingKind::Warning,
           "%s is never read: line %d, which begins with %s, makes it count as missing", key,
           static_cast<int>(place.line), key);
}

// A line after the deciding one that begins with the key but has no "="
// after it: a longer name, or a key without "=".
void ReportSetsNothing(Check* c, int32_t line, const char* key) {
  const char* word = Word(c, c->lines.LineBuf);
  if (std::strlen(word) > std::strlen(key))
    Report(c, line, FindingKind::Warning, "%s is not a key: this line sets nothing", word);
  else
    Report(c, line, FindingKind::Warning, "no \"=\" after %s: this line sets nothing", key);
}

// ---- the checks of one line ----

void CheckMaxPort(Check* c, int32_t line, const SettingLine& s) {
  const KeyPlace& place = c->scan->maxport;
  if (line != place.line) {
    if (s.eq != nullptr)
      ReportNotDeciding(c, line, kMaxPortName, place);
    else
      ReportSetsNothing(c, line, kMaxPortName);
    return;
  }
  if (s.eq == nullptr) {
    char outcome[80];
    std::snprintf(outcome, sizeof outcome, ": %s", kReplaced);
    ReportMadeMissing(c, line, kMaxPortName, place, outcome);
    return;
  }
  const int16_t max_port = c->scan->max_port;  // the reader's, from this line
  if (IsBlank(*s.value))
    Report(c, line, FindingKind::Warning,
           "blank after \"=\": MAXPORT must begin with a digit from 0 to 4, or %s", kReplaced);
  else if (max_port < 0)
    Report(c, line, FindingKind::Warning, "MAXPORT value \"%s\" is not a digit from 0 to 4: %s",
           Quoted(c, s.value), kReplaced);
  else if (!OnlyRemarkFollows(s.value + 1))
    Report(c, line, FindingKind::Warning, "MAXPORT value \"%s\" is read as %d", Quoted(c, s.value),
           max_port);
}

// What a keyword that matches nothing leaves in the field, when known.
const char* KeptValue(Check* c, const IniKey& key) {
  c->kept[0] = '\0';
  if (c->as_read == nullptr) return c->kept;
  char value[kValueTextSize];
  ValueText(key.key, (c->as_read->*kPortKeys[key.key].field)[key.port - 1], value);
  std::snprintf(c->kept, sizeof c->kept, ": read as %s", value);
  return c->kept;
}

void CheckKeyword(Check* c, int32_t line, const char* name, const IniKey& key, const char* value) {
  const PortKey& k = kPortKeys[key.key];
  if (IsBlank(*value)) {
    Report(c, line, FindingKind::Warning, "blank after \"=\": %s matches no keyword%s", name,
           KeptValue(c, key));
    return;
  }
  const char* end = nullptr;
  const int16_t code = MatchKeyword(value, k.words, &end);
  if (code < 0) {
    char valid[120];
    ValidValuesText(key.key, valid, sizeof valid);
    Report(c, line, FindingKind::Warning, "%s value \"%s\" is none of %s%s", name, Quoted(c, value),
           valid, KeptValue(c, key));
    return;
  }
  // The LOCK keyword may carry speed and framing after a comma; the
  // reader passes over them.
  const bool lock_form = k.para == &PortPara::Lock && *end == ',';
  if (!lock_form && !OnlyRemarkFollows(end))
    Report(c, line, FindingKind::Warning, "%s value \"%s\" is read as %s", name, Quoted(c, value),
           k.words.words[code]);
}

void CheckNumber(Check* c, int32_t line, const char* name, const IniKey& key, const char* value) {
  const bool hex = kPortKeys[key.key].form == ValueForm::Hex;
  int16_t stored = 0;
  ReadValue(key.key, value, &stored);  // what the reader keeps: a number always gives one
  const char* shown = hex ? "%s value \"%s\" is read as %X" : "%s value \"%s\" is read as %d";
  const int read_as = static_cast<uint16_t>(stored);
  if (IsBlank(*value)) {
    Report(c, line, FindingKind::Warning, "blank after \"=\": %s is read from the blank, as %d",
           name, read_as);
    return;
  }
  const IniNumber n = ReadNumber(value, hex ? 16 : 10);
  if (n.digits == 0) {
    // An empty address is how the file writes address 0.
    if (hex && OnlyRemarkFollows(value)) return;
    if (OnlyRemarkFollows(value))
      Report(c, line, FindingKind::Warning, "%s has no value: read as %d", name, read_as);
    else
      Report(c, line, FindingKind::Warning, "%s value \"%s\" has no digits: read as %d", name,
             Quoted(c, value), read_as);
    return;
  }
  if (n.whole > 0xFFFF) {
    Report(c, line, FindingKind::Warning, "%s value \"%s\" does not fit in 16 bits", name,
           Quoted(c, value));
    return;
  }
  const ReadRange* range = ReadRangeOf(key.key);
  if (range != nullptr && stored != n.whole) {
    Report(c, line, FindingKind::Warning, "%s %d is outside %d to %d: read as %d", name,
           static_cast<int>(n.whole), range->low, range->high, read_as);
    return;
  }
  if (!OnlyRemarkFollows(n.end))
    Report(c, line, FindingKind::Warning, shown, name, Quoted(c, value), read_as);
}

void CheckPortKey(Check* c, int32_t line, const SettingLine& s) {
  char name[16];
  IniKeyName(s.key, name, sizeof name);
  const int port = s.key.port;
  const KeyPlace& place = c->scan->keys[port - 1][s.key.key];
  if (line != place.line) {
    if (s.eq != nullptr)
      ReportNotDeciding(c, line, name, place);
    else
      ReportSetsNothing(c, line, name);
    return;
  }
  if (s.eq == nullptr) {
    ReportMadeMissing(c, line, name, place, "");
    return;
  }
  const int max_port = c->scan->max_port;
  if (max_port >= 0 && port > max_port && !c->port_noted[port - 1]) {
    c->port_noted[port - 1] = true;
    Report(c, line, FindingKind::Note,
           "COM%d is beyond MAXPORT=%d: the driver does not read its settings", port, max_port);
  }
  if (kPortKeys[s.key.key].form == ValueForm::Keyword)
    CheckKeyword(c, line, name, s.key, s.value);
  else
    CheckNumber(c, line, name, s.key, s.value);
}

// A line that looks like a setting (a word, blanks, "=") but that no key
// of the reader matches.
void CheckOtherLine(Check* c, int32_t line, const char* text) {
  const char* word_end = text;
  while (IsWordChar(*word_end)) ++word_end;
  if (word_end == text || *SkipSpace(word_end) != '=') return;
  const char* p = Compare(kPortPrefix, text);
  if (p == nullptr || *p < '0' || *p > '9') return;
  if (*p >= '1' && *p <= '0' + kEditPorts && !(p[1] >= '0' && p[1] <= '9')) {
    Report(c, line, FindingKind::Warning, "%s is not a key: this line sets nothing", Word(c, text));
    return;
  }
  // COM5 and above, COM0, COM10 ...
  const char* digits_end = p;
  while (*digits_end >= '0' && *digits_end <= '9') ++digits_end;
  Report(c, line, FindingKind::Note, "COM%.*s is never read: the file sets COM1 to COM%d only",
         static_cast<int>(digits_end - p), p, kEditPorts);
}

void CheckLine(Check* c, int32_t line, int rest) {
  const char* text = c->lines.LineBuf;
  if (rest > 0)
    Report(c, line, FindingKind::Warning,
           "line of %d characters is longer than %d: it is read in pieces", kLineMax + rest,
           kLineMax);
  if (IsBlank(text[0])) {
    const char* p = SkipSpace(text);
    const char* com = Compare(kPortPrefix, p);
    if (Compare(kMaxPortName, p) != nullptr || (com != nullptr && *com >= '0' && *com <= '9'))
      Report(c, line, FindingKind::Note, "leading blanks: this line is never read");
    return;
  }
  SettingLine s;
  if (!ParseLine(text, text + c->lines.LineLen, &s))
    CheckOtherLine(c, line, text);
  else if (IsMaxPort(s.key))
    CheckMaxPort(c, line, s);
  else
    CheckPortKey(c, line, s);
}

}  // namespace

int CheckTalvIni(int handle, const IniScan* scan, const TalvIni* as_read, FindingSink sink,
                 void* context) {
  if (scan->error != 0) return -1;
  Check check{};
  Check* c = &check;
  c->scan = scan;
  c->as_read = as_read;
  c->sink = sink;
  c->context = context;

  if (scan->maxport.line == 0) Report(c, 1, FindingKind::Warning, "no MAXPORT line: %s", kReplaced);
  StartLines(&c->lines, handle, SharedIniStorage()->in);
  int32_t line = 0;
  int rest = 0;
  while (NextLine(c, &rest)) CheckLine(c, ++line, rest);
  if (c->lines.RdError != 0) return -1;
  return c->warnings;
}

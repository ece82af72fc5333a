// The grammar of TALVORN.INI: keys, keywords, numbers and value texts.
#include "config/ini_grammar.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr ReadRange kReadRanges[] = {
    {&PortPara::CharLen, 5, 8, 8},
};

// 0 to 35 for "0" to "9" and the letters of either case, 99 for any other
// character.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(c |
                        0x20);  // upper-case letters to lower case; no other character becomes one
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 99;
}

// The digits of value in base 10 or 16, most significant first, upper-case
// letters; a hexadecimal 0 has none at all, the way the file writes an
// address of 0.
char* NumberText(uint16_t value, unsigned base, char* out) {
  char digits[5];
  int n = 0;
  while (value != 0 || (n == 0 && base == 10)) {
    digits[n++] = "0123456789ABCDEF"[value % base];
    value = static_cast<uint16_t>(value / base);
  }
  while (n > 0) *out++ = digits[--n];
  return out;
}

}  // namespace

// ---- characters ----

const char* Compare(const char* key, const char* text) {
  for (; *key != '\0'; ++key, ++text) {
    char c = *text;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *key) return nullptr;  // also at the text's end: *key is never NUL here
  }
  return text;
}

const char* SkipSpace(const char* text) {
  while (IsBlank(*text)) ++text;
  return text;
}

int16_t StrLen(const char* text) {
  int16_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// ---- keys ----

const char* KeyAt(const char* text, IniKey* key) {
  if (const char* after = Compare(kMaxPortName, text)) {
    *key = kMaxPortKey;
    return after;
  }
  const char* p = Compare(kPortPrefix, text);
  if (p == nullptr || *p < '1' || *p > '0' + kEditPorts) return nullptr;
  for (int16_t k = 0; k < kPortKeyCount; ++k) {
    if (const char* after = Compare(kPortKeys[k].name, p + 1)) {
      *key = IniKey{static_cast<int16_t>(*p - '0'), k};
      return after;
    }
  }
  return nullptr;
}

void IniKeyName(const IniKey& key, char* out, int cap) {
  if (IsMaxPort(key))
    std::snprintf(out, static_cast<std::size_t>(cap), "%s", kMaxPortName);
  else
    std::snprintf(out, static_cast<std::size_t>(cap), "%s%d%s", kPortPrefix, key.port,
                  kPortKeys[key.key].name);
}

// ---- lines ----

bool ParseLine(const char* line, const char* line_end, SettingLine* out) {
  const char* after = KeyAt(line, &out->key);
  if (after == nullptr) return false;
  const char* p = SkipSpace(after);
  if (*p != '=') {
    out->eq = out->value = out->value_end = out->remark = nullptr;
    return true;
  }
  out->eq = p;
  out->value = p + 1;
  // The remark is looked for in all of the stored line, a NUL in it
  // included: the writer keeps the remark as it stands.
  const void* semi = std::memchr(out->value, ';', static_cast<std::size_t>(line_end - out->value));
  out->remark = semi != nullptr ? static_cast<const char*>(semi) : line_end;
  const char* end = out->remark;
  while (end > out->value && IsBlank(end[-1])) --end;
  out->value_end = end;
  return true;
}

bool OnlyRemarkFollows(const char* text) {
  text = SkipSpace(text);
  return *text == '\0' || *text == ';';
}

// ---- values ----

IniNumber ReadNumber(const char* text, int base) {
  uint16_t wrapped = 0;
  int32_t whole = 0;
  const char* p = text;
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    wrapped = static_cast<uint16_t>(wrapped * base + d);
    if (whole <= 0xFFFF) whole = whole * base + d;  // beyond 16 bits it only grows
  }
  return IniNumber{wrapped, whole > 0xFFFF ? 0x10000 : whole, static_cast<int16_t>(p - text), p};
}

int16_t MatchKeyword(const char* text, const KeywordTable& table, const char** end) {
  int16_t code = -1;
  int16_t best = 0;
  for (int16_t i = 0; i < table.count; ++i) {
    const char* after = Compare(table.words[i], text);
    if (after == nullptr) continue;
    const int16_t len = StrLen(table.words[i]);
    if (len > best) {
      best = len;
      code = i;
      *end = after;
    }
  }
  return code;
}

int16_t MaxPortDigit(const char* value) {
  return *value >= '0' && *value <= '0' + kEditPorts ? static_cast<int16_t>(*value - '0') : -1;
}

const ReadRange* ReadRangeOf(int16_t key) {
  for (const ReadRange& r : kReadRanges)
    if (r.para == kPortKeys[key].para) return &r;
  return nullptr;
}

bool ReadValue(int16_t key, const char* value, int16_t* field) {
  const PortKey& k = kPortKeys[key];
  if (k.form == ValueForm::Keyword) {
    const char* end = nullptr;
    const int16_t code = MatchKeyword(value, k.words, &end);
    if (code < 0) return false;
    *field = code;
    return true;
  }
  const IniNumber n = ReadNumber(value, k.form == ValueForm::Hex ? 16 : 10);
  uint16_t v = n.wrapped;
  if (const ReadRange* r = ReadRangeOf(key))
    if (n.digits == 0 || v < r->low || v > r->high) v = r->otherwise;
  *field = static_cast<int16_t>(v);
  return true;
}

// ---- the text of values ----

char* ValueText(int16_t key, int16_t value, char* out) {
  const PortKey& k = kPortKeys[key];
  const uint16_t v = static_cast<uint16_t>(value);
  if (k.form != ValueForm::Keyword) {
    out = NumberText(v, k.form == ValueForm::Hex ? 16 : 10, out);
  } else if (value >= 0 && value < k.words.count) {
    const int16_t n = StrLen(k.words.words[value]);
    std::memcpy(out, k.words.words[value], static_cast<std::size_t>(n));
    out += n;
  }
  *out = '\0';
  return out;
}

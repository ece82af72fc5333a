// Keys and value texts of TALVORN.INI for the command line: naming a key,
// checking a typed value against its field, writing a value as the file
// holds it.
#include "config/ini_values.h"

#include <cstdio>
#include <cstring>

#include "config/line_reader.h"

namespace {

constexpr const char* kMaxPortName = "MAXPORT";

// The numbers the editor's fields take. The IRQ field cycles through 3 to
// 7; the address field takes four hexadecimal digits.
struct NumberRange {
  int16_t PortPara::*para;
  int32_t low, high;
};
constexpr NumberRange kRanges[] = {
    {&PortPara::ComPort, 0, 0xFFFF},
    {&PortPara::Irq, 3, 7},
    {&PortPara::CharLen, 5, 8},
};

const NumberRange* RangeOf(int16_t key) {
  for (const NumberRange& r : kRanges)
    if (r.para == kPortKeys[key].para) return &r;
  return nullptr;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 99;
}

// Appends text to out (cap bytes in all), always NUL-terminated.
void Append(char* out, int cap, const char* text) {
  const int have = static_cast<int>(std::strlen(out));
  std::snprintf(out + have, static_cast<std::size_t>(cap - have), "%s", text);
}

}  // namespace

bool ParseIniKey(const char* text, IniKey* out) {
  const char* p = Compare(kMaxPortName, text);
  if (p != nullptr && *p == '\0') {
    *out = IniKey{0, -1};
    return true;
  }
  p = Compare("COM", text);
  if (p == nullptr || *p < '1' || *p > '0' + kEditPorts) return false;
  const int16_t port = static_cast<int16_t>(*p - '0');
  ++p;
  for (int16_t k = 0; k < 9; ++k) {
    const char* q = Compare(kPortKeys[k].name, p);
    if (q != nullptr && *q == '\0') {
      *out = IniKey{port, k};
      return true;
    }
  }
  return false;
}

void IniKeyName(const IniKey& key, char* out, int cap) {
  if (key.key < 0)
    std::snprintf(out, static_cast<std::size_t>(cap), "%s", kMaxPortName);
  else
    std::snprintf(out, static_cast<std::size_t>(cap), "COM%d%s", key.port, kPortKeys[key.key].name);
}

void FormatIniValue(int16_t key, int16_t value, char* out, int cap) {
  const PortKey& k = kPortKeys[key];
  const std::size_t room = static_cast<std::size_t>(cap);
  switch (k.form) {
    case ValueForm::Hex:
      if (value == 0)
        out[0] = '\0';
      else
        std::snprintf(out, room, "%X", static_cast<unsigned>(static_cast<uint16_t>(value)));
      break;
    case ValueForm::Decimal:
      std::snprintf(out, room, "%u", static_cast<unsigned>(static_cast<uint16_t>(value)));
      break;
    case ValueForm::Keyword:
      std::snprintf(out, room, "%s",
                    value >= 0 && value < k.words.count ? k.words.words[value] : "?");
      break;
  }
}

bool ParseSetValue(int16_t key, const char* text, int16_t* value) {
  const PortKey& k = kPortKeys[key];
  if (k.form == ValueForm::Keyword) {
    const char* end = nullptr;
    const int16_t code = MatchKeyword(text, k.words, &end);
    if (code < 0 || *end != '\0') return false;
    *value = code;
    return true;
  }
  const int base = k.form == ValueForm::Hex ? 16 : 10;
  int digits = 0;
  const char* end = nullptr;
  const int32_t v = ReadDigits(text, base, &digits, &end);
  const NumberRange* r = RangeOf(key);
  if (digits == 0 || digits > 4 || *end != '\0' || r == nullptr || v < r->low || v > r->high)
    return false;
  *value = static_cast<int16_t>(v);
  return true;
}

void ValidValuesText(int16_t key, char* out, int cap) {
  const PortKey& k = kPortKeys[key];
  out[0] = '\0';
  if (k.form == ValueForm::Keyword) {
    for (int16_t i = 0; i < k.words.count; ++i) {
      if (i > 0) Append(out, cap, ", ");
      Append(out, cap, k.words.words[i]);
    }
    return;
  }
  const NumberRange* r = RangeOf(key);
  if (r == nullptr) return;
  if (k.form == ValueForm::Hex) {
    std::snprintf(out, static_cast<std::size_t>(cap), "1 to 4 hexadecimal digits (%X to %X)",
                  static_cast<unsigned>(r->low), static_cast<unsigned>(r->high));
    return;
  }
  char number[16];  // ", " and any int
  for (int32_t v = r->low; v <= r->high; ++v) {
    std::snprintf(number, sizeof number, v > r->low ? ", %d" : "%d", static_cast<int>(v));
    Append(out, cap, number);
  }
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

int32_t ReadDigits(const char* text, int base, int* digits, const char** end) {
  int32_t v = 0;
  *digits = 0;
  for (; DigitValue(*text) < base; ++text) {
    if (v < 0x10000) v = v * base + DigitValue(*text);
    if (v > 0x10000) v = 0x10000;
    ++*digits;
  }
  *end = text;
  return v;
}

bool OnlyRemarkFollows(const char* text) {
  text = SkipSpace(text);
  return *text == '\0' || *text == ';';
}

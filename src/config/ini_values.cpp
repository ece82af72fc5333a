// Keys and values of TALVORN.INI typed on the command line: naming a key,
// checking a typed value against its field.
#include "config/ini_values.h"

#include <cstdio>
#include <cstring>

namespace {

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

// Appends text to out (cap bytes in all), always NUL-terminated.
void Append(char* out, int cap, const char* text) {
  const int have = static_cast<int>(std::strlen(out));
  std::snprintf(out + have, static_cast<std::size_t>(cap - have), "%s", text);
}

}  // namespace

bool ParseIniKey(const char* text, IniKey* out) {
  const char* after = KeyAt(text, out);
  return after != nullptr && *after == '\0';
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
  const IniNumber n = ReadNumber(text, k.form == ValueForm::Hex ? 16 : 10);
  const NumberRange* r = RangeOf(key);
  if (n.digits == 0 || n.digits > 4 || *n.end != '\0' || r == nullptr || n.whole < r->low ||
      n.whole > r->high)
    return false;
  *value = static_cast<int16_t>(n.whole);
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

// The formatted output of the screen kit with long and odd arguments and
// positions anywhere in 16-bit range: it never writes outside the cell
// array, and inside it writes exactly the cells of its text.
//
// Input: operation, video mode, an unused byte, column, row, colours, an
// unused word, format, a number, a width, then the text argument.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "platform/headless/headless.h"
#include "screen/general.h"
#include "screen/kit/kit.h"

namespace {

constexpr int kBytes = 4000;  // 80 x 25 cells of character and attribute

struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t byte() { return left ? (--left, *p++) : 0; }
  int16_t word() { return static_cast<int16_t>(byte() | byte() << 8); }
  std::string rest() { return std::string(reinterpret_cast<const char*>(p), left); }
};

// The formats the program and the kit's callers use, and a few more with
// widths and several arguments.
enum Fmt { kS, kD, kHex4, kPortD, kHexPadded, kC, kSS, kStarS, kLeftStarS, kMixed, kFmts };

// Hands out with one of the formats and its arguments.
template <typename Out>
void with_format(Out out, int fmt, int number, int width, const char* t) {
  const unsigned u = static_cast<unsigned>(number);
  switch (fmt) {
    case kS:
      out("%s", t);
      break;
    case kD:
      out("%d", number);
      break;
    case kHex4:
      out("%.4X", u);
      break;
    case kPortD:
      out("Port %d", number);
      break;
    case kHexPadded:
      out(" %.4X ", u);
      break;
    case kC:
      out("%c", number);
      break;
    case kSS:
      out("%s%s", t, t);
      break;
    case kStarS:
      out("%*s", width, t);
      break;
    case kLeftStarS:
      out("%-*s|", width, t);
      break;
    default:
      out("%u %s %c %x", u, t, number, u);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const int op = in.byte() % 6;
  static const uint8_t kModes[] = {3, 1, 7, 0, 2, 3, 5, 0x13};
  const uint8_t mode = kModes[in.byte() % 8];
  in.byte();  // formerly flags: the seed corpus keeps this layout
  const int x = in.word(), y = in.word(), fg = in.word(), bg = in.word();
  in.word();  // formerly a video memory offset, which is always 0
  const int fmt = in.byte() % kFmts;
  const int number = in.word() * 65536 + static_cast<uint16_t>(in.word());
  const int width = in.word() * 4;
  const std::string arg = in.rest();
  const char* text = arg.c_str();  // up to its first NUL

  headless::reset();
  headless::set_video_mode(mode);
  determine_video_mode();
  uint8_t before[kBytes];
  std::memcpy(before, headless::cells(), kBytes);

  // The text the routine shows: a plain text, or the formatted one cut
  // to the kit's 81 characters.
  char shown[82];
  if (op < 2)
    std::snprintf(shown, sizeof shown, "%s", text);
  else
    with_format([&](const char* f, auto... a) { std::snprintf(shown, sizeof shown, f, a...); }, fmt,
                number, width, text);
  std::string full = op < 2 ? arg.substr(0, arg.find('\0')) : std::string(shown);

  if (op == 0)
    printat(x, y, fg, bg, text);
  else if (op == 1)
    printc(y, fg, bg, text);
  else
    with_format(
        [&](const char* f, auto... a) {
          if (op == 2) vprintat(x, y, fg, bg, f, a...);
          if (op == 3) vprintc(y, fg, bg, f, a...);
          if (op == 4) cprintat(x, y, fg, bg, f, a...);
          if (op == 5) cprintc(y, fg, bg, f, a...);
        },
        fmt, number, width, text);

  // Where each character goes: row-major, 40 or 80 cells a row; a centred
  // text starts at (row length - length) / 2 + 1, as 16-bit and 8-bit
  // unsigned numbers. A cell beyond the array is dropped.
  const long w = mode == 1 ? 40 : 80;
  const bool centred = op == 1 || op == 3 || op == 5;
  const long len = static_cast<long>(full.size());
  const long col = centred ? static_cast<uint8_t>(static_cast<uint16_t>(w - len) >> 1) + 1 : x;
  const long base = (y - 1L) * 2 * w + (col - 1) * 2 + video_memory().offset;
  uint8_t expected[kBytes];
  std::memcpy(expected, before, kBytes);
  const uint8_t attr = static_cast<uint8_t>(bg * 16 + fg);
  for (long i = 0; i < len; ++i) {
    const long at = base + 2 * i;
    if (at < 0 || at + 1 >= kBytes) continue;
    expected[at] = static_cast<uint8_t>(full[static_cast<size_t>(i)]);
    expected[at + 1] = attr;
  }
  if (std::memcmp(expected, headless::cells(), kBytes) != 0)
    fuzzfiles::Fail("the cells written are not those of the text");
  return 0;
}

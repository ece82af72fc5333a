/*
 * Grades a terminal by its colours and pairs, then turns a PC attribute byte into the pen
 * attributes and colour numbers that suit that grade.
 */
#include "platform/term/palette.h"

namespace palette {
namespace {

// PC colour numbers (1 blue, 4 red) in the terminal's ANSI numbering
// (1 red, 4 blue).
constexpr int16_t kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kBlack = 0, kBlue = 1, kLightGrey = 7;

}  // namespace

Kind kind_of(int colours, int pairs, bool settable) {
  if (!settable) return Kind::Mono;
  if (colours >= 16 && pairs >= 128) return Kind::Sixteen;
  if (colours >= 8 && pairs >= 64) return Kind::Eight;
  return Kind::Mono;
}

cellwriter::Look look(const Terminal& t, uint8_t attr) {
  cellwriter::Look l;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  if (attr & 0x80) l.attrs |= cellwriter::kBlink;
  if (t.kind == Kind::Mono) {
    if (bg == kLightGrey)
      l.attrs |= cellwriter::kReverse;
    else if (bg != kBlue && bg != kBlack)
      l.attrs |= cellwriter::kBold;
    return l;
  }
  const bool bright = (fg & 8) != 0;
  if (t.kind == Kind::Eight && bright) l.attrs |= cellwriter::kBold;
  const int shown_fg = t.kind == Kind::Sixteen ? fg : fg & 7;
  // On eight colours the bright bit is gone from shown_fg, so 0x0F returns here too, with bold
  // already set.
  if (t.grey_on_black_default && shown_fg == kLightGrey && bg == kBlack) return l;
  // For 0x1E on sixteen colours, foreground 14 becomes kAnsi[6] + 8 = 11 and background 1 becomes
  // 4.
  l.fg = static_cast<int16_t>(kAnsi[fg & 7] + (t.kind == Kind::Sixteen && bright ? 8 : 0));
  l.bg = kAnsi[bg];
  return l;
}

}  // namespace palette

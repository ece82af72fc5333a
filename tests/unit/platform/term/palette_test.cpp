// How the screens' attribute bytes look on terminals with sixteen, eight
// and no colours.
#include "platform/term/palette.h"

#include <gtest/gtest.h>

namespace {

using cellwriter::kBlink;
using cellwriter::kBold;
using cellwriter::kReverse;
using cellwriter::Look;

// The attributes the screens draw with.
constexpr uint8_t kBackdrop = 0x1E;  // yellow on blue: texts and fields
constexpr uint8_t kTitle = 0x13;     // cyan on blue
constexpr uint8_t kLegend = 0x7E;    // yellow on light grey: legend and prompt rows
constexpr uint8_t kSelected = 0x70;  // black on light grey: the selected field
constexpr uint8_t kWindow = 0x4E;    // yellow on red: windows and their frames
constexpr uint8_t kNotice = 0xCF;    // blinking white on red: a notice's text
constexpr uint8_t kShadow = 0x00;    // black on black

Look look(int16_t fg, int16_t bg, uint8_t attrs = 0) {
  Look l;
  l.fg = fg;
  l.bg = bg;
  l.attrs = attrs;
  return l;
}

TEST(Palette, ColourlessTerminalsKeepApartWhatTheColoursSetApart) {
  const palette::Terminal mono{};
  struct Case {
    uint8_t attr;
    Look expected;
  };
  const Case cases[] = {
      {kBackdrop, look(-1, -1)},
      {kTitle, look(-1, -1)},
      {kShadow, look(-1, -1)},
      {0x07, look(-1, -1)},
      {kLegend, look(-1, -1, kReverse)},
      {kSelected, look(-1, -1, kReverse)},
      {kWindow, look(-1, -1, kBold)},
      {0x4F, look(-1, -1, kBold)},
      {kNotice, look(-1, -1, kBold | kBlink)},
  };
  for (const Case& c : cases) EXPECT_EQ(palette::look(mono, c.attr), c.expected) << int{c.attr};
  // The backdrop is the terminal's own: clearing the screen draws it.
  EXPECT_EQ(palette::look(mono, kBackdrop), Look{});
  EXPECT_NE(palette::look(mono, kSelected), palette::look(mono, kBackdrop));
}

TEST(Palette, ColourTerminals) {
  palette::Terminal sixteen{palette::Kind::Sixteen, false};
  palette::Terminal eight{palette::Kind::Eight, false};
  palette::Terminal eight_few_pairs{palette::Kind::Eight, true};
  struct Case {
    const palette::Terminal& t;
    uint8_t attr;
    Look expected;
  };
  const Case cases[] = {
      {sixteen, kBackdrop, look(11, 4)},
      {sixteen, kSelected, look(0, 7)},
      {sixteen, kNotice, look(15, 1, kBlink)},
      {eight, kBackdrop, look(3, 4, kBold)},
      {eight, kTitle, look(6, 4)},
      {eight, kWindow, look(3, 1, kBold)},
      {eight_few_pairs, 0x07, look(-1, -1)},
      {eight_few_pairs, 0x0F, look(-1, -1, kBold)},
      {eight_few_pairs, kBackdrop, look(3, 4, kBold)},
  };
  for (const Case& c : cases) EXPECT_EQ(palette::look(c.t, c.attr), c.expected) << int{c.attr};
}

TEST(Palette, KindFromTheDescription) {
  EXPECT_EQ(palette::kind_of(256, 65536, true), palette::Kind::Sixteen);
  EXPECT_EQ(palette::kind_of(16, 256, true), palette::Kind::Sixteen);
  EXPECT_EQ(palette::kind_of(8, 64, true), palette::Kind::Eight);
  EXPECT_EQ(palette::kind_of(16, 64, true), palette::Kind::Eight);
  EXPECT_EQ(palette::kind_of(8, 63, true), palette::Kind::Mono);
  EXPECT_EQ(palette::kind_of(-1, -1, false), palette::Kind::Mono);
  EXPECT_EQ(palette::kind_of(8, 64, false), palette::Kind::Mono);
}

}  // namespace

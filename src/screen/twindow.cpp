// Twindow: framed windows with title and shadow, saved and restored.
#include "screen/twindow.h"

#include <cstdlib>
#include <cstring>

#include "platform/bios.h"
#include "platform/conio.h"
#include "screen/general.h"
#include "screen/tmouse.h"

namespace {

// Characters of the current frame style, set by getstyle.
uint8_t upperleft, horizontal, upperright, vertical, lowerleft, lowerright, titlel, titler;
conio::text_info ti;
uint8_t* screen;
int row_len;  // R: right edge of the console text window

struct FrameStyle {
  uint8_t upperleft, horizontal, upperright, vertical, lowerleft, lowerright, titlel, titler;
};
constexpr FrameStyle kDouble = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xB5, 0xC6};
constexpr FrameStyle kSingle = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xB4, 0xC3};

// Frame and shadow cells go straight into video memory; cells that would
// fall outside it are dropped.
void poke(int c, int r, uint8_t ch, uint8_t attr) {
  long off = (static_cast<long>(r) - 1) * 2 * row_len + (c - 1) * 2 + video_memory_address.offset;
  if (screen == nullptr || off < 0 || off + 1 >= bios::kCells * 2) return;
  screen[off] = ch;
  screen[off + 1] = attr;
}

void poke_attr(int c, int r, uint8_t attr) {
  long off = (static_cast<long>(r) - 1) * 2 * row_len + (c - 1) * 2 + video_memory_address.offset;
  if (screen == nullptr || off < 0 || off + 1 >= bios::kCells * 2) return;
  screen[off + 1] = attr;
}

}  // namespace

Twindow::~Twindow() {
  if (save != nullptr) elim();
}

void Twindow::elim() {
  std::free(save);
  save = nullptr;
  savesize = 0;
}

void Twindow::init(int16_t x_, int16_t y_, int16_t x1_, int16_t y1_, int16_t fgd_, int16_t bgd_,
                   int16_t shad_, int16_t shadcolor_, int16_t shaddirection_) {
  x = x_;
  y = y_;
  x1 = x1_;
  y1 = y1_;
  fgd = fgd_;
  bgd = bgd_;
  shad = shad_;
  shadcolor = shadcolor_;
  shaddirection = shaddirection_;
  std::memset(id, 0, sizeof id);
  existtitle = 0;
  bordertype = 0;
  shown = 0;
  int l, t, r, b;
  covered(l, t, r, b);
  size = static_cast<int16_t>((r - l + 1) * (b - t + 1) * 2);
}

void Twindow::covered(int& left, int& top, int& right, int& bottom) const {
  left = x;
  top = y;
  right = x1;
  bottom = y1;
  if (shad != 0) {
    bottom = y1 + 1;
    if (shaddirection == 0)
      left = x - 2;
    else
      right = x1 + 2;
  }
}

void Twindow::setborder(int16_t style) {
  bordertype = style;
}

// A held buffer is reused; it grows when a geometry needs more. Without
// memory for it the program cannot go on.
bool Twindow::obtain_buffer() {
  if (save != nullptr && savesize >= size) return true;
  void* p = std::realloc(save, static_cast<std::size_t>(size > 0 ? size : 1));
  if (p == nullptr) OUT_OF_MEMORY();
  save = static_cast<uint8_t*>(p);
  savesize = size;
  return true;
}

void Twindow::save_covered() {
  int l, t, r, b;
  covered(l, t, r, b);
  conio::gettext(l, t, r, b, save);
}

void Twindow::restore_covered() {
  int l, t, r, b;
  covered(l, t, r, b);
  conio::puttext(l, t, r, b, save);
}

void Twindow::show() {
  the_mouse.hide();
  obtain_buffer();
  save_covered();
  fill();
  border();
  shown = 1;
  the_mouse.show();
}

void Twindow::hide() {
  the_mouse.hide();
  bios::retrace_wait();
  if (save != nullptr) restore_covered();
  shown = 0;
  the_mouse.show();
}

void Twindow::fill() {
  conio::gettextinfo(&ti);
  // A window without interior has nothing to clear.
  if (x1 - x >= 2 && y1 - y >= 2) {
    conio::window(x + 1, y + 1, x1 - 1, y1 - 1);
    conio::textbackground(bgd);
    bios::retrace_wait();
    conio::clrscr();
    conio::window(ti.winleft, ti.wintop, ti.winright, ti.winbottom);
  } else {
    conio::textbackground(bgd);
  }
}

void Twindow::getstyle() {
  const FrameStyle& s = bordertype == 1 ? kDouble : kSingle;
  upperleft = s.upperleft;
  horizontal = s.horizontal;
  upperright = s.upperright;
  vertical = s.vertical;
  lowerleft = s.lowerleft;
  lowerright = s.lowerright;
  titlel = s.titlel;
  titler = s.titler;
}

void Twindow::border() {
  conio::text_info info;
  conio::gettextinfo(&info);
  row_len = info.winright;
  getstyle();
  screen = bios::video_segment(video_memory_address.segment);
  const uint8_t a = text_attr(fgd, bgd);

  auto shadow_row = [&](int r) {
    if (shad == 0) return;
    if (shaddirection == 0) {
      poke_attr(x - 2, r, static_cast<uint8_t>(shadcolor));
      poke_attr(x - 1, r, static_cast<uint8_t>(shadcolor));
    } else {
      poke_attr(x1 + 1, r, static_cast<uint8_t>(shadcolor));
      poke_attr(x1 + 2, r, static_cast<uint8_t>(shadcolor));
    }
  };

  // Top edge, with the title set into it.
  poke(x, y, upperleft, a);
  if (istitle() != 0) {
    const int len = static_cast<int>(std::strlen(id));
    for (int16_t count = static_cast<int16_t>(x + 1); count <= x + 3; ++count)
      poke(count, y, horizontal, a);
    poke(x + 4, y, titlel, a);
    printat(x + 5, y, fgd, bgd, id);
    poke(x + 5 + len, y, titler, a);
    for (int16_t count = static_cast<int16_t>(x + 6 + len); count <= x1 - 1; ++count)
      poke(count, y, horizontal, a);
  } else {
    for (int16_t count = static_cast<int16_t>(x + 1); count <= x1 - 1; ++count)
      poke(count, y, horizontal, a);
  }
  poke(x1, y, upperright, a);

  for (int r = y + 1; r <= y1 - 1; ++r) {
    shadow_row(r);
    poke(x, r, vertical, a);
    poke(x1, r, vertical, a);
  }

  shadow_row(y1);
  poke(x, y1, lowerleft, a);
  for (int16_t count = static_cast<int16_t>(x + 1); count <= x1 - 1; ++count)
    poke(count, y1, horizontal, a);
  poke(x1, y1, lowerright, a);

  if (shad != 0) {
    const int from = shaddirection == 0 ? x - 2 : x + 2;
    const int to = shaddirection == 0 ? x1 - 2 : x1 + 2;
    for (int c = from; c <= to; ++c) poke_attr(c, y1 + 1, static_cast<uint8_t>(shadcolor));
  }
}

void Twindow::wprintat(int16_t cx, int16_t cy, int16_t fg, int16_t bg, const char* text) {
  the_mouse.hide();
  printat(x + cx, y + cy, fg, bg, text);
  the_mouse.show();
}

void Twindow::wprintc(int16_t cy, int16_t fg, int16_t bg, const char* text) {
  const int len = static_cast<int>(std::strlen(text));
  const int col = x + (x1 - x) / 2 - len / 2;
  the_mouse.hide();
  printat(col, y + cy, fg, bg, text);
  the_mouse.show();
}

void Twindow::title(const char* text) {
  std::strncpy(id, text, sizeof id - 1);
  id[sizeof id - 1] = '\0';
  existtitle = id[0] != '\0' ? 1 : 0;
}

// Opens the window with an animation: frames grow from the middle by one
// column on each side per step, the last step drawing the full window. A
// window fewer than 5 cells wide is saved and marked shown but not drawn.
void Twindow::zoom() {
  the_mouse.hide();
  obtain_buffer();
  save_covered();
  const int16_t left = x, right = x1;
  for (int n = (right - left) / 2 - 2; n >= 0; --n) {
    x = static_cast<int16_t>(left + n);
    x1 = static_cast<int16_t>(right - n);
    fill();
    border();
  }
  x = left;
  x1 = right;
  shown = 1;
  the_mouse.show();
}

namespace {

// Divider characters: the line and the two T-pieces joining it to the frame.
struct DividerChars {
  uint8_t line, first, last;
};
// By orientation (0 horizontal, 1 vertical), then the divider's own line
// (single, double), then the window's frame (single, double).
constexpr DividerChars kDividers[2][2][2] = {
    {{{0xC4, 0xC3, 0xB4}, {0xC4, 0xC7, 0xB6}}, {{0xCD, 0xC6, 0xB5}, {0xCD, 0xCC, 0xB9}}},
    {{{0xB3, 0xC2, 0xC1}, {0xB3, 0xD1, 0xCF}}, {{0xBA, 0xD2, 0xD0}, {0xBA, 0xCB, 0xCA}}},
};

}  // namespace

// Here any frame style other than 0 counts as double, unlike the frame
// drawing, where only 1 does.
void Twindow::divider(int16_t orientation, int16_t style, int16_t position) {
  if (orientation != 0 && orientation != 1) return;
  const DividerChars& d = kDividers[orientation][style != 0][bordertype != 0];
  the_mouse.hide();
  if (orientation == 0) {
    const int row = y + position;
    vprintat(x, row, fgd, bgd, "%c", d.first);
    for (int c = x + 1; c <= x1 - 1; ++c) vprintat(c, row, fgd, bgd, "%c", d.line);
    vprintat(x1, row, fgd, bgd, "%c", d.last);
  } else {
    const int col = x + position;
    vprintat(col, y, fgd, bgd, "%c", d.first);
    for (int r = y + 1; r <= y1 - 1; ++r) vprintat(col, r, fgd, bgd, "%c", d.line);
    vprintat(col, y1, fgd, bgd, "%c", d.last);
  }
  the_mouse.show();
}

// The frame cells count as inside, the shadow does not.
int16_t Twindow::hit() {
  the_mouse.get_status();
  const int col = _MX / 8 + 1;
  const int row = _MY / 8 + 1;
  return (x <= col && col <= x1 && y <= row && row <= y1) ? 1 : 0;
}

void Twindow::cfgd(int16_t fg) {
  fgd = fg;
  the_mouse.hide();
  border();
  the_mouse.show();
}

void Twindow::cbgd(int16_t bg) {
  bgd = bg;
  the_mouse.hide();
  fill();
  the_mouse.show();
}

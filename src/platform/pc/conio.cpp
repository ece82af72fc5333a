// Console library on the cell array: text window, attribute, clear and
// rectangle copies. Coordinates outside the screen are never touched.
#include "platform/conio.h"

#include <cstring>

#include "platform/bios.h"

namespace conio {
namespace {

text_info g_info = {1, 1, bios::kCols, bios::kRows, 0x07, 1, 1};

uint8_t* cells() {
  return bios::video_segment(0xB800);
}

// The offset of cell (c, r) in the cell array, both from 1.
int row_offset(int r, int c) {
  return ((r - 1) * bios::kCols + (c - 1)) * 2;
}

// The columns of left..right that lie on the screen in row r: a row is
// copied in one piece, not a cell at a time.
struct Span {
  int first;  // the first column on the screen
  int count;  // columns on the screen; 0: none
};

Span on_screen_span(int left, int right, int r) {
  if (r < 1 || r > bios::kRows) return Span{left, 0};
  const int first = left < 1 ? 1 : left;
  const int last = right > bios::kCols ? bios::kCols : right;
  return first <= last ? Span{first, last - first + 1} : Span{left, 0};
}

}  // namespace

void reset() {
  g_info = {1, 1, bios::kCols, bios::kRows, 0x07, 1, 1};
}

void gettextinfo(text_info* ti) {
  *ti = g_info;
}

void window(int left, int top, int right, int bottom) {
  // As the runtime does, an impossible window is ignored.
  if (left < 1 || top < 1 || right > bios::kCols || bottom > bios::kRows || left > right ||
      top > bottom)
    return;
  g_info.winleft = static_cast<uint8_t>(left);
  g_info.wintop = static_cast<uint8_t>(top);
  g_info.winright = static_cast<uint8_t>(right);
  g_info.winbottom = static_cast<uint8_t>(bottom);
  gotoxy(1, 1);
}

void textbackground(int color) {
  g_info.attribute = static_cast<uint8_t>((g_info.attribute & 0x8F) | ((color & 7) << 4));
}

void textcolor(int color) {
  g_info.attribute = static_cast<uint8_t>((g_info.attribute & 0x70) | (color & 0x8F));
}

void textattr(int attr) {
  g_info.attribute = static_cast<uint8_t>(attr);
}

void clrscr() {
  uint8_t* mem = cells();
  if (mem == nullptr) return;
  const int width = g_info.winright - g_info.winleft + 1;
  for (int r = g_info.wintop; r <= g_info.winbottom; ++r) {
    uint8_t* cell = mem + row_offset(r, g_info.winleft);
    for (int n = 0; n < width; ++n) {
      *cell++ = ' ';
      *cell++ = g_info.attribute;
    }
  }
  gotoxy(1, 1);
}

void gotoxy(int x, int y) {
  const int c = g_info.winleft + x - 1;
  const int r = g_info.wintop + y - 1;
  if (c < g_info.winleft || c > g_info.winright || r < g_info.wintop || r > g_info.winbottom)
    return;
  g_info.curx = static_cast<uint8_t>(x);
  g_info.cury = static_cast<uint8_t>(y);
  bios::set_cursor_pos(static_cast<uint8_t>(r - 1), static_cast<uint8_t>(c - 1));
}

int gettext(int left, int top, int right, int bottom, void* dest) {
  const uint8_t* mem = cells();
  auto* out = static_cast<uint8_t*>(dest);
  if (mem == nullptr || left > right || top > bottom) return 0;
  const int width = right - left + 1;
  for (int r = top; r <= bottom; ++r, out += 2 * width) {
    const Span on = on_screen_span(left, right, r);
    // Cells off the screen read as blanks.
    const int before = on.first - left, after = before + on.count;
    for (int c = 0; c < width; ++c) {
      if (c == before) c = after;
      if (c >= width) break;
      out[2 * c] = ' ';
      out[2 * c + 1] = 0x07;
    }
    if (on.count > 0) std::memcpy(out + 2 * before, mem + row_offset(r, on.first), 2u * on.count);
  }
  return 1;
}

int puttext(int left, int top, int right, int bottom, const void* src) {
  uint8_t* mem = cells();
  const auto* in = static_cast<const uint8_t*>(src);
  if (mem == nullptr || left > right || top > bottom) return 0;
  const int width = right - left + 1;
  for (int r = top; r <= bottom; ++r, in += 2 * width) {
    const Span on = on_screen_span(left, right, r);
    if (on.count > 0)
      std::memcpy(mem + row_offset(r, on.first), in + 2 * (on.first - left), 2u * on.count);
  }
  return 1;
}

}  // namespace conio

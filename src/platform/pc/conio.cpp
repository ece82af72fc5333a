// Console library on the cell array: text window, attribute, clear and
// rectangle copies. Coordinates outside the screen are never touched.
#include "platform/conio.h"

#include "platform/bios.h"

namespace conio {
namespace {

text_info g_info = {1, 1, bios::kCols, bios::kRows, 0x07, 1, 1};

uint8_t* cells() {
  return bios::video_segment(0xB800);
}

bool on_screen(int c, int r) {
  return c >= 1 && c <= bios::kCols && r >= 1 && r <= bios::kRows;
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
  for (int r = g_info.wintop; r <= g_info.winbottom; ++r)
    for (int c = g_info.winleft; c <= g_info.winright; ++c) {
      const int off = ((r - 1) * bios::kCols + (c - 1)) * 2;
      mem[off] = ' ';
      mem[off + 1] = g_info.attribute;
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
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, out += 2) {
      if (!on_screen(c, r)) {
        out[0] = ' ';
        out[1] = 0x07;
        continue;
      }
      const int off = ((r - 1) * bios::kCols + (c - 1)) * 2;
      out[0] = mem[off];
      out[1] = mem[off + 1];
    }
  return 1;
}

int puttext(int left, int top, int right, int bottom, const void* src) {
  uint8_t* mem = cells();
  const auto* in = static_cast<const uint8_t*>(src);
  if (mem == nullptr || left > right || top > bottom) return 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, in += 2) {
      if (!on_screen(c, r)) continue;
      const int off = ((r - 1) * bios::kCols + (c - 1)) * 2;
      mem[off] = in[0];
      mem[off + 1] = in[1];
    }
  return 1;
}

}  // namespace conio

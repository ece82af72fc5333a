// Twindow: framed windows with title and shadow, saved and restored.
#include "screen/twindow.h"

#include <cstdlib>
#include <cstring>

#include "platform/bios.h"
#include "platform/conio.h"
#include "screen/general.h"
#include "screen/tmouse.h"

namespace {

// The characters of a frame style.
struct FrameStyle {
  // titlel and titler end the top line just before and just after the title text.
  uint8_t upperleft, horizontal, upperright, vertical, lowerleft, lowerright, titlel, titler;
};
constexpr FrameStyle kDouble = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xB5, 0xC6};
constexpr FrameStyle kSingle = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xB4, 0xC3};

// Only style 1 is the double frame; any other value draws the single one.
const FrameStyle& getstyle(int16_t bordertype) {
  return bordertype == 1 ? kDouble : kSingle;
}

// Video memory as the frame drawing addresses it: rows of row_len cells,
// row_len being the right edge of the console's text window.
struct Canvas {
  uint8_t* cells;
  long offset;  // of the first cell
  int row_len;
};

// Frame and shadow cells go straight into video memory; cells that would
// fall outside it are dropped.
long cell_offset(const Canvas& s, int c, int r) {
  // Columns and rows count from 1, with two bytes a cell, character then attribute. With row_len
  // 80 and offset 0, column 3 of row 2 is at 1 * 160 + 2 * 2 = 164.
  const long off = (static_cast<long>(r) - 1) * 2 * s.row_len + (c - 1) * 2 + s.offset;
  return s.cells != nullptr && off >= 0 && off + 1 < bios::kCells * 2 ? off : -1;
}

void poke(const Canvas& s, int c, int r, uint8_t ch, uint8_t attr) {
  const long off = cell_offset(s, c, r);
  if (off < 0) return;
  s.cells[off] = ch;
  s.cells[off + 1] = attr;
}

// The character stays, so text under the shadow keeps its place and only changes colour.
void poke_attr(const Canvas& s, int c, int r, uint8_t attr) {
  const long off = cell_offset(s, c, r);
  if (off >= 0) s.cells[off + 1] = attr;
}

}  // namespace

// Frees the buffer without putting the covered cells back on the screen; hide does that.
Twindow::~Twindow() {
  if (save != nullptr) elim();
}

void Twindow::elim() {
  std::free(save);
  save = nullptr;
  savesize = 0;
}

// save and savesize are left alone, so a window set up again can reuse its buffer.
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
  // Needs the corners and shadow fields set above. A frame from 10,5 to 30,10 with a left shadow
  // covers columns 8 to 30 and rows 5 to 11: 23 * 7 * 2 = 322 bytes.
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

// init puts the style back to 0, so call this after it. The new frame appears at the next drawing.
void Twindow::setborder(int16_t style) {
  bordertype = style;
}

// A held buffer is reused; it grows when a geometry needs more. Without
// memory for it the program cannot go on.
void Twindow::obtain_buffer() {
  if (save != nullptr && savesize >= size) return;
  // realloc may return null for 0 bytes, which would look like a lack of memory, so at least 1 is
  // requested.
  void* p = std::realloc(save, static_cast<std::size_t>(size > 0 ? size : 1));
  if (p == nullptr) OUT_OF_MEMORY();
  save = static_cast<uint8_t*>(p);
  savesize = size;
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

// The pointer goes first so that it is not saved with the covered cells, and saving comes before
// fill overwrites them.
void Twindow::show() {
  mouse->hide();
  obtain_buffer();
  save_covered();
  fill();
  border();
  shown = 1;
  mouse->show();
}

// The buffer stays held for the next show. A window with no buffer yet has nothing to put back.
void Twindow::hide() {
  mouse->hide();
  bios::retrace_wait();
  if (save != nullptr) restore_covered();
  shown = 0;
  mouse->show();
}

void Twindow::fill() {
  conio::text_info ti;
  conio::gettextinfo(&ti);
  // A window without interior has nothing to clear.
  if (x1 - x >= 2 && y1 - y >= 2) {
    // clrscr clears just the current text window, so that is narrowed to the interior for the
    // moment.
    conio::window(x + 1, y + 1, x1 - 1, y1 - 1);
    conio::textbackground(bgd);
    bios::retrace_wait();
    conio::clrscr();
    // border takes its row length from winright, so the old text window must be back before it
    // runs.
    conio::window(ti.winleft, ti.wintop, ti.winright, ti.winbottom);
  } else {
    conio::textbackground(bgd);
  }
}

void Twindow::border() {
  conio::text_info info;
  conio::gettextinfo(&info);
  const FarAddress video = video_memory();
  const Canvas screen{bios::video_segment(video.segment), video.offset, info.winright};
  const FrameStyle& style = getstyle(bordertype);
  const uint8_t a = text_attr(fgd, bgd);

  // Called for rows y + 1 to y1, so the side shadow starts one row below the top edge.
  auto shadow_row = [&](int r) {
    if (shad == 0) return;
    if (shaddirection == 0) {
      poke_attr(screen, x - 2, r, static_cast<uint8_t>(shadcolor));
      poke_attr(screen, x - 1, r, static_cast<uint8_t>(shadcolor));
    } else {
      poke_attr(screen, x1 + 1, r, static_cast<uint8_t>(shadcolor));
      poke_attr(screen, x1 + 2, r, static_cast<uint8_t>(shadcolor));
    }
  };

  // Top edge, with the title set into it.
  poke(screen, x, y, style.upperleft, a);
  if (istitle() != 0) {
    // With x = 10 and a title of 5 characters, the line fills 11 to 13, titlel is at 14, the text
    // at 15 to 19, titler at 20, and the line resumes at 21.
    const int len = static_cast<int>(std::strlen(id));
    for (int16_t count = static_cast<int16_t>(x + 1); count <= x + 3; ++count)
      poke(screen, count, y, style.horizontal, a);
    poke(screen, x + 4, y, style.titlel, a);
    printat(x + 5, y, fgd, bgd, id);
    poke(screen, x + 5 + len, y, style.titler, a);
    for (int16_t count = static_cast<int16_t>(x + 6 + len); count <= x1 - 1; ++count)
      poke(screen, count, y, style.horizontal, a);
  } else {
    for (int16_t count = static_cast<int16_t>(x + 1); count <= x1 - 1; ++count)
      poke(screen, count, y, style.horizontal, a);
  }
  poke(screen, x1, y, style.upperright, a);

  for (int r = y + 1; r <= y1 - 1; ++r) {
    shadow_row(r);
    poke(screen, x, r, style.vertical, a);
    poke(screen, x1, r, style.vertical, a);
  }

  shadow_row(y1);
  poke(screen, x, y1, style.lowerleft, a);
  for (int16_t count = static_cast<int16_t>(x + 1); count <= x1 - 1; ++count)
    poke(screen, count, y1, style.horizontal, a);
  poke(screen, x1, y1, style.lowerright, a);

  if (shad != 0) {
    // The bottom shadow is as wide as the frame but shifted two columns: a frame from 10 to 30
    // gives 8 to 28 on the left, 12 to 32 on the right.
    const int from = shaddirection == 0 ? x - 2 : x + 2;
    const int to = shaddirection == 0 ? x1 - 2 : x1 + 2;
    for (int c = from; c <= to; ++c) poke_attr(screen, c, y1 + 1, static_cast<uint8_t>(shadcolor));
  }
}

// cx and cy are offsets from the frame's upper left corner, so 1,1 is the first interior cell.
void Twindow::wprintat(int16_t cx, int16_t cy, int16_t fg, int16_t bg, const char* text) {
  mouse->hide();
  printat(x + cx, y + cy, fg, bg, text);
  mouse->show();
}

void Twindow::wprintc(int16_t cy, int16_t fg, int16_t bg, const char* text) {
  const int len = static_cast<int>(std::strlen(text));
  // Both halves round down. With x = 10, x1 = 30 and 5 characters, this is 10 + 10 - 2 = 18, so
  // the text fills 18 to 22 around column 20.
  const int col = x + (x1 - x) / 2 - len / 2;
  mouse->hide();
  printat(col, y + cy, fg, bg, text);
  mouse->show();
}

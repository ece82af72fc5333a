// Twindow's further operations: the title, the opening animation, dividing
// lines, the mouse hit test and colour changes.
#include <cstring>

#include "screen/general.h"
#include "screen/tmouse.h"
#include "screen/twindow.h"

void Twindow::title(const char* text) {
  std::strncpy(id, text, sizeof id - 1);
  id[sizeof id - 1] = '\0';
  existtitle = id[0] != '\0' ? 1 : 0;
}

// Opens the window with an animation: frames grow from the middle by one
// column on each side per step, the last step drawing the full window. A
// window fewer than 5 cells wide is saved and marked shown but not drawn.
void Twindow::zoom() {
  mouse->hide();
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
  mouse->show();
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
  mouse->hide();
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
  mouse->show();
}

// The frame cells count as inside, the shadow does not.
int16_t Twindow::hit() {
  mouse->get_status();
  const int col = mouse->xpos / 8 + 1;
  const int row = mouse->ypos / 8 + 1;
  return (x <= col && col <= x1 && y <= row && row <= y1) ? 1 : 0;
}

void Twindow::cfgd(int16_t fg) {
  fgd = fg;
  mouse->hide();
  border();
  mouse->show();
}

void Twindow::cbgd(int16_t bg) {
  bgd = bg;
  mouse->hide();
  fill();
  mouse->show();
}

// The text screen: the cell array that the program writes directly, the
// BIOS cursor, and console output through DOS.
#include <cstdint>

#include "platform/bios.h"
#include "platform/pc/console_out.h"
#include "platform/term/ncurses_wide.h"
#include "platform/term/presenter.h"
#include "platform/term/terminal.h"

namespace {

uint8_t g_cells[bios::kCells * 2];
uint8_t g_cursor_row = 0, g_cursor_col = 0;
bool g_cursor_visible = true;

}  // namespace

namespace term {

bool show() {
  start();
  if (!active()) return true;
  return presenter::present(g_cells, g_cursor_row, g_cursor_col, g_cursor_visible);
}

}  // namespace term

namespace bios {

uint8_t* video_segment(uint16_t segment) {
  return (segment == 0xB800 || segment == 0xB000) ? g_cells : nullptr;
}

// Colour text, 80 x 25.
uint8_t video_mode() {
  return 3;
}

void set_cursor_shape(uint8_t start, uint8_t) {
  g_cursor_visible = (start & 0x20) == 0;
}

void set_cursor_pos(uint8_t row, uint8_t col) {
  g_cursor_row = row;
  g_cursor_col = col;
}

void get_cursor_pos(uint8_t& row, uint8_t& col) {
  row = g_cursor_row;
  col = g_cursor_col;
}

}  // namespace bios

namespace dos {

void putch(uint8_t ch) {
  if (console::putch(g_cells, g_cursor_row, g_cursor_col, ch) && term::active()) beep();
}

}  // namespace dos

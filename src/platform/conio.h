// The console library of the DOS runtime, as far as the screen kit uses it:
// a current text window, a current text attribute, clearing the window and
// copying rectangles of cells out of the screen and back. It works on the
// cell array of bios.h, so every platform shares one implementation.
#pragma once
#include <cstdint>

namespace conio {

struct text_info {
  uint8_t winleft, wintop, winright, winbottom;  // 1-based, inclusive
  uint8_t attribute;                             // current text attribute
  uint8_t curx, cury;                            // cursor inside the window
};

void gettextinfo(text_info* ti);
void window(int left, int top, int right, int bottom);
void textbackground(int color);
void textcolor(int color);
void textattr(int attr);
void clrscr();              // blanks in the current attribute over the text window
void gotoxy(int x, int y);  // window-relative, 1-based; moves the BIOS cursor
// Rectangle copies, 1-based screen coordinates, cells as char then attr.
int gettext(int left, int top, int right, int bottom, void* dest);
int puttext(int left, int top, int right, int bottom, const void* src);
void reset();  // whole screen as window, attribute 0x07 (program start)

}  // namespace conio

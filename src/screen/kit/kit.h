// The screen kit's further routines: what the kit offers beyond what
// TALVTOOL calls. They live in a library of their own (talvkit), linked
// into the tests that prove them and into any program that wants them, not
// into talvtool or TALVTOOL.COM. The further operations of Twindow (zoom,
// title, divider, hit, cfgd, cbgd) and the input side of Mcursor (arm,
// the event handler, the status reads, position and limits) are declared
// with their classes and defined here too.
#pragma once
#include <cstdint>

class Mcursor;

// As vprintat and vprintc, then the console cursor goes to the cell just
// after the text.
void cprintat(int x, int y, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void cprintc(int y, int fg, int bg, const char* format, ...) __attribute__((format(printf, 4, 5)));

// New attributes, characters kept: every cell of the screen, or count
// cells from (x, y).
void chsattr(int fg, int bg);
void chcattr(int x, int y, int count, int fg, int bg);
// The console library's current text colours.
void settext(int fg, int bg);

// Waits until the BIOS tick count has moved on by ticks.
void dlay(int ticks);
// 1 while Alt, Ctrl, left Shift or right Shift is held, else 0.
int altkey();
int ctrlkey();
int lshiftkey();
int rshiftkey();
// Drops the keys waiting to be read.
void flushkeys();

// Removes the character at 1-based position; returns text.
char* strdel(char* text, int position);
// Inserts ch at 0-based index; returns text.
char* strins(char* text, int index, char ch);

// Move a text along a row (right, left) or a column (up, down) one cell
// per vertical retrace until it stands at the end column or row; mouse's
// pointer is hidden meanwhile.
void smover(Mcursor& mouse, int row, int col, int endcol, int fg, int bg, const char* text);
void smovel(Mcursor& mouse, int row, int col, int endcol, int fg, int bg, const char* text);
void smoveu(Mcursor& mouse, int col, int row, int endrow, int fg, int bg, const char* text);
void smoved(Mcursor& mouse, int col, int row, int endrow, int fg, int bg, const char* text);

// The capital letter of an Alt+letter key from its scan code; 0 for any
// other scan code.
char alt_to_asc(uint8_t scancode);

// The mouse driver's event handler that Mcursor::arm registers: it records
// the tick count of each left-button press and whether it was a double
// click, on the Mcursor that registered it.
void MouseHandler();

// The reference: a plain ncurses program that draws a screen like the main
// menu (a title bar, a framed window with a shadow on a blue ground) plus
// one 6-character field, and lets ncurses send what changed.
//
//   +    the field takes its next value (one 6-character change)
//   F1   a second title bar; Esc there brings the first back
//   Esc  ends the program
//
// Like TALVTOOL it waits 25 ms after a lone Esc, so that the times compare
// the drawing and not ncurses' default second.
#include <curses.h>

#include <clocale>

namespace {

constexpr const char* kValues[] = {"SERIAL", "VXPPI ", "VXPARA", "VXSER "};
constexpr const char* kTitle =
    " F1[Edit]  F2[Info]  F3[Status]                                       ESC[Exit] ";
constexpr const char* kOtherTitle =
    " F1-F4[Port]  F8[Reset]  F9[Save]  F10[Quit]                          ESC[Exit] ";

enum Pair : short { kGround = 1, kBar, kWindow, kTitleText, kShadow, kField };

void draw_title(const char* text) {
  attrset(COLOR_PAIR(kBar) | A_BOLD);
  mvaddstr(0, 0, text);
}

void draw_field(int value) {
  attrset(COLOR_PAIR(kField) | A_BOLD);
  mvaddstr(20, 37, kValues[value]);
}

void draw_screen() {
  bkgdset(' ' | COLOR_PAIR(kGround));
  erase();
  draw_title(kTitle);
  attrset(COLOR_PAIR(kShadow));
  for (int r = 7; r <= 17; ++r) mvaddstr(r, 68, "  ");
  for (int c = 13; c <= 69; ++c) mvaddch(17, c, ' ');
  attrset(COLOR_PAIR(kWindow) | A_BOLD);
  for (int r = 6; r <= 16; ++r) mvhline(r, 11, ' ', 57);
  mvaddch(6, 11, ACS_ULCORNER);
  mvhline(6, 12, ACS_HLINE, 55);
  mvaddch(6, 67, ACS_URCORNER);
  mvaddch(16, 11, ACS_LLCORNER);
  mvhline(16, 12, ACS_HLINE, 55);
  mvaddch(16, 67, ACS_LRCORNER);
  mvvline(7, 11, ACS_VLINE, 9);
  mvvline(7, 67, ACS_VLINE, 9);
  attrset(COLOR_PAIR(kTitleText) | A_BOLD);
  mvaddstr(7, 25, "Vorrex Fossil Tool Ver 1.00b");
  attrset(COLOR_PAIR(kWindow) | A_BOLD);
  mvaddstr(8, 13, "[Edit]    To edit talvorn.ini file for talvorn");
  mvaddstr(9, 23, "configuration");
  mvaddstr(11, 13, "[Info]    To view fossil input/output buffer size and");
  mvaddstr(12, 23, "baud rate");
  mvaddstr(14, 13, "[Status]  To change opened port DTS/RTS status");
  attrset(COLOR_PAIR(kGround) | A_BOLD);
  mvaddstr(20, 30, "Type =");
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  start_color();
  init_pair(kGround, COLOR_YELLOW, COLOR_BLUE);
  init_pair(kBar, COLOR_YELLOW, COLOR_WHITE);
  init_pair(kWindow, COLOR_YELLOW, COLOR_RED);
  init_pair(kTitleText, COLOR_WHITE, COLOR_RED);
  init_pair(kShadow, COLOR_WHITE, COLOR_BLACK);
  init_pair(kField, COLOR_WHITE, COLOR_BLUE);
  int value = 0;
  bool other = false;
  draw_screen();
  draw_field(value);
  for (;;) {
    refresh();
    const int key = getch();
    if (key == '+') {
      value = (value + 1) % 4;
      draw_field(value);
    } else if (key == KEY_F(1)) {
      other = true;
      draw_title(kOtherTitle);
    } else if (key == 27) {
      if (!other) break;
      other = false;
      draw_title(kTitle);
    }
  }
  endwin();
  return 0;
}

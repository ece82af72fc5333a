// The main module: entry, screen loop, main menu and the shared window.
#pragma once
#include <cstdint>

#include "screen/twindow.h"

namespace talv {
// The program's start-up steps, run once before main: the mouse reset, the
// video memory address, the out-of-memory handler. Globals hold constant
// data only, so nothing runs before this.
void startup();
// The program's entry; returns -1 on every path (exit status 255).
int main(int argc, char* argv[]);
}  // namespace talv

int16_t Menu();
// Reads keys until Esc, F1, F2 or F3 and returns the screen it names: -1,
// 1, 2 or 3. Every other key is passed over and nothing is redrawn.
int16_t ChooseScreen();
int16_t Edit_INI();
int16_t View_TALV();
int16_t Set_TALV();

extern Twindow MsgWin;

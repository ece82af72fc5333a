// The main module: entry, screen loop, main menu, and what one run of the
// program holds.
#pragma once
#include <cstdint>

#include "app/ini_file.h"
#include "app/screen_state.h"
#include "screen/tmouse.h"
#include "screen/twindow.h"

// What the program holds from start-up to exit, handed to every screen.
struct Session {
  static constexpr int kDirChars = 40;  // the longest directory the path prompt takes

  Mcursor the_mouse;                // the mouse driver's pointer: reset at start, never armed
  Twindow MsgWin{the_mouse};        // the one window every screen sets up anew for its boxes
  ScreenState screen;               // port, Col, Raw, PortItem and changeflag of the screens
  char typed_dir[kDirChars + 1]{};  // the directory typed last at the editor's path prompt
  // The editor's open file, set up afresh by each visit of the editor. It
  // is held here, not in the editor's frame, because the DOS program's
  // stack has no room for its two records and its path.
  IniFile file;
};

namespace talv {
// The program's start-up steps, run once before main: the video memory
// address and the out-of-memory handler. Globals hold constant data only,
// so nothing runs before this.
void startup();
// The program's run: resets the mouse driver, reads the command line, runs
// the screens; returns -1 on every path (exit status 255). The run's state
// is run, which the caller owns and sets up fresh.
int main(Session& run, int argc, char* argv[]);
// The same with a Session of its own.
int main(int argc, char* argv[]);
}  // namespace talv

// The screens: each draws everything it shows, runs its own key loop and
// returns the next screen number (-1 leave, 0 main menu, 1 editor, 2
// driver information, 3 port status).
int16_t Menu(Session& run);
// Reads keys until Esc, F1, F2 or F3 and returns the screen it names: -1,
// 1, 2 or 3. Every other key is passed over and nothing is redrawn.
int16_t ChooseScreen();
int16_t Edit_INI(Session& run);
int16_t View_TALV(Session& run);
int16_t Set_TALV(Session& run);

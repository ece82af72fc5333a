// Program entry, the screen loop and the main menu.
#include "app/talvtool.h"

#include "platform/bios.h"
#include "platform/options.h"
#include "screen/general.h"
#include "version.h"

namespace {

constexpr int16_t kLeave = -1;

using ScreenFunction = int16_t (*)(Session&);

// Screen numbers 0 to 3 and the function that runs each.
constexpr ScreenFunction kScreens[] = {Menu, Edit_INI, View_TALV, Set_TALV};

// The command-line switches: the letter after "/" and the screen it opens.
struct Switch {
  char letter;
  ScreenFunction screen;
};
constexpr Switch kSwitches[] = {{'E', Edit_INI}, {'S', Set_TALV}, {'V', View_TALV}};

int16_t run_switch(Session& run, const char* arg) {
  const char letter = arg[1];
  const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
  for (const Switch& s : kSwitches)
    if (upper == s.letter) return s.screen(run);
  // "/?" asks for help; any other letter only points to it.
  dos::print(letter == '?' ? options::usage() : "use /? for help\n");
  return kLeave;
}

}  // namespace

namespace talv {

void startup() {
  determine_video_mode();
  setup();
}

int main(int argc, char* argv[]) {
  Session run;
  return main(run, argc, argv);
}

int main(Session& run, int argc, char* argv[]) {
  // The mouse driver is reset once and left disabled: the program never
  // shows the pointer, so the driver sees only this reset and, when the
  // run ends, the handler exchange of the_mouse's destructor.
  run.the_mouse.init();
  int16_t screen = 0;
  if (argc > 1) {
    if (argv[1][0] == '/')
      screen = run_switch(run, argv[1]);
    else
      dos::print("use /? for help\n");
  }
  while (screen != kLeave) {
    clear(' ', 14, 1);
    cursoroff();
    // The screens return only -1 to 3; anything else leaves.
    if (screen < 0 || screen > 3) break;
    screen = kScreens[screen](run);
  }
  clear(' ', 7, 0);
  return -1;
}

}  // namespace talv

int16_t ChooseScreen() {
  for (;;) {
    switch (GetKey()) {
      case KEY_ESC:
        return -1;
      case KEY_F1:
        return 1;
      case KEY_F2:
        return 2;
      case KEY_F3:
        return 3;
      default:
        break;
    }
  }
}

int16_t Menu(Session& run) {
  Twindow& MsgWin = run.MsgWin;
  clear(' ', 14, 1);
  cursoroff();  // however the menu was reached: it has no input field
  printat(1, 1, 14, 7,
          " F1[Edit]  F2[Info]  F3[Status]                                       ESC[Exit] ");
  MsgWin.init(12, 7, 68, 17, 14, 4, 1, 0, 1);
  MsgWin.setborder(0);
  MsgWin.show();
  MsgWin.wprintc(1, 15, 4, "Vorrex Fossil Tool Ver " TALV_VERSION);
  MsgWin.wprintat(2, 2, 14, 4, "[Edit]    To edit talvorn.ini file for talvorn");
  MsgWin.wprintat(12, 3, 14, 4, "configuration");
  MsgWin.wprintat(2, 5, 14, 4, "[Info]    To view fossil input/output buffer size and");
  MsgWin.wprintat(12, 6, 14, 4, "baud rate");
  MsgWin.wprintat(2, 8, 14, 4, "[Status]  To change opened port DTS/RTS status");
  return ChooseScreen();
}

#include "app/notice.h"

#include <cstdio>

#include "app/talvtool.h"
#include "platform/bios.h"

void ShowNotice(const char* text) {
  // The window's interior holds 69 characters; longer texts are cut.
  char line[70];
  std::snprintf(line, sizeof line, "%s", text);
  MsgWin.init(5, 10, 75, 14, 14, 4, 1, 0, 1);
  MsgWin.setborder(0);
  MsgWin.show();
  MsgWin.wprintc(2, 143, 4, line);
  // Keys typed meanwhile stay queued for the next screen.
  bios::delay_ms(3000);
}

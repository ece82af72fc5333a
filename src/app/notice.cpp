#include "app/notice.h"

#include <cstdio>

#include "app/talvtool.h"
#include "platform/bios.h"

namespace {

constexpr int kWidth = 69;  // characters of the window's interior

// The first line of text that fits the window: up to its last blank within
// the width (the blank left out), or the width itself when it has none.
// Returns where the next line starts.
const char* take_line(const char* text, char* line) {
  int len = 0;
  while (len < kWidth && text[len] != '\0') ++len;
  int cut = len;
  if (text[len] != '\0') {
    int blank = len;
    while (blank > 0 && text[blank] != ' ') --blank;
    if (blank > 0) cut = blank;
  }
  std::snprintf(line, kWidth + 1, "%.*s", cut, text);
  text += cut;
  while (*text == ' ') ++text;
  return text;
}

}  // namespace

void ShowNotice(const char* text) {
  // One line, or two for a longer text; what does not fit two is cut.
  char first[kWidth + 1], second[kWidth + 1];
  const char* rest = take_line(text, first);
  take_line(rest, second);
  MsgWin.init(5, 10, 75, 14, 14, 4, 1, 0, 1);
  MsgWin.setborder(0);
  MsgWin.show();
  MsgWin.wprintc(2, 143, 4, first);
  if (second[0] != '\0') MsgWin.wprintc(3, 143, 4, second);
  // Keys typed meanwhile stay queued for the next screen.
  bios::delay_ms(3000);
}

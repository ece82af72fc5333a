// The notice box that every screen shows its failures in.
#include "app/notice.h"

#include <cstring>

#include "platform/bios.h"
#include "screen/general.h"
#include "screen/twindow.h"

namespace {

// The window's interior is 69 columns wide; a row of text keeps a blank
// column on each side of it.
constexpr int kWidth = 67;
constexpr int kRows = 3;

// Length of the first piece of text that fits one row: up to its last
// blank within the width (the blank left out), else just after its last
// separator (a long path, / or \), else the width itself.
int piece_length(const char* text) {
  int len = 0;
  while (len <= kWidth && text[len] != '\0') ++len;
  if (len <= kWidth) return len;
  for (int n = kWidth; n > 0; --n)
    if (text[n] == ' ') return n;
  for (int n = kWidth; n > kWidth / 2; --n)
    if (text[n - 1] == '/' || text[n - 1] == '\\') return n;
  return kWidth;
}

}  // namespace

void DrawNotice(Twindow& MsgWin, const char* text) {
  MsgWin.init(5, 10, 75, 14, 14, 4, 1, 0, 1);
  MsgWin.setborder(0);
  MsgWin.show();
  // One row of text stands on the middle row, two on the middle and the
  // last; a longer text takes all three rows and the rest is cut.
  char lines[kRows][kWidth + 1];
  int count = 0;
  while (*text != '\0' && count < kRows) {
    int n = piece_length(text);
    std::memcpy(lines[count], text, static_cast<std::size_t>(n));
    while (n > 0 && lines[count][n - 1] == ' ') --n;
    lines[count][n] = '\0';
    text += piece_length(text);
    while (*text == ' ') ++text;
    ++count;
  }
  const int first = count == kRows ? 1 : 2;
  for (int i = 0; i < count; ++i) MsgWin.wprintc(first + i, 143, 4, lines[i]);
}

void ShowNotice(Twindow& MsgWin, const char* text) {
  DrawNotice(MsgWin, text);
  // Keys typed meanwhile stay queued for the next screen.
  bios::delay_ms(3000);
}

void ShowNoticeUntilKey(Twindow& MsgWin, const char* text) {
  DrawNotice(MsgWin, text);
  // On the frame's lower edge, which no row of text takes.
  MsgWin.wprintc(4, 14, 4, " Enter: go on ");
  for (;;) {
    const uint16_t key = GetKey();
    if (key == KEY_ENTER || key == KEY_ESC) return;
  }
}

// The kit's further output and keyboard routines. They keep the contracts
// of the primitives in screen/general.h (no clipping, no validation).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/bios.h"
#include "platform/conio.h"
#include "screen/general.h"
#include "screen/kit/kit.h"
#include "screen/tmouse.h"

namespace {

constexpr int kVideoBytes = bios::kCells * 2;
constexpr int kFormatBuffer = 82;           // formatted texts hold at most 81 chars
constexpr int32_t kTicksPerDay = 0x1800B0;  // the BIOS counter restarts at midnight
constexpr unsigned kDelayStepMs = 5;        // sleep slice of dlay, well below a tick

// The cell just after a text of len characters from column x, row y; the
// console window is the whole screen while the kit is in use.
void cursor_after(int x, int y, int len) {
  conio::gotoxy(x + len, y);
}

// Stores one attribute byte; offsets outside video memory are dropped.
void put_attr(long offset, uint8_t attr) {
  const FarAddress at = video_memory();
  uint8_t* mem = bios::video_segment(at.segment);
  offset += at.offset;
  if (mem == nullptr || offset < 0 || offset + 1 >= kVideoBytes) return;
  mem[offset + 1] = attr;
}

// One step of a moving text: erase it where it stands (foreground equal to
// background), then write it at the next cell, inside one retrace.
void move_step(int from_x, int from_y, int to_x, int to_y, int fg, int bg, const char* text) {
  bios::retrace_wait();
  printat(from_x, from_y, bg, bg, text);
  printat(to_x, to_y, fg, bg, text);
}

int text_length(const char* text) {
  return static_cast<int>(std::strlen(text));
}

}  // namespace

void cprintat(int x, int y, int fg, int bg, const char* format, ...) {
  char buf[kFormatBuffer];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  printat(x, y, fg, bg, buf);
  cursor_after(x, y, text_length(buf));
}

void cprintc(int y, int fg, int bg, const char* format, ...) {
  char buf[kFormatBuffer];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  const int len = text_length(buf);
  const int x = centre_column(len);
  printat(x, y, fg, bg, buf);
  cursor_after(x, y, len);
}

void chsattr(int fg, int bg) {
  const uint8_t attr = text_attr(fg, bg);
  for (long off = 0; off < kVideoBytes; off += 2) put_attr(off, attr);
}

void chcattr(int x, int y, int count, int fg, int bg) {
  conio::text_info info;
  conio::gettextinfo(&info);
  const long w = (info.winright == 80 || info.winright == 40) ? info.winright : 80;
  const uint8_t attr = text_attr(fg, bg);
  const long base = (static_cast<long>(y) - 1) * 2 * w + (static_cast<long>(x) - 1) * 2;
  for (long i = 0; i < count; ++i) put_attr(base + 2 * i, attr);
}

void settext(int fg, int bg) {
  conio::textcolor(fg);
  conio::textbackground(bg);
}

// The wait ends on the tick count alone; the short sleeps only spare the
// processor. A count that restarts at midnight is followed across the
// restart instead of waiting for the next day.
void dlay(int ticks) {
  const int32_t start = getticks();
  for (;;) {
    const int32_t now = getticks();
    const int32_t elapsed = now >= start ? now - start : now + kTicksPerDay - start;
    if (elapsed >= ticks) return;
    bios::delay_ms(kDelayStepMs);
  }
}

// The modifier tests read the BIOS keyboard flag byte. A terminal cannot
// report a held modifier (it only sends keys), so there the byte is 0 and
// every one of these gives 0.
int altkey() {
  return (bios::kbd_flags() >> 3) & 1;
}
int ctrlkey() {
  return (bios::kbd_flags() >> 2) & 1;
}
int lshiftkey() {
  return (bios::kbd_flags() >> 1) & 1;
}
int rshiftkey() {
  return bios::kbd_flags() & 1;
}

void flushkeys() {
  while (bios::key_ready()) bios::read_key();
}

// A position outside the text leaves it unchanged.
char* strdel(char* text, int position) {
  const int len = text_length(text);
  if (position < 1 || position > len) return text;
  for (int i = position - 1; i < len; ++i) text[i] = text[i + 1];
  return text;
}

// The caller's array must hold one more character. An index outside the
// text, or a tail that does not fit the 82-character buffer, leaves the
// text unchanged rather than overrunning the buffer.
char* strins(char* text, int index, char ch) {
  char tail[kFormatBuffer];
  const int len = text_length(text);
  if (index < 0 || index > len || len - index >= kFormatBuffer) return text;
  std::memcpy(tail, text + index, static_cast<std::size_t>(len - index + 1));
  text[index] = ch;
  std::memcpy(text + index + 1, tail, static_cast<std::size_t>(len - index + 1));
  return text;
}

void smover(Mcursor& mouse, int row, int col, int endcol, int fg, int bg, const char* text) {
  mouse.hide();
  for (int c = col; c < endcol; ++c) move_step(c, row, c + 1, row, fg, bg, text);
  mouse.show();
}

void smovel(Mcursor& mouse, int row, int col, int endcol, int fg, int bg, const char* text) {
  mouse.hide();
  for (int c = col; c > endcol; --c) move_step(c, row, c - 1, row, fg, bg, text);
  mouse.show();
}

void smoveu(Mcursor& mouse, int col, int row, int endrow, int fg, int bg, const char* text) {
  mouse.hide();
  for (int r = row; r > endrow; --r) move_step(col, r, col, r - 1, fg, bg, text);
  mouse.show();
}

void smoved(Mcursor& mouse, int col, int row, int endrow, int fg, int bg, const char* text) {
  mouse.hide();
  for (int r = row; r < endrow; ++r) move_step(col, r, col, r + 1, fg, bg, text);
  mouse.show();
}

namespace {

// The three letter rows of the PC keyboard by the scan code of their first key.
struct LetterRow {
  uint8_t first_scan;
  const char* letters;
};
constexpr LetterRow kLetterRows[] = {{16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}};

}  // namespace

char alt_to_asc(uint8_t scancode) {
  for (const LetterRow& row : kLetterRows) {
    const int i = scancode - row.first_scan;
    if (i >= 0 && i < text_length(row.letters)) return row.letters[i];
  }
  return 0;
}

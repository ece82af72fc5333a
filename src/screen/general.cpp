// Screen output and keyboard primitives.
#include "screen/general.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/bios.h"
#include "platform/conio.h"

namespace {

// A copy of a hardware fact: where the BIOS video mode puts text video
// memory. determine_video_mode sets it once at start-up; until then it is
// B000:0000.
FarAddress video_memory_address = {0xB000, 0};

constexpr int kVideoBytes = bios::kCells * 2;
constexpr int kFormatBuffer = 82;  // formatted texts hold at most 81 chars

int row_length() {
  return getvidmode() == 1 ? 40 : 80;
}

// Stores one cell. Offsets outside video memory are dropped: a text that
// runs past the last cell must not write past the cell array.
void put_cell(long offset, uint8_t ch, uint8_t attr) {
  uint8_t* mem = bios::video_segment(video_memory_address.segment);
  offset += video_memory_address.offset;
  if (mem == nullptr || offset < 0 || offset + 1 >= kVideoBytes) return;
  mem[offset] = ch;
  mem[offset + 1] = attr;
}

int text_length(const char* text) {
  int n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

}  // namespace

FarAddress video_memory() {
  return video_memory_address;
}

int centre_column(int len) {
  // (W - L) as an unsigned 16-bit number, halved, kept in 8 bits.
  uint16_t diff = static_cast<uint16_t>(row_length() - len);
  return static_cast<uint8_t>(diff >> 1) + 1;
}

void setup() {
  std::set_new_handler(OUT_OF_MEMORY);
}

void OUT_OF_MEMORY() {
  conio::clrscr();
  dos::print("Could not allocate requested memory\n");
  dos::exit(1);
}

void determine_video_mode() {
  switch (getvidmode()) {
    case 1:
    case 3:
      video_memory_address = {0xB800, 0};
      break;
    case 0:
    case 2:
    case 7:
      video_memory_address = {0xB000, 0};
      break;
    default:
      break;
  }
}

uint8_t getvidmode() {
  return bios::video_mode();
}

int32_t getticks() {
  return bios::ticks();
}

void printat(int x, int y, int fg, int bg, const char* text) {
  const long w = row_length();
  const uint8_t attr = text_attr(fg, bg);
  const long base = (static_cast<long>(y) - 1) * 2 * w + (static_cast<long>(x) - 1) * 2;
  for (long i = 0; text[i] != '\0'; ++i)
    put_cell(base + 2 * i, static_cast<uint8_t>(text[i]), attr);
}

void printc(int y, int fg, int bg, const char* text) {
  printat(centre_column(text_length(text)), y, fg, bg, text);
}

void vprintat(int x, int y, int fg, int bg, const char* format, ...) {
  char buf[kFormatBuffer];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  printat(x, y, fg, bg, buf);
}

void vprintc(int y, int fg, int bg, const char* format, ...) {
  char buf[kFormatBuffer];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  printc(y, fg, bg, buf);
}

void clear(int ch, int fg, int bg) {
  const uint8_t attr = text_attr(fg, bg);
  // Every cell lies in video memory: one check for all of them, not one a
  // cell as put_cell makes (which costs a slow PC milliseconds a screen).
  uint8_t* mem = bios::video_segment(video_memory_address.segment);
  if (mem == nullptr) return;
  for (long off = video_memory_address.offset; off + 1 < kVideoBytes; off += 2) {
    mem[off] = static_cast<uint8_t>(ch);
    mem[off + 1] = attr;
  }
}

void cursoroff() {
  bios::set_cursor_shape(0xFF, 0xFF);
}

void cursoron() {
  bios::set_cursor_shape(6, 7);
}

uint16_t GetKey() {
  return bios::read_key();
}

void beep() {
  bios::sound(440);
  bios::delay_ms(100);
  bios::sound(880);
  bios::delay_ms(100);
  bios::nosound();
}

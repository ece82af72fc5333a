// The BIOS and DOS console services of the DOS build.
//
// The core writes cells through a near pointer, and in one segment it cannot
// reach video memory: it draws into a screen copy here, which present()
// hands to the display before every key read and every wait, the moments
// the user can look at the screen.
#include "platform/bios.h"

#include <cstring>

#include "platform/dos/display.h"
#include "platform/dos/machine.h"
#include "platform/dos/runtime.h"
#include "platform/pc/console_out.h"

namespace {

constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kTickCount = 0x6C;
constexpr uint16_t kKeyboardFlags = 0x17;
constexpr unsigned kScreenBytes = bios::kCells * 2;
constexpr uint16_t kCtrlC = 0x2E03;
constexpr uint16_t kCtrlBreak = 0x0000;

uint8_t screen_copy[kScreenBytes];

// Text for standard output waits until the program ends: printed while the
// program's screen stands, it would be overwritten, and the user must be
// able to read it in the shell afterwards.
char held[256];
uint16_t held_len;

void write_handle(uint16_t handle, const char* text, uint16_t n) {
  if (n == 0) return;
  machine::Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = n;
  r.dx = machine::offset_of(text);
  machine::interrupt<0x21>(r);
}

void write_stdout(const char* text, uint16_t n) {
  write_handle(1, text, n);
}

// Calls out(text, n) for each piece of text, with every LF as CR LF, so
// that a redirected file reads as a DOS text file and the console starts
// each line at its left edge.
void in_dos_lines(const char* text, void (*out)(const char*, uint16_t)) {
  while (*text != '\0') {
    const char* end = text;
    while (*end != '\0' && *end != '\n') ++end;
    out(text, static_cast<uint16_t>(end - text));
    if (*end == '\n') {
      out("\r\n", 2);
      ++end;
    }
    text = end;
  }
}

void write_stderr(const char* text, uint16_t n) {
  write_handle(2, text, n);
}

void hold(const char* text, uint16_t n) {
  if (held_len + n > sizeof held) runtime::write_held_output();
  if (n > sizeof held) return write_stdout(text, n);
  std::memcpy(held + held_len, text, n);
  held_len = static_cast<uint16_t>(held_len + n);
}

}  // namespace

namespace runtime {

void present() {
  display::show(screen_copy);
}

void write_held_output() {
  write_stdout(held, held_len);
  held_len = 0;
}

}  // namespace runtime

namespace bios {

uint8_t* video_segment(uint16_t segment) {
  return (segment == 0xB800 || segment == 0xB000) ? screen_copy : nullptr;
}

// The mode the screens are drawn for, which the display is put in when
// the first screen goes up.
uint8_t video_mode() {
  return display::mode();
}

void set_cursor_shape(uint8_t start, uint8_t end) {
  display::set_cursor_shape(start, end);
}

// The cursor of the program's screen, on its own display page.
void set_cursor_pos(uint8_t row, uint8_t col) {
  display::set_cursor(row, col);
}

void get_cursor_pos(uint8_t& row, uint8_t& col) {
  display::cursor(row, col);
}

int32_t ticks() {
  // The timer interrupt changes the count between two reads of its halves;
  // one 32-bit read takes it whole.
  return static_cast<int32_t>(machine::peek32(kBiosData, kTickCount));
}

uint8_t kbd_flags() {
  return machine::peek8(kBiosData, kKeyboardFlags);
}

// Ctrl-C and Ctrl-Break end the program as an interrupt signal does
// elsewhere (status 130), giving back the screen the program found. The
// BIOS queues Ctrl-Break as key 0000h.
uint16_t read_key() {
  runtime::present();
  machine::Regs r;
  r.ax = 0x0000;
  machine::interrupt<0x16>(r);
  if (r.ax == kCtrlC || r.ax == kCtrlBreak) runtime::finish(runtime::kBreakStatus);
  return r.ax;
}

bool key_ready() {
  runtime::present();
  machine::Regs r;
  r.ax = 0x0100;
  bool empty;
  // Function 01h answers in the zero flag, which Regs does not carry.
  asm volatile("int $0x16" : "+a"(r.ax), "=@ccz"(empty) : : "memory");
  return !empty;
}

void retrace_wait() {
  // A colour adapter's status port; bit 3 is the vertical retrace. Bounded,
  // so an adapter without the port never hangs the program.
  for (unsigned i = 0; i < 20000 && (machine::inb(0x3DA) & 8) != 0; ++i) {
  }
  for (unsigned i = 0; i < 20000 && (machine::inb(0x3DA) & 8) == 0; ++i) {
  }
}

// The BIOS counter steps 18.2065 times a second; a wait lasts at least the
// ticks that cover ms, and follows the counter across midnight.
void delay_ms(unsigned ms) {
  runtime::present();
  constexpr int32_t kTicksPerDay = 0x1800B0;
  const int32_t wait =
      static_cast<int32_t>((static_cast<uint32_t>(ms) * 182065u / 10000u + 999u) / 1000u);
  const int32_t start = ticks();
  for (;;) {
    const int32_t now = ticks();
    const int32_t elapsed = now >= start ? now - start : now + kTicksPerDay - start;
    if (elapsed >= wait) return;
    machine::idle();
  }
}

void sound(unsigned hz) {
  if (hz == 0) return;
  const uint16_t divisor = static_cast<uint16_t>(1193182ul / hz);
  machine::outb(0x43, 0xB6);
  machine::outb(0x42, static_cast<uint8_t>(divisor));
  machine::outb(0x42, static_cast<uint8_t>(divisor >> 8));
  machine::outb(0x61, machine::inb(0x61) | 3);
}

void nosound() {
  machine::outb(0x61, machine::inb(0x61) & 0xFC);
}

}  // namespace bios

namespace dos {

void putch(uint8_t ch) {
  uint8_t row, col;
  bios::get_cursor_pos(row, col);
  if (console::putch(screen_copy, row, col, ch)) {  // BEL: a short tone
    bios::sound(880);
    bios::delay_ms(50);
    bios::nosound();
  }
  bios::set_cursor_pos(row, col);
}

// Standard output waits until the program ends (see held).
void print(const char* text) {
  in_dos_lines(text, hold);
}

// Standard error goes out at once: only the modes without a screen use it.
void print_error(const char* text) {
  in_dos_lines(text, write_stderr);
}

void exit(int status) {
  runtime::finish(status);
}

}  // namespace dos

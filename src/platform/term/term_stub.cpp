// Temporary stand-in until the terminal presenter lands.
#include <cstdio>
#include <cstdlib>

#include "platform/bios.h"
#include "platform/int33.h"

namespace {
// Two bytes a cell, character then attribute, all zero at start.
uint8_t g_cells[bios::kCells * 2];
}

namespace bios {
// The colour and monochrome segments share one array; any other segment gives null.
uint8_t* video_segment(uint16_t s) { return (s == 0xB800 || s == 0xB000) ? g_cells : nullptr; }
uint8_t video_mode() { return 3; }
void set_cursor_shape(uint8_t, uint8_t) {}
void set_cursor_pos(uint8_t, uint8_t) {}
void get_cursor_pos(uint8_t& r, uint8_t& c) { r = c = 0; }
int32_t ticks() { return 0; }
uint8_t kbd_flags() { return 0; }
// Esc at once, without waiting: scan code 01h in the high byte, character 1Bh in the low.
uint16_t read_key() { return 0x011B; }
bool key_ready() { return false; }
void retrace_wait() {}
void delay_ms(unsigned) {}
void sound(unsigned) {}
void nosound() {}
}  // namespace bios
namespace dos {
void putch(uint8_t) {}
void print(const char* t) { std::fputs(t, stdout); }
// std::exit flushes stdout, so text from print still comes out.
void exit(int s) { std::exit(s); }
}  // namespace dos
namespace mouse {
// The registers keep the caller's values.
void int33(Regs&) {}
}  // namespace mouse

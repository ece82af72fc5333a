// BIOS, DOS console and runtime services that the core reaches the machine
// through. Each platform (the Linux terminal, the headless test console)
// implements these; the core never includes anything platform specific.
#pragma once
#include <cstdint>

namespace bios {

// Text video memory: 2000 cells of (character, attribute) bytes, 80 x 25.
// Both text segments (0xB800 colour, 0xB000 monochrome) resolve to the one
// cell array of the display; any other segment gives nullptr.
constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr int kCells = kCols * kRows;
uint8_t* video_segment(uint16_t segment);

uint8_t video_mode();  // BIOS data byte 0040:0049
// INT 10h function 01h: start and end scan line; start 0xFF (bit 5) hides.
void set_cursor_shape(uint8_t start, uint8_t end);
// INT 10h functions 02h/03h, display page 0, zero-based row and column.
void set_cursor_pos(uint8_t row, uint8_t col);
void get_cursor_pos(uint8_t& row, uint8_t& col);

int32_t ticks();      // BIOS counter 0040:006C, 18.2065 a second
uint8_t kbd_flags();  // BIOS keyboard flags 0040:0017
uint16_t read_key();  // INT 16h function 00h: waits, scan << 8 | char
bool key_ready();     // INT 16h function 01h
void retrace_wait();  // port 0x3DA bit 3; never blocks on this platform

void delay_ms(unsigned ms);  // the runtime's millisecond wait
void sound(unsigned hz);     // tone on
void nosound();              // tone off

}  // namespace bios

namespace dos {

// INT 21h function 02h: character output as DOS does it on the console:
// at the BIOS cursor in the cell's present colours, advancing the cursor.
void putch(uint8_t ch);

// Text for standard output ("use /? for help", the out-of-memory line). It
// is readable in the user's shell after the program ends.
void print(const char* text);

// Text for standard error: messages of the command-line modes that run
// without a screen.
void print_error(const char* text);

// Ends the program through the normal exit path with the given status.
[[noreturn]] void exit(int status);

}  // namespace dos

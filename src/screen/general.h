// Screen output and keyboard primitives: direct writes into text video
// memory, whole-screen fill, the hardware cursor, keys and ticks.
// Positions are column x, row y, both counted from 1; nothing here clips,
// scrolls or moves the hardware cursor.
#pragma once
#include <cstdint>

// Key codes as the BIOS returns them: scan code high, character low.
enum : uint16_t {
  KEY_ESC = 0x011B,
  KEY_ENTER = 0x1C0D,
  KEY_BACKSPACE = 0x0E08,
  KEY_F1 = 0x3B00,
  KEY_F2 = 0x3C00,
  KEY_F3 = 0x3D00,
  KEY_F4 = 0x3E00,
  KEY_F5 = 0x3F00,
  KEY_F6 = 0x4000,
  KEY_F7 = 0x4100,
  KEY_F8 = 0x4200,
  KEY_F9 = 0x4300,
  KEY_F10 = 0x4400,
  KEY_UP = 0x4800,
  KEY_DOWN = 0x5000,
  KEY_LEFT = 0x4B00,
  KEY_RIGHT = 0x4D00,
  KEY_HOME = 0x4700,
  KEY_END = 0x4F00,
  KEY_DELETE = 0x5300,
};

struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};
extern FarAddress video_memory_address;

// Attribute byte: (background * 16 + foreground) modulo 256.
// Computed in unsigned arithmetic: out-of-range colours wrap, never overflow.
inline uint8_t text_attr(int fg, int bg) {
  return static_cast<uint8_t>(static_cast<unsigned>(bg) * 16u + static_cast<unsigned>(fg));
}

void setup();
[[noreturn]] void OUT_OF_MEMORY();
void determine_video_mode();
uint8_t getvidmode();
int32_t getticks();

void printat(int x, int y, int fg, int bg, const char* text);
void printc(int y, int fg, int bg, const char* text);
void vprintat(int x, int y, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void vprintc(int y, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void clear(int ch, int fg, int bg);
void cursoroff();
void cursoron();
uint16_t GetKey();

// Further routines of the kit; the program itself does not call them.
void cprintat(int x, int y, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void cprintc(int y, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void chsattr(int fg, int bg);
void chcattr(int x, int y, int count, int fg, int bg);
void settext(int fg, int bg);
void dlay(int ticks);
int altkey();
int ctrlkey();
int lshiftkey();
int rshiftkey();
void flushkeys();
char* strdel(char* text, int position);
char* strins(char* text, int index, char ch);
void beep();
void smover(int row, int col, int endcol, int fg, int bg, const char* text);
void smovel(int row, int col, int endcol, int fg, int bg, const char* text);
void smoveu(int col, int row, int endrow, int fg, int bg, const char* text);
void smoved(int col, int row, int endrow, int fg, int bg, const char* text);
char alt_to_asc(uint8_t scancode);

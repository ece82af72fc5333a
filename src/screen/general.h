// Screen output and keyboard primitives: direct writes into text video
// memory, whole-screen fill, the hardware cursor, keys and ticks.
// Positions are column x, row y, both counted from 1; nothing here clips,
// scrolls or moves the hardware cursor.
#pragma once
#include <cstdint>

#include "platform/keycodes.h"

// The key codes the screens compare against (platform/keycodes.h).
enum : uint16_t {
  KEY_ESC = keycode::kEsc,
  KEY_ENTER = keycode::kEnter,
  KEY_BACKSPACE = keycode::kBackspace,
  KEY_F1 = keycode::kF1,
  KEY_F2 = keycode::kF2,
  KEY_F3 = keycode::kF3,
  KEY_F4 = keycode::kF4,
  KEY_F5 = keycode::kF5,
  KEY_F6 = keycode::kF6,
  KEY_F7 = keycode::kF7,
  KEY_F8 = keycode::kF8,
  KEY_F9 = keycode::kF9,
  KEY_F10 = keycode::kF10,
  KEY_UP = keycode::kUp,
  KEY_DOWN = keycode::kDown,
  KEY_LEFT = keycode::kLeft,
  KEY_RIGHT = keycode::kRight,
  KEY_HOME = keycode::kHome,
  KEY_END = keycode::kEnd,
  KEY_DELETE = keycode::kDelete,
};

struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};
// Where text video memory starts: B000:0000 until determine_video_mode has
// read the BIOS video mode.
FarAddress video_memory();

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
void vprintc(int y, int fg, int bg, const char* format, ...) __attribute__((format(printf, 4, 5)));
void clear(int ch, int fg, int bg);
void cursoroff();
void cursoron();
uint16_t GetKey();
// 440 Hz, then 880 Hz, a tenth of a second each: a key the field refuses.
void beep();

// The column from which printc writes a text of len characters.
int centre_column(int len);

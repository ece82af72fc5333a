// Key codes as BIOS keyboard function 00h returns them: scan code in the
// high byte, character code in the low byte (0 for keys without a
// character). The one list of them: the screen kit compares keys against
// these codes, and the consoles (terminal, headless) produce them.
#pragma once
#include <cstdint>

namespace keycode {

constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kBackTab = 0x0F00;  // Shift+Tab

constexpr uint16_t kF1 = 0x3B00;
constexpr uint16_t kF2 = 0x3C00;
constexpr uint16_t kF3 = 0x3D00;
constexpr uint16_t kF4 = 0x3E00;
constexpr uint16_t kF5 = 0x3F00;
constexpr uint16_t kF6 = 0x4000;
constexpr uint16_t kF7 = 0x4100;
constexpr uint16_t kF8 = 0x4200;
constexpr uint16_t kF9 = 0x4300;
constexpr uint16_t kF10 = 0x4400;
// F1 to F10 with Shift, Ctrl and Alt run on from these codes.
constexpr uint16_t kShiftF1 = 0x5400;
constexpr uint16_t kCtrlF1 = 0x5E00;
constexpr uint16_t kAltF1 = 0x6800;

constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kEnd = 0x4F00;
constexpr uint16_t kPageUp = 0x4900;
constexpr uint16_t kPageDown = 0x5100;
constexpr uint16_t kInsert = 0x5200;
constexpr uint16_t kDelete = 0x5300;
constexpr uint16_t kCtrlLeft = 0x7300;
constexpr uint16_t kCtrlRight = 0x7400;
constexpr uint16_t kCtrlEnd = 0x7500;
constexpr uint16_t kCtrlPageDown = 0x7600;
constexpr uint16_t kCtrlHome = 0x7700;
constexpr uint16_t kCtrlPageUp = 0x8400;

// The numeric keypad with NumLock on: the keypad's scan code with the
// character.
constexpr uint16_t kPadPlus = 0x4E2B;
constexpr uint16_t kPadMinus = 0x4A2D;
constexpr uint16_t kPadStar = 0x372A;
constexpr uint16_t kPadSlash = 0x352F;
constexpr uint16_t kPadDot = 0x532E;
constexpr uint16_t kPadDigit[10] = {0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34,
                                    0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939};
constexpr uint16_t kEquals = 0x0D3D;  // '=' of the main keyboard

}  // namespace keycode

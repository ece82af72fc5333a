// BIOS key codes of characters, by the US PC keyboard layout.
#pragma once
#include <cstdint>

namespace keymap {

// The key code (scan code << 8 | character) that the BIOS gives for the
// character c typed on a US keyboard: 'a' 0x1E61, 'A' 0x1E41, '0' 0x0B30,
// '+' 0x0D2B, control characters as Ctrl+letter (Tab 0x0F09, Enter 0x1C0D,
// Backspace 0x0E08, Esc 0x011B). 0 for bytes with no key (128 and up).
uint16_t ascii_key(unsigned char c);

}  // namespace keymap

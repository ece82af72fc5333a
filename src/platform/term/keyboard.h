// Terminal keys as BIOS key codes (bios::read_key, bios::key_ready).
#pragma once

namespace keyboard {

// Binds the keys that terminfo describes to their BIOS codes and sets how
// long an escape sequence may take (ms); called once when curses has
// started.
void bind_keys(int sequence_ms);

// Drops every key typed so far: those curses and the decoder hold and those
// still waiting in the terminal.
void discard_input();

}  // namespace keyboard

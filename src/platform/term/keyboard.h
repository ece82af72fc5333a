// Terminal keys as BIOS key codes (bios::read_key, bios::key_ready).
#pragma once

namespace keyboard {

// Binds the keys that terminfo describes to their BIOS codes; called once
// when curses has started.
void bind_keys();

}  // namespace keyboard

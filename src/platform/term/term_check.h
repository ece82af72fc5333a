// Whether the terminal named by TERM can carry the program's screen.
#pragma once

namespace termcheck {

// True when the terminal database knows TERM and the type can place the
// cursor. Asked before curses starts: newterm leaves its half-built screen
// behind when it fails, and on a type without cursor addressing (dumb)
// curses would start but could never show a screen.
bool usable();

}  // namespace termcheck

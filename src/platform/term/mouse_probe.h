// Reads the terminal description for a mouse key, apart from the other
// terminal modules: the low-level terminfo header claims the name "term".
#pragma once

namespace termmouse {

// True when the terminal's description (TERM) has the mouse key "kmous".
// In curses mode the description in use is read; before it, the
// description is loaded on its own and let go again, since the mouse
// driver is reset at start-up, before anything is drawn, and a run that
// never shows a screen must not enter curses mode.
bool description_has_mouse_key();

}  // namespace termmouse

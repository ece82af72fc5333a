// The terminal's mouse under the mouse driver of interrupt 33h. The driver
// is there when the terminal can report the mouse (xterm mouse reporting
// through curses); reporting is on only while a caller has put the driver
// to use (function 20h or 1) and off again after function 0 or 1Fh, and
// leaving curses mode turns it off as well.
#pragma once

namespace termmouse {

// Turns the terminal's reporting on or off to follow the driver. Does
// nothing outside curses mode.
void sync();

// After curses returned KEY_MOUSE: hands the event to the driver as one
// report per button change (or one movement) and delivers them, which is
// when an event handler runs: while the program reads a key.
void take_event();

}  // namespace termmouse

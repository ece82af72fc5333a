// The terminal's mouse as the text-mode mouse driver of interrupt 33h
// (platform/pc/mouse_driver.h): curses decodes the terminal's mouse reports
// (xterm mouse reporting) and the driver hears of them here. Reporting is
// on only while a caller has put the driver to use (function 20h or 1) and
// off again after function 0 or 1Fh; leaving curses mode turns it off as
// well.
//
// TALVTOOL never arms the mouse, so the feed is not part of it: a terminal
// program that offers a mouse answers interrupt 33h with int33() below,
// keeps the description's mouse key bound in curses, and hands curses'
// KEY_MOUSE events to take_event() with the rows the presenter shows.
#pragma once

#include "platform/int33.h"
#include "platform/term/ncurses_wide.h"
#include "platform/term/row_fold.h"

namespace termmouse {

// One call of interrupt 33h. The first call finds out whether the terminal
// can report the mouse at all.
void int33(mouse::Regs& r);

// Turns the terminal's reporting on or off to follow the driver. Does
// nothing outside curses mode.
void sync();

// A mouse event that curses decoded: one report per button change (or one
// movement) at the screen cell under the pointer, the window's rows taken
// to the screen rows they show (fold), then delivered, which is when an
// event handler runs: while the program reads a key. A pointer below the
// screen is on its last row.
void take_event(const MEVENT& ev, const rowfold::Fold& fold);

}  // namespace termmouse

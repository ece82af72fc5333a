// A text-mode mouse driver behind software interrupt 33h, for the platforms
// that have a pointing device to feed it (the terminal's mouse reports, the
// headless console's scripted mouse). Coordinates are the driver's: 8 units
// per character cell, counted from 0, on a 640 x 200 virtual screen.
//
// The device's reports are queued and applied by deliver(), which is also
// where a registered event handler is called, as the driver's interrupt
// would call it. Platforms call deliver() between the program's steps (when
// it reads a key or waits), never inside one, so the handler never runs in
// the middle of a kit routine.
//
// The driver's calls are in mouse_driver.cpp; the input side, report() and
// deliver(), is in mouse_feed.cpp, a library of its own (talvmousefeed)
// for the platforms that feed a device.
#pragma once
#include <cstdint>

#include "platform/int33.h"

namespace mousedrv {

// Event mask bits of function 14h, one per event of a report.
enum : uint16_t {
  kMoved = 0x01,
  kLeftPressed = 0x02,
  kLeftReleased = 0x04,
  kRightPressed = 0x08,
  kRightReleased = 0x10,
  kMiddlePressed = 0x20,
  kMiddleReleased = 0x40,
};

// Button bits of function 3 and of a report.
enum : unsigned { kLeft = 1, kRight = 2, kMiddle = 4 };

// Power-on state of the driver, with or without a mouse. Without one every
// call is accepted and does nothing; function 0 reports no driver (AX 0).
void attach(bool present);

// One call of interrupt 33h: functions 0, 1, 2, 3, 4, 7, 8, 10h, 14h, 1Fh
// and 20h; any other function is accepted and changes nothing.
void call(mouse::Regs& r);

// The device reports the pointer at (x, y), driver units, with the given
// buttons down. Queued until the next deliver(); a full queue drops it.
void report(int x, int y, unsigned buttons);

// Applies the queued reports in order and calls the registered handler for
// each report that has an event of its mask. A handler that itself reaches
// a delivery point does not deliver again.
void deliver();

// Whether the pointer is displayed: shown by function 1 as often as hidden
// by function 2, and not inside a conditional-off region.
bool pointer_visible();

// Whether a caller has put the driver to use: a mouse is present and
// function 20h or 1 was called since the last reset (0) or disable (1Fh).
// The terminal turns its mouse reporting on only while this holds.
bool in_use();

}  // namespace mousedrv

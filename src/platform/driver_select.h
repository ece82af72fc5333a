// Chooses the driver that answers software interrupt 14h.
#pragma once
#include <cstddef>

namespace fossil {

// DRIVER as given to --driver: "none", "emulated:PATH", "serial",
// "serial:DEV0,DEV1,DEV2,DEV3". Returns true when
// the driver is usable; otherwise writes a one-line reason into err.
bool select_driver(const char* choice, char* err, std::size_t errlen);

// The driver used when no --driver option is given.
const char* default_driver_choice();

// Why the driver's last information query (function 1Bh), line-control
// exchange (the read of function 1Fh and the write after it) or function
// 22h call failed, as one line for the user; "" when it went well, or when
// the driver has nothing to tell.
const char* driver_last_error();

// Replaces the driver by a function (tests use scripted drivers).
using Handler = void (*)(struct Regs&);
void set_handler(Handler h);

}  // namespace fossil

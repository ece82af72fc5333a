// Chooses the driver that answers software interrupt 14h.
#pragma once
#include <cstddef>

namespace fossil {

// SPEC as given to --driver: "none", "emulated:PATH", ... Returns true when
// the driver is usable; otherwise writes a one-line reason into err.
bool select_driver(const char* spec, char* err, std::size_t errlen);

// The driver used when no --driver option is given.
const char* default_driver_spec();

// Replaces the driver by a function (tests use scripted drivers).
using Handler = void (*)(struct Regs&);
void set_handler(Handler h);

}  // namespace fossil

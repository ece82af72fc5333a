// Chooses the driver that answers software interrupt 14h (start-up).
#pragma once
#include <cstddef>

namespace fossil {

// DRIVER as given to --driver: "none", "emulated:PATH", "serial",
// "serial:DEV0,DEV1,DEV2,DEV3". Returns true when the driver is usable;
// otherwise writes a one-line reason into err.
bool select_driver(const char* choice, char* err, std::size_t errlen);

// The driver used when no --driver option is given.
const char* default_driver_choice();

}  // namespace fossil

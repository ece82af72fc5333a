// For tests: a function in the place of the driver behind software
// interrupt 14h (a scripted driver).
#pragma once

#include "platform/int14.h"

namespace fossil {

using Handler = void (*)(Regs&);

// Replaces the driver by h (nullptr: no driver); it has no error to tell.
void set_handler(Handler h);

}  // namespace fossil

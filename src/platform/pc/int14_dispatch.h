// The dispatcher of software interrupt 14h: the driver behind it, put in
// place by driver selection.
#pragma once

#include "platform/int14_seam.h"

namespace fossil {

// h answers the interrupt from now on; last_error tells what went wrong.
void install_driver(Handler h, const char* (*last_error)());

}  // namespace fossil

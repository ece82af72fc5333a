// What the driver behind software interrupt 14h says went wrong.
#pragma once

namespace fossil {

// Why the driver's last line-control exchange (the read of function 1Fh and
// the write after it), its last information query or its last function 22h
// call failed, as one line for the user; "" when it went well, or when the
// driver has nothing to tell.
const char* driver_last_error();

}  // namespace fossil

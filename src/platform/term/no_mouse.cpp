// Software interrupt 33h in the terminal program: no mouse driver. The
// program never arms the mouse (it resets the driver and exchanges in a
// null handler, nothing more), so no terminal is ever asked for mouse
// reports. Every call is accepted and answered as a driver without a
// mouse answers it: function 0 reports none (AX = 0, no buttons), the
// status has no buttons, an exchange gives back no handler.
#include "platform/int33.h"

namespace mouse {

void int33(Regs& r) {
  switch (r.ax) {
    case 0x00:
      r.ax = 0;
      r.bx = 0;
      break;
    case 0x03:
      r.bx = r.cx = r.dx = 0;
      break;
    case 0x14:
      r.handler = nullptr;
      r.cx = 0;
      break;
    default:
      break;
  }
}

}  // namespace mouse

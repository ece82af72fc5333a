// Software interrupt 33h on the terminal: no mouse. Every call is accepted;
// function 0 reports no driver and a handler exchange gives back none.
#include "platform/int33.h"

namespace mouse {

void int33(Regs& r) {
  switch (r.ax) {
    case 0:  // reset: AX 0 means no driver
      r.ax = 0;
      r.bx = 0;
      break;
    case 3:  // position and buttons
      r.bx = r.cx = r.dx = 0;
      break;
    case 0x14:  // exchange event handler
      r.handler = nullptr;
      r.cx = 0;
      break;
    default:
      break;
  }
}

}  // namespace mouse

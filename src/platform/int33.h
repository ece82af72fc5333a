// Software interrupt 33h: the mouse driver. Every call is accepted; without
// a mouse nothing happens and function 0 reports no driver (AX = 0).
#pragma once
#include <cstdint>

namespace mouse {

using Handler = void (*)();

struct Regs {
  uint16_t ax, bx, cx, dx, si, di;
  Handler handler;  // ES:DX of function 14h, in and out
};

void int33(Regs& r);

}  // namespace mouse

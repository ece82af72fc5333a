// Mcursor: reset, show and hide the pointer, and the event handler slot.
#include "screen/tmouse.h"

#include "platform/int33.h"
#include "screen/general.h"

// Driver calls are made by loading m1 to m6 and mhandler, then running mouse_interrupt, which
// passes them to interrupt 33h and stores the results in the same fields. The shown and disabled
// flags gate show and hide, so repeating either makes no second driver call.
Mcursor::~Mcursor() {
  if (handler_installed == 1) ClearHandler();
  unarm();
}

void Mcursor::mouse_interrupt() {
  mouse::Regs r{static_cast<uint16_t>(m1),
                static_cast<uint16_t>(m2),
                static_cast<uint16_t>(m3),
                static_cast<uint16_t>(m4),
                static_cast<uint16_t>(m5),
                static_cast<uint16_t>(m6),
                mhandler};
  mouse::int33(r);
  m1 = static_cast<int16_t>(r.ax);
  m2 = static_cast<int16_t>(r.bx);
  m3 = static_cast<int16_t>(r.cx);
  m4 = static_cast<int16_t>(r.dx);
  m5 = static_cast<int16_t>(r.si);
  m6 = static_cast<int16_t>(r.di);
  mhandler = r.handler;
}

int16_t Mcursor::init() {
  m1 = m2 = m3 = m4 = 0;
  mouse_interrupt();
  // Taken out now because unarm below ends in ClearHandler, which overwrites m1.
  const int16_t status = m1;
  // At 0, the hide inside unarm makes no driver call.
  shown = 0;
  count = 0;
  thistick = previoustick = getticks();
  disabled = 0;
  handler_installed = 0;
  doubleclicked = 0;
  unarm();
  return status;
}

void Mcursor::unarm() {
  hide();
  disabled = 1;
  ClearHandler();
}

void Mcursor::show() {
  if (shown == 0 && disabled == 0) {
    m1 = 1;
    mouse_interrupt();
    shown = 1;
  }
}

void Mcursor::hide() {
  if (shown == 1) {
    m1 = 2;
    mouse_interrupt();
    shown = 0;
  }
}

void Mcursor::ClearHandler() {
  m1 = 0x14;
  m3 = 0;  // event mask
  mhandler = nullptr;
  mouse_interrupt();
  handler_installed = 0;
}

// Mcursor: reset, show and hide the pointer, and the event handler slot.
#include "screen/tmouse.h"

#include "platform/int33.h"
#include "screen/general.h"

int16_t mouse_initialized = 0;
int16_t _MX = 0, _MY = 0;
// Constant-initialised, so windows constructed before it may use it.
constinit Mcursor the_mouse;

Mcursor::~Mcursor() {
  if (handler_installed == 1) ClearHandler();
  unarm();
}

void Mcursor::mouse_interrupt() {
  mouse::Regs r{static_cast<uint16_t>(m1), static_cast<uint16_t>(m2),
                static_cast<uint16_t>(m3), static_cast<uint16_t>(m4),
                static_cast<uint16_t>(m5), static_cast<uint16_t>(m6), mhandler};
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
  const int16_t status = m1;
  shown = 0;
  count = 0;
  thistick = previoustick = getticks();
  disabled = 0;
  mouse_initialized = 1;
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

// ---------------------------------------------------------------------------
// Input side: arming, the double-click handler and the status reads.

namespace {

constexpr uint16_t kLeftPressed = 2;  // event mask bit of a left-button press
constexpr int32_t kDoubleClickTicks = 10;

}  // namespace

void Mcursor::arm() {
  m1 = 0x20;  // enable driver
  mouse_interrupt();
  disabled = 0;
  show();
  previoustick = 0;
  thistick = getticks();
  InstallHandler(kLeftPressed, MouseHandler);
}

// The handler the driver gives back from the exchange is dropped.
void Mcursor::InstallHandler(uint16_t mask, void (*handler)()) {
  m1 = 0x14;
  m3 = static_cast<int16_t>(mask);
  mhandler = handler;
  mouse_interrupt();
  eventMask = mask;
  handler_installed = 1;
}

// Called by the mouse driver on every left-button press. It touches only
// the tick fields and the flag of the_mouse, and ignores what the driver
// passes. The difference is taken as a signed 32-bit value, so a counter
// that restarted at midnight between the presses counts as a double click.
void MouseHandler() {
  the_mouse.thistick = getticks();
  const auto diff = static_cast<int32_t>(static_cast<uint32_t>(the_mouse.thistick) -
                                         static_cast<uint32_t>(the_mouse.previoustick));
  the_mouse.doubleclicked = diff < kDoubleClickTicks ? 1 : 0;
  the_mouse.previoustick = the_mouse.thistick;
}

// Each double click is reported once. A press that the handler records
// between the read and the reset is lost.
int16_t Mcursor::LBDCLK() {
  const int16_t was = doubleclicked;
  doubleclicked = 0;
  return was;
}

void Mcursor::get_status() {
  m1 = 3;
  mouse_interrupt();
  button = m2;
  xpos = m3;
  ypos = m4;
  _MX = xpos;
  _MY = ypos;
}

// The left (or right) button alone: with both down each gives 0.
int16_t Mcursor::LBP() {
  get_status();
  return button == 1 ? 1 : 0;
}

int16_t Mcursor::RBP() {
  get_status();
  return button == 2 ? 1 : 0;
}

int16_t Mcursor::mousex() {
  get_status();
  return xpos;
}

int16_t Mcursor::mousey() {
  get_status();
  return ypos;
}

int16_t Mcursor::mx() {
  return mousex();
}
int16_t Mcursor::my() {
  return mousey();
}

void Mcursor::position(int16_t x, int16_t y) {
  m1 = 4;
  m3 = x;
  m4 = y;
  mouse_interrupt();
}

void Mcursor::set_hor_bounds(int16_t min, int16_t max) {
  m1 = 7;
  m3 = min;
  m4 = max;
  mouse_interrupt();
}

void Mcursor::set_ver_bounds(int16_t min, int16_t max) {
  m1 = 8;
  m3 = min;
  m4 = max;
  mouse_interrupt();
}

// The driver hides the pointer while it is inside the region, until the
// pointer is shown again; shown is left as it is.
void Mcursor::conditional_off(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  m1 = 0x10;
  m3 = left;
  m4 = top;
  m5 = right;
  m6 = bottom;
  mouse_interrupt();
}

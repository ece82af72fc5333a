// Mcursor's input side: arming, the double-click handler and the status
// reads.
#include "screen/general.h"
#include "screen/kit/kit.h"
#include "screen/tmouse.h"

namespace {

constexpr uint16_t kLeftPressed = 2;  // event mask bit of a left-button press
constexpr int32_t kDoubleClickTicks = 10;

// The Mcursor that registered the handler last. The driver calls its event
// handler without arguments, so this is how MouseHandler finds the record
// it keeps the presses in. An Mcursor exchanges the handler out before it
// goes (its destructor), so the driver never calls it for one that is gone.
Mcursor* handler_owner = nullptr;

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
  handler_owner = this;
}

// Called by the mouse driver on every left-button press. It touches only
// the tick fields and the flag of the Mcursor that registered it, and
// ignores what the driver passes. The difference is taken as a signed
// 32-bit value, so a counter that restarted at midnight between the
// presses counts as a double click.
void MouseHandler() {
  Mcursor* m = handler_owner;
  if (m == nullptr) return;
  m->thistick = getticks();
  const auto diff = static_cast<int32_t>(static_cast<uint32_t>(m->thistick) -
                                         static_cast<uint32_t>(m->previoustick));
  m->doubleclicked = diff < kDoubleClickTicks ? 1 : 0;
  m->previoustick = m->thistick;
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

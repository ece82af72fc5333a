// The mouse driver's input side: the device's reports, queued and applied
// between the program's steps, and the event handler called for them.
#include "platform/pc/mouse_driver.h"
#include "platform/pc/mouse_driver_state.h"

namespace mousedrv {
namespace {

using detail::State;

// The events of the mask bits that a report brings about.
uint16_t events_of(const State& g, int old_x, int old_y, unsigned old_buttons) {
  uint16_t ev = 0;
  if (g.x != old_x || g.y != old_y) ev |= kMoved;
  struct Button {
    unsigned bit;
    uint16_t pressed, released;
  };
  static constexpr Button kButtons[] = {{kLeft, kLeftPressed, kLeftReleased},
                                        {kRight, kRightPressed, kRightReleased},
                                        {kMiddle, kMiddlePressed, kMiddleReleased}};
  for (const Button& b : kButtons) {
    const bool was = (old_buttons & b.bit) != 0, is = (g.buttons & b.bit) != 0;
    if (!was && is) ev |= b.pressed;
    if (was && !is) ev |= b.released;
  }
  return ev;
}

}  // namespace

void report(int x, int y, unsigned buttons) {
  State& g = detail::driver();
  detail::Feed& f = g.feed;
  if (!g.present || f.count == detail::kQueue) return;
  f.queue[(f.head + f.count) % detail::kQueue] = {x, y, buttons};
  ++f.count;
}

void deliver() {
  State& g = detail::driver();
  detail::Feed& f = g.feed;
  if (f.delivering) return;
  f.delivering = true;
  while (f.count > 0) {
    const detail::Report rep = f.queue[f.head];
    f.head = (f.head + 1) % detail::kQueue;
    --f.count;
    if (!g.enabled) continue;  // a disabled driver ignores the device
    const int old_x = g.x, old_y = g.y;
    const unsigned old_buttons = g.buttons;
    detail::move_to(g, rep.x, rep.y);
    g.buttons = rep.buttons & (kLeft | kRight | kMiddle);
    const uint16_t ev = events_of(g, old_x, old_y, old_buttons);
    if ((ev & g.mask) != 0 && g.handler != nullptr) g.handler();
  }
  f.delivering = false;
}

}  // namespace mousedrv

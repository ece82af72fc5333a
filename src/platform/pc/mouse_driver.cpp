// The text-mode mouse driver model behind interrupt 33h: its calls.
#include "platform/pc/mouse_driver.h"

#include "platform/pc/mouse_driver_state.h"

namespace mousedrv {

namespace detail {

State& driver() {
  // The machine has one mouse driver; its state outlives every call.
  static State g;
  return g;
}

namespace {

int clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// In text mode the pointer moves from cell to cell.
int snap(int v) {
  return v - v % kCell;
}

}  // namespace

void check_region(State& g) {
  if (g.region_set && g.x >= g.region_left && g.x <= g.region_right && g.y >= g.region_top &&
      g.y <= g.region_bottom)
    g.region_hid = true;
}

void move_to(State& g, int x, int y) {
  g.x = snap(clamp(x, g.min_x, g.max_x));
  g.y = snap(clamp(y, g.min_y, g.max_y));
  check_region(g);
}

}  // namespace detail

namespace {

using detail::State;

void order(int& lo, int& hi) {
  if (lo > hi) {
    const int t = lo;
    lo = hi;
    hi = t;
  }
}

// Function 0: everything back to power-on, but the device (its buttons,
// its reports under way) and whether the driver is enabled stay as they
// are.
void reset_driver(State& g) {
  const bool enabled = g.enabled;
  const bool present = g.present;
  const unsigned buttons = g.buttons;
  const detail::Feed feed = g.feed;
  g = State{};
  g.present = present;
  g.enabled = enabled;
  g.buttons = buttons;
  g.feed = feed;
  detail::move_to(g, detail::kWidth / 2, detail::kHeight / 2);
}

}  // namespace

void attach(bool present) {
  State& g = detail::driver();
  g = State{};
  g.present = present;
  detail::move_to(g, detail::kWidth / 2, detail::kHeight / 2);
}

void call(mouse::Regs& r) {
  State& g = detail::driver();
  if (!g.present) {
    switch (r.ax) {
      case 0:
        r.ax = 0;
        r.bx = 0;
        break;
      case 3:
        r.bx = r.cx = r.dx = 0;
        break;
      case 0x14:
        r.handler = nullptr;
        r.cx = 0;
        break;
      default:
        break;
    }
    return;
  }
  switch (r.ax) {
    case 0x00:  // reset and status
      reset_driver(g);
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x01:  // show pointer; also ends a conditional-off region
      if (g.hide_level > 0) --g.hide_level;
      g.region_set = g.region_hid = false;
      g.used = g.enabled;
      break;
    case 0x02:  // hide pointer
      ++g.hide_level;
      break;
    case 0x03:  // position and buttons
      r.bx = static_cast<uint16_t>(g.buttons);
      r.cx = static_cast<uint16_t>(g.x);
      r.dx = static_cast<uint16_t>(g.y);
      break;
    case 0x04:  // set position
      detail::move_to(g, static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
      break;
    case 0x07:    // horizontal limits
    case 0x08: {  // vertical limits
      int lo = static_cast<int16_t>(r.cx), hi = static_cast<int16_t>(r.dx);
      order(lo, hi);
      if (r.ax == 0x07) {
        g.min_x = lo;
        g.max_x = hi;
      } else {
        g.min_y = lo;
        g.max_y = hi;
      }
      detail::move_to(g, g.x, g.y);
      break;
    }
    case 0x10:  // conditional off: left, top, right, bottom in CX, DX, SI, DI
      g.region_left = static_cast<int16_t>(r.cx);
      g.region_top = static_cast<int16_t>(r.dx);
      g.region_right = static_cast<int16_t>(r.si);
      g.region_bottom = static_cast<int16_t>(r.di);
      order(g.region_left, g.region_right);
      order(g.region_top, g.region_bottom);
      g.region_set = true;
      detail::check_region(g);
      break;
    case 0x14: {  // exchange event handler: the old mask and handler come back
      const uint16_t old_mask = g.mask;
      const mouse::Handler old_handler = g.handler;
      g.mask = r.cx;
      g.handler = r.handler;
      r.cx = old_mask;
      r.handler = old_handler;
      break;
    }
    case 0x1F:  // disable driver
      g.enabled = false;
      g.used = false;
      r.ax = 0x1F;
      break;
    case 0x20:  // enable driver
      g.enabled = true;
      g.used = true;
      break;
    default:
      break;
  }
}

bool pointer_visible() {
  const State& g = detail::driver();
  return g.present && g.hide_level == 0 && !g.region_hid;
}

bool in_use() {
  const State& g = detail::driver();
  return g.present && g.used;
}

}  // namespace mousedrv

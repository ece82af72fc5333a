// The text-mode mouse driver model behind interrupt 33h.
#include "platform/pc/mouse_driver.h"

namespace mousedrv {
namespace {

constexpr int kCell = 8;  // driver units per text cell
constexpr int kWidth = 640, kHeight = 200;
constexpr int kQueue = 64;

struct Report {
  int x, y;
  unsigned buttons;
};

struct State {
  bool present = false;
  bool enabled = true;  // function 1Fh disables, 20h enables
  bool used = false;
  int x = 0, y = 0;
  unsigned buttons = 0;
  int min_x = 0, max_x = kWidth - 1, min_y = 0, max_y = kHeight - 1;
  int hide_level = 1;  // 0 while shown; function 2 adds one, function 1 takes one
  bool region_set = false, region_hid = false;
  int region_left = 0, region_top = 0, region_right = 0, region_bottom = 0;
  uint16_t mask = 0;
  mouse::Handler handler = nullptr;
};

State g;
Report g_queue[kQueue];
int g_head = 0, g_count = 0;
bool g_delivering = false;

int clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// In text mode the pointer moves from cell to cell.
int snap(int v) {
  return v - v % kCell;
}

void order(int& lo, int& hi) {
  if (lo > hi) {
    const int t = lo;
    lo = hi;
    hi = t;
  }
}

// The conditional-off region hides the pointer once it is inside, and the
// pointer stays hidden until function 1 shows it again.
void check_region() {
  if (g.region_set && g.x >= g.region_left && g.x <= g.region_right && g.y >= g.region_top &&
      g.y <= g.region_bottom)
    g.region_hid = true;
}

void move_to(int x, int y) {
  g.x = snap(clamp(x, g.min_x, g.max_x));
  g.y = snap(clamp(y, g.min_y, g.max_y));
  check_region();
}

void reset_driver() {
  const bool enabled = g.enabled;
  const bool present = g.present;
  const unsigned buttons = g.buttons;
  g = State{};
  g.present = present;
  g.enabled = enabled;
  g.buttons = buttons;
  move_to(kWidth / 2, kHeight / 2);
}

uint16_t events_of(int old_x, int old_y, unsigned old_buttons) {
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

void attach(bool present) {
  g = State{};
  g.present = present;
  g_head = g_count = 0;
  g_delivering = false;
  move_to(kWidth / 2, kHeight / 2);
}

void call(mouse::Regs& r) {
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
      reset_driver();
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
      move_to(static_cast<int16_t>(r.cx), static_cast<int16_t>(r.dx));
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
      move_to(g.x, g.y);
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
      check_region();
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

void report(int x, int y, unsigned buttons) {
  if (!g.present || g_count == kQueue) return;
  g_queue[(g_head + g_count) % kQueue] = {x, y, buttons};
  ++g_count;
}

void deliver() {
  if (g_delivering) return;
  g_delivering = true;
  while (g_count > 0) {
    const Report rep = g_queue[g_head];
    g_head = (g_head + 1) % kQueue;
    --g_count;
    if (!g.enabled) continue;  // a disabled driver ignores the device
    const int old_x = g.x, old_y = g.y;
    const unsigned old_buttons = g.buttons;
    move_to(rep.x, rep.y);
    g.buttons = rep.buttons & (kLeft | kRight | kMiddle);
    const uint16_t ev = events_of(old_x, old_y, old_buttons);
    if ((ev & g.mask) != 0 && g.handler != nullptr) g.handler();
  }
  g_delivering = false;
}

bool pointer_visible() {
  return g.present && g.hide_level == 0 && !g.region_hid;
}

bool in_use() {
  return g.present && g.used;
}

}  // namespace mousedrv

// The state of the text-mode mouse driver behind interrupt 33h, shared by
// its calls (mouse_driver.cpp) and the device's feed (mouse_feed.cpp).
#pragma once
#include <cstdint>

#include "platform/int33.h"

namespace mousedrv::detail {

inline constexpr int kCell = 8;  // driver units per text cell
inline constexpr int kWidth = 640, kHeight = 200;
inline constexpr int kQueue = 64;

// One report of the device, waiting for deliver().
struct Report {
  int x, y;
  unsigned buttons;
};

// The device's reports not yet delivered, and whether a delivery is under
// way (the event handler runs inside it).
struct Feed {
  Report queue[kQueue] = {};
  int head = 0, count = 0;
  bool delivering = false;
};

struct State {
  bool present = false;  // a mouse is attached; without one every call does nothing
  bool enabled = true;   // function 1Fh disables, 20h enables
  bool used = false;     // function 20h or 1 was called since the last reset or disable
  int x = 0, y = 0;      // pointer position, driver units
  unsigned buttons = 0;  // buttons down: bit 0 left, 1 right, 2 middle
  int min_x = 0, max_x = kWidth - 1, min_y = 0, max_y = kHeight - 1;  // limits (7, 8)
  int hide_level = 1;  // 0 while shown; function 2 adds one, function 1 takes one
  bool region_set = false, region_hid = false;  // conditional-off region (10h)
  int region_left = 0, region_top = 0, region_right = 0, region_bottom = 0;
  uint16_t mask = 0;                 // the event handler's mask (14h)
  mouse::Handler handler = nullptr;  // the event handler (14h)
  Feed feed;                         // the device's side; a reset (function 0) keeps it
};

// The machine's one mouse driver.
State& driver();

// Moves the pointer, within the limits and to the cell.
void move_to(State& g, int x, int y);

// The conditional-off region hides the pointer once it is inside, and the
// pointer stays hidden until function 1 shows it again.
void check_region(State& g);

}  // namespace mousedrv::detail

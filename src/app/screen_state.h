// What the three working screens share: the port being drawn or worked on
// and the place of its block. Every screen sets these on entry, so nothing
// passes from one screen to the next through them.
#pragma once
#include <cstdint>

struct ScreenState {
  int16_t port = 0;        // current port, 0 to 3
  int16_t Col = 0;         // left column of the current port block
  int16_t Raw = 0;         // row offset of the current port block
  int16_t PortItem = 0;    // selected field or line; -1 while none
  uint8_t changeflag = 0;  // 1 entered, 0 same field, 2 port switch pending
};

// Screen state shared by the three working screens; each sets it before use.
#pragma once
#include <cstdint>

extern int16_t port;        // current port, 0 to 3
extern int16_t Col;         // left column of the current port block
extern int16_t Raw;         // row offset of the current port block
extern int16_t PortItem;    // selected field or line; -1 while none
extern uint8_t changeflag;  // 1 entered, 0 same field, 2 port switch pending

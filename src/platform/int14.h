// Software interrupt 14h: the serial (FOSSIL) driver. The routines load the
// registers, call int14 and read the registers back, exactly as on DOS.
// Which driver answers is chosen by the platform (--driver=DRIVER).
#pragma once
#include <cstdint>

namespace fossil {

struct Regs {
  uint16_t ax, bx, cx, dx, di, es;
};

void int14(Regs& r);

// Far pointers. A 32-bit segment:offset value (segment in the high half)
// names a block of memory. Host pointers do not fit in 32 bits, so the
// platform keeps a small table that maps far values to host addresses.
uint32_t far_address(const void* p);
void* host_address(uint32_t far_value);
inline uint16_t far_segment(uint32_t f) { return static_cast<uint16_t>(f >> 16); }
inline uint16_t far_offset(uint32_t f) { return static_cast<uint16_t>(f & 0xFFFF); }
inline uint32_t make_far(uint16_t seg, uint16_t off) {
  return static_cast<uint32_t>(seg) << 16 | off;
}

}  // namespace fossil

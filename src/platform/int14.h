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
inline uint16_t far_segment(uint32_t f) {
  return static_cast<uint16_t>(f >> 16);
}
inline uint16_t far_offset(uint32_t f) {
  return static_cast<uint16_t>(f & 0xFFFF);
}
inline uint32_t make_far(uint16_t seg, uint16_t off) {
  return static_cast<uint32_t>(seg) << 16 | off;
}

// The information block that function 1Bh fills: 19 bytes, words in
// little-endian order. Drivers build it with info_block; the program reads
// its fields at these offsets.
constexpr int kInfoSize = 19;
constexpr int kInfoLevel = 2;     // byte: the FOSSIL level the driver offers
constexpr int kInfoRevision = 3;  // byte: the driver's revision
constexpr int kInfoId = 4;        // far pointer (offset, then segment) to the id text
constexpr int kInfoInBuf = 8;     // word: input buffer size
constexpr int kInfoInFree = 10;   // word: free bytes in it
constexpr int kInfoOutBuf = 12;   // word: output buffer size
constexpr int kInfoOutFree = 14;  // word: free bytes in it
constexpr int kInfoWidth = 16;    // byte: screen width
constexpr int kInfoHeight = 17;   // byte: screen height
constexpr int kInfoBaud = 18;     // byte: the baud-rate code

struct InfoFields {
  uint8_t level, revision;
  uint32_t id;  // far address of the identification text
  uint16_t inbuf, infree, outbuf, outfree;
  uint8_t width, height, baud;
};

inline uint16_t info_word(const uint8_t* block, int offset) {
  return static_cast<uint16_t>(block[offset] | block[offset + 1] << 8);
}

inline void info_block(const InfoFields& f, uint8_t (&block)[kInfoSize]) {
  auto put = [&block](int offset, uint16_t w) {
    block[offset] = static_cast<uint8_t>(w & 0xFF);
    block[offset + 1] = static_cast<uint8_t>(w >> 8);
  };
  put(0, kInfoSize);
  block[kInfoLevel] = f.level;
  block[kInfoRevision] = f.revision;
  put(kInfoId, far_offset(f.id));
  put(kInfoId + 2, far_segment(f.id));
  put(kInfoInBuf, f.inbuf);
  put(kInfoInFree, f.infree);
  put(kInfoOutBuf, f.outbuf);
  put(kInfoOutFree, f.outfree);
  block[kInfoWidth] = f.width;
  block[kInfoHeight] = f.height;
  block[kInfoBaud] = f.baud;
}

}  // namespace fossil

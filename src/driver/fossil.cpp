// FOSSIL driver calls: every routine loads the registers, issues interrupt
// 14h once and reads the registers back. They keep no state.
#include "driver/fossil.h"

#include <bit>
#include <cstring>

#include "config/talvini.h"
#include "platform/int14.h"

namespace {

constexpr uint16_t kInfoCall = 0x1B00;       // function 1Bh, driver information
constexpr uint16_t kLineReadCall = 0x1F00;   // function 1Fh, AL 0: read line control
constexpr uint16_t kLineWriteCall = 0x1F01;  // function 1Fh, AL 1: write line control
constexpr uint16_t kSettingsCall = 0x2200;   // function 22h: a port's settings to the driver
constexpr uint16_t kNotOpenMark = 0x1234;    // BX comes back unchanged: port not open

constexpr int kPortsQueried = 4;
// FossilInfo begins with the block's first bytes, up to the buffer sizes.
constexpr int kHeaderBytes = fossil::kInfoInBuf;

constexpr uint16_t kDtrBit = 0x0001;
constexpr uint16_t kRtsBit = 0x0002;

// The header copy below relies on the block's little-endian byte order.
static_assert(std::endian::native == std::endian::little);

int16_t block_word(const uint8_t* block, int offset) {
  return static_cast<int16_t>(fossil::info_word(block, offset));
}

// Reads the line-control word of a port. False when BX came back unchanged.
bool read_lines(int16_t port, uint16_t* lines) {
  fossil::Regs r{};
  r.ax = kLineReadCall;
  r.bx = kNotOpenMark;
  r.dx = static_cast<uint16_t>(port);
  fossil::int14(r);
  if (r.bx == kNotOpenMark) return false;
  *lines = r.bx;
  return true;
}

}  // namespace

// The driver fills the block during the call only, so it lives on the
// stack (the same segment as the data on DOS).
int16_t GetFossilInfo(FossilInfo* info) {
  uint8_t info_block[fossil::kInfoSize] = {};
  const uint32_t block = fossil::far_address(info_block);
  for (int port = 0; port < kPortsQueried; ++port) {
    fossil::Regs r{};
    r.ax = kInfoCall;
    r.cx = fossil::kInfoSize;
    r.dx = static_cast<uint16_t>(port);
    r.es = fossil::far_segment(block);
    r.di = fossil::far_offset(block);
    fossil::int14(r);
    if (r.ax == kInfoCall) return static_cast<int16_t>(kInfoCall);
    info->InBufSize[port] = block_word(info_block, fossil::kInfoInBuf);
    info->InFreeBuf[port] = block_word(info_block, fossil::kInfoInFree);
    info->OutBufSize[port] = block_word(info_block, fossil::kInfoOutBuf);
    info->OutFreeBuf[port] = block_word(info_block, fossil::kInfoOutFree);
    info->Baud[port] = info_block[fossil::kInfoBaud];  // raw byte, no mask
  }
  std::memcpy(info, info_block, kHeaderBytes);
  return 0;
}

int16_t GetPortRegister(int16_t port, PortRegister* reg) {
  uint16_t lines = 0;
  if (!read_lines(port, &lines)) return 1;
  reg->Dtr = (lines & kDtrBit) ? 1 : 0;
  reg->Rts = (lines & kRtsBit) ? 1 : 0;
  return 0;
}

int16_t SetPortRegister(int16_t port, PortRegister* reg) {
  uint16_t lines = 0;
  if (!read_lines(port, &lines)) return 1;
  lines &= static_cast<uint16_t>(~(kDtrBit | kRtsBit));
  if (reg->Dtr & 1) lines |= kDtrBit;
  if (reg->Rts & 1) lines |= kRtsBit;
  fossil::Regs r{};
  r.ax = kLineWriteCall;
  r.bx = lines;
  r.dx = static_cast<uint16_t>(port);
  fossil::int14(r);
  return static_cast<int16_t>(r.ax);
}

int ResetIni(int port, const TalvIni* ini) {
  // The driver reads the block during the call only; designated in the
  // block's own order, so the compiler holds the two to each other.
  PortPara block = {.ComPort = ini->ComPort[port],
                    .UartType = ini->UartType[port],
                    .Irq = ini->Irq[port],
                    .Lock = ini->Lock[port],
                    .Speed = ini->Speed[port],
                    .Parity = ini->Parity[port],
                    .CharLen = ini->CharLen[port],
                    .Stop = ini->Stop[port],
                    .Fifo = ini->Fifo[port]};
  const uint32_t far = fossil::far_address(&block);
  fossil::Regs r{};
  r.ax = kSettingsCall;
  r.dx = static_cast<uint16_t>(port);
  r.es = fossil::far_segment(far);
  r.bx = fossil::far_segment(far);
  r.di = fossil::far_offset(far);
  fossil::int14(r);
  return r.ax;
}

const char* DrvIdText(uint32_t drvid) {
  const char* text = static_cast<const char*>(fossil::host_address(drvid));
  return text ? text : "";
}

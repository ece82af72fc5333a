// Software interrupt 14h dispatch and the far-pointer table.
#include "platform/int14.h"

#include "platform/driver_error.h"
#include "platform/pc/int14_dispatch.h"

namespace fossil {
namespace {

// No FOSSIL driver: the BIOS serial service does not know functions 1Bh,
// 1Fh and 22h and leaves every register as it came in.
void no_driver(Regs&) {}

Handler g_handler = no_driver;

const char* no_error() {
  return "";
}

const char* (*g_last_error)() = no_error;

// Far pointer table: segment i + 1, offset 0 names entry i.
constexpr int kFarSlots = 32;
const void* g_far[kFarSlots];
int g_far_next = 0;

}  // namespace

void int14(Regs& r) {
  g_handler(r);
}

void set_handler(Handler h) {
  install_driver(h, nullptr);
}

void install_driver(Handler h, const char* (*last_error)()) {
  g_handler = h ? h : no_driver;
  g_last_error = last_error ? last_error : no_error;
}

const char* driver_last_error() {
  return g_last_error();
}

uint32_t far_address(const void* p) {
  if (p == nullptr) return 0;
  for (int i = 0; i < kFarSlots; ++i)
    if (g_far[i] == p) return make_far(static_cast<uint16_t>(i + 1), 0);
  int slot = g_far_next;
  g_far_next = (g_far_next + 1) % kFarSlots;
  g_far[slot] = p;
  return make_far(static_cast<uint16_t>(slot + 1), 0);
}

void* host_address(uint32_t far_value) {
  uint16_t seg = far_segment(far_value);
  if (seg == 0 || seg > kFarSlots) return nullptr;
  const char* base = static_cast<const char*>(g_far[seg - 1]);
  if (base == nullptr) return nullptr;
  return const_cast<char*>(base) + far_offset(far_value);
}

}  // namespace fossil

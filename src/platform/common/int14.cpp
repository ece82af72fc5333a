// Software interrupt 14h dispatch and the far-pointer table.
#include "platform/int14.h"

#include <cstdio>
#include <cstring>

#include "platform/common/emulated_driver.h"
#include "platform/common/serial_driver.h"
#include "platform/driver_select.h"

namespace fossil {
namespace {

// No FOSSIL driver: the BIOS serial service does not know functions 1Bh,
// 1Fh and 22h and leaves every register as it came in.
void no_driver(Regs&) {}

Handler g_handler = no_driver;

bool select_no_driver(const char* arg, char* err, std::size_t errlen) {
  if (arg == nullptr) return true;
  std::snprintf(err, errlen, "driver 'none' takes no argument");
  return false;
}

bool select_emulated(const char* arg, char* err, std::size_t errlen) {
  return emulated::select(arg ? arg : "", err, errlen);
}

const char* no_error() {
  return "";
}

// The drivers of --driver=DRIVER. DRIVER is a name alone, or a name, ":" and an
// argument; select receives the argument (nullptr when there is none) and
// checks that the driver can work before it is put behind the interrupt.
struct DriverKind {
  const char* name;
  bool (*select)(const char* arg, char* err, std::size_t errlen);
  Handler handler;
  const char* (*last_error)();
};

constexpr DriverKind kDrivers[] = {
    {"none", select_no_driver, no_driver, no_error},
    {"emulated", select_emulated, emulated::int14, emulated::last_error},
    {"serial", serial::select, serial::int14, serial::last_error},
};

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
  g_handler = h ? h : no_driver;
  g_last_error = no_error;
}

const char* default_driver_choice() {
  return "serial";
}

const char* driver_last_error() {
  return g_last_error();
}

bool select_driver(const char* choice, char* err, std::size_t errlen) {
  for (const DriverKind& d : kDrivers) {
    const std::size_t n = std::strlen(d.name);
    if (std::strncmp(choice, d.name, n) != 0 || (choice[n] != '\0' && choice[n] != ':')) continue;
    if (!d.select(choice[n] == ':' ? choice + n + 1 : nullptr, err, errlen)) return false;
    g_handler = d.handler;
    g_last_error = d.last_error;
    return true;
  }
  std::snprintf(err, errlen, "unknown driver '%s'", choice);
  return false;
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

// The drivers that --driver=DRIVER chooses from, and putting the chosen one
// behind software interrupt 14h.
#include "platform/driver_select.h"

#include <cstdio>
#include <cstring>

#include "platform/pc/int14_dispatch.h"
#include "platform/posix/emulated_driver.h"
#include "platform/posix/serial_driver.h"

namespace fossil {
namespace {

// No FOSSIL driver: the BIOS serial service does not know functions 1Bh,
// 1Fh and 22h and leaves every register as it came in.
void no_driver(Regs&) {}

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

// DRIVER is a name alone, or a name, ":" and an argument; select receives
// the argument (nullptr when there is none) and checks that the driver can
// work before it is put behind the interrupt.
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

}  // namespace

const char* default_driver_choice() {
  return "serial";
}

bool select_driver(const char* choice, char* err, std::size_t errlen) {
  for (const DriverKind& d : kDrivers) {
    const std::size_t n = std::strlen(d.name);
    if (std::strncmp(choice, d.name, n) != 0 || (choice[n] != '\0' && choice[n] != ':')) continue;
    if (!d.select(choice[n] == ':' ? choice + n + 1 : nullptr, err, errlen)) return false;
    install_driver(d.handler, d.last_error);
    return true;
  }
  std::snprintf(err, errlen, "unknown driver '%s'", choice);
  return false;
}

}  // namespace fossil

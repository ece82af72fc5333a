// The drivers behind software interrupts 14h (serial) and 33h (mouse) on
// DOS: the program calls the resident drivers themselves.
#include <cstdio>
#include <cstring>

#include "platform/dos/machine.h"
#include "platform/driver_error.h"
#include "platform/driver_select.h"
#include "platform/int14.h"
#include "platform/int14_seam.h"
#include "platform/int33.h"

namespace fossil {
namespace {

constexpr int kIdMax = 80;
// The driver's identification text, copied out of the driver's segment.
char id_copy[kIdMax + 1];

Handler g_handler = nullptr;

}  // namespace

void int14(Regs& r) {
  if (g_handler != nullptr) return g_handler(r);
  machine::Regs m;
  m.ax = r.ax;
  m.bx = r.bx;
  m.cx = r.cx;
  m.dx = r.dx;
  m.di = r.di;
  m.es = r.es;
  machine::interrupt<0x14>(m);
  r.ax = m.ax;
  r.bx = m.bx;
  r.cx = m.cx;
  r.dx = m.dx;
  r.di = m.di;
  r.es = m.es;
}

uint32_t far_address(const void* p) {
  if (p == nullptr) return 0;
  return make_far(machine::data_segment(), machine::offset_of(p));
}

// Memory of the program's own segment is reached directly; anything else
// (the driver's identification text) is copied, at most 80 characters up
// to its terminator, into a buffer the program can read.
void* host_address(uint32_t far_value) {
  if (far_value == 0) return nullptr;
  const uint16_t seg = far_segment(far_value), off = far_offset(far_value);
  if (seg == machine::data_segment()) return reinterpret_cast<void*>(static_cast<uintptr_t>(off));
  int n = 0;
  for (; n < kIdMax; ++n) {
    const uint8_t c = machine::peek8(seg, static_cast<uint16_t>(off + n));
    if (c == 0) break;
    id_copy[n] = static_cast<char>(c);
  }
  id_copy[n] = '\0';
  return id_copy;
}

// On DOS the driver is whatever is resident; there is nothing to choose.
bool select_driver(const char* choice, char* err, std::size_t errlen) {
  if (std::strcmp(choice, default_driver_choice()) == 0) return true;
  std::snprintf(err, errlen, "on DOS the driver is the resident one");
  return false;
}

const char* default_driver_choice() {
  return "resident";
}

const char* driver_last_error() {
  return "";
}

void set_handler(Handler h) {
  g_handler = h;
}

}  // namespace fossil

namespace mouse {

// Plain DOS may leave the vector of interrupt 33h empty; a call through it
// would jump to address 0. Without a driver every call is answered as the
// no-driver case (AX = 0 for function 0). Event handlers are far-called by
// the driver and would need a thunk of their own; the program never arms
// one, and on DOS arming is not supported: functions 0Ch and 14h with a
// handler are not passed on.
void int33(Regs& r) {
  if (machine::peek32(0, 0x33 * 4) == 0) return;  // function 0 keeps AX = 0: no driver
  const uint16_t fn = r.ax;
  if ((fn == 0x0C || fn == 0x14) && r.handler != nullptr) return;
  machine::Regs m;
  m.ax = r.ax;
  m.bx = r.bx;
  m.cx = r.cx;
  m.dx = r.dx;
  m.si = r.si;
  m.di = r.di;
  machine::interrupt<0x33>(m);
  r.ax = m.ax;
  r.bx = m.bx;
  r.cx = m.cx;
  r.dx = m.dx;
  r.si = m.si;
  r.di = m.di;
  if (fn == 0x14) r.handler = nullptr;
}

}  // namespace mouse

// What every DOS program of the project does at its start: the interrupts
// DOS hands to a program, the constructors of global objects, and argv
// from the command tail.
#include "platform/dos/runtime.h"

#include "platform/dos/machine.h"

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
void dos_break_entry();
void dos_critical_entry();
[[noreturn]] void dos_break();
volatile uint16_t dos_critical_code;
}

namespace {

constexpr uint16_t kTailLength = 0x80;  // command tail in the PSP: length, text, CR

char tail[128];

void set_vector(uint8_t number, void (*handler)()) {
  machine::Regs r;
  r.ax = static_cast<uint16_t>(0x2500 | number);
  r.dx = machine::offset_of(reinterpret_cast<const void*>(handler));
  machine::interrupt<0x21>(r);
}

}  // namespace

// Called by start.S's handler of INT 23h.
void dos_break() {
  runtime::finish(runtime::kBreakStatus);
}

namespace runtime {

void take_interrupts() {
  set_vector(0x23, dos_break_entry);
  set_vector(0x24, dos_critical_entry);
}

void run_constructors() {
  for (void (**ctor)() = __init_array_start; ctor != __init_array_end; ++ctor) (*ctor)();
}

int arguments(char* name, char** argv, int max) {
  const uint16_t ds = machine::data_segment();
  uint8_t len = machine::peek8(ds, kTailLength);
  if (len > sizeof tail - 1) len = sizeof tail - 1;
  for (uint8_t i = 0; i < len; ++i)
    tail[i] = static_cast<char>(machine::peek8(ds, kTailLength + 1 + i));
  tail[len] = '\0';
  int argc = 0;
  argv[argc++] = name;
  char* p = tail;
  while (argc < max + 1) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0' || *p == '\r') break;
    argv[argc++] = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r') ++p;
    if (*p != '\0') *p++ = '\0';
  }
  argv[argc] = nullptr;
  return argc;
}

}  // namespace runtime

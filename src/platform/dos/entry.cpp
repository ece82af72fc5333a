// Start and end of TALVTOOL.COM: the interrupt handlers the program needs,
// the constructors of global objects, argv from the command tail of the
// program segment prefix, then the program; the way out puts back the
// display the program found. The memory check comes before all of this,
// in start.S.
#include <cstdint>

#include "app/talvtool.h"
#include "platform/bios.h"
#include "platform/dos/display.h"
#include "platform/dos/machine.h"
#include "platform/dos/runtime.h"
#include "platform/options.h"
#include "screen/general.h"

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
void dos_break_entry();
void dos_critical_entry();
[[noreturn]] void dos_start();
[[noreturn]] void dos_break();
// DOS's code of the last critical error (INT 24h, DI), kept by the handler.
volatile uint16_t dos_critical_code;
}

namespace {

constexpr uint16_t kTailLength = 0x80;  // command tail in the PSP: length, text, CR
constexpr int kMaxArgs = 16;

char tail[128];
char program_name[] = "TALVTOOL";
char* argv[kMaxArgs + 2];

void set_vector(uint8_t number, void (*handler)()) {
  machine::Regs r;
  r.ax = static_cast<uint16_t>(0x2500 | number);
  r.dx = machine::offset_of(reinterpret_cast<const void*>(handler));
  machine::interrupt<0x21>(r);
}

int split_arguments() {
  const uint16_t ds = machine::data_segment();
  uint8_t len = machine::peek8(ds, kTailLength);
  if (len > sizeof tail - 1) len = sizeof tail - 1;
  for (uint8_t i = 0; i < len; ++i)
    tail[i] = static_cast<char>(machine::peek8(ds, kTailLength + 1 + i));
  tail[len] = '\0';
  int argc = 0;
  argv[argc++] = program_name;
  char* p = tail;
  while (argc < kMaxArgs + 1) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0' || *p == '\r') break;
    argv[argc++] = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r') ++p;
    if (*p != '\0') *p++ = '\0';
  }
  argv[argc] = nullptr;
  return argc;
}

// The run's state, owned here rather than by talv::main's frame: the DOS
// program's stack is sized for the screens' calls, and what lasts the whole
// run need not take room on it. Made when the screens start, so that its
// destructors (the mouse driver's handler given back, the window's buffer
// freed) run on every way out after that, Ctrl-Break included.
int run_screens(int argc, char** argv) {
  static Session session;
  return talv::main(session, argc, argv);
}

}  // namespace

namespace runtime {

void finish(int status) {
  run_destructors();
  bios::nosound();
  display::give_back();
  write_held_output();
  machine::dos(static_cast<uint16_t>(0x4C00 | (status & 0xFF)));
  for (;;) {
  }
}

}  // namespace runtime

void dos_start() {
  display::find();
  // DOS puts both vectors back from the program segment prefix at exit.
  set_vector(0x23, dos_break_entry);
  set_vector(0x24, dos_critical_entry);
  for (void (**ctor)() = __init_array_start; ctor != __init_array_end; ++ctor) (*ctor)();

  int argc = split_arguments();
  const int early = options::take(argc, argv);
  if (early != options::kContinue) runtime::finish(early);
  talv::startup();
  const int result = run_screens(argc, argv);
  runtime::finish(result & 0xFF);
}

void dos_break() {
  runtime::finish(runtime::kBreakStatus);
}

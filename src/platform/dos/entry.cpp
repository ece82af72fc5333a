// Start and end of TALVTOOL.COM: the interrupts and the constructors of
// global objects, argv from the command tail, then the screens; the way out
// puts back the display the program found. The memory check comes before
// all of this, in start.S.
#include <cstdint>

#include "app/talvtool.h"
#include "platform/bios.h"
#include "platform/dos/display.h"
#include "platform/dos/machine.h"
#include "platform/dos/runtime.h"
#include "platform/options.h"
#include "screen/general.h"

extern "C" {
[[gnu::section(".startup.name")]] const char dos_program_name[] =
    "\x08"
    "TALVTOOL";
[[noreturn]] void dos_start();
}

namespace {

constexpr int kMaxArgs = 16;

char program_name[] = "TALVTOOL";
char* argv[kMaxArgs + 2];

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
  runtime::take_interrupts();
  runtime::run_constructors();
  int argc = runtime::arguments(program_name, argv, kMaxArgs);
  const int early = options::take(argc, argv);
  if (early != options::kContinue) runtime::finish(early);
  talv::startup();
  const int result = run_screens(argc, argv);
  runtime::finish(result & 0xFF);
}

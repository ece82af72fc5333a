// Program start on the Linux terminal: platform options first (so that
// --help and --version touch neither the terminal nor the clock), then the
// program's start-up steps and the program; the exit status is main's low
// byte. --check, --get and --set run before anything of the terminal starts.
#include "app/script_mode.h"
#include "app/talvtool.h"
#include "platform/bios.h"
#include "platform/options.h"

int main(int argc, char** argv) {
  const int early = options::take(argc, argv);
  if (early == options::kScript) return talv::script(argc, argv);
  if (early != options::kContinue) return early;
  talv::startup();
  const int result = talv::main(argc, argv);
  dos::exit(result & 0xFF);
}

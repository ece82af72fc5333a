// Options on DOS: the resident driver answers interrupt 14h, so there is no
// --driver; --help and --version work as elsewhere.
#include "platform/options.h"

#include <cstring>

#include "platform/bios.h"
#include "version.h"

namespace options {
namespace {

constexpr const char* kVersion = "TALVTOOL " TALV_VERSION "\n";

constexpr const char* kUsage =
    "usage: TALVTOOL [/E | /S | /V]\n"
    "\n"
    "  (none)  start at the main menu\n"
    "  /E      edit TALVORN.INI in the current directory\n"
    "  /V      show what the serial driver reports (buffers, baud rate)\n"
    "  /S      show and switch DTR and RTS of the open ports\n"
    "  /?      this text\n"
    "\n"
    "TALVSET.COM checks, reads and changes TALVORN.INI from batch files\n"
    "(TALVSET /?).\n";

}  // namespace

const char* usage() {
  return kUsage;
}

int take(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--", 2) != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    if (std::strcmp(a, "--help") == 0) {
      dos::print(kUsage);
      return 0;
    }
    if (std::strcmp(a, "--version") == 0) {
      dos::print(kVersion);
      return 0;
    }
    // --check, --get and --set do not fit beside the screens in the memory
    // TALVTOOL.COM keeps to: TALVSET.COM has them.
    dos::print(
        std::strcmp(a, "--check") == 0 || std::strcmp(a, "--get") == 0 ||
                std::strcmp(a, "--set") == 0
            ? "TALVTOOL: on DOS, --check, --get and --set are TALVSET /CHECK, /GET and /SET\n"
            : "TALVTOOL: unknown option (see /?)\n");
    return 2;
  }
  argv[kept] = nullptr;
  argc = kept;
  return kContinue;
}

}  // namespace options

// Platform options ("--" arguments) and the usage text.
#include "platform/options.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/driver_select.h"
#include "version.h"

namespace options {
namespace {

// Sorts the command line before the rest of the program sees it. One pass answers the help and
// version requests itself, takes out the driver choice and closes up the remaining arguments in
// place, so the caller's argc and argv hold only what is left. A driver is selected only when the
// pass reaches the end; a script option ends it early, without one.
constexpr const char* kVersion = "talvtool " TALV_VERSION "\n";

constexpr const char* kUsage =
    "usage: talvtool [/E | /S | /V] [--driver=DRIVER]\n"
    "       talvtool --check [PATH]\n"
    "       talvtool --get KEY [PATH]\n"
    "       talvtool --set KEY=VALUE [--set KEY=VALUE ...] [PATH]\n"
    "\n"
    "  (none)  start at the main menu\n"
    "  /E      edit TALVORN.INI in the current directory\n"
    "  /V      show what the serial driver reports (buffers, baud rate)\n"
    "  /S      show and switch DTR and RTS of the open ports\n"
    "\n"
    "  --driver=none           no serial driver\n"
    "  --driver=emulated:PATH  an emulated driver whose state is the file PATH\n"
    "  --driver=serial[:DEV0,DEV1,DEV2,DEV3]\n"
    "                          the machine's serial ports (default /dev/ttyS0-3)\n"
    "  --help, -h              this text\n"
    "  --version               the program's name and version\n"
    "\n"
    "Keys: Alt+1 ... Alt+9 and Alt+0 act as F1 ... F10 on every screen (for\n"
    "terminals that keep the function keys); Ctrl+L draws the screen again;\n"
    "Ctrl+Z suspends (fg resumes). ESCDELAY=MS: wait MS milliseconds for the\n"
    "rest of a key after Esc (default 25) on slow links. See talvtool(1).\n"
    "\n"
    "Without a terminal, on TALVORN.INI at PATH (the file or its directory;\n"
    "the current directory when left out):\n"
    "  --check                 report, as FILE:LINE: message, what the driver or\n"
    "                          the editor reads otherwise than the line says;\n"
    "                          status 0 nothing found, 1 found, 2 cannot read\n"
    "  --get KEY               print one setting as the editor reads it\n"
    "  --set KEY=VALUE         change settings (all checked first), keeping every\n"
    "                          other line; the former file is left as TALVORN.BAK\n"
    "  KEY is MAXPORT (only read) or COM1 to COM4 followed by ADDR, TYPE, IRQ,\n"
    "  LOCK, SPEED, PARITY, CHARLEN, STOPBIT or FIFO, in any letter case.\n"
    "\n"
    "Examples:\n"
    "  talvtool --get COM2SPEED /etc/talvorn\n"
    "  talvtool --set COM2SPEED=9600 --set com2parity=even\n"
    "  for m in /srv/machines/*; do talvtool --check \"$m\" || echo \"$m\"; done\n";

// The modes that read or change TALVORN.INI without a screen.
bool is_script_option(const char* a) {
  // Whole-string comparison, so "--get=KEY" is no script option and ends up as an unknown one.
  for (const char* o : {"--check", "--get", "--set"})
    if (std::strcmp(a, o) == 0) return true;
  return false;
}

}  // namespace

const char* usage() {
  return kUsage;
}

// Returns kContinue or kScript when the program should go on, otherwise a result of 0 (text
// printed) or 2 (error on stderr). After 0 or 2, argc is unchanged while argv may already be
// partly shifted.
int take(int& argc, char** argv) {
  // "-h" counts only as the first argument; further on it lacks the "--" prefix and is kept like a
  // plain argument.
  if (argc > 1 && std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const char* driver = nullptr;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--", 2) != 0) {
      // kept never exceeds i, so no unread argument is overwritten. With "--driver=none /E", "/E"
      // moves from index 2 to 1 and argc ends as 2.
      argv[kept++] = argv[i];
      continue;
    }
    if (std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(a, "--version") == 0) {
      std::fputs(kVersion, stdout);
      return 0;
    }
    if (is_script_option(a)) {
      // What follows belongs to that mode (a key, a value, a path), even
      // when it begins with "--".
      for (int j = i; j < argc; ++j) argv[kept++] = argv[j];
      // An earlier --driver is dropped here: its text is neither kept nor checked.
      argv[kept] = nullptr;
      argc = kept;
      return kScript;
    }
    if (std::strncmp(a, "--driver=", 9) == 0) {
      // Skips the 9 characters of "--driver=". The last one given wins, and an empty choice still
      // counts as given, so the default is not used.
      driver = a + 9;
      continue;
    }
    std::fprintf(stderr, "talvtool: unknown option '%s' (see --help)\n", a);
    return 2;
  }
  argv[kept] = nullptr;
  argc = kept;
  char err[512];
  if (!fossil::select_driver(driver ? driver : fossil::default_driver_choice(), err, sizeof err)) {
    std::fprintf(stderr, "talvtool: %s\n", err);
    return 2;
  }
  return kContinue;
}

}  // namespace options

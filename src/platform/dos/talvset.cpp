// TALVSET.COM: TALVORN.INI checked, read and changed from batch files, by
// the script modes of the core (--check, --get and --set), which do not fit
// in TALVTOOL.COM's segment beside the screens. Its command line takes DOS
// switches in either letter case,
//
//   TALVSET /CHECK [PATH]
//   TALVSET /GET KEY [PATH]
//   TALVSET /SET KEY=VALUE [KEY=VALUE ...] [PATH]
//
// and hands the script modes theirs (/SET A=1 B=2 becomes --set A=1 --set
// B=2). The errorlevel is theirs: 0 done (/CHECK: nothing found), 1 /CHECK
// found something, 2 wrong arguments, a file that cannot be read, or a /SET
// refused or failed. The memory check comes before all of this, in start.S.
#include <cstring>

#include "app/script_mode.h"
#include "platform/bios.h"
#include "platform/dos/machine.h"
#include "platform/dos/runtime.h"
#include "version.h"

extern "C" {
[[gnu::section(".startup.name")]] const char dos_program_name[] =
    "\x07"
    "TALVSET";
[[noreturn]] void dos_start();
}

namespace {

constexpr int kDone = 0;
constexpr int kWrong = 2;

// The command tail holds at most 127 characters: 64 words.
constexpr int kMaxWords = 64;

constexpr const char* kUsage =
    "TALVSET " TALV_VERSION
    ": TALVORN.INI from batch files\n"
    "\n"
    "usage: TALVSET /CHECK [PATH]\n"
    "       TALVSET /GET KEY [PATH]\n"
    "       TALVSET /SET KEY=VALUE [KEY=VALUE ...] [PATH]\n"
    "\n"
    "PATH is TALVORN.INI or the directory that holds it (the current\n"
    "directory when left out).\n"
    "  /CHECK           report, as FILE:LINE: message, what the driver or the\n"
    "                   editor reads otherwise than the line says\n"
    "  /GET KEY         print one setting as the editor reads it\n"
    "  /SET KEY=VALUE   change settings (all checked first), keeping every\n"
    "                   other line; the former file is left as TALVORN.BAK\n"
    "KEY is MAXPORT (only read) or COM1 to COM4 followed by ADDR, TYPE, IRQ,\n"
    "LOCK, SPEED, PARITY, CHARLEN, STOPBIT or FIFO, in any letter case.\n"
    "Errorlevel 0 done (/CHECK: nothing found), 1 /CHECK found something,\n"
    "2 wrong arguments, a file that cannot be read, or a /SET refused.\n";

char program_name[] = "TALVSET";
char check_option[] = "--check";
char get_option[] = "--get";
char set_option[] = "--set";

char* words[kMaxWords + 2];
// The script modes' command line: at most two words for each of ours.
char* argv[2 * kMaxWords + 2];

// True when word is the switch "/" name, in either letter case.
bool is_switch(const char* word, const char* name) {
  if (word[0] != '/') return false;
  for (int i = 0;; ++i) {
    char c = word[1 + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != name[i]) return false;
    if (c == '\0') return true;
  }
}

// Says on standard error why the command line is wrong; returns -1.
int wrong(const char* why) {
  dos::print_error("TALVSET: ");
  dos::print_error(why);
  dos::print_error(" (see TALVSET /?)\n");
  return -1;
}

// The script modes' command line for ours (words[1] is the switch); its
// word count, or -1 when ours is wrong (said on standard error).
int translate(int count) {
  int n = 0;
  argv[n++] = program_name;
  const int rest = count - 2;  // words after the switch
  if (is_switch(words[1], "CHECK")) {
    if (rest > 1) return wrong("/CHECK takes at most a PATH");
    argv[n++] = check_option;
  } else if (is_switch(words[1], "GET")) {
    if (rest < 1 || rest > 2) return wrong("/GET takes a KEY and at most a PATH");
    argv[n++] = get_option;
  } else if (is_switch(words[1], "SET")) {
    // KEY=VALUE words, then at most one PATH (a DOS path has no "="), last.
    int assignments = 0;
    for (int i = 2; i < count; ++i) {
      if (std::strchr(words[i], '=') == nullptr) {
        if (i != count - 1) return wrong("/SET takes KEY=VALUE words, then at most a PATH");
        argv[n++] = words[i];
        break;
      }
      argv[n++] = set_option;
      argv[n++] = words[i];
      ++assignments;
    }
    if (assignments == 0) return wrong("/SET takes at least one KEY=VALUE");
    argv[n] = nullptr;
    return n;
  } else {
    return wrong("use /CHECK, /GET or /SET");
  }
  for (int i = 2; i < count; ++i) argv[n++] = words[i];
  argv[n] = nullptr;
  return n;
}

}  // namespace

namespace runtime {

void finish(int status) {
  run_destructors();
  write_held_output();
  machine::dos(static_cast<uint16_t>(0x4C00 | (status & 0xFF)));
  for (;;) {
  }
}

}  // namespace runtime

void dos_start() {
  runtime::take_interrupts();
  runtime::run_constructors();
  const int count = runtime::arguments(program_name, words, kMaxWords);
  if (count < 2) {
    dos::print(kUsage);
    runtime::finish(kWrong);
  }
  if (std::strcmp(words[1], "/?") == 0) {
    dos::print(kUsage);
    runtime::finish(kDone);
  }
  const int argc = translate(count);
  runtime::finish(argc < 0 ? kWrong : talv::script(argc, argv));
}

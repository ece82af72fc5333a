// --check, --get and --set: TALVORN.INI read and changed from scripts,
// with the reader and writer the editor uses, and no screen at all.
#include "app/script_mode.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/dry_run.h"
#include "app/ini_file.h"
#include "config/ini_check.h"
#include "config/ini_lock.h"
#include "config/ini_values.h"
#include "config/talvini.h"
#include "config/talvini_read.h"
#include "platform/bios.h"
#include "platform/dosfile.h"

namespace {

constexpr int kDone = 0;
constexpr int kFound = 1;
constexpr int kFailed = 2;

// Paths as long as the platform's (128 bytes on DOS, whose stack is small).
constexpr unsigned kPathSize = dosfile::kPathSize;
// Every key of ports 1 to 4 once.
constexpr int kMaxSets = kEditPorts * 9;
// Keys that one --get prints: every key once.
constexpr int kMaxGets = kMaxSets + 1;

// ---- messages ----

void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line on standard error, "talvtool: " first.
void Message(const char* format, ...) {
  char text[kPathSize + 400];
  int n = std::snprintf(text, sizeof text, "talvtool: ");
  va_list args;
  va_start(args, format);
  std::vsnprintf(text + n, sizeof text - static_cast<std::size_t>(n) - 1, format, args);
  va_end(args);
  std::strcat(text, "\n");
  dos::print_error(text);
}

int Usage() {
  Message(
      "use --check [PATH], --get KEY [KEY ...] [PATH] or --set KEY=VALUE [--set KEY=VALUE ...]"
      " [--dry-run] [PATH] (see --help)");
  return kFailed;
}

int UnknownKey(const char* text) {
  Message(
      "unknown key '%s': keys are MAXPORT and COM1 to COM4 followed by ADDR, TYPE, IRQ, LOCK,"
      " SPEED, PARITY, CHARLEN, STOPBIT or FIFO",
      text);
  return kFailed;
}

// ---- one run ----

// TALVORN.INI as the command line names it.
struct Target {
  char path[kPathSize];   // the path it is opened (and saved) under
  char shown[kPathSize];  // its name in messages: as given, or the name found
  int handle;
};

struct Assignment {
  IniKey key;
  int16_t value;
  const char* text;  // KEY=VALUE as given
};

// What one run of a mode works with, made afresh for each.
struct ScriptRun {
  Target file;                // the file read or changed
  Assignment sets[kMaxSets];  // --set: the settings, in the order given
  int set_count;
  bool dry_run;           // --set --dry-run: the change shown, nothing written
  IniKey gets[kMaxGets];  // --get: the keys, in the order given
  int get_count;
  bool told_wait;  // the wait for the file's lock was said
};

// The one ScriptRun, static for the DOS program's small stack; every run
// starts it afresh.
ScriptRun* FreshRun() {
  static ScriptRun run;
  run = ScriptRun{};
  run.file.handle = -1;
  return &run;
}

// ---- the file ----

// Opens the file that arg (a file, a directory, or nullptr for the current
// directory) names, for reading and writing or for reading only. Reports
// and returns false when it cannot.
bool OpenTarget(ScriptRun* run, const char* arg, bool writing) {
  Target& file = run->file;
  file.handle = -1;
  const char* name = arg != nullptr ? arg : kIniName;
  std::snprintf(file.path, sizeof file.path, "%s", name);
  int h = writing ? dosfile::open_rw(file.path) : dosfile::open_read(file.path);
  int err = h < 0 ? dosfile::last_error() : 0;
  if (arg != nullptr && h < 0 && err == EISDIR) {
    // A directory: TALVORN.INI in it, in whatever letter case it has there.
    if (dosfile::join(arg, kIniName, file.path, sizeof file.path) != 0) {
      Message("%s: %s", arg, dosfile::error_text(dosfile::last_error()));
      return false;
    }
    h = writing ? dosfile::open_rw(file.path) : dosfile::open_read(file.path);
    err = h < 0 ? dosfile::last_error() : 0;
    arg = nullptr;
  }
  std::snprintf(file.shown, sizeof file.shown, "%s",
                arg != nullptr ? arg : dosfile::resolved(file.path));
  if (h < 0) {
    char reason[80];
    Message("%s: cannot open%s: %s", file.shown, writing ? " for writing" : "",
            FileErrorText(err, file.shown, reason, sizeof reason));
    return false;
  }
  file.handle = h;
  return true;
}

void CloseTarget(ScriptRun* run) {
  if (run->file.handle >= 0) dosfile::close(run->file.handle);
  run->file.handle = -1;
}

// A wait for the file's lock, said once on standard error, naming the
// program that holds it.
bool TellWait(void* context, unsigned, const char* holder) {
  ScriptRun* run = static_cast<ScriptRun*>(context);
  if (!run->told_wait)
    Message("%s: in use by %s; waiting up to %u seconds", run->file.shown,
            holder[0] != '\0' ? holder : "another program", kLockWaitMs / 1000);
  run->told_wait = true;
  dosfile::wait_ms(kLockPollMs);
  return true;
}

// Takes the file's lock; reported and false when it stays locked.
bool LockTarget(ScriptRun* run, IniLock kind) {
  const LockWaiter waiter{TellWait, run};
  SaveReport report;
  if (LockTalvIni(run->file.handle, run->file.shown, kind, &waiter, &report) == 0) return true;
  Message("%s", report.text);
  return false;
}

// What an interrupted save left beside TALVORN.INI makes its contents
// uncertain until the editor has put the copy back: reported, and false.
// A file of another name has no such copy.
bool NoCopyLeft(ScriptRun* run, const char* refusal) {
  if (!NamesIniFile(run->file.path)) return true;
  SaveReport report;
  if (FindLeftCopy(run->file.handle, run->file.path, &report) == kRecoverNothing) return true;
  Message("%s: %s; %s", run->file.shown, report.text, refusal);
  return false;
}

// Reads the file into ini, and where each key stands into scan; false
// (reported) when it cannot be read or has no valid MAXPORT line.
bool ReadTarget(ScriptRun* run, TalvIni* ini, IniScan* scan, const char* refusal) {
  const int max_port = ReadTalvIni(run->file.handle, ini, scan);
  if (max_port == kIniUnreadable) {
    Message("%s: cannot read: %s", run->file.shown, dosfile::error_text(scan->error));
    return false;
  }
  if (max_port == kIniNoMaxPort) {
    Message("%s: no valid MAXPORT line (the editor would replace the file); %s", run->file.shown,
            refusal);
    return false;
  }
  return true;
}

// ---- --check ----

// context: the file's name in messages. The line goes out in pieces: a
// buffer for the whole of it would lie on the DOS program's small stack
// above the checker's own.
void PrintFinding(void* context, int32_t line, FindingKind kind, const char* text) {
  char head[32];
  std::snprintf(head, sizeof head, ":%ld: %s: ", static_cast<long>(line),
                kind == FindingKind::Warning ? "warning" : "note");
  dos::print(static_cast<const char*>(context));
  dos::print(head);
  dos::print(text);
  dos::print("\n");
}

int Check(ScriptRun* run, int argc, char* argv[]) {
  if (argc > 3) return Usage();
  if (!OpenTarget(run, argc == 3 ? argv[2] : nullptr, false)) return kFailed;
  int status = kFailed;
  if (LockTarget(run, IniLock::Shared)) {
    if (NoCopyLeft(run, "not checked")) {
      IniScan scan;
      TalvIni ini;
      const int max_port = ReadTalvIni(run->file.handle, &ini, &scan);
      if (max_port == kIniUnreadable) {
        Message("%s: cannot read: %s", run->file.shown, dosfile::error_text(scan.error));
      } else {
        // Without a valid MAXPORT line the record is not the file's.
        const int warnings = CheckTalvIni(run->file.handle, &scan, max_port >= 0 ? &ini : nullptr,
                                          PrintFinding, run->file.shown);
        if (warnings < 0)
          Message("%s: cannot read", run->file.shown);
        else
          status = warnings > 0 ? kFound : kDone;
      }
    }
    UnlockTalvIni(run->file.handle);
  }
  CloseTarget(run);
  return status;
}

// ---- --get ----

// True when a word that is not a key reads as one mistyped rather than as
// a path: it begins as keys do ("COM", "MAX", in any letter case), has no
// "/" or ".", and no file or directory has that name.
bool LooksLikeKey(const char* word) {
  char head[4] = {};
  for (int i = 0; i < 3 && word[i] != '\0'; ++i)
    head[i] = static_cast<char>(word[i] >= 'a' && word[i] <= 'z' ? word[i] - 'a' + 'A' : word[i]);
  return (std::strcmp(head, "COM") == 0 || std::strcmp(head, "MAX") == 0) &&
         std::strchr(word, '/') == nullptr && std::strchr(word, '.') == nullptr &&
         !dosfile::exists(word);
}

// The value of key in ini, as the file writes it, on its own line.
void PrintValue(const TalvIni& ini, IniKey key) {
  char value[24];
  if (IsMaxPort(key))
    std::snprintf(value, sizeof value, "%d", ini.MaxPort);
  else
    ValueText(key.key, (ini.*kPortKeys[key.key].field)[key.port - 1], value);
  std::strcat(value, "\n");
  dos::print(value);
}

int Get(ScriptRun* run, int argc, char* argv[]) {
  if (argc < 3) return Usage();
  // Keys, then the path: a last word that is no key is the path, unless
  // it is a key mistyped.
  int words = argc;
  IniKey last;
  if (argc > 3 && !ParseIniKey(argv[argc - 1], &last) && !LooksLikeKey(argv[argc - 1])) --words;
  if (words - 2 > kMaxGets) return Usage();
  for (int i = 2; i < words; ++i)
    if (!ParseIniKey(argv[i], &run->gets[run->get_count++])) return UnknownKey(argv[i]);
  if (!OpenTarget(run, words < argc ? argv[argc - 1] : nullptr, false)) return kFailed;
  IniScan scan;
  TalvIni ini;
  bool read = false;
  if (LockTarget(run, IniLock::Shared)) {
    read = NoCopyLeft(run, "nothing read") && ReadTarget(run, &ini, &scan, "nothing read");
    UnlockTalvIni(run->file.handle);
  }
  CloseTarget(run);
  if (!read) return kFailed;
  for (int i = 0; i < run->get_count; ++i) PrintValue(ini, run->gets[i]);
  return kDone;
}

// ---- --set ----

// Takes one KEY=VALUE; reports and returns false when it cannot be set.
bool TakeAssignment(ScriptRun* run, const char* text) {
  const char* eq = std::strchr(text, '=');
  char key_text[32];
  const int key_len = eq != nullptr ? static_cast<int>(eq - text) : 0;
  if (eq == nullptr || key_len >= static_cast<int>(sizeof key_text)) {
    Message("'%s': use KEY=VALUE", text);
    return false;
  }
  std::snprintf(key_text, sizeof key_text, "%.*s", key_len, text);
  IniKey key;
  if (!ParseIniKey(key_text, &key)) {
    UnknownKey(key_text);
    return false;
  }
  char name[16];
  IniKeyName(key, name, sizeof name);
  if (IsMaxPort(key)) {
    Message("%s: MAXPORT is only read; the editor never writes it", text);
    return false;
  }
  for (int i = 0; i < run->set_count; ++i) {
    if (run->sets[i].key.port == key.port && run->sets[i].key.key == key.key) {
      Message("%s: %s is set twice", text, name);
      return false;
    }
  }
  int16_t value = 0;
  if (!ParseSetValue(key.key, eq + 1, &value)) {
    char valid[160];
    ValidValuesText(key.key, valid, sizeof valid);
    Message("%s: %s takes %s", text, name, valid);
    return false;
  }
  if (run->set_count == kMaxSets) return false;  // unreachable: a key is never set twice
  run->sets[run->set_count++] = Assignment{key, value, text};
  return true;
}

// Reads the file as it stands; the caller holds its shared lock. False
// (reported) when a copy left beside it or the file itself stops the
// change.
bool ReadBeforeSet(ScriptRun* run, TalvIni* as_read, IniScan* scan) {
  return NoCopyLeft(run, "nothing changed: run the editor (talvtool /E) in its directory first") &&
         ReadTarget(run, as_read, scan, "nothing changed");
}

// --dry-run: prints what the save would change, as a diff, and writes
// nothing. The caller holds the shared lock it read the file under, so
// that the file is still as read; it is let go here, and the file closed.
int ShowChange(ScriptRun* run, const TalvIni* ini, const TalvIni* as_read, const IniScan* scan) {
  int err = dosfile::writable(run->file.handle) ? 0 : EACCES;
  // Values that are already so change nothing: the diff is empty.
  if (err == 0 && std::memcmp(ini, as_read, sizeof *ini) != 0)
    err = ShowDryRun(run->file.handle, run->file.shown, ini, as_read, scan);
  UnlockTalvIni(run->file.handle);
  CloseTarget(run);
  if (err == kNoDryRun) {
    Message("--dry-run: not available in this program");
    return kFailed;
  }
  if (err != 0) {
    Message("%s: cannot show the change: %s", run->file.shown, dosfile::error_text(err));
    return kFailed;
  }
  return kDone;
}

int Set(ScriptRun* run, int argc, char* argv[]) {
  int i = 1;
  bool valid = true;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dry-run") == 0) {
      run->dry_run = true;
      continue;
    }
    if (std::strcmp(argv[i], "--set") != 0) break;
    if (++i >= argc) return Usage();
    if (!TakeAssignment(run, argv[i])) valid = false;
  }
  const char* path = i < argc ? argv[i++] : nullptr;
  for (; i < argc && std::strcmp(argv[i], "--dry-run") == 0; ++i) run->dry_run = true;
  if (i < argc) return Usage();
  if (!valid) return kFailed;

  if (!OpenTarget(run, path, true)) return kFailed;
  if (!NamesIniFile(run->file.path)) {
    Message("%s: --set saves only a file named %s", run->file.shown, kIniName);
    CloseTarget(run);
    return kFailed;
  }
  IniScan scan;
  TalvIni as_read;
  if (!LockTarget(run, IniLock::Shared)) {
    CloseTarget(run);
    return kFailed;
  }
  if (!ReadBeforeSet(run, &as_read, &scan)) {
    UnlockTalvIni(run->file.handle);
    CloseTarget(run);
    return kFailed;
  }
  TalvIni ini = as_read;
  IniChanges changes{};
  for (int s = 0; s < run->set_count; ++s) {
    const Assignment& a = run->sets[s];
    (ini.*kPortKeys[a.key.key].field)[a.key.port - 1] = a.value;
    changes.keys[a.key.port - 1] =
        static_cast<uint16_t>(changes.keys[a.key.port - 1] | 1u << a.key.key);
    if (a.key.port > scan.max_port)
      Message("%s: note: COM%d is beyond MAXPORT=%d: the driver does not read its settings",
              run->file.shown, a.key.port, scan.max_port);
  }
  if (run->dry_run) return ShowChange(run, &ini, &as_read, &scan);
  UnlockTalvIni(run->file.handle);
  // Values that are already so leave the file (and TALVORN.BAK) alone.
  int err = 0;
  SaveReport report{};
  if (std::memcmp(&ini, &as_read, sizeof ini) != 0) {
    const LockWaiter waiter{TellWait, run};
    err = SaveTalvIni(run->file.handle, run->file.path, &ini, changes, &report, &waiter);
  }
  CloseTarget(run);
  if (err != 0) {
    Message("%s: not saved: %s", run->file.shown,
            report.text[0] != '\0' ? report.text : dosfile::error_text(err));
    return kFailed;
  }
  if (report.unread > 0) {
    Message("%s: saved, but not read back as saved: %s", run->file.shown, report.text);
    return kFound;
  }
  return kDone;
}

// The modes and what runs each.
struct Mode {
  const char* option;
  int (*run)(ScriptRun* run, int argc, char* argv[]);
};
constexpr Mode kModes[] = {{"--check", Check}, {"--get", Get}, {"--set", Set}};

}  // namespace

namespace talv {

int script(int argc, char* argv[]) {
  if (argc >= 2)
    for (const Mode& m : kModes)
      if (std::strcmp(argv[1], m.option) == 0) return m.run(FreshRun(), argc, argv);
  return Usage();
}

}  // namespace talv

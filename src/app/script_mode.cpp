// --check, --get and --set: TALVORN.INI read and changed from scripts,
// with the reader and writer the editor uses, and no screen at all.
#include "app/script_mode.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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
      "use --check [PATH], --get KEY [PATH] or --set KEY=VALUE [--set KEY=VALUE ...] [PATH]"
      " (see --help)");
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

// True when the path's last part is TALVORN.INI in some letter case: the
// writer keeps TALVORN.BAK beside it and finds the file again by that name.
bool NamedIni(const char* path) {
  // The name follows the directory, whatever separates the two here.
  char dir[kPathSize];
  const char* name = dosfile::dir_of(path, dir, sizeof dir) == 0 ? path + std::strlen(dir) : path;
  for (int i = 0;; ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kIniName[i]) return false;
    if (c == '\0') return true;
  }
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
  if (!NamedIni(run->file.path)) return true;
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

// context: the file's name in messages.
void PrintFinding(void* context, int32_t line, FindingKind kind, const char* text) {
  char out[kPathSize + 500];
  std::snprintf(out, sizeof out, "%s:%d: %s: %s\n", static_cast<const char*>(context),
                static_cast<int>(line), kind == FindingKind::Warning ? "warning" : "note", text);
  dos::print(out);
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

int Get(ScriptRun* run, int argc, char* argv[]) {
  if (argc < 3 || argc > 4) return Usage();
  IniKey key;
  if (!ParseIniKey(argv[2], &key)) return UnknownKey(argv[2]);
  if (!OpenTarget(run, argc == 4 ? argv[3] : nullptr, false)) return kFailed;
  IniScan scan;
  TalvIni ini;
  bool read = false;
  if (LockTarget(run, IniLock::Shared)) {
    read = NoCopyLeft(run, "nothing read") && ReadTarget(run, &ini, &scan, "nothing read");
    UnlockTalvIni(run->file.handle);
  }
  CloseTarget(run);
  if (!read) return kFailed;
  char value[24];
  if (IsMaxPort(key))
    std::snprintf(value, sizeof value, "%d", ini.MaxPort);
  else
    ValueText(key.key, (ini.*kPortKeys[key.key].field)[key.port - 1], value);
  std::strcat(value, "\n");
  dos::print(value);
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

// Reads the file as it stands, under its shared lock; false (reported)
// when a copy left beside it or the file itself stops the change.
bool ReadBeforeSet(ScriptRun* run, TalvIni* as_read, IniScan* scan) {
  if (!LockTarget(run, IniLock::Shared)) return false;
  const bool read =
      NoCopyLeft(run, "nothing changed: run the editor (talvtool /E) in its directory first") &&
      ReadTarget(run, as_read, scan, "nothing changed");
  UnlockTalvIni(run->file.handle);
  return read;
}

int Set(ScriptRun* run, int argc, char* argv[]) {
  int i = 1;
  bool valid = true;
  while (i < argc && std::strcmp(argv[i], "--set") == 0) {
    if (i + 1 >= argc) return Usage();
    if (!TakeAssignment(run, argv[i + 1])) valid = false;
    i += 2;
  }
  const char* path = i < argc ? argv[i++] : nullptr;
  if (i < argc) return Usage();
  if (!valid) return kFailed;

  if (!OpenTarget(run, path, true)) return kFailed;
  if (!NamedIni(run->file.path)) {
    Message("%s: --set saves only a file named %s", run->file.shown, kIniName);
    CloseTarget(run);
    return kFailed;
  }
  IniScan scan;
  TalvIni as_read;
  if (!ReadBeforeSet(run, &as_read, &scan)) {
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

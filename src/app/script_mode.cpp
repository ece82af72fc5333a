// --check, --get and --set: TALVORN.INI read and changed from scripts,
// with the reader and writer the editor uses, and no screen at all.
#include "app/script_mode.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/ini_check.h"
#include "config/ini_values.h"
#include "config/talvini.h"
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

// ---- the file ----

// TALVORN.INI as the command line names it.
struct Target {
  char path[kPathSize];   // the path it is opened (and saved) under
  char shown[kPathSize];  // its name in messages: as given, or the name found
  int handle;
};
Target File;

// Opens the file that arg (a file, a directory, or nullptr for the current
// directory) names, for reading and writing or for reading only. Reports
// and returns false when it cannot.
bool OpenTarget(const char* arg, bool writing) {
  File.handle = -1;
  const char* name = arg != nullptr ? arg : kIniName;
  std::snprintf(File.path, sizeof File.path, "%s", name);
  int h = writing ? dosfile::open_rw(File.path) : dosfile::open_read(File.path);
  int err = h < 0 ? dosfile::last_error() : 0;
  if (arg != nullptr && h < 0 && err == EISDIR) {
    // A directory: TALVORN.INI in it, in whatever letter case it has there.
    if (dosfile::join(arg, kIniName, File.path, sizeof File.path) != 0) {
      Message("%s: %s", arg, dosfile::error_text(dosfile::last_error()));
      return false;
    }
    h = writing ? dosfile::open_rw(File.path) : dosfile::open_read(File.path);
    err = h < 0 ? dosfile::last_error() : 0;
    arg = nullptr;
  }
  std::snprintf(File.shown, sizeof File.shown, "%s",
                arg != nullptr ? arg : dosfile::resolved(File.path));
  if (h < 0) {
    Message("%s: cannot open%s: %s", File.shown, writing ? " for writing" : "",
            dosfile::error_text(err));
    return false;
  }
  File.handle = h;
  return true;
}

void CloseTarget() {
  if (File.handle >= 0) dosfile::close(File.handle);
  File.handle = -1;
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

// Reads the file into ini, and where each key stands into scan; false
// (reported) when it cannot be read or has no valid MAXPORT line.
bool ReadTarget(TalvIni* ini, IniScan* scan, const char* refusal) {
  const int max_port = ReadTalvIni(File.handle, ini, scan);
  if (max_port == kIniUnreadable) {
    Message("%s: cannot read: %s", File.shown, dosfile::error_text(scan->error));
    return false;
  }
  if (max_port == kIniNoMaxPort) {
    Message("%s: no valid MAXPORT line (the editor would replace the file); %s", File.shown,
            refusal);
    return false;
  }
  return true;
}

// ---- --check ----

void PrintFinding(int32_t line, FindingKind kind, const char* text) {
  char out[kPathSize + 500];
  std::snprintf(out, sizeof out, "%s:%d: %s: %s\n", File.shown, static_cast<int>(line),
                kind == FindingKind::Warning ? "warning" : "note", text);
  dos::print(out);
}

int Check(int argc, char* argv[]) {
  if (argc > 3) return Usage();
  if (!OpenTarget(argc == 3 ? argv[2] : nullptr, false)) return kFailed;
  IniScan scan;
  TalvIni ini;
  int status = kFailed;
  const int max_port = ReadTalvIni(File.handle, &ini, &scan);
  if (max_port == kIniUnreadable) {
    Message("%s: cannot read: %s", File.shown, dosfile::error_text(scan.error));
  } else {
    // Without a valid MAXPORT line the record is not the file's.
    const int warnings =
        CheckTalvIni(File.handle, &scan, max_port >= 0 ? &ini : nullptr, PrintFinding);
    if (warnings < 0)
      Message("%s: cannot read", File.shown);
    else
      status = warnings > 0 ? kFound : kDone;
  }
  CloseTarget();
  return status;
}

// ---- --get ----

int Get(int argc, char* argv[]) {
  if (argc < 3 || argc > 4) return Usage();
  IniKey key;
  if (!ParseIniKey(argv[2], &key)) return UnknownKey(argv[2]);
  if (!OpenTarget(argc == 4 ? argv[3] : nullptr, false)) return kFailed;
  IniScan scan;
  TalvIni ini;
  const bool read = ReadTarget(&ini, &scan, "nothing read");
  CloseTarget();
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

struct Assignment {
  IniKey key;
  int16_t value;
  const char* text;  // KEY=VALUE as given
};
Assignment Sets[kMaxSets];
int SetCount = 0;

// Takes one KEY=VALUE; reports and returns false when it cannot be set.
bool TakeAssignment(const char* text) {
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
  for (int i = 0; i < SetCount; ++i) {
    if (Sets[i].key.port == key.port && Sets[i].key.key == key.key) {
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
  if (SetCount == kMaxSets) return false;  // unreachable: a key is never set twice
  Sets[SetCount++] = Assignment{key, value, text};
  return true;
}

// Every setting must have the line that the reader takes it from: the
// writer changes lines, it never adds one.
bool KeysInFile(const IniScan& scan) {
  bool all = true;
  for (int i = 0; i < SetCount; ++i) {
    const IniKey& key = Sets[i].key;
    const KeyPlace& place = scan.keys[key.port - 1][key.key];
    char name[16];
    IniKeyName(key, name, sizeof name);
    if (place.line == 0) {
      Message("%s: no %s line; --set changes only the settings the file has", File.shown, name);
      all = false;
    } else if (!place.set) {
      Message("%s:%d: %s counts as missing (see --check); not set", File.shown,
              static_cast<int>(place.line), name);
      all = false;
    }
  }
  return all;
}

// The one call of the writer: ini is the record to save, as_read the record
// as the reader gave it; settings equal in both keep their lines as they
// stand. report->text says what failed, and where.
int Save(const TalvIni* ini, const TalvIni* as_read, SaveReport* report) {
  report->error = 0;
  report->text[0] = '\0';
  return WriteTalvIni(File.handle, File.path, ini, as_read, report);
}

int Set(int argc, char* argv[]) {
  SetCount = 0;
  int i = 1;
  bool valid = true;
  while (i < argc && std::strcmp(argv[i], "--set") == 0) {
    if (i + 1 >= argc) return Usage();
    if (!TakeAssignment(argv[i + 1])) valid = false;
    i += 2;
  }
  const char* path = i < argc ? argv[i++] : nullptr;
  if (i < argc) return Usage();
  if (!valid) return kFailed;

  if (!OpenTarget(path, true)) return kFailed;
  if (!NamedIni(File.path)) {
    Message("%s: --set saves only a file named %s", File.shown, kIniName);
    CloseTarget();
    return kFailed;
  }
  IniScan scan;
  TalvIni as_read;
  if (!ReadTarget(&as_read, &scan, "nothing changed") || !KeysInFile(scan)) {
    CloseTarget();
    return kFailed;
  }
  TalvIni ini = as_read;
  for (int s = 0; s < SetCount; ++s) {
    const Assignment& a = Sets[s];
    (ini.*kPortKeys[a.key.key].field)[a.key.port - 1] = a.value;
    if (a.key.port > scan.max_port)
      Message("%s: note: COM%d is beyond MAXPORT=%d: the driver does not read its settings",
              File.shown, a.key.port, scan.max_port);
  }
  // Values that are already so leave the file (and TALVORN.BAK) alone.
  int err = 0;
  SaveReport report;
  if (std::memcmp(&ini, &as_read, sizeof ini) != 0) err = Save(&ini, &as_read, &report);
  CloseTarget();
  if (err != 0) {
    Message("%s: not saved: %s", File.shown,
            report.text[0] != '\0' ? report.text : dosfile::error_text(err));
    return kFailed;
  }
  return kDone;
}

// The modes and what runs each.
struct Mode {
  const char* option;
  int (*run)(int argc, char* argv[]);
};
constexpr Mode kModes[] = {{"--check", Check}, {"--get", Get}, {"--set", Set}};

}  // namespace

namespace talv {

int script(int argc, char* argv[]) {
  if (argc >= 2)
    for (const Mode& m : kModes)
      if (std::strcmp(argv[1], m.option) == 0) return m.run(argc, argv);
  return Usage();
}

}  // namespace talv

// Saving TALVORN.INI in place: under the file's exclusive lock the file is
// read again, the user's changes are laid over what it holds now, and it is
// copied beside itself and rewritten line by line from that copy. Only the
// value of a changed setting changes; every other byte stays as it was,
// line ends included, and a changed setting without a line gets one. The
// copy ends up as TALVORN.BAK, and the file is read back to see that every
// change reads as written. Also the other rewrite: the default text in
// place of a file without a valid MAXPORT line.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/ini_grammar.h"
#include "config/ini_lock.h"
#include "config/line_reader.h"
#include "config/save_copy.h"
#include "config/talvini.h"
#include "config/talvini_read.h"
#include "platform/dosfile.h"

namespace {

int16_t FieldOf(const TalvIni* r, int port, int key) {
  return (r->*kPortKeys[key].field)[port - 1];
}

// The setting gets a new value: it differs from what the file reads.
bool Changed(const Rewrite* rw, int port, int key) {
  return FieldOf(rw->ini, port, key) != FieldOf(rw->as_read, port, key);
}

// The rest of the current physical line, as it stands; with skip_value,
// less what is left of a value that runs on past the part of the line
// that was read (up to its first blank, tab or ";").
bool CopyRest(Rewrite* rw, bool skip_value = false) {
  char piece[256];
  while (rw->in->LineGoesOn) {
    const int n = RdLineRest(rw->in, piece, sizeof piece);
    int i = 0;
    while (skip_value && i < n && !IsBlank(piece[i]) && piece[i] != ';') ++i;
    if (i < n) skip_value = false;
    if (!WriteOut(rw, piece + i, n - i)) return false;
  }
  return true;
}

// A setting line whose value changes. The key as written, the blanks and
// the "=" stay; the old value gives way to the record's; everything after
// it stays where it stands, however far out on the line. The old value
// runs from the "=" to the first blank, tab or ";"; blanks right after the
// "=" belong to it when a value follows them (the reader took them for
// the value), and stay when only a remark or the line's end follows.
bool RewriteValue(Rewrite* rw, const SettingLine& s) {
  LineReader* in = rw->in;
  const char* const line = in->LineBuf;
  const char* const line_end = line + in->LineLen;
  const char* old_end = SkipSpace(s.value);
  if (old_end == line_end || *old_end == ';') old_end = s.value;
  while (old_end < line_end && !IsBlank(*old_end) && *old_end != ';') ++old_end;
  const bool runs_on = old_end == line_end && in->LineGoesOn;

  const PortKey& k = kPortKeys[s.key.key];
  char value[kValueTextSize];
  const int value_len = static_cast<int>(
      ValueText(s.key.key, FieldOf(rw->ini, s.key.port, s.key.key), value) - value);
  const int len = static_cast<int>(s.value - line);  // the key, the blanks and the "="
  // The reader sees only the first kLineMax characters of a line. Blanks
  // between the key name and "=" that would push the new value out of that
  // window give way, so that the value written is the value read back.
  int cut = 0;
  const int excess = len + value_len - kLineMax;
  if (excess > 0) {
    const int blanks = len - 1 - (StrLen(kPortPrefix) + 1 + StrLen(k.name));
    cut = excess < blanks ? excess : blanks;
  }
  // Written piece by piece: a line's worth of buffer would weigh on the
  // DOS program's small stack.
  if (!WriteOut(rw, line, len - 1 - cut) || !WriteOut(rw, line + len - 1, 1) ||
      !WriteOut(rw, value, value_len) ||
      !WriteOut(rw, old_end, static_cast<int>(line_end - old_end)))
    return false;
  return CopyRest(rw, runs_on);
}

// The line after which the settings of port (1 to 4) that the file has no
// line for are added: the port's last setting line, else the file's.
int32_t AnchorOf(const IniScan* scan, int port) {
  const int32_t own = scan->last_port_line[port - 1];
  return own != 0 ? own : scan->last_setting_line;
}

// After the line just copied: the changed settings without a line whose
// port puts them here, in record order, each "COMnKEY=value" with the
// file's line end. A last line without a line end gets one first.
bool AddLines(Rewrite* rw) {
  if (rw->scan == nullptr) return true;
  bool ended = rw->in->LineEnd[0] != '\0';
  for (int port = 1; port <= kEditPorts; ++port) {
    if (AnchorOf(rw->scan, port) != rw->line) continue;
    for (int key = 0; key < kPortKeyCount; ++key) {
      if (!Changed(rw, port, key) || rw->scan->keys[port - 1][key].set_line != 0) continue;
      const int16_t end_len = StrLen(rw->line_end);
      if (!ended && !WriteOut(rw, rw->line_end, end_len)) return false;
      ended = true;
      char text[16 + kValueTextSize];
      IniKeyName(IniKey{static_cast<int16_t>(port), static_cast<int16_t>(key)}, text, 16);
      int16_t n = StrLen(text);
      text[n++] = '=';
      n = static_cast<int16_t>(
          ValueText(static_cast<int16_t>(key), FieldOf(rw->ini, port, key), text + n) - text);
      if (!WriteOut(rw, text, n) || !WriteOut(rw, rw->line_end, end_len)) return false;
    }
  }
  return true;
}

// Copies the next line of the copy into the file, the value of a changed
// setting of ports 1 to 4 replaced, with the line's own line end, and the
// lines added after it. Returns 1 when a line was written, 0 at the end of
// the copy or after a failed write (rw->error tells).
int CheckParaLine(Rewrite* rw) {
  LineReader* in = rw->in;
  if (!RdStrFmFile(in)) return 0;
  ++rw->line;
  SettingLine s;
  const bool changed = ParseLine(in->LineBuf, in->LineBuf + in->LineLen, &s) && !IsMaxPort(s.key) &&
                       s.eq != nullptr && Changed(rw, s.key.port, s.key.key);
  bool ok = changed ? RewriteValue(rw, s) : WriteOut(rw, in->LineBuf, in->LineLen) && CopyRest(rw);
  // The line end is known once the whole physical line has been taken.
  if (in->LineEnd[0] != '\0') std::memcpy(rw->line_end, in->LineEnd, sizeof rw->line_end);
  ok = ok && WriteOut(rw, in->LineEnd, StrLen(in->LineEnd)) && AddLines(rw);
  return ok ? 1 : 0;
}

int RewriteLines(Rewrite* rw) {
  rw->line = 0;
  std::memcpy(rw->line_end, "\r\n", 3);  // until the file shows its own
  while (CheckParaLine(rw)) {
  }
  return rw->error;
}

int WriteDefaultText(Rewrite* rw) {
  return WriteOut(rw, kDefaultIni, static_cast<int>(kDefaultIniLen)) ? 0 : rw->error;
}

// Names in report->text a setting that does not read back as written,
// with the line that decides it ("COM1ADDR (line 2 hides it)"), after
// those named before; a list too long is cut, and the cut marked.
void NameUnread(SaveReport* report, int port, int key, int32_t hider) {
  const std::size_t have = std::strlen(report->text);
  const std::size_t room = sizeof report->text - have;
  const char* format =
      hider != 0 ? "%sCOM%d%s (line %ld hides it)" : "%sCOM%d%s (no line holds it)";
  if (std::snprintf(report->text + have, room, format, have != 0 ? ", " : "", port,
                    kPortKeys[key].name, static_cast<long>(hider)) >= static_cast<int>(room))
    std::memcpy(report->text + sizeof report->text - 4, "...", 4);
}

// Reads the saved file back: every setting the save wrote must read as
// written. Those that do not are counted and named.
void CheckReadBack(int handle, const char* path, const IniChanges& changes, SaveReport* report) {
  IniStorage* st = SharedIniStorage();
  report->unread = 0;
  report->text[0] = '\0';
  const int read = ReadTalvIni(handle, &st->back, &st->scan);
  if (read == kIniUnreadable || read == kIniNoMaxPort) {
    report->unread = 1;
    std::snprintf(
        report->text, sizeof report->text, "%.80s cannot be read back: %s", path,
        read == kIniNoMaxPort ? "no valid MAXPORT line" : dosfile::error_text(st->scan.error));
    return;
  }
  for (int port = 1; port <= kEditPorts; ++port) {
    for (int key = 0; key < kPortKeyCount; ++key) {
      if (!(changes.keys[port - 1] >> key & 1) ||
          FieldOf(&st->back, port, key) == FieldOf(&st->target, port, key))
        continue;
      NameUnread(report, port, key, st->scan.keys[port - 1][key].line);
      ++report->unread;
    }
  }
}

// The save itself, under the lock.
int SaveOnTop(int handle, const char* path, const TalvIni* ini, const IniChanges& changes,
              SaveReport* report) {
  IniStorage* st = SharedIniStorage();
  const int max_port = ReadTalvIni(handle, &st->now, &st->scan);
  if (max_port == kIniUnreadable)
    return ReportFailure(report, st->scan.error, "cannot read %s", path);
  if (max_port == kIniNoMaxPort) {
    // Another program has changed the file since it was read.
    if (report != nullptr) {
      report->error = EINVAL;
      std::snprintf(report->text, sizeof report->text,
                    "%.100s no longer has a valid MAXPORT line: not saved", path);
    }
    return EINVAL;
  }
  st->target = st->now;
  for (int port = 1; port <= kEditPorts; ++port)
    for (int key = 0; key < kPortKeyCount; ++key)
      if (changes.keys[port - 1] >> key & 1)
        (st->target.*kPortKeys[key].field)[port - 1] = FieldOf(ini, port, key);
  Rewrite rw{};
  rw.ini = &st->target;
  rw.as_read = &st->now;
  rw.scan = &st->scan;
  if (int err = SaveThroughCopy(handle, path, RewriteLines, &rw, KeepAs::Backup, report))
    return err;
  if (report != nullptr) CheckReadBack(handle, path, changes, report);
  return 0;
}

}  // namespace

IniChanges ChangedSettings(const TalvIni& ini, const TalvIni* as_read) {
  IniChanges changes{};
  for (int port = 1; port <= kEditPorts; ++port)
    for (int key = 0; key < kPortKeyCount; ++key)
      if (as_read == nullptr || FieldOf(&ini, port, key) != FieldOf(as_read, port, key))
        changes.keys[port - 1] = static_cast<uint16_t>(changes.keys[port - 1] | 1u << key);
  return changes;
}

int SaveTalvIni(int handle, const char* path, const TalvIni* ini, const IniChanges& changes,
                SaveReport* report, const LockWaiter* waiter) {
  if (report != nullptr) {
    report->error = 0;
    report->unread = 0;
    report->text[0] = '\0';
  }
  if (!dosfile::writable(handle)) return ReportFailure(report, EACCES, "cannot write %s", path);
  if (int err = LockTalvIni(handle, path, IniLock::Exclusive, waiter, report)) return err;
  const int err = SaveOnTop(handle, path, ini, changes, report);
  UnlockTalvIni(handle);
  return err;
}

int WriteTalvIni(int handle, const char* path, const TalvIni* ini, const TalvIni* as_read,
                 SaveReport* report) {
  return SaveTalvIni(handle, path, ini, ChangedSettings(*ini, as_read), report);
}

int RewriteTalvIni(int from, int to, const TalvIni* ini, const TalvIni* as_read,
                   const IniScan* scan) {
  LineReader in;
  StartLines(&in, from, SharedIniStorage()->in);
  Rewrite rw{};
  rw.in = &in;
  rw.out = to;
  rw.out_buf = SharedIniStorage()->out;
  rw.ini = ini;
  rw.as_read = as_read;
  rw.scan = scan;
  int err = in.RdError ? in.RdError : RewriteLines(&rw);
  if (err == 0 && !FlushOut(&rw)) err = rw.error;
  if (err == 0 && in.RdError != 0) err = in.RdError;
  return err;
}

int ReplaceTalvIni(int handle, const char* path, SaveReport* report) {
  report->error = 0;
  report->unread = 0;
  report->text[0] = '\0';
  // Only a file read as far as its MAXPORT line, and found without a valid
  // one, is replaced: a read that failed on the way is no reason to.
  int err = 0;
  const int max_port = FindMaxPort(handle, &err);
  if (max_port >= 0) return 0;
  if (max_port == kIniUnreadable)
    return ReportFailure(report, err, "cannot read %s", path[0] != '\0' ? path : kIniName);
  Rewrite rw{};
  if (dosfile::size(handle) != 0)
    return SaveThroughCopy(handle, path, WriteDefaultText, &rw, KeepAs::Numbered, report);
  // An empty file has nothing to keep: it takes the text directly, and is
  // emptied again if that fails.
  rw.out = handle;
  rw.out_buf = SharedIniStorage()->out;
  err = dosfile::writable(handle) ? 0 : EACCES;
  if (err == 0 && dosfile::rewind(handle) != 0) err = dosfile::last_error();
  if (err == 0) err = WriteDefaultText(&rw);
  if (err == 0 && !FlushOut(&rw)) err = rw.error;
  if (err == 0 && (dosfile::truncate_here(handle) != 0 || dosfile::sync(handle) != 0))
    err = dosfile::last_error();
  if (err != 0 && dosfile::writable(handle) && dosfile::rewind(handle) == 0)
    dosfile::truncate_here(handle);
  report->error = err;
  return err;
}

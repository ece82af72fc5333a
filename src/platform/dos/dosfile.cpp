// The file services on DOS's own calls (INT 21h).
//
// DOS tells files apart by name alone: a file's identity is its full name
// as function 60h spells it, remembered for each handle this module opened.
// DOS has no call that flushes a directory; function 68h commits a file.
//
// A file with the read-only attribute is never written, emptied, replaced
// or deleted here, whatever the DOS underneath would let through (not
// every DOS refuses): such calls fail with EACCES before DOS is asked, as
// on other systems for a file the user may not write.
#include "platform/dosfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/machine.h"

extern "C" volatile uint16_t dos_critical_code;

namespace dosfile {
namespace {

int g_last_error = 0;

// DOS error codes (function 59h numbering) and this system's reasons.
struct ErrorMap {
  uint16_t dos;
  int reason;
};
constexpr ErrorMap kErrors[] = {
    {0x02, ENOENT},  // file not found
    {0x03, ENOENT},  // path not found
    {0x04, EMFILE},  // too many open files
    {0x05, EACCES},  // access denied (also: a directory, a read-only file)
    {0x06, EBADF},   // invalid handle
    {0x08, ENOMEM},  // insufficient memory
    {0x0F, ENOENT},  // invalid drive
    {0x11, EXDEV},   // not the same drive
    {0x12, ENOENT},  // no more files
    {0x13, EROFS},   // write-protected disk
    {0x20, EACCES},  // sharing violation
    {0x21, EACCES},  // lock violation
    {0x27, ENOSPC},  // disk full
    {0x50, EEXIST},  // file exists
    {0x52, EACCES},  // cannot make the directory entry
};

// Critical errors (INT 24h, failed by our handler): the low byte of DI.
constexpr uint8_t kWriteProtected = 0x00;
constexpr uint16_t kFailedOnCritical = 0x53;

int reason_of(uint16_t code) {
  if (code == kFailedOnCritical) return (dos_critical_code & 0xFF) == kWriteProtected ? EROFS : EIO;
  for (const ErrorMap& e : kErrors)
    if (e.dos == code) return e.reason;
  return EIO;
}

int fail(int reason) {
  g_last_error = reason;
  return -1;
}

// Runs a DOS call; a set carry flag means AX holds an error code.
bool call(machine::Regs& r) {
  machine::interrupt<0x21>(r);
  if (!r.carry) return true;
  g_last_error = reason_of(r.ax);
  return false;
}

machine::Regs with_path(uint16_t ax, const char* path, uint16_t cx = 0) {
  machine::Regs r;
  r.ax = ax;
  r.cx = cx;
  r.dx = machine::offset_of(path);
  return r;
}

// Handles this module opened for reading only (bit n: handle n); DOS has no
// call that tells a handle's access mode.
uint32_t g_read_only;

void set_read_only(int h, bool read_only) {
  if (h < 0 || h >= 32) return;
  const uint32_t bit = static_cast<uint32_t>(1) << h;
  g_read_only = read_only ? g_read_only | bit : g_read_only & ~bit;
}

bool is_separator(char c) {
  return c == '\\' || c == '/' || c == ':';
}

// ---- full names of open files ------------------------------------------

// The program holds at most four files open at once (the file edited, its
// copy, a backup being made); a handle beyond that is not named, and
// same_file() says false for it.
constexpr int kNamed = 4;
struct Named {
  int slot;  // the handle + 1; 0: free
  char name[kPathSize];
};
Named g_named[kNamed];

// Function 60h: the canonical full name ("C:\DIR\FILE.EXT"); false when DOS
// cannot make one (an invalid drive or path).
bool full_name(const char* path, char* out) {
  char in[kPathSize];
  std::strncpy(in, path, sizeof in - 1);
  in[sizeof in - 1] = '\0';
  machine::Regs r;
  r.ax = 0x6000;
  r.si = machine::offset_of(in);
  r.di = machine::offset_of(out);  // 128 bytes, as DOS asks
  return call(r);
}

void remember(int h, const char* path) {
  for (Named& n : g_named)
    if (n.slot == 0 || n.slot == h + 1) {
      if (!full_name(path, n.name)) n.name[0] = '\0';
      n.slot = h + 1;
      return;
    }
}

void forget(int h) {
  for (Named& n : g_named)
    if (n.slot == h + 1) n.slot = 0;
}

// The open handle names a device (CON, NUL, a printer), not a file on disk.
bool is_device(int h) {
  machine::Regs r;
  r.ax = 0x4400;
  r.bx = static_cast<uint16_t>(h);
  return call(r) && (r.dx & 0x80) != 0;
}

constexpr uint16_t kReadOnly = 0x01;   // the read-only attribute
constexpr uint16_t kDirectory = 0x10;  // the directory attribute

// True when path names something with the attribute (function 4300h).
bool has_attribute(const char* path, uint16_t attribute) {
  machine::Regs r = with_path(0x4300, path);
  machine::interrupt<0x21>(r);
  return !r.carry && (r.cx & attribute) != 0;
}

bool read_only_file(const char* path) {
  return has_attribute(path, kReadOnly);
}

// Opens with function 3Dh or creates with 3Ch/5Bh, refusing devices. An
// open for writing and a create that would empty a file are refused for a
// file with the read-only attribute.
int open_file(uint16_t ax, const char* path) {
  const bool writes = (ax & 0xFF00) != 0x3D00 || (ax & 0x03) != 0;
  if (writes && read_only_file(path)) return fail(EACCES);
  machine::Regs r = with_path(ax, path);
  if (!call(r)) {
    // DOS refuses a directory as it refuses a protected file; say which.
    if (g_last_error == EACCES && has_attribute(path, kDirectory)) g_last_error = EISDIR;
    return -1;
  }
  const int h = r.ax;
  if (is_device(h)) {
    machine::dos(0x3E00, static_cast<uint16_t>(h));
    return fail(kErrNotRegular);
  }
  remember(h, path);
  set_read_only(h, (ax & 0xFF00) == 0x3D00 && (ax & 0x03) == 0);
  return h;
}

bool seek(int h, uint8_t how, long offset, long* at) {
  machine::Regs r;
  r.ax = static_cast<uint16_t>(0x4200 | how);
  r.bx = static_cast<uint16_t>(h);
  r.cx = static_cast<uint16_t>(static_cast<unsigned long>(offset) >> 16);
  r.dx = static_cast<uint16_t>(offset);
  if (!call(r)) return false;
  if (at != nullptr) *at = static_cast<long>(static_cast<unsigned long>(r.dx) << 16 | r.ax);
  return true;
}

}  // namespace

int open_rw(const char* path) {
  return open_file(0x3D02, path);
}

// DOS finds a name in any letter case itself.
const char* resolved(const char* path) {
  return path;
}

int create(const char* path) {
  return open_file(0x3C00, path);
}

int open_read(const char* path) {
  return open_file(0x3D00, path);
}

// Function 5Bh fails when the name exists. DOS files have no owner and no
// permissions beyond the read-only attribute, so owner_only changes nothing.
int create_new(const char* path, bool) {
  return open_file(0x5B00, path);
}

bool writable(int h) {
  return h >= 0 && h < 32 && (g_read_only & static_cast<uint32_t>(1) << h) == 0;
}

// Nothing to give: DOS keeps no owner, group or permissions.
int copy_attributes(int, int) {
  return 0;
}

// Function 4300h finds files and directories alike.
bool exists(const char* path) {
  machine::Regs r = with_path(0x4300, path);
  machine::interrupt<0x21>(r);
  return !r.carry;
}

// DOS separates with "\\"; "/" and a drive's ":" end a directory text too.
int join(const char* dir, const char* name, char* out, unsigned size) {
  const std::size_t d = std::strlen(dir), n = std::strlen(name);
  const bool sep = d > 0 && !is_separator(dir[d - 1]);
  if (d + sep + n + 1 > size) return fail(ENAMETOOLONG);
  std::memmove(out, dir, d);
  if (sep) out[d] = '\\';
  std::memmove(out + d + sep, name, n + 1);
  return 0;
}

int dir_of(const char* path, char* out, unsigned size) {
  std::size_t len = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i)
    if (is_separator(path[i])) len = i + 1;
  if (len + 1 > size) return fail(ENAMETOOLONG);
  std::memmove(out, path, len);
  out[len] = '\0';
  return 0;
}

int read(int h, void* buf, unsigned n) {
  machine::Regs r;
  r.ax = 0x3F00;
  r.bx = static_cast<uint16_t>(h);
  r.cx = static_cast<uint16_t>(n);
  r.dx = machine::offset_of(buf);
  if (!call(r)) return -1;
  return r.ax;
}

int write(int h, const void* buf, unsigned n) {
  // A write of no bytes would end the file at the handle's position.
  if (n == 0) return 0;
  machine::Regs r;
  r.ax = 0x4000;
  r.bx = static_cast<uint16_t>(h);
  r.cx = static_cast<uint16_t>(n);
  r.dx = machine::offset_of(buf);
  if (!call(r)) return -1;
  // DOS reports a full disk as a short count.
  if (r.ax < n) {
    g_last_error = ENOSPC;
    if (r.ax == 0) return -1;
  }
  return r.ax;
}

int rewind(int h) {
  return seek(h, 0, 0, nullptr) ? 0 : -1;
}

int truncate_here(int h) {
  machine::Regs r;
  r.ax = 0x4000;
  r.bx = static_cast<uint16_t>(h);
  r.cx = 0;
  return call(r) ? 0 : -1;
}

int sync(int h) {
  machine::Regs r;
  r.ax = 0x6800;
  r.bx = static_cast<uint16_t>(h);
  return call(r) ? 0 : -1;
}

long size(int h) {
  long here = 0, end = 0;
  if (!seek(h, 1, 0, &here) || !seek(h, 2, 0, &end) || !seek(h, 0, here, nullptr)) return -1;
  return end;
}

int close(int h) {
  forget(h);
  set_read_only(h, false);
  machine::Regs r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(h);
  return call(r) ? 0 : -1;
}

// Function 56h refuses to rename onto an existing name: the old file of the
// new name goes first. Callers rename a copy of the former contents onto
// the backup's name, so the directory still holds those contents while
// the backup is briefly missing.
int rename(const char* oldpath, const char* newpath) {
  if (read_only_file(newpath)) return fail(EACCES);
  machine::Regs r;
  r.ax = 0x5600;
  r.dx = machine::offset_of(oldpath);
  r.di = machine::offset_of(newpath);
  if (call(r)) return 0;
  if (g_last_error != EACCES && g_last_error != EEXIST) return -1;
  if (unlink(newpath) != 0) return -1;
  r = machine::Regs{};
  r.ax = 0x5600;
  r.dx = machine::offset_of(oldpath);
  r.di = machine::offset_of(newpath);
  return call(r) ? 0 : -1;
}

int unlink(const char* path) {
  if (read_only_file(path)) return fail(EACCES);
  machine::Regs r = with_path(0x4100, path);
  return call(r) ? 0 : -1;
}

int sync_dir(const char*) {
  return 0;
}

// DOS has no links and no owners: a copy is trusted when it is a file.
int check_copy(const char* path, int) {
  return exists(path) ? 0 : ENOENT;
}

int open_copy(const char* path, int) {
  return open_read(path);
}

void owner_name(const char*, char* out, unsigned size) {
  if (size > 0) out[0] = '\0';
}

// One program runs at a time: no other can hold the file.
int lock(int, bool) {
  return 0;
}

int unlock(int) {
  return 0;
}

void lock_holder(int, char* out, unsigned size) {
  if (size > 0) out[0] = '\0';
}

// Never called: no other program holds a file.
void wait_ms(unsigned) {}

bool same_file(int h, const char* path) {
  char name[kPathSize];
  if (!full_name(path, name)) return false;
  for (const Named& n : g_named)
    if (n.slot == h + 1) return n.name[0] != '\0' && std::strcmp(n.name, name) == 0;
  return false;
}

int last_error() {
  return g_last_error;
}

// The same words as on other systems for the reasons a DOS call can give.
const char* error_text(int code) {
  struct Text {
    int code;
    const char* text;
  };
  static constexpr Text kTexts[] = {
      {kErrNotRegular, "Not a regular file"},
      {kErrNotFound, "The file is no longer where it was opened"},
      {kErrLocked, "Locked by another program"},
      {kErrCancelled, "Stopped by the user"},
      {ENOENT, "No such file or directory"},
      {EIO, "Input/output error"},
      {EBADF, "Bad file descriptor"},
      {ENOMEM, "Cannot allocate memory"},
      {EACCES, "Permission denied"},
      {EEXIST, "File exists"},
      {EXDEV, "Invalid cross-device link"},
      {EISDIR, "Is a directory"},
      {EMFILE, "Too many open files"},
      {ENOSPC, "No space left on device"},
      {EROFS, "Read-only file system"},
      {ERANGE, "Numerical result out of range"},
      {ENAMETOOLONG, "File name too long"},
  };
  for (const Text& t : kTexts)
    if (t.code == code) return t.text;
  return "Unknown error";
}

}  // namespace dosfile

// The DOS file services on POSIX calls.
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/dosfile_services.h"

namespace dosfile {
namespace {

constexpr unsigned kPathMax = kPathSize;

int g_last_error = 0;

int fail(int err) {
  g_last_error = err;
  return -1;
}

// ---- names in any letter case ----------------------------------------------

char g_found[kPathMax];

// The path as given when something of that exact name exists; otherwise the
// path with its last component replaced by an entry of the same directory
// whose name differs only in letter case (the first such name in byte order,
// so the choice does not depend on the directory's order). When nothing
// matches, the path as given.
const char* resolve(const char* path) {
  struct stat st;
  if (::lstat(path, &st) == 0 || errno != ENOENT) return path;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  std::size_t dirlen = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
  if (*name == '\0' || dirlen >= kPathMax) return path;

  char dir[kPathMax];
  if (dirlen == 0) {
    std::strcpy(dir, ".");
  } else {
    std::memcpy(dir, path, dirlen);
    dir[dirlen] = '\0';
  }
  DIR* d = ::opendir(dir);
  if (d == nullptr) return path;
  bool found = false;
  while (struct dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name) != 0) continue;
    if (dirlen + std::strlen(e->d_name) >= kPathMax) continue;
    if (found && std::strcmp(e->d_name, g_found + dirlen) >= 0) continue;
    std::memcpy(g_found, path, dirlen);
    std::strcpy(g_found + dirlen, e->d_name);
    found = true;
  }
  ::closedir(d);
  return found ? g_found : path;
}

// ---- symbolic links -----------------------------------------------------------

// A link may be followed when the user running the program or root owns
// it: whoever else can write the directory cannot point the program at a
// file of its choice.
bool trusted_link(const struct stat& link) {
  return link.st_uid == 0 || link.st_uid == ::geteuid();
}

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What path names for opening: the file itself, or the target of a link
// that may be followed. *name is the path's own entry (the link, if it is
// one). Fails with kErrLink for another user's link, EISDIR when a
// directory stands behind the name (a directory of the path is the user's
// business, so that one is told as such).
int look_up(const char* path, struct stat* name, struct stat* target) {
  if (::lstat(path, name) != 0) return fail(errno);
  *target = *name;
  if (!S_ISLNK(name->st_mode)) return 0;
  const bool followed = ::stat(path, target) == 0;
  if (followed && S_ISDIR(target->st_mode)) return 0;
  if (!trusted_link(*name)) return fail(kErrLink);
  return followed ? 0 : fail(errno);
}

// Opens path, refusing anything but a regular file and another user's
// link. The name is looked at first, so that a device or FIFO is never
// opened at all (opening a serial device moves its modem lines); what was
// opened is then compared with what was looked at, so that a name changed
// in between (a link put in its place, a link redirected) is refused.
int open_regular(const char* path, int access, int extra_flags) {
  constexpr int kFlags = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  struct stat name, target, held;
  int fd;
  if (look_up(path, &name, &target) != 0) {
    if (last_error() != ENOENT || !(extra_flags & O_CREAT)) return -1;
    // A new file: never through a link that appears meanwhile.
    fd = ::open(path, access | kFlags | extra_flags | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(errno == ELOOP ? kErrLink : errno);
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      return fail(kErrNotRegular);
    }
  } else {
    if (S_ISDIR(target.st_mode)) return fail(EISDIR);
    if (!S_ISREG(target.st_mode)) return fail(kErrNotRegular);
    const bool link = S_ISLNK(name.st_mode);
    fd = ::open(path, access | kFlags | (extra_flags & ~O_CREAT) | (link ? 0 : O_NOFOLLOW));
    if (fd < 0) return fail(errno == ELOOP ? kErrLink : errno);
    struct stat again;
    const bool same =
        ::fstat(fd, &held) == 0 && same_inode(held, target) &&
        (!link || (::lstat(path, &again) == 0 && same_inode(again, name) && trusted_link(again)));
    if (!same) {
      ::close(fd);
      return fail(kErrNotFound);
    }
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// A file without any write permission bit is read-only for everybody,
// root included, as DOS's read-only attribute is.
bool has_write_bit(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// ---- copies left beside a file ----------------------------------------------

// Why the entry st, found beside the file open on `beside`, is no copy to
// trust; 0 when it is one.
int copy_distrust(const struct stat& st, int beside) {
  if (S_ISLNK(st.st_mode)) return kErrLink;
  if (!S_ISREG(st.st_mode)) return kErrNotRegular;
  if (st.st_nlink != 1) return kErrManyLinks;
  struct stat file;
  if (st.st_uid == ::geteuid() || (::fstat(beside, &file) == 0 && st.st_uid == file.st_uid))
    return 0;
  return kErrOwner;
}

// ---- the test seam -----------------------------------------------------------

// TALV_TEST_PAUSE=DIR:N (see dosfile_services.h).
struct PauseSeam {
  bool read;   // the environment was looked at
  long at;     // the call to stop before; 0: none
  long calls;  // calls counted so far
  char dir[kPathMax];
};
PauseSeam g_pause;

void take_pause_seam() {
  g_pause.read = true;
  const char* env = std::getenv("TALV_TEST_PAUSE");
  const char* colon = env != nullptr ? std::strrchr(env, ':') : nullptr;
  if (colon == nullptr || static_cast<std::size_t>(colon - env) >= sizeof g_pause.dir) return;
  std::memcpy(g_pause.dir, env, static_cast<std::size_t>(colon - env));
  g_pause.dir[colon - env] = '\0';
  struct stat st;
  // Only a directory of the user's own: nothing another user could arm.
  if (::lstat(g_pause.dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  g_pause.at = std::strtol(colon + 1, nullptr, 10);
}

void pause_point(const char* call) {
  if (!g_pause.read) take_pause_seam();
  if (g_pause.at <= 0 || ++g_pause.calls != g_pause.at) return;
  const int saved = g_last_error;
  char marker[kPathMax + 32];
  std::snprintf(marker, sizeof marker, "%s/paused.%ld", g_pause.dir, static_cast<long>(::getpid()));
  const int fd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%ld %s\n", g_pause.calls, call);
  if (::write(fd, text, static_cast<std::size_t>(n)) != n) {
  }
  ::close(fd);
  const timespec step = {0, 2000000};
  struct stat st;
  for (int i = 0; i < 30000 && ::lstat(marker, &st) == 0; ++i) ::nanosleep(&step, nullptr);
  g_last_error = saved;
}

// ---- the system's services ---------------------------------------------------

namespace sys {

int open_rw(const char* path) {
  const int fd = open_regular(resolve(path), O_RDWR, 0);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && !has_write_bit(st)) {
    ::close(fd);
    return fail(EACCES);
  }
  return fd;
}

int open_read(const char* path) {
  return open_regular(resolve(path), O_RDONLY, 0);
}

int create(const char* path) {
  return open_regular(path, O_RDWR, O_CREAT | O_TRUNC);
}

int create_new(const char* path, bool owner_only) {
  int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  owner_only ? 0600 : 0666);
  if (fd < 0) return fail(errno);
  return fd;
}

bool writable(int h) {
  int fl = ::fcntl(h, F_GETFL);
  struct stat st;
  return fl >= 0 && (fl & O_ACCMODE) != O_RDONLY && ::fstat(h, &st) == 0 && has_write_bit(st);
}

int copy_attributes(int from, int to) {
  struct stat st;
  if (::fstat(from, &st) != 0) return fail(errno);
  // The owner first: a change of owner clears the set-id bits that the
  // permissions then give back.
  // Where the owner may not be given, the group alone may still be.
  if (::fchown(to, st.st_uid, st.st_gid) != 0 &&
      ::fchown(to, static_cast<uid_t>(-1), st.st_gid) != 0) {
  }
  if (::fchmod(to, st.st_mode & 07777) != 0) return fail(errno);
  char acl[4096];
  ssize_t n = ::fgetxattr(from, "system.posix_acl_access", acl, sizeof acl);
  if (n > 0 && ::fsetxattr(to, "system.posix_acl_access", acl, static_cast<size_t>(n), 0) != 0) {
    // A file system without access control lists keeps the permissions.
  }
  return 0;
}

bool exists(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0;
}

int read(int h, void* buf, unsigned n) {
  char* p = static_cast<char*>(buf);
  unsigned got = 0;
  while (got < n) {
    ssize_t r = ::read(h, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fail(errno);  // what came before the error is not trusted either
    if (r == 0) break;
    got += static_cast<unsigned>(r);
  }
  return static_cast<int>(got);
}

int write(int h, const void* buf, unsigned n) {
  const char* p = static_cast<const char*>(buf);
  unsigned done = 0;
  while (done < n) {
    ssize_t r = ::write(h, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      int err = r < 0 ? errno : ENOSPC;
      if (done == 0) return fail(err);
      g_last_error = err;
      return static_cast<int>(done);
    }
    done += static_cast<unsigned>(r);
  }
  return static_cast<int>(done);
}

int rewind(int h) {
  if (::lseek(h, 0, SEEK_SET) < 0) return fail(errno);
  return 0;
}

int truncate_here(int h) {
  off_t pos = ::lseek(h, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(h, pos) != 0) return fail(errno);
  return 0;
}

int sync(int h) {
  if (::fsync(h) != 0) return fail(errno);
  return 0;
}

long size(int h) {
  struct stat st;
  if (::fstat(h, &st) != 0) return fail(errno);
  return static_cast<long>(st.st_size);
}

int close(int h) {
  if (::close(h) != 0) return fail(errno);
  return 0;
}

int rename(const char* oldpath, const char* newpath) {
  if (::rename(oldpath, newpath) != 0) return fail(errno);
  return 0;
}

int unlink(const char* path) {
  if (::unlink(path) != 0) return fail(errno);
  return 0;
}

int sync_dir(const char* dir) {
  int fd = ::open(*dir ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  return rc == 0 ? 0 : fail(err);
}

bool same_file(int h, const char* path) {
  struct stat held, name, target;
  if (::fstat(h, &held) != 0 || look_up(resolve(path), &name, &target) != 0) return false;
  return same_inode(held, target);
}

int check_copy(const char* path, int beside) {
  struct stat st;
  if (::lstat(path, &st) != 0) return errno;
  return copy_distrust(st, beside);
}

int open_copy(const char* path, int beside) {
  struct stat seen, held;
  if (::lstat(path, &seen) != 0) return fail(errno);
  if (const int why = copy_distrust(seen, beside)) return fail(why);
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno == ELOOP ? kErrLink : errno);
  int why = ::fstat(fd, &held) != 0 ? errno : copy_distrust(held, beside);
  if (why == 0 && !same_inode(held, seen)) why = kErrNotFound;
  if (why != 0) {
    ::close(fd);
    return fail(why);
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// flock, not a POSIX record lock: a record lock would go as soon as the
// process closed any other handle of the same file.
int lock(int h, bool exclusive) {
  for (;;) {
    if (::flock(h, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return fail(errno == EWOULDBLOCK ? kErrLocked : errno);
  }
}

int unlock(int h) {
  if (::flock(h, LOCK_UN) != 0) return fail(errno);
  return 0;
}

}  // namespace sys

const Services kSystem = {
    sys::open_rw, sys::open_read, sys::create,          sys::create_new, sys::read,
    sys::write,   sys::rewind,    sys::truncate_here,   sys::sync,       sys::size,
    sys::close,   sys::writable,  sys::copy_attributes, sys::exists,     sys::rename,
    sys::unlink,  sys::sync_dir,  sys::same_file,       sys::check_copy, sys::open_copy,
    sys::lock,    sys::unlock,
};
const Services* g_services = &kSystem;

}  // namespace

const Services& system_services() {
  return kSystem;
}

void use_services(const Services* services) {
  g_services = services != nullptr ? services : &kSystem;
}

void set_last_error(int code) {
  g_last_error = code;
}

// ---- the services, through the table ---------------------------------------

int open_rw(const char* path) {
  pause_point("open_rw");
  return g_services->open_rw(path);
}
int open_read(const char* path) {
  pause_point("open_read");
  return g_services->open_read(path);
}
// The name as the system's open looks it up, on the disk.
const char* resolved(const char* path) {
  return resolve(path);
}
int create(const char* path) {
  pause_point("create");
  return g_services->create(path);
}
int create_new(const char* path, bool owner_only) {
  pause_point("create_new");
  return g_services->create_new(path, owner_only);
}
int read(int h, void* buf, unsigned n) {
  pause_point("read");
  return g_services->read(h, buf, n);
}
int write(int h, const void* buf, unsigned n) {
  pause_point("write");
  return g_services->write(h, buf, n);
}
int rewind(int h) {
  return g_services->rewind(h);
}
int truncate_here(int h) {
  pause_point("truncate");
  return g_services->truncate_here(h);
}
int sync(int h) {
  pause_point("sync");
  return g_services->sync(h);
}
long size(int h) {
  return g_services->size(h);
}
int close(int h) {
  return g_services->close(h);
}
bool writable(int h) {
  return g_services->writable(h);
}
int copy_attributes(int from, int to) {
  return g_services->copy_attributes(from, to);
}
bool exists(const char* path) {
  return g_services->exists(path);
}
int rename(const char* oldpath, const char* newpath) {
  pause_point("rename");
  return g_services->rename(oldpath, newpath);
}
int unlink(const char* path) {
  pause_point("unlink");
  return g_services->unlink(path);
}
int sync_dir(const char* dir) {
  return g_services->sync_dir(dir);
}
bool same_file(int h, const char* path) {
  return g_services->same_file(h, path);
}
int check_copy(const char* path, int beside) {
  return g_services->check_copy(path, beside);
}
int open_copy(const char* path, int beside) {
  pause_point("open_copy");
  return g_services->open_copy(path, beside);
}
int lock(int h, bool exclusive) {
  pause_point(exclusive ? "lock exclusive" : "lock shared");
  return g_services->lock(h, exclusive);
}
int unlock(int h) {
  pause_point("unlock");
  return g_services->unlock(h);
}

void wait_ms(unsigned ms) {
  timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void owner_name(const char* path, char* out, unsigned size) {
  struct stat st;
  if (size == 0) return;
  out[0] = '\0';
  if (::lstat(path, &st) != 0) return;
  struct passwd entry, *found = nullptr;
  char buf[1024];
  if (::getpwuid_r(st.st_uid, &entry, buf, sizeof buf, &found) == 0 && found != nullptr)
    std::snprintf(out, size, "%s", found->pw_name);
  else
    std::snprintf(out, size, "%lu", static_cast<unsigned long>(st.st_uid));
}

// The kernel lists every lock in /proc/locks: "1: FLOCK  ADVISORY  WRITE
// 1234 fe:00:10952706 0 EOF", the device as major:minor in hexadecimal.
// Lines beginning "->" are programs still waiting for a lock.
void lock_holder(int h, char* out, unsigned size) {
  if (size == 0) return;
  out[0] = '\0';
  struct stat st;
  if (::fstat(h, &st) != 0) return;
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return;
  char line[256];
  long pid = 0;
  while (pid == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
    char kind[16], mode[16], device[64];
    long holder = 0;
    if (std::sscanf(line, "%*s %15s %*s %15s %ld %63s", kind, mode, &holder, device) != 4) continue;
    if (std::strcmp(kind, "FLOCK") == 0 && std::strcmp(device, want) == 0 && holder > 0 &&
        holder != static_cast<long>(::getpid()))
      pid = holder;
  }
  std::fclose(locks);
  if (pid == 0) return;
  char comm[64] = "";
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
  if (FILE* f = std::fopen(path, "re")) {
    if (std::fgets(comm, sizeof comm, f) == nullptr) comm[0] = '\0';
    std::fclose(f);
  }
  comm[std::strcspn(comm, "\n")] = '\0';
  if (comm[0] != '\0')
    std::snprintf(out, size, "%s (pid %ld)", comm, pid);
  else
    std::snprintf(out, size, "pid %ld", pid);
}

// ---- paths ---------------------------------------------------------------------

int join(const char* dir, const char* name, char* out, unsigned size) {
  std::size_t d = std::strlen(dir), n = std::strlen(name);
  bool sep = d > 0 && dir[d - 1] != '/';
  if (d + sep + n + 1 > size) return fail(ENAMETOOLONG);
  std::memmove(out, dir, d);
  if (sep) out[d] = '/';
  std::memmove(out + d + sep, name, n + 1);
  return 0;
}

int dir_of(const char* path, char* out, unsigned size) {
  const char* slash = std::strrchr(path, '/');
  std::size_t len = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
  if (len + 1 > size) return fail(ENAMETOOLONG);
  std::memmove(out, path, len);
  out[len] = '\0';
  return 0;
}

int last_error() {
  return g_last_error;
}

const char* error_text(int code) {
  switch (code) {
    case kErrNotRegular:
      return "Not a regular file";
    case kErrNotFound:
      return "The file is no longer where it was opened";
    case kErrLink:
      return "A symbolic link that is not followed";
    case kErrManyLinks:
      return "The file has more than one name";
    case kErrOwner:
      return "Owned by another user";
    case kErrLocked:
      return "Locked by another program";
    case kErrCancelled:
      return "Stopped by the user";
    default:
      return std::strerror(code);
  }
}

}  // namespace dosfile

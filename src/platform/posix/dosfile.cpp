// The DOS file services on POSIX calls.
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Opens path for reading and writing, refusing anything but a regular file.
// stat() first, so that a device or FIFO is never opened at all (opening a
// serial device moves its modem lines); O_NONBLOCK and the fstat() after the
// open cover a name that changes in between.
int open_regular(const char* path, int access, int extra_flags) {
  struct stat st;
  if (::stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(kErrNotRegular);
  } else if (errno != ENOENT || !(extra_flags & O_CREAT)) {
    return fail(errno);
  }
  int fd = ::open(path, access | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | extra_flags, 0666);
  if (fd < 0) return fail(errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(kErrNotRegular);
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// ---- the system's services ---------------------------------------------------

namespace sys {

int open_rw(const char* path) {
  return open_regular(resolve(path), O_RDWR, 0);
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
  return fl >= 0 && (fl & O_ACCMODE) != O_RDONLY;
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
  struct stat a, b;
  if (::fstat(h, &a) != 0 || ::stat(resolve(path), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace sys

const Services kSystem = {
    sys::open_rw, sys::open_read, sys::create,          sys::create_new, sys::read,
    sys::write,   sys::rewind,    sys::truncate_here,   sys::sync,       sys::size,
    sys::close,   sys::writable,  sys::copy_attributes, sys::exists,     sys::rename,
    sys::unlink,  sys::sync_dir,  sys::same_file,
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
  return g_services->open_rw(path);
}
int open_read(const char* path) {
  return g_services->open_read(path);
}
// The name as the system's open looks it up, on the disk.
const char* resolved(const char* path) {
  return resolve(path);
}
int create(const char* path) {
  return g_services->create(path);
}
int create_new(const char* path, bool owner_only) {
  return g_services->create_new(path, owner_only);
}
int read(int h, void* buf, unsigned n) {
  return g_services->read(h, buf, n);
}
int write(int h, const void* buf, unsigned n) {
  return g_services->write(h, buf, n);
}
int rewind(int h) {
  return g_services->rewind(h);
}
int truncate_here(int h) {
  return g_services->truncate_here(h);
}
int sync(int h) {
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
  return g_services->rename(oldpath, newpath);
}
int unlink(const char* path) {
  return g_services->unlink(path);
}
int sync_dir(const char* dir) {
  return g_services->sync_dir(dir);
}
bool same_file(int h, const char* path) {
  return g_services->same_file(h, path);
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
    default:
      return std::strerror(code);
  }
}

}  // namespace dosfile

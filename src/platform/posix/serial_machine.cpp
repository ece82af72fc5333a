// The serial driver's view of the machine: the real implementation of the
// table, and the rules that read sysfs and /proc through whichever table is
// installed.
#include "platform/posix/serial_machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace fossil::serial {
namespace {

// ---- the real machine ------------------------------------------------------

bool real_char_device(const char* path, dev_t* dev) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  *dev = st.st_rdev;
  return true;
}

bool has_prefix(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Only kernel texts are read this way: an open of anything under /dev
// could be an open of a serial port.
int real_read_text(const char* path, char* buf, std::size_t cap) {
  if (cap == 0 || !(has_prefix(path, "/sys/") || has_prefix(path, "/proc/"))) return -1;
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  std::size_t len = 0;
  while (len + 1 < cap) {
    const ssize_t got = read(fd, buf + len, cap - 1 - len);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return -1;
    }
    if (got == 0) break;
    len += static_cast<std::size_t>(got);
  }
  close(fd);
  buf[len] = '\0';
  return static_cast<int>(len);
}

bool real_link_name(const char* path, char* buf, std::size_t cap) {
  char target[PATH_MAX];
  const ssize_t n = readlink(path, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* slash = std::strrchr(target, '/');
  const char* last = slash ? slash + 1 : target;
  if (*last == '\0' || std::strlen(last) >= cap) return false;
  std::memcpy(buf, last, std::strlen(last) + 1);
  return true;
}

bool all_digits(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Looks at /proc/PID/fd of every process but this one. stat follows each
// descriptor's link to the file it names without opening anything. Without
// root only the user's own processes can be seen.
bool real_held_elsewhere(dev_t dev) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  char self[16];
  std::snprintf(self, sizeof self, "%d", static_cast<int>(getpid()));
  bool held = false;
  while (!held) {
    const dirent* p = readdir(proc);
    if (p == nullptr) break;
    if (!all_digits(p->d_name) || std::strcmp(p->d_name, self) == 0) continue;
    char fd_dir[sizeof p->d_name + 16];
    std::snprintf(fd_dir, sizeof fd_dir, "/proc/%s/fd", p->d_name);
    DIR* fds = opendir(fd_dir);
    if (fds == nullptr) continue;  // gone meanwhile, or not ours to see
    while (const dirent* f = readdir(fds)) {
      if (!all_digits(f->d_name)) continue;
      struct stat st;
      if (fstatat(dirfd(fds), f->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == dev) {
        held = true;
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return held;
}

// Checks the opening rule once more on the real machine, then opens the
// device by its resolved name and makes sure the descriptor is DEV.
int real_open_port(const char* path, dev_t dev) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved) == nullptr) return -errno;
  dev_t now = 0;
  if (!open_allowed(real_machine(), resolved, &now) || now != dev) return -EPERM;
  const int fd = open(resolved, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != dev) {
    close(fd);
    return -ENODEV;
  }
  return fd;
}

void real_close_port(int fd) {
  close(fd);
}

int real_line_ioctl(int fd, unsigned long request, int* value) {
  return ioctl(fd, request, value) == 0 ? 0 : errno;
}

int real_get_attr(int fd, termios* t) {
  return tcgetattr(fd, t) == 0 ? 0 : errno;
}

int real_set_attr(int fd, const termios* t) {
  return tcsetattr(fd, TCSANOW, t) == 0 ? 0 : errno;
}

// Watches the transmit queue rather than calling tcdrain, which has no
// time limit.
bool real_drained(int fd, int ms) {
  constexpr long kStepNs = 10 * 1000 * 1000;
  for (int waited = 0;; waited += 10) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
    if (waited >= ms) return false;
    const timespec step = {0, kStepNs};
    nanosleep(&step, nullptr);
  }
}

bool real_kernel(char* name, std::size_t name_cap, char* release, std::size_t release_cap) {
  utsname u;
  if (uname(&u) != 0) return false;
  std::snprintf(name, name_cap, "%s", u.sysname);
  std::snprintf(release, release_cap, "%s", u.release);
  return true;
}

constexpr Machine kReal = {
    real_char_device, real_read_text,  real_link_name,  real_held_elsewhere,
    real_open_port,   real_close_port, real_line_ioctl, real_get_attr,
    real_set_attr,    real_drained,    real_kernel,
};

const Machine* g_machine = &kReal;

// ---- reading the kernel's texts -------------------------------------------

// Room for /proc/tty/drivers, /proc/consoles and /proc/tty/driver/NAME.
constexpr std::size_t kTextMax = 16384;
char text[kTextMax];

// Calls each(line) for every line of buf until it returns true.
// Lines are handed over NUL-terminated and may be cut up by the callee.
template <typename Each>
bool any_line(char* buf, Each each) {
  for (char* line = buf;;) {
    char* end = std::strchr(line, '\n');
    if (end) *end = '\0';
    if (each(line)) return true;
    if (!end) return false;
    line = end + 1;
  }
}

void sysfs_path(char* out, std::size_t cap, dev_t dev, const char* leaf) {
  std::snprintf(out, cap, "/sys/dev/char/%u:%u/%s", major(dev), minor(dev), leaf);
}

// First word of a sysfs attribute; false when it cannot be read.
bool sysfs_word(const Machine& m, dev_t dev, const char* attr, char* word, std::size_t cap) {
  char path[96];
  sysfs_path(path, sizeof path, dev, attr);
  char buf[64];
  if (m.read_text(path, buf, sizeof buf) < 0) return false;
  std::size_t n = std::strcspn(buf, " \t\n");
  if (n >= cap) n = cap - 1;
  std::memcpy(word, buf, n);
  word[n] = '\0';
  return true;
}

// A console line of /proc/consoles ends with the device's major:minor.
bool listed_console(const Machine& m, dev_t dev) {
  if (m.read_text("/proc/consoles", text, sizeof text) < 0) return false;
  return any_line(text, [dev](const char* line) {
    const char* last = std::strrchr(line, ' ');
    unsigned maj = 0, min = 0;
    char tail = 0;
    return last && std::sscanf(last + 1, "%u:%u%c", &maj, &min, &tail) == 2 &&
           makedev(maj, min) == dev;
  });
}

// The line "N: uart:unknown ..." of /proc/tty/driver/NAME marks a line
// without hardware, where sysfs has no type attribute to say so.
bool unknown_uart(const Machine& m, const TtyDriver& drv) {
  char path[96];
  std::snprintf(path, sizeof path, "/proc/tty/driver/%s", drv.name);
  if (m.read_text(path, text, sizeof text) < 0) return false;
  return any_line(text, [&drv](const char* line) {
    int n = -1, used = 0;
    return std::sscanf(line, "%d:%n", &n, &used) == 1 && n == drv.line &&
           std::strstr(line + used, "uart:unknown") != nullptr;
  });
}

}  // namespace

const Machine& machine() {
  return *g_machine;
}

void use_machine(const Machine* m) {
  g_machine = m ? m : &kReal;
}

const Machine& real_machine() {
  return kReal;
}

bool tty_driver(const Machine& m, dev_t dev, TtyDriver* out) {
  if (m.read_text("/proc/tty/drivers", text, sizeof text) < 0) return false;
  // Lines: name, default node, major, minor or first-last minor, type.
  return any_line(text, [dev, out](const char* line) {
    char name[64], node[128], minors[32], type[32];
    unsigned maj = 0;
    if (std::sscanf(line, "%63s %127s %u %31s %31s", name, node, &maj, minors, type) != 5)
      return false;
    unsigned first = 0, last = 0;
    const int got = std::sscanf(minors, "%u-%u", &first, &last);
    if (got < 1) return false;
    if (got == 1) last = first;
    if (maj != major(dev) || minor(dev) < first || minor(dev) > last) return false;
    std::snprintf(out->name, sizeof out->name, "%s", name);
    std::snprintf(out->type, sizeof out->type, "%s", type);
    out->line = static_cast<int>(minor(dev) - first);
    return true;
  });
}

PortKind port_kind(const Machine& m, const char* path, dev_t* dev) {
  if (!m.char_device(path, dev)) return PortKind::missing;
  // A character device that no tty driver claims is no serial port, and
  // opening it could do anything (a watchdog starts on open).
  TtyDriver drv;
  if (!tty_driver(m, *dev, &drv)) return PortKind::missing;
  // /dev/tty, /dev/console, /dev/ptmx and the virtual consoles.
  if (has_prefix(drv.type, "system") || std::strcmp(drv.type, "console") == 0)
    return PortKind::console;
  if (listed_console(m, *dev)) return PortKind::console;
  char word[16];
  if (sysfs_word(m, *dev, "console", word, sizeof word) && std::strcmp(word, "Y") == 0)
    return PortKind::console;
  // Serial-core lines carry a type attribute; 0 (PORT_UNKNOWN) is a line
  // that the kernel reserved but found no UART for.
  if (sysfs_word(m, *dev, "type", word, sizeof word))
    return std::strcmp(word, "0") == 0 ? PortKind::placeholder : PortKind::present;
  if (unknown_uart(m, drv)) return PortKind::placeholder;
  return PortKind::present;
}

bool open_allowed(const Machine& m, const char* path, dev_t* dev) {
  return port_kind(m, path, dev) == PortKind::present && m.held_elsewhere(*dev);
}

bool port_driver(const Machine& m, dev_t dev, char* name, std::size_t cap) {
  // Since Linux 6.5 the tty's parent devices are the serial-base bus's
  // "port" and "ctrl"; the hardware driver sits above them.
  static constexpr const char* kLinks[] = {"device/driver", "device/../driver",
                                           "device/../../driver"};
  for (const char* leaf : kLinks) {
    char path[96];
    sysfs_path(path, sizeof path, dev, leaf);
    if (!m.link_name(path, name, cap)) return false;
    if (std::strcmp(name, "port") != 0 && std::strcmp(name, "ctrl") != 0) return true;
  }
  return false;
}

bool proc_lines(const Machine& m, dev_t dev, int* lines) {
  TtyDriver drv;
  if (!tty_driver(m, dev, &drv)) return false;
  char path[96];
  std::snprintf(path, sizeof path, "/proc/tty/driver/%s", drv.name);
  if (m.read_text(path, text, sizeof text) < 0) return false;
  // "0: uart:16550A port:000003F8 irq:4 tx:17 rx:0 RTS|CTS|DTR|DSR|CD". The
  // counters and the signal word are printed for root only, so a line
  // without "tx:" says nothing about the lines; a signal word without RTS
  // or DTR, or none at all, means both are off.
  return any_line(text, [&drv, lines](char* line) {
    int n = -1, used = 0;
    if (std::sscanf(line, "%d:%n", &n, &used) != 1 || n != drv.line) return false;
    if (std::strstr(line + used, " tx:") == nullptr) return false;
    int found = 0;
    char* save = nullptr;
    for (char* word = strtok_r(line + used, " ", &save); word;
         word = strtok_r(nullptr, " ", &save)) {
      if (std::strchr(word, ':') != nullptr) continue;
      char* inner = nullptr;
      for (char* sig = strtok_r(word, "|", &inner); sig; sig = strtok_r(nullptr, "|", &inner)) {
        if (std::strcmp(sig, "DTR") == 0) found |= TIOCM_DTR;
        if (std::strcmp(sig, "RTS") == 0) found |= TIOCM_RTS;
      }
    }
    *lines = found;
    return true;
  });
}

}  // namespace fossil::serial

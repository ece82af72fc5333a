// The kernel's serial ports as the resident driver: functions 1Bh, 1Fh and
// 22h of interrupt 14h answered from the machine (serial_machine.h).
#include "platform/posix/serial_driver.h"

#include <limits.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/posix/serial_machine.h"

namespace fossil::serial {
namespace {

constexpr int kPorts = 4;
constexpr const char* kDefaultDevices[kPorts] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2",
                                                 "/dev/ttyS3"};

// Block of function 1Bh.
constexpr uint8_t kFossilLevel = 5;
constexpr uint8_t kDriverRevision = 0;
constexpr uint8_t kScreenWidth = 80;
constexpr uint8_t kScreenHeight = 25;
constexpr int kIdMax = 80;

// The tty layer buffers 4096 bytes of input per line. The serial core (the
// 8250 family and the other UART drivers) and usb-serial keep a transmit
// ring of one page, 4096 bytes on the machines this runs on.
constexpr int kInBuffer = 4096;
constexpr int kOutBuffer = 4096;

// How long function 22h lets queued output go out at the old speed and
// framing before it applies the new ones regardless.
constexpr int kDrainMs = 1000;

constexpr uint16_t kDtrBit = 0x0001;
constexpr uint16_t kRtsBit = 0x0002;

// Speed codes of the driver, in code order (not ascending).
constexpr speed_t kSpeeds[] = {B19200, B38400, B57600, B115200, B1200, B2400, B4800, B9600};
constexpr int kSpeedCodes = sizeof kSpeeds / sizeof kSpeeds[0];
constexpr tcflag_t kDataBits[] = {CS5, CS6, CS7, CS8};  // 5 to 8 bits
constexpr int kMinDataBits = 5;

// Parity codes: 0 none, 1 even, 2 odd.
constexpr tcflag_t kParity[] = {0, PARENB, PARENB | PARODD};
constexpr int kParityCodes = sizeof kParity / sizeof kParity[0];
// Stop codes: 0 one, 1 one and a half, 2 two. Linux has no setting for 1.5:
// CSTOPB asks for two, which the 8250 turns into 1.5 with 5 data bits.
constexpr tcflag_t kStop[] = {0, CSTOPB, CSTOPB};
constexpr int kStopCodes = sizeof kStop / sizeof kStop[0];
constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

// The words of the function 22h block that apply (record field order).
constexpr int kSpeedWord = 4;
constexpr int kParityWord = 5;
constexpr int kCharLenWord = 6;
constexpr int kStopWord = 7;

struct Port {
  char device[PATH_MAX];  // "" when the port has no device
  int fd;                 // the driver's own descriptor, -1 until opened
  dev_t fd_dev;           // what fd is open on
};

Port ports[kPorts] = {{"", -1, 0}, {"", -1, 0}, {"", -1, 0}, {"", -1, 0}};
char error_text[PATH_MAX + 96];
char id_text[kIdMax + 1];  // the driver's memory that the 1Bh block points to

__attribute__((format(printf, 2, 3))) void set_error(const Port& p, const char* fmt, ...) {
  char what[80];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(what, sizeof what, fmt, ap);
  va_end(ap);
  std::snprintf(error_text, sizeof error_text, "%s: %s", p.device, what);
}

void forget(Port& p) {
  if (p.fd >= 0) machine().close_port(p.fd);
  p.fd = -1;
}

// Puts the port's descriptor in place, opening the device when none is
// held yet. Only for a device that open_allowed has just passed as DEV.
bool descriptor(Port& p, dev_t dev) {
  if (p.fd >= 0 && p.fd_dev != dev) forget(p);  // the node names another device now
  if (p.fd >= 0) return true;
  const int fd = machine().open_port(p.device, dev);
  if (fd < 0) {
    set_error(p, "cannot open the port: %s", std::strerror(-fd));
    return false;
  }
  p.fd = fd;
  p.fd_dev = dev;
  return true;
}

// A descriptor of a port that was hung up answers EIO from now on; letting
// it go lets a later call open the device afresh.
void after_failure(Port& p, int err) {
  if (err == EIO) forget(p);
}

bool get_modem(Port& p, int* lines) {
  const int err = machine().line_ioctl(p.fd, TIOCMGET, lines);
  if (err == 0) return true;
  set_error(p, "cannot read DTR and RTS: %s", std::strerror(err));
  after_failure(p, err);
  return false;
}

const char* on_off(bool on) {
  return on ? "ON" : "OFF";
}

// ---- function 1Bh ----------------------------------------------------------

// "6.18" of "6.18.4-amd64": the kernel's major and minor version.
void short_release(const char* release, char* out, std::size_t cap) {
  std::size_t n = 0;
  int dots = 0;
  while (release[n] != '\0' && n + 1 < cap) {
    const char c = release[n];
    if (c == '.' && ++dots == 2) break;
    if (c != '.' && (c < '0' || c > '9')) break;
    ++n;
  }
  std::memcpy(out, release, n);
  out[n] = '\0';
}

// "Linux 6.18 serial8250": the kernel and the driver of the first port
// whose hardware is there (a console port counts; it is not opened).
void make_id() {
  const Machine& m = machine();
  char name[32] = "Linux", release[128] = "", version[32] = "";
  if (m.kernel(name, sizeof name, release, sizeof release))
    short_release(release, version, sizeof version);
  char driver[48] = "";
  for (const Port& p : ports) {
    dev_t dev = 0;
    const PortKind kind = port_kind(m, p.device, &dev);
    if (kind != PortKind::present && kind != PortKind::console) continue;
    if (port_driver(m, dev, driver, sizeof driver)) break;
  }
  int n = std::snprintf(id_text, sizeof id_text, "%s", name);
  if (version[0] && n < kIdMax)
    n += std::snprintf(id_text + n, sizeof id_text - static_cast<std::size_t>(n), " %s", version);
  if (driver[0] && n < kIdMax)
    std::snprintf(id_text + n, sizeof id_text - static_cast<std::size_t>(n), " %s", driver);
}

uint8_t speed_code(speed_t speed) {
  for (int code = 0; code < kSpeedCodes; ++code)
    if (kSpeeds[code] == speed) return static_cast<uint8_t>(code);
  return kBaudUnknown;
}

int free_space(int size, int used) {
  return used < 0 ? size : used > size ? 0 : size - used;
}

// True when the port names a device that is not there (or is no terminal
// any more).
bool device_missing(const Port& p) {
  dev_t dev = 0;
  return p.device[0] != '\0' && port_kind(machine(), p.device, &dev) == PortKind::missing;
}

// Names every named device that is missing, for the no-driver notice.
void tell_missing() {
  int n = std::snprintf(error_text, sizeof error_text, "no such terminal device:");
  const char* sep = " ";
  for (const Port& p : ports) {
    if (!device_missing(p) || n >= static_cast<int>(sizeof error_text)) continue;
    n += std::snprintf(error_text + n, sizeof error_text - static_cast<std::size_t>(n), "%s%s", sep,
                       p.device);
    sep = ", ";
  }
}

// A port whose device is missing does not answer; a port left without a
// device answers with no buffers.
void driver_info(Regs& r) {
  if (r.dx >= kPorts) return;
  uint8_t* dest = static_cast<uint8_t*>(host_address(make_far(r.es, r.di)));
  if (dest == nullptr) return;
  const Machine& m = machine();
  Port& p = ports[r.dx];
  error_text[0] = '\0';
  if (device_missing(p)) {
    tell_missing();
    return;
  }
  const int in_size = p.device[0] != '\0' ? kInBuffer : 0;
  const int out_size = p.device[0] != '\0' ? kOutBuffer : 0;
  int in_free = in_size, out_free = out_size;
  uint8_t baud = kBaudUnknown;
  if (p.fd >= 0) {
    int queued = 0;
    if (m.line_ioctl(p.fd, TIOCINQ, &queued) == 0) in_free = free_space(in_size, queued);
    if (m.line_ioctl(p.fd, TIOCOUTQ, &queued) == 0) out_free = free_space(out_size, queued);
    termios t;
    if (m.get_attr(p.fd, &t) == 0) baud = speed_code(cfgetospeed(&t));
  }
  make_id();
  const uint32_t id = far_address(id_text);
  uint8_t block[kInfoSize];
  info_block({kFossilLevel, kDriverRevision, id, static_cast<uint16_t>(in_size),
              static_cast<uint16_t>(in_free), static_cast<uint16_t>(out_size),
              static_cast<uint16_t>(out_free), kScreenWidth, kScreenHeight, baud},
             block);
  const uint16_t count = r.cx < kInfoSize ? r.cx : kInfoSize;
  std::memcpy(dest, block, count);
  r.ax = count;
}

// ---- function 1Fh ----------------------------------------------------------

uint16_t word_of(int lines) {
  return static_cast<uint16_t>(((lines & TIOCM_DTR) ? kDtrBit : 0) |
                               ((lines & TIOCM_RTS) ? kRtsBit : 0));
}

// The lines of an open port: through the descriptor the driver holds, else
// from /proc without side effect, else through a descriptor opened now.
bool read_lines(Port& p, uint16_t* word) {
  dev_t dev = 0;
  if (!open_allowed(machine(), p.device, &dev)) return false;
  int lines = 0;
  if (p.fd < 0 || p.fd_dev != dev) {
    if (proc_lines(machine(), dev, &lines)) {
      *word = word_of(lines);
      return true;
    }
  }
  if (!descriptor(p, dev) || !get_modem(p, &lines)) return false;
  *word = word_of(lines);
  return true;
}

// Sets DTR and RTS to bits 0 and 1 of WORD and reads them back.
bool write_lines(Port& p, uint16_t word) {
  dev_t dev = 0;
  if (!open_allowed(machine(), p.device, &dev) || !descriptor(p, dev)) return false;
  const int want = ((word & kDtrBit) ? TIOCM_DTR : 0) | ((word & kRtsBit) ? TIOCM_RTS : 0);
  int raise = want, drop = (TIOCM_DTR | TIOCM_RTS) & ~want;
  int err = 0;
  if (raise != 0) err = machine().line_ioctl(p.fd, TIOCMBIS, &raise);
  if (err == 0 && drop != 0) err = machine().line_ioctl(p.fd, TIOCMBIC, &drop);
  if (err != 0) {
    set_error(p, "cannot switch DTR and RTS: %s", std::strerror(err));
    after_failure(p, err);
    return false;
  }
  int got = 0;
  if (!get_modem(p, &got)) return false;
  const int kept = (got ^ want) & (TIOCM_DTR | TIOCM_RTS);
  if (kept == 0) return true;
  // With hardware flow control the UART (or the kernel) drives RTS itself.
  termios t;
  const bool flow = machine().get_attr(p.fd, &t) == 0 && (t.c_cflag & CRTSCTS) != 0;
  const char* why = (kept & TIOCM_RTS) && flow ? " (hardware flow control)" : "";
  if (kept == (TIOCM_DTR | TIOCM_RTS))
    set_error(p, "DTR stays %s and RTS stays %s%s", on_off(got & TIOCM_DTR),
              on_off(got & TIOCM_RTS), why);
  else
    set_error(p, "%s stays %s%s", kept == TIOCM_DTR ? "DTR" : "RTS", on_off(got & kept), why);
  return false;
}

void line_control(Regs& r) {
  if (r.dx >= kPorts) return;
  Port& p = ports[r.dx];
  switch (r.ax & 0xFF) {
    case 0x00: {
      error_text[0] = '\0';
      uint16_t word = 0;
      if (!read_lines(p, &word)) return;
      r.bx = word;
      r.ax = 0;
      return;
    }
    case 0x01:
      if (write_lines(p, r.bx)) r.ax = 0;
      return;
    default:
      return;
  }
}

// ---- function 22h ----------------------------------------------------------

uint16_t block_word(const uint8_t* b, int i) {
  return static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
}

// Applies speed, parity, data bits and stop bits to an open port and reads
// them back. The other words (address, type, IRQ, lock, FIFO) mean nothing
// to the kernel's driver.
void take_settings(Regs& r) {
  if (r.dx >= kPorts) return;
  const uint8_t* block = static_cast<const uint8_t*>(host_address(make_far(r.es, r.di)));
  if (block == nullptr) return;
  Port& p = ports[r.dx];
  error_text[0] = '\0';
  dev_t dev = 0;
  if (!open_allowed(machine(), p.device, &dev)) return;  // not open: left alone
  const uint16_t speed = block_word(block, kSpeedWord);
  const uint16_t parity = block_word(block, kParityWord);
  const uint16_t bits = block_word(block, kCharLenWord);
  const uint16_t stop = block_word(block, kStopWord);
  if (speed >= kSpeedCodes || parity >= kParityCodes || bits < kMinDataBits ||
      bits >= kMinDataBits + 4 || stop >= kStopCodes) {
    set_error(p, "settings not applied: speed %u, parity %u, %u data bits, stop %u", speed, parity,
              bits, stop);
    return;
  }
  if (!descriptor(p, dev)) return;
  const Machine& m = machine();
  // Output that never drains (a peer that stopped reading, flow control
  // held) must not hold the program: after a while the settings apply to
  // whatever is still queued.
  m.drained(p.fd, kDrainMs);
  termios t;
  int err = m.get_attr(p.fd, &t);
  if (err == 0) {
    t.c_cflag =
        (t.c_cflag & ~kFraming) | kDataBits[bits - kMinDataBits] | kParity[parity] | kStop[stop];
    cfsetospeed(&t, kSpeeds[speed]);
    cfsetispeed(&t, kSpeeds[speed]);
    err = m.set_attr(p.fd, &t);
  }
  termios now;
  if (err == 0) err = m.get_attr(p.fd, &now);
  if (err != 0) {
    set_error(p, "cannot set speed and framing: %s", std::strerror(err));
    after_failure(p, err);
    return;
  }
  if ((now.c_cflag & kFraming) != (t.c_cflag & kFraming) || cfgetospeed(&now) != kSpeeds[speed]) {
    set_error(p, "the port did not take all of speed, data bits, parity and stop bits");
    return;
  }
  r.ax = 0;
}

}  // namespace

bool select(const char* arg, char* err, std::size_t errlen) {
  const char* names[kPorts] = {};
  char copy[kPorts * PATH_MAX];
  if (arg == nullptr) {
    for (int i = 0; i < kPorts; ++i) names[i] = kDefaultDevices[i];
  } else {
    if (std::strlen(arg) >= sizeof copy) {
      std::snprintf(err, errlen, "serial: the device names are too long");
      return false;
    }
    std::snprintf(copy, sizeof copy, "%s", arg);
    int n = 0;
    for (char* s = copy; s != nullptr; ++n) {
      if (n == kPorts) {
        std::snprintf(err, errlen, "serial: at most four devices: serial:DEV0,DEV1,DEV2,DEV3");
        return false;
      }
      char* comma = std::strchr(s, ',');
      if (comma) *comma = '\0';
      names[n] = s;
      s = comma ? comma + 1 : nullptr;
    }
    bool any = false;
    for (int i = 0; i < n; ++i) {
      if (names[i][0] == '\0') continue;
      any = true;
      // A device that is not there counts as missing (an adapter may come
      // later); one that is there but is no terminal is a mistake.
      dev_t dev = 0;
      if (std::strlen(names[i]) >= PATH_MAX ||
          (machine().char_device(names[i], &dev) &&
           port_kind(machine(), names[i], &dev) == PortKind::missing)) {
        std::snprintf(err, errlen, "%.200s is not a terminal device", names[i]);
        return false;
      }
    }
    if (!any) {
      std::snprintf(err, errlen, "serial: name the devices: serial:DEV0,DEV1,DEV2,DEV3");
      return false;
    }
  }
  release();
  for (int i = 0; i < kPorts; ++i)
    std::snprintf(ports[i].device, sizeof ports[i].device, "%s", names[i] ? names[i] : "");
  error_text[0] = '\0';
  return true;
}

void int14(Regs& r) {
  switch (r.ax >> 8) {
    case 0x1B:
      driver_info(r);
      break;
    case 0x1F:
      line_control(r);
      break;
    case 0x22:
      take_settings(r);
      break;
    default:
      break;
  }
}

const char* last_error() {
  return error_text;
}

void release() {
  for (Port& p : ports) forget(p);
}

}  // namespace fossil::serial

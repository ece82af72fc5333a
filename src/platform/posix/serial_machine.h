// The machine as the serial driver sees it: device nodes, the tty ioctls,
// termios, sysfs and /proc texts, the scan of other processes' descriptors
// and the kernel's name. The driver reaches the machine only through the
// table installed here, so tests run it against a fake machine and never
// touch a real serial port.
//
// Opening a serial device is not free of side effects: the kernel raises
// DTR and RTS on every open (O_NONBLOCK included) and the last close drops
// them again when HUPCL is set. So a port is opened only when
// open_allowed says so, and the real open_port checks that rule once more
// itself, right before the open.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace fossil::serial {

struct Machine {
  // Device number of the character device that PATH names (links followed).
  // False when PATH is missing or is not a character device.
  bool (*char_device)(const char* path, dev_t* dev);
  // Reads a sysfs or /proc text into buf, NUL-terminated, at most cap - 1
  // bytes. Returns the length, or -1 when the file cannot be read.
  int (*read_text)(const char* path, char* buf, std::size_t cap);
  // The last path component of the target of the symbolic link PATH.
  // False when PATH is not a readable link.
  bool (*link_name)(const char* path, char* buf, std::size_t cap);
  // True when a process other than this one has a descriptor on DEV.
  bool (*held_elsewhere)(dev_t dev);
  // Opens PATH with O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, provided it
  // still is the device DEV. Returns the descriptor, or -errno.
  int (*open_port)(const char* path, dev_t dev);
  void (*close_port)(int fd);
  // ioctl with an int argument: TIOCMGET, TIOCMBIS, TIOCMBIC, TIOCINQ,
  // TIOCOUTQ. Returns 0, or the errno value.
  int (*line_ioctl)(int fd, unsigned long request, int* value);
  // tcgetattr, and tcsetattr with TCSANOW. Return 0, or the errno value.
  // (TCSADRAIN is never used: it waits for the tty's write lock, which a
  // writer blocked on a port that does not drain holds for ever, and the
  // kernel retries that wait without returning even for a signal.)
  int (*get_attr)(int fd, termios* t);
  int (*set_attr)(int fd, const termios* t);
  // Waits at most ms milliseconds for the output queued on fd to be sent.
  // True when the queue is empty.
  bool (*drained)(int fd, int ms);
  // The kernel's name and release as uname gives them ("Linux", "6.18.4").
  bool (*kernel)(char* name, std::size_t name_cap, char* release, std::size_t release_cap);
};

// The machine in use: the real one unless a test installed another.
const Machine& machine();
// Installs M (tests); nullptr puts the real machine back.
void use_machine(const Machine* m);
const Machine& real_machine();

// What a port's device is, as far as opening it is concerned.
enum class PortKind {
  missing,      // no such character device
  console,      // a system console, or a device of the kernel's own ttys
  placeholder,  // a serial-core line without hardware behind it (type 0)
  present,      // a device that may be opened once somebody holds it
};

// Classifies PATH from sysfs and /proc alone (nothing is opened). DEV
// receives the device number unless the kind is missing.
PortKind port_kind(const Machine& m, const char* path, dev_t* dev);

// The only rule under which the program opens a serial device: it is
// present (neither missing, nor a console, nor a placeholder) and another
// process holds it open already, so the open changes nothing that the
// holder's own open did not.
bool open_allowed(const Machine& m, const char* path, dev_t* dev);

// The kernel's tty driver of a device, from /proc/tty/drivers.
struct TtyDriver {
  char name[64];  // also the file name under /proc/tty/driver/
  char type[32];  // "serial", "pty:slave", "console", "system:console", ...
  int line;       // the device's line within the driver (minor - first minor)
};

// False when no tty driver claims DEV: then DEV is no terminal at all.
bool tty_driver(const Machine& m, dev_t dev, TtyDriver* out);

// The name of the driver behind the port hardware of DEV from the sysfs
// driver links ("serial8250", "serial", "dw-apb-uart", "ftdi_sio"). False
// when sysfs names none (pseudo-terminals).
bool port_driver(const Machine& m, dev_t dev, char* name, std::size_t cap);

// DTR and RTS of DEV as TIOCM_DTR | TIOCM_RTS bits, from the driver's
// /proc/tty/driver/NAME. Reading it has no side effect, but only root sees
// the modem lines there. False when the text does not tell.
bool proc_lines(const Machine& m, dev_t dev, int* lines);

}  // namespace fossil::serial

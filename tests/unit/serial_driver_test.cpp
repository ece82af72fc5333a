// The serial driver (--driver=serial) through the three driver routines and
// function 22h, on a fake machine whose ports are in every state the driver
// has to tell apart; and the real machine's checks on pseudo-terminals. No
// test opens a serial device.
#include "platform/posix/serial_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/talvtool.h"
#include "driver/fossil.h"
#include "platform/driver_error.h"
#include "platform/driver_select.h"
#include "platform/headless/headless.h"
#include "platform/int14.h"
#include "platform/int14_seam.h"
#include "platform/posix/serial_machine.h"
#include "screen/general.h"

namespace {

using fossil::serial::Machine;

// ---- the fake machine ------------------------------------------------------

struct Line {
  int mctrl = 0;           // TIOCM_DTR | TIOCM_RTS as the kernel holds them
  int inq = 0, outq = 0;   // bytes waiting in the tty's queues
  bool no_modem = false;   // answers TIOCMGET with EINVAL (a pseudo-terminal)
  bool rts_flow = false;   // hardware flow control: RTS stays on
  bool keeps_cs8 = false;  // takes no other data bits
  termios attr{};
};

struct Fake {
  std::map<std::string, dev_t> devices;
  std::map<std::string, std::string> texts;
  std::map<std::string, std::string> links;
  std::set<dev_t> held;  // by other processes
  std::map<dev_t, Line> lines;
  std::map<int, dev_t> fds;
  std::set<int> hung_fds;
  std::vector<std::string> opened;
  std::vector<std::string> forbidden;  // opens the machine must never see
  int next_fd = 40;
  int set_attr_calls = 0;
  std::vector<int> drain_waits;  // the time each wait for the output was given
  std::string release = "6.18.4-amd64";
};

Fake* fake = nullptr;

bool fake_char_device(const char* path, dev_t* dev) {
  auto it = fake->devices.find(path);
  if (it == fake->devices.end()) return false;
  *dev = it->second;
  return true;
}

int fake_read_text(const char* path, char* buf, std::size_t cap) {
  auto it = fake->texts.find(path);
  if (it == fake->texts.end()) return -1;
  const std::size_t n = std::min(it->second.size(), cap - 1);
  std::memcpy(buf, it->second.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

bool fake_link_name(const char* path, char* buf, std::size_t cap) {
  auto it = fake->links.find(path);
  if (it == fake->links.end() || it->second.size() >= cap) return false;
  std::memcpy(buf, it->second.c_str(), it->second.size() + 1);
  return true;
}

bool fake_held_elsewhere(dev_t dev) {
  return fake->held.count(dev) != 0;
}

int fake_open_port(const char* path, dev_t dev) {
  // Whatever the driver decided, a console, a placeholder, a missing device
  // or one nobody holds must never get here.
  dev_t now = 0;
  if (fossil::serial::port_kind(fossil::serial::machine(), path, &now) !=
          fossil::serial::PortKind::present ||
      now != dev || !fake->held.count(dev))
    fake->forbidden.push_back(path);
  fake->opened.push_back(path);
  fake->lines[dev].mctrl |= TIOCM_DTR | TIOCM_RTS;  // the kernel raises both on open
  const int fd = fake->next_fd++;
  fake->fds[fd] = dev;
  return fd;
}

void fake_close_port(int fd) {
  fake->fds.erase(fd);
}

int fake_line_ioctl(int fd, unsigned long request, int* value) {
  auto it = fake->fds.find(fd);
  if (it == fake->fds.end()) return EBADF;
  if (fake->hung_fds.count(fd)) return EIO;
  Line& l = fake->lines[it->second];
  switch (request) {
    case TIOCMGET:
      if (l.no_modem) return EINVAL;
      *value = l.mctrl | TIOCM_CTS;
      return 0;
    case TIOCMBIS:
      l.mctrl |= *value & (TIOCM_DTR | TIOCM_RTS);
      return 0;
    case TIOCMBIC:
      l.mctrl &= ~(*value & (l.rts_flow ? TIOCM_DTR : TIOCM_DTR | TIOCM_RTS));
      return 0;
    case TIOCINQ:
      *value = l.inq;
      return 0;
    case TIOCOUTQ:
      *value = l.outq;
      return 0;
  }
  return ENOTTY;
}

int fake_get_attr(int fd, termios* t) {
  auto it = fake->fds.find(fd);
  if (it == fake->fds.end()) return EBADF;
  if (fake->hung_fds.count(fd)) return EIO;
  *t = fake->lines[it->second].attr;
  return 0;
}

int fake_set_attr(int fd, const termios* t) {
  auto it = fake->fds.find(fd);
  if (it == fake->fds.end()) return EBADF;
  if (fake->hung_fds.count(fd)) return EIO;
  ++fake->set_attr_calls;
  Line& l = fake->lines[it->second];
  const tcflag_t size = l.attr.c_cflag & CSIZE;
  l.attr = *t;
  if (l.keeps_cs8) l.attr.c_cflag = (l.attr.c_cflag & ~CSIZE) | size;
  return 0;
}

bool fake_drained(int fd, int ms) {
  fake->drain_waits.push_back(ms);
  auto it = fake->fds.find(fd);
  return it != fake->fds.end() && fake->lines[it->second].outq == 0;
}

bool fake_kernel(char* name, std::size_t name_cap, char* release, std::size_t release_cap) {
  std::snprintf(name, name_cap, "Linux");
  std::snprintf(release, release_cap, "%s", fake->release.c_str());
  return true;
}

constexpr Machine kFakeMachine = {
    fake_char_device, fake_read_text,  fake_link_name,  fake_held_elsewhere,
    fake_open_port,   fake_close_port, fake_line_ioctl, fake_get_attr,
    fake_set_attr,    fake_drained,    fake_kernel,
};

// The ports of the fake machine.
const dev_t kConsole = makedev(4, 64);      // /dev/ttyS0, the system console, a getty on it
const dev_t kHeld = makedev(4, 65);         // /dev/ttyS1, a terminal program holds it
const dev_t kPlaceholder = makedev(4, 66);  // /dev/ttyS2, sysfs type 0
                                            // /dev/ttyS3 does not exist
const dev_t kUnknownUart = makedev(4, 68);  // /dev/ttyS4, no type attribute, uart:unknown
const dev_t kHeldToo = makedev(4, 69);      // /dev/ttyS5, held as well
const dev_t kNotHeld = makedev(188, 0);     // /dev/ttyUSB0, nobody holds it
const dev_t kPty = makedev(136, 3);         // /dev/pts/3, held, no modem lines
const dev_t kWatchdog = makedev(10, 130);   // /dev/watchdog: no terminal at all
// Consoles that only one of the kernel's lists tells: sysfs console Y, the
// /proc/consoles list (kernels before 4.17 have no console attribute), the
// kernel's own ttys (/dev/console, a virtual console).
const dev_t kSysfsConsole = makedev(4, 70);   // /dev/ttyS6
const dev_t kListedConsole = makedev(4, 71);  // /dev/ttyS7
const dev_t kSystemConsole = makedev(5, 1);   // /dev/console
const dev_t kVirtualConsole = makedev(4, 1);  // /dev/tty1

const char* kDrivers =
    "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
    "/dev/console         /dev/console    5       1 system:console\n"
    "/dev/ptmx            /dev/ptmx       5       2 system\n"
    "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
    "usbserial            /dev/ttyUSB   188 0-511 serial\n"
    "serial               /dev/ttyS       4 64-111 serial\n"
    "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
    "unknown              /dev/tty        4 1-63 console\n";

// /proc/tty/driver/serial as root reads it: counters and modem lines.
const char* kSerialAsRoot =
    "serinfo:1.0 driver revision:\n"
    "0: uart:16550A port:000003F8 irq:4 tx:17 rx:0 RTS|CTS|DTR|DSR|CD\n"
    "1: uart:16550A port:000002F8 irq:3 tx:0 rx:0 fe:2 DTR|CTS\n"
    "2: uart:unknown port:000003E8 irq:4\n"
    "4: uart:unknown port:000002E8 irq:3\n"
    "5: uart:16550A port:00001000 irq:5 tx:0 rx:0\n";
// ... and as a process without CAP_SYS_ADMIN sees it.
const char* kSerialUnprivileged =
    "serinfo:1.0 driver revision:\n"
    "0: uart:16550A port:000003F8 irq:4\n"
    "1: uart:16550A port:000002F8 irq:3\n"
    "2: uart:unknown port:000003E8 irq:4\n"
    "4: uart:unknown port:000002E8 irq:3\n"
    "5: uart:16550A port:00001000 irq:5\n";

termios line_attr(speed_t speed) {
  termios t{};
  t.c_cflag = CS8 | CREAD | CLOCAL;
  cfsetospeed(&t, speed);
  cfsetispeed(&t, speed);
  return t;
}

std::string sys(dev_t dev, const char* leaf) {
  return "/sys/dev/char/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev)) + "/" +
         leaf;
}

void serial_line(Fake& f, const char* path, dev_t dev, const char* type) {
  f.devices[path] = dev;
  if (type) f.texts[sys(dev, "type")] = std::string(type) + "\n";
  f.texts[sys(dev, "console")] = "N\n";
  f.links[sys(dev, "device/driver")] = "port";
  f.links[sys(dev, "device/../driver")] = "ctrl";
  f.links[sys(dev, "device/../../driver")] = "serial8250";
  f.lines[dev].attr = line_attr(B9600);
}

// A machine without root: /proc/tty/driver/serial unreadable.
Fake machine_as_user() {
  Fake f;
  f.texts["/proc/tty/drivers"] = kDrivers;
  f.texts["/proc/consoles"] =
      "tty0                 -WU (E  p  )    4:7\n"
      "ttyS0                -W- (EC p a)    4:64\n"
      "ttyS7                -W- (E  p a)    4:71\n"
      "netcon0              -W- (E     )\n";
  serial_line(f, "/dev/ttyS0", kConsole, "4");
  f.texts[sys(kConsole, "console")] = "Y\n";
  serial_line(f, "/dev/ttyS1", kHeld, "4");
  serial_line(f, "/dev/ttyS2", kPlaceholder, "0");
  serial_line(f, "/dev/ttyS4", kUnknownUart, nullptr);
  serial_line(f, "/dev/ttyS5", kHeldToo, "4");
  f.devices["/dev/ttyUSB0"] = kNotHeld;
  f.links[sys(kNotHeld, "device/driver")] = "ftdi_sio";
  f.devices["/dev/pts/3"] = kPty;
  f.lines[kPty].no_modem = true;
  f.lines[kPty].attr = line_attr(B38400);
  f.devices["/dev/watchdog"] = kWatchdog;
  serial_line(f, "/dev/ttyS6", kSysfsConsole, "4");
  f.texts[sys(kSysfsConsole, "console")] = "Y\n";
  serial_line(f, "/dev/ttyS7", kListedConsole, "4");
  f.texts.erase(sys(kListedConsole, "console"));
  f.devices["/dev/console"] = kSystemConsole;
  f.devices["/dev/tty1"] = kVirtualConsole;
  f.devices["/dev/null"] = makedev(1, 3);
  f.held = {kConsole,  kHeld,         kPlaceholder,   kUnknownUart,   kHeldToo,       kPty,
            kWatchdog, kSysfsConsole, kListedConsole, kSystemConsole, kVirtualConsole};
  f.lines[kConsole].mctrl = TIOCM_DTR | TIOCM_RTS;
  f.lines[kHeld].mctrl = TIOCM_DTR;
  f.lines[kHeldToo].mctrl = TIOCM_RTS;
  return f;
}

Fake machine_as_root() {
  Fake f = machine_as_user();
  f.texts["/proc/tty/driver/serial"] = kSerialAsRoot;
  return f;
}

// ---- fixture ---------------------------------------------------------------

class Serial : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = machine_as_user();
    fake = &machine_;
    fossil::serial::use_machine(&kFakeMachine);
    std::memset(&info_, 0x5A, sizeof info_);
  }
  void TearDown() override {
    char err[128];
    fossil::select_driver("none", err, sizeof err);
    fossil::serial::release();
    fossil::serial::use_machine(nullptr);
    fake = nullptr;
    EXPECT_EQ(machine_.forbidden, std::vector<std::string>{}) << "opened a port it must not open";
  }

  bool start(const char* choice) { return fossil::select_driver(choice, err_, sizeof err_); }

  int16_t get(int16_t port, PortRegister* reg) { return GetPortRegister(port, reg); }
  std::string error() { return fossil::driver_last_error(); }
  int opens(const char* path) {
    int n = 0;
    for (const std::string& p : machine_.opened) n += p == path;
    return n;
  }
  // Function 22h with the nine words of a port, as the editor's reset does.
  uint16_t hand_settings(uint16_t port, uint16_t speed, uint16_t parity, uint16_t bits,
                         uint16_t stop) {
    static uint16_t block[9];
    const uint16_t words[9] = {0x2F8, 0, 3, 1, speed, parity, bits, stop, 1};
    std::memcpy(block, words, sizeof block);
    const uint32_t far = fossil::far_address(block);
    fossil::Regs r{0x2200, fossil::far_segment(far), 0,
                   port,   fossil::far_offset(far),  fossil::far_segment(far)};
    fossil::int14(r);
    return r.ax;
  }
  const termios& attr(dev_t dev) { return machine_.lines[dev].attr; }

  Fake machine_;
  char err_[256] = "";
  FossilInfo info_;
};

// ---- driver information (function 1Bh) ---------------------------------------

TEST_F(Serial, InformationAnswersForAllFourPortsWithoutOpeningAny) {
  ASSERT_TRUE(start("serial:/dev/ttyS0,/dev/ttyS1,/dev/ttyS2,/dev/ttyS5")) << err_;
  ASSERT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_EQ(info_.StructSize, 19);
  // The first port with hardware is the console: its driver names the
  // driver, but it is not opened for it.
  EXPECT_STREQ(DrvIdText(info_.DrvId), "Linux 6.18 serial8250");
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(info_.InBufSize[p], 4096) << p;
    EXPECT_EQ(info_.InFreeBuf[p], 4096) << p;
    EXPECT_EQ(info_.OutBufSize[p], 4096) << p;
    EXPECT_EQ(info_.OutFreeBuf[p], 4096) << p;
    EXPECT_EQ(info_.Baud[p], 0xFF) << p;  // no descriptor: the speed is not known
  }
  EXPECT_EQ(info_.ScrnWidth[0], 0x5A5A);
  EXPECT_TRUE(machine_.opened.empty());
}

// Screen row 11 to 13 of the notice standing at the last wait.
std::string notice_rows() {
  std::string rows;
  for (int row = 11; row <= 13; ++row) {
    char text[81];
    headless::row_text(row, text, 6, 74);
    rows += text;
    rows += '\n';
  }
  return rows;
}

TEST_F(Serial, AMissingDeviceIsAPortThatDoesNotAnswer) {
  // ttyS3 and /dev/nope do not exist; port 2 has no device.
  ASSERT_TRUE(start("serial:/dev/ttyS1,/dev/ttyS3,,/dev/nope")) << err_;
  EXPECT_EQ(GetFossilInfo(&info_), 0x1B00);
  EXPECT_EQ(info_.InBufSize[0], 4096);
  EXPECT_EQ(info_.InBufSize[1], 0x5A5A);  // never shown as a port with buffers
  EXPECT_EQ(error(), "no such terminal device: /dev/ttyS3, /dev/nope");
  PortRegister reg{9, 9};
  EXPECT_EQ(get(1, &reg), 1);

  // A port without a device answers, with no buffers at all.
  ASSERT_TRUE(start("serial:/dev/ttyS1")) << err_;
  ASSERT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_EQ(error(), "");
  for (int p = 1; p < 4; ++p) {
    EXPECT_EQ(info_.InBufSize[p], 0) << p;
    EXPECT_EQ(info_.OutFreeBuf[p], 0) << p;
  }

  // The information screen's notice names the missing devices.
  ASSERT_TRUE(start("serial:/dev/gone0,/dev/gone1,/dev/gone2,/dev/gone3")) << err_;
  static std::string notice;
  notice.clear();
  headless::reset();
  determine_video_mode();
  headless::set_wait_hook([](unsigned) { notice = notice_rows(); });
  Session run;
  EXPECT_EQ(View_TALV(run), 0);
  EXPECT_EQ(notice, std::string(69, ' ') + "\n" +
                        "    no such terminal device: /dev/gone0, /dev/gone1, /dev/gone2,     \n"
                        "                             /dev/gone3                              \n");
}

TEST_F(Serial, IdentificationTakesTheFirstPortWithHardware) {
  struct Case {
    const char* choice;
    const char* release;
    const char* id;
  } cases[] = {
      {"serial:,/dev/ttyS2,/dev/ttyUSB0", "6.1.0-18-amd64", "Linux 6.1 ftdi_sio"},
      {"serial:,/dev/ttyS2", "5.10.0", "Linux 5.10"},  // no port has hardware
      {"serial:/dev/pts/3,/dev/ttyS1", "6.18", "Linux 6.18 serial8250"},
  };
  for (const Case& c : cases) {
    machine_.release = c.release;
    ASSERT_TRUE(start(c.choice)) << err_;
    ASSERT_EQ(GetFossilInfo(&info_), 0);
    EXPECT_STREQ(DrvIdText(info_.DrvId), c.id) << c.choice;
  }
}

TEST_F(Serial, WithADescriptorFreeSpaceAndSpeedComeFromThePort) {
  ASSERT_TRUE(start("serial:/dev/ttyS1,/dev/ttyS5")) << err_;
  PortRegister reg{};
  ASSERT_EQ(get(0, &reg), 0);  // as a user this opens ttyS1
  machine_.lines[kHeld].inq = 96;
  machine_.lines[kHeld].outq = 5000;  // more than the ring: nothing free
  ASSERT_EQ(GetFossilInfo(&info_), 0);
  EXPECT_EQ(info_.InFreeBuf[0], 4000);
  EXPECT_EQ(info_.OutFreeBuf[0], 0);
  EXPECT_EQ(info_.Baud[0], 7);     // 9600
  EXPECT_EQ(info_.Baud[1], 0xFF);  // ttyS5 held by others only
  EXPECT_EQ(info_.InFreeBuf[1], 4096);

  struct Case {
    speed_t speed;
    int code;
  } speeds[] = {{B19200, 0}, {B38400, 1}, {B57600, 2}, {B115200, 3}, {B1200, 4},
                {B2400, 5},  {B4800, 6},  {B9600, 7},  {B300, 0xFF}, {B230400, 0xFF}};
  for (const Case& c : speeds) {
    machine_.lines[kHeld].attr = line_attr(c.speed);
    ASSERT_EQ(GetFossilInfo(&info_), 0);
    EXPECT_EQ(info_.Baud[0], c.code) << c.speed;
  }
}

// ---- reading the lines (function 1Fh, read) ----------------------------------

TEST_F(Serial, OnlyAPortAnotherProcessHoldsIsOpen) {
  struct Case {
    const char* device;
    int16_t result, dtr, rts;
    const char* error;
  } cases[] = {
      {"/dev/ttyS0", 1, 9, 9, ""},    // console, although a getty holds it
      {"/dev/ttyS6", 1, 9, 9, ""},    // console by sysfs alone
      {"/dev/ttyS7", 1, 9, 9, ""},    // console by /proc/consoles alone
      {"/dev/console", 1, 9, 9, ""},  // the kernel's own ttys
      {"/dev/tty1", 1, 9, 9, ""},
      // Held. Without root the lines are read through an open of the device,
      // which raised RTS as the kernel does on every open.
      {"/dev/ttyS1", 0, 1, 1, ""},
      {"/dev/ttyS2", 1, 9, 9, ""},    // placeholder (type 0)
      {"/dev/ttyS4", 1, 9, 9, ""},    // placeholder by /proc's uart:unknown
      {"/dev/ttyUSB0", 1, 9, 9, ""},  // nobody holds it
      {"/dev/pts/3", 1, 9, 9, "/dev/pts/3: cannot read DTR and RTS: Invalid argument"},
  };
  machine_.texts["/proc/tty/driver/serial"] = kSerialUnprivileged;
  for (const Case& c : cases) {
    // Port 0 is missing, port 1 is the device under test.
    const std::string choice = std::string("serial:/dev/ttyS3,") + c.device;
    ASSERT_TRUE(start(choice.c_str())) << err_;
    for (int again = 0; again < 3; ++again) {
      PortRegister reg{9, 9};
      EXPECT_EQ(get(1, &reg), c.result) << c.device;
      EXPECT_EQ(reg.Dtr, c.dtr) << c.device;
      EXPECT_EQ(reg.Rts, c.rts) << c.device;
      EXPECT_EQ(error(), c.error) << c.device;
    }
    for (int16_t p : {0, 2, 3}) {
      PortRegister reg{9, 9};
      EXPECT_EQ(get(p, &reg), 1) << p;
    }
  }
  // Read three times, opened once.
  EXPECT_EQ(opens("/dev/ttyS1"), 1);
  EXPECT_EQ(opens("/dev/pts/3"), 1);
  EXPECT_EQ(machine_.opened.size(), 2u);
}

TEST_F(Serial, AsRootTheLinesComeFromProcWithoutAnOpen) {
  machine_ = machine_as_root();
  ASSERT_TRUE(start("serial:/dev/ttyS0,/dev/ttyS1,/dev/ttyS2,/dev/ttyS5")) << err_;
  const int16_t want[4][3] = {{1, 9, 9}, {0, 1, 0}, {1, 9, 9}, {0, 0, 0}};
  for (int16_t p = 0; p < 4; ++p) {
    PortRegister reg{9, 9};
    EXPECT_EQ(get(p, &reg), want[p][0]) << p;
    EXPECT_EQ(reg.Dtr, want[p][1]) << p;
    EXPECT_EQ(reg.Rts, want[p][2]) << p;
  }
  EXPECT_TRUE(machine_.opened.empty());
  EXPECT_EQ(error(), "");
}

TEST_F(Serial, ProcWithoutTheModemLinesFallsBackToOneOpen) {
  machine_.texts["/proc/tty/driver/serial"] = kSerialUnprivileged;
  ASSERT_TRUE(start("serial:/dev/ttyS5")) << err_;
  PortRegister reg{9, 9};
  EXPECT_EQ(get(0, &reg), 0);
  // The open raised DTR, as the kernel does; that is what the port has now.
  EXPECT_EQ(reg.Dtr, 1);
  EXPECT_EQ(reg.Rts, 1);
  EXPECT_EQ(opens("/dev/ttyS5"), 1);
}

// ---- switching the lines (function 1Fh, write) --------------------------------

TEST_F(Serial, EnterSwitchesBothLinesAndReadsThemBack) {
  machine_ = machine_as_root();
  ASSERT_TRUE(start("serial:/dev/ttyS1")) << err_;
  PortRegister reg{0, 1};
  EXPECT_EQ(SetPortRegister(0, &reg), 0);
  EXPECT_EQ(machine_.lines[kHeld].mctrl, TIOCM_RTS);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(opens("/dev/ttyS1"), 1);  // the write needs a descriptor, even as root

  reg = {3, 2};  // only bit 0 counts: DTR on, RTS off
  EXPECT_EQ(SetPortRegister(0, &reg), 0);
  EXPECT_EQ(machine_.lines[kHeld].mctrl, TIOCM_DTR);
  reg = {9, 9};
  EXPECT_EQ(get(0, &reg), 0);
  EXPECT_EQ(reg.Dtr, 1);
  EXPECT_EQ(reg.Rts, 0);
  EXPECT_EQ(opens("/dev/ttyS1"), 1);
}

TEST_F(Serial, APortNobodyHoldsIsNeitherOpenedNorWritten) {
  ASSERT_TRUE(start("serial:/dev/ttyUSB0,/dev/ttyS0,/dev/ttyS2,/dev/ttyS3")) << err_;
  for (int16_t p = 0; p < 4; ++p) {
    PortRegister reg{1, 1};
    EXPECT_EQ(SetPortRegister(p, &reg), 1) << p;
    fossil::Regs r{0x1F01, 0x0003, 0, static_cast<uint16_t>(p), 0, 0};  // a write alone
    fossil::int14(r);
    EXPECT_EQ(r.ax, 0x1F01) << p;
  }
  EXPECT_TRUE(machine_.opened.empty());
  EXPECT_EQ(error(), "");
}

TEST_F(Serial, AFailedSwitchIsToldNotSwallowed) {
  ASSERT_TRUE(start("serial:/dev/ttyS1,/dev/ttyS5")) << err_;
  // Hardware flow control keeps RTS on.
  machine_.lines[kHeldToo].rts_flow = true;
  machine_.lines[kHeldToo].attr.c_cflag |= CRTSCTS;
  PortRegister reg{1, 0};
  EXPECT_EQ(SetPortRegister(1, &reg), 0x1F01);  // the driver's AX, untouched
  EXPECT_EQ(error(), "/dev/ttyS5: RTS stays ON (hardware flow control)");
  reg = {0, 0};
  SetPortRegister(1, &reg);
  EXPECT_EQ(error(), "/dev/ttyS5: RTS stays ON (hardware flow control)");
  machine_.lines[kHeldToo].attr.c_cflag &= ~CRTSCTS;
  SetPortRegister(1, &reg);
  EXPECT_EQ(error(), "/dev/ttyS5: RTS stays ON");

  // A hang-up leaves the driver's descriptor answering EIO.
  reg = {1, 1};
  ASSERT_EQ(get(0, &reg), 0);
  for (const auto& [fd, dev] : machine_.fds)
    if (dev == kHeld) machine_.hung_fds.insert(fd);
  reg = {0, 0};
  EXPECT_EQ(SetPortRegister(0, &reg), 1);
  EXPECT_EQ(error(), "/dev/ttyS1: cannot read DTR and RTS: Input/output error");
  EXPECT_EQ(machine_.lines[kHeld].mctrl, TIOCM_DTR | TIOCM_RTS);
  // The dead descriptor was let go; the next Enter opens the port afresh.
  EXPECT_EQ(SetPortRegister(0, &reg), 0);
  EXPECT_EQ(error(), "");
  EXPECT_EQ(machine_.lines[kHeld].mctrl, 0);
  EXPECT_EQ(opens("/dev/ttyS1"), 2);
}

TEST_F(Serial, AHangUpBetweenReadAndWriteIsToldToo) {
  ASSERT_TRUE(start("serial:/dev/ttyS1")) << err_;
  PortRegister reg{};
  ASSERT_EQ(get(0, &reg), 0);
  for (const auto& [fd, dev] : machine_.fds) machine_.hung_fds.insert(fd);
  fossil::Regs r{0x1F01, 0x0000, 0, 0, 0, 0};
  fossil::int14(r);
  EXPECT_EQ(r.ax, 0x1F01);
  EXPECT_EQ(error(), "/dev/ttyS1: cannot switch DTR and RTS: Input/output error");
}

TEST_F(Serial, ThePortStatusScreenShowsAFailedSwitch) {
  ASSERT_TRUE(start("serial:/dev/ttyS1,/dev/ttyS5")) << err_;
  machine_.lines[kHeldToo].rts_flow = true;
  machine_.lines[kHeldToo].attr.c_cflag |= CRTSCTS;
  headless::reset();
  determine_video_mode();
  static std::string notice;
  notice.clear();
  headless::set_wait_hook([](unsigned) {
    char row[81];
    headless::row_text(12, row);
    notice = row;
  });
  // Port 2: mark RTS, switch it off, Enter; the notice tells why it did not.
  headless::push_keys({KEY_F2, KEY_DOWN, 0x0C2D, KEY_ENTER, KEY_ESC, KEY_ESC});
  Session run;
  EXPECT_EQ(Set_TALV(run), -1);
  EXPECT_NE(notice.find("/dev/ttyS5: RTS stays ON (hardware flow control)"), std::string::npos)
      << notice;
}

// ---- settings (function 22h) ---------------------------------------------------

TEST_F(Serial, SettingsApplyToAnOpenPortAndAreReadBack) {
  ASSERT_TRUE(start("serial:/dev/ttyS1,/dev/ttyUSB0,/dev/ttyS0")) << err_;
  struct Case {
    uint16_t speed, parity, bits, stop;
    speed_t want_speed;
    tcflag_t want_flags;
  } cases[] = {
      {3, 2, 7, 0, B115200, CS7 | PARENB | PARODD},
      {0, 1, 8, 2, B19200, CS8 | PARENB | CSTOPB},
      {4, 0, 5, 1, B1200, CS5 | CSTOPB},  // 1.5 stop bits: the kernel knows only two
      {7, 0, 6, 0, B9600, CS6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hand_settings(0, c.speed, c.parity, c.bits, c.stop), 0);
    const termios& t = attr(kHeld);
    EXPECT_EQ(cfgetospeed(&t), c.want_speed) << c.speed;
    EXPECT_EQ(cfgetispeed(&t), c.want_speed) << c.speed;
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CMSPAR), c.want_flags) << c.speed;
    EXPECT_TRUE(t.c_cflag & CREAD);  // the rest of the settings stay
    EXPECT_EQ(error(), "");
  }
  EXPECT_EQ(opens("/dev/ttyS1"), 1);

  // Not open, console: left alone.
  const int calls = machine_.set_attr_calls;
  EXPECT_EQ(hand_settings(1, 3, 0, 8, 0), 0x2200);
  EXPECT_EQ(hand_settings(2, 3, 0, 8, 0), 0x2200);
  EXPECT_EQ(machine_.set_attr_calls, calls);
  EXPECT_EQ(machine_.opened.size(), 1u);
}

TEST_F(Serial, SettingsWaitAtMostASecondForQueuedOutput) {
  ASSERT_TRUE(start("serial:/dev/ttyS1")) << err_;
  machine_.lines[kHeld].outq = 900;  // a peer that reads nothing: it never drains
  EXPECT_EQ(hand_settings(0, 3, 0, 8, 0), 0);
  EXPECT_EQ(machine_.drain_waits, std::vector<int>{1000});
  EXPECT_EQ(cfgetospeed(&attr(kHeld)), static_cast<speed_t>(B115200));
  EXPECT_EQ(error(), "");
}

TEST_F(Serial, SettingsThePortCannotTakeAreTold) {
  ASSERT_TRUE(start("serial:/dev/ttyS1")) << err_;
  const termios before = attr(kHeld);
  EXPECT_EQ(hand_settings(0, 8, 0, 8, 0), 0x2200);  // no speed code 8
  EXPECT_EQ(error(), "/dev/ttyS1: settings not applied: speed 8, parity 0, 8 data bits, stop 0");
  EXPECT_EQ(hand_settings(0, 0, 3, 8, 0), 0x2200);
  EXPECT_EQ(hand_settings(0, 0, 0, 9, 0), 0x2200);
  EXPECT_EQ(hand_settings(0, 0, 0, 8, 3), 0x2200);
  EXPECT_EQ(machine_.set_attr_calls, 0);
  EXPECT_EQ(cfgetospeed(&attr(kHeld)), cfgetospeed(&before));

  machine_.lines[kHeld].keeps_cs8 = true;
  EXPECT_EQ(hand_settings(0, 7, 0, 7, 0), 0x2200);
  EXPECT_EQ(error(),
            "/dev/ttyS1: the port did not take all of speed, data bits, parity and stop bits");
}

// ---- choosing the devices --------------------------------------------------------

TEST_F(Serial, TheSpecNamesUpToFourTerminalDevices) {
  EXPECT_STREQ(fossil::default_driver_choice(), "serial");
  // serial alone takes ttyS0 to ttyS3: port 1 is ttyS1, held.
  ASSERT_TRUE(start("serial")) << err_;
  PortRegister reg{9, 9};
  EXPECT_EQ(get(1, &reg), 0);
  EXPECT_EQ(get(0, &reg), 1);
  // An empty name leaves its port without a device.
  ASSERT_TRUE(start("serial:,,/dev/ttyS1")) << err_;
  EXPECT_EQ(get(1, &reg), 1);
  EXPECT_EQ(get(2, &reg), 0);

  struct Case {
    const char* choice;
    const char* err;
  } bad[] = {
      {"serial:", "serial: name the devices: serial:DEV0,DEV1,DEV2,DEV3"},
      {"serial:,,,", "serial: name the devices: serial:DEV0,DEV1,DEV2,DEV3"},
      {"serial:a,b,c,d,e", "serial: at most four devices: serial:DEV0,DEV1,DEV2,DEV3"},
      {"serial:/dev/ttyS1,/dev/null", "/dev/null is not a terminal device"},
      {"serial:/dev/watchdog", "/dev/watchdog is not a terminal device"},
  };
  for (const Case& c : bad) {
    EXPECT_FALSE(start(c.choice)) << c.choice;
    EXPECT_STREQ(err_, c.err) << c.choice;
  }
  // A refused choice leaves the driver that was chosen before.
  EXPECT_EQ(get(2, &reg), 0);
  EXPECT_TRUE(machine_.forbidden.empty());
}

// ---- the real machine, on pseudo-terminals --------------------------------------

class RealMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    fossil::serial::use_machine(nullptr);
    ASSERT_EQ(openpty(&master_, &slave_, name_, nullptr, nullptr), 0);
    close(slave_);  // nobody holds the slave side now
    slave_ = -1;
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    close(master_);
  }
  // A child process holds the slave side open, as a terminal program would.
  void hold_in_child() {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      const int fd = open(name_, O_RDWR | O_NOCTTY);
      (void)!write(ready[1], fd >= 0 ? "y" : "n", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');
  }

  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;
  char name_[64] = "";
};

TEST_F(RealMachine, KernelDevicesAreClassifiedWithoutOpening) {
  const Machine& m = fossil::serial::real_machine();
  dev_t dev = 0;
  EXPECT_EQ(fossil::serial::port_kind(m, name_, &dev), fossil::serial::PortKind::present);
  EXPECT_EQ(fossil::serial::port_kind(m, "/dev/tty", &dev), fossil::serial::PortKind::console);
  EXPECT_EQ(fossil::serial::port_kind(m, "/dev/ptmx", &dev), fossil::serial::PortKind::console);
  EXPECT_EQ(fossil::serial::port_kind(m, "/dev/null", &dev), fossil::serial::PortKind::missing);
  EXPECT_EQ(fossil::serial::port_kind(m, "/no/such/tty", &dev), fossil::serial::PortKind::missing);
}

TEST_F(RealMachine, ATerminalNobodyElseHoldsIsNotOpened) {
  const Machine& m = fossil::serial::real_machine();
  dev_t dev = 0;
  ASSERT_TRUE(m.char_device(name_, &dev));
  EXPECT_FALSE(m.held_elsewhere(dev));
  EXPECT_EQ(m.open_port(name_, dev), -EPERM);
  // Reading a device through the text reader is refused as well.
  char buf[8];
  EXPECT_EQ(m.read_text(name_, buf, sizeof buf), -1);
}

TEST_F(RealMachine, AHeldTerminalOpensAndAnswersQueuesAndSpeed) {
  hold_in_child();
  const Machine& m = fossil::serial::real_machine();
  dev_t dev = 0;
  ASSERT_TRUE(m.char_device(name_, &dev));
  EXPECT_TRUE(m.held_elsewhere(dev));
  const int fd = m.open_port(name_, dev);
  ASSERT_GE(fd, 0) << std::strerror(-fd);
  // Canonical mode counts complete lines only.
  ASSERT_EQ(::write(master_, "hello\n", 6), 6);
  int queued = -1;
  for (int tries = 0; tries < 200 && queued != 6; ++tries) {
    ASSERT_EQ(m.line_ioctl(fd, TIOCINQ, &queued), 0);
    if (queued != 6) usleep(5000);
  }
  EXPECT_EQ(queued, 6);
  termios t;
  ASSERT_EQ(m.get_attr(fd, &t), 0);
  cfsetospeed(&t, B57600);
  EXPECT_EQ(m.set_attr(fd, &t), 0);
  ASSERT_EQ(m.get_attr(fd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
  m.close_port(fd);
}

TEST_F(RealMachine, TheDriverOnAHeldPseudoTerminal) {
  hold_in_child();
  const std::string choice = std::string("serial:") + name_;
  char err[256] = "";
  ASSERT_TRUE(fossil::select_driver(choice.c_str(), err, sizeof err)) << err;
  PortRegister reg{9, 9};
  // Open, but a pseudo-terminal has no modem lines to read.
  EXPECT_EQ(GetPortRegister(0, &reg), 1);
  EXPECT_NE(std::string(fossil::driver_last_error()).find(name_), std::string::npos);
  FossilInfo info;
  ASSERT_EQ(GetFossilInfo(&info), 0);
  EXPECT_EQ(std::string(DrvIdText(info.DrvId)).rfind("Linux ", 0), 0u);
  EXPECT_EQ(info.Baud[0], 1);  // openpty leaves 38400
  EXPECT_EQ(info.Baud[1], 0xFF);
  fossil::select_driver("none", err, sizeof err);
  fossil::serial::release();
}

}  // namespace

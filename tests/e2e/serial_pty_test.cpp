// The machine's serial driver on a pseudo-terminal that a peer holds open
// and writes to while nobody reads the other side: its output never
// drains. F8 in the editor must still hand the settings over within about
// a second, and the program must go on answering keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "e2e/pty_session.h"
#include "support/files.h"

namespace {

using e2e::Key;
using e2e::PtySession;

long ms_since(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

// Bytes waiting on the master side, once the peer's writes stopped going in.
int settled_backlog(int master) {
  int queued = -1, before = -2;
  for (int tries = 0; tries < 100 && queued != before; ++tries) {
    before = queued;
    usleep(50 * 1000);
    if (ioctl(master, FIONREAD, &queued) != 0) return -1;
  }
  return queued;
}

TEST(SerialPty, SettingsGoToAPortWhoseOutputDoesNotDrain) {
  testfiles::TempDir dir;
  testfiles::write_file(dir.path() + "/TALVORN.INI",
                        testfiles::read_file(TALV_FIXTURES "/talvorn_default.ini"));
  int master = -1, slave = -1;
  char name[64] = "";
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios t;
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  ASSERT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  const pid_t peer = fork();
  ASSERT_GE(peer, 0);
  if (peer == 0) {
    close(master);
    char text[4096];
    std::memset(text, 'x', sizeof text);
    for (;;) (void)!write(slave, text, sizeof text);
  }
  close(slave);
  EXPECT_GT(settled_backlog(master), 0);  // the peer is stuck in its write now

  e2e::Options o;
  o.cwd = dir.path();
  o.driver = std::string("serial:") + name;
  {
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_text(15, "[Status]")) << s.screen_text();
    s.send_key(Key::F1);
    ASSERT_TRUE(s.wait_for_text(1, "F8[Reset]")) << s.screen_text();
    s.send_key(Key::F8);
    ASSERT_TRUE(s.wait_for_text(1, "F10[Prev]")) << s.screen_text();
    const auto since = std::chrono::steady_clock::now();
    s.send_key(Key::F1);  // Port 1: 57600 baud, no parity, 8 data bits
    EXPECT_TRUE(s.wait_for_text(1, "F8[Reset]", 3000)) << s.screen_text();
    s.send_key(Key::Esc);
    EXPECT_TRUE(s.wait_for_text(15, "[Status]", 3000)) << s.screen_text();
    EXPECT_LT(ms_since(since), 2500);
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    s.send_key(Key::Esc);
    EXPECT_EQ(s.wait_exit(), 255);
  }
  kill(peer, SIGKILL);
  waitpid(peer, nullptr, 0);
  close(master);
}

// Devices that do not exist are ports that do not answer: the information
// screen's notice names them, and only them, in place of showing ports with
// buffers.
TEST(SerialPty, MissingDevicesAreNamedByTheInformationScreen) {
  int master = -1, slave = -1;
  char name[64] = "";
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  e2e::Options o;
  o.driver = std::string("serial:/no/such/tty0,") + name + ",,/no/such/tty3";
  o.args = {"/V"};
  PtySession s(o);
  EXPECT_TRUE(s.wait_until([&] {
    std::string rows;
    for (int row = 11; row <= 13; ++row) rows += s.screen_row(row);
    return rows.find("no such terminal device: /no/such/tty0, /no/such/tty3") != std::string::npos;
  })) << s.screen_text();
  EXPECT_EQ(s.screen_text().find("Buffer Size"), std::string::npos);
  kill(s.pid(), SIGTERM);
  EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
  close(slave);
  close(master);
}

}  // namespace

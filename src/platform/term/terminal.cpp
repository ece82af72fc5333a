#include "platform/term/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/bios.h"
#include "platform/term/keyboard.h"
#include "platform/term/ncurses_wide.h"
#include "platform/term/presenter.h"
#include "platform/term/term_caps.h"
#include "platform/term/termkeys.h"

namespace term {
namespace {

constexpr int kHeldOutput = 4096;

enum class Mode { Before, On, After };

Mode g_mode = Mode::Before;
volatile sig_atomic_t g_signal = 0;   // the first ending signal caught
volatile sig_atomic_t g_resized = 0;  // SIGWINCH or SIGCONT caught
volatile sig_atomic_t g_suspend = 0;  // SIGTSTP caught (Ctrl+Z)
volatile sig_atomic_t g_idle = 0;     // wait() is in poll, where a signal is taken in order
volatile sig_atomic_t g_on = 0;       // curses mode is on (g_mode, for the handler)
int g_wake[2] = {-1, -1};             // self-pipe that wakes wait()
int g_window_rows = 0;                // the window's height, as the system knows it
char g_held[kHeldOutput];
int g_held_len = 0;

// What ending curses mode sends, prepared at start for an end inside the
// signal handler, and the terminal modes from before curses.
constexpr int kRestoreMax = 256;
char g_restore[kRestoreMax];
int g_restore_len = 0;
termios g_shell_modes;

void add_restore(const char* seq) {
  if (seq == nullptr || seq == reinterpret_cast<const char*>(-1)) return;
  for (; *seq != '\0' && g_restore_len < kRestoreMax; ++seq) g_restore[g_restore_len++] = *seq;
}

void prepare_restore() {
  g_restore_len = 0;
  // CAN abandons an escape sequence that the end may have cut in two.
  add_restore("\x18");
  add_restore(tigetstr("sgr0"));
  add_restore(tigetstr("op"));
  add_restore(tigetstr("cnorm"));
  add_restore(tigetstr("rmkx"));
  if (const char* xm = tigetstr("XM"); xm != nullptr && xm != reinterpret_cast<const char*>(-1))
    add_restore(tiparm(xm, 0));
  else if (const char* kmous = tigetstr("kmous");
           kmous != nullptr && kmous != reinterpret_cast<const char*>(-1))
    add_restore("\033[?1000l");
  add_restore(tigetstr("rmcup"));
}

// Writes without blocking for long: the terminal may take nothing (output
// stopped, nobody reading), and the program must end regardless.
void write_briefly(const char* bytes, int len) {
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  for (int tries = 0; len > 0 && tries < 20;) {
    const ssize_t n = write(STDOUT_FILENO, bytes, static_cast<std::size_t>(len));
    if (n > 0) {
      bytes += n;
      len -= static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    const timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    ++tries;
  }
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// Output stopped with Ctrl+S starts again when IXON goes off (the modes are
// set again right after), and one stopped with tcflow on TCOON.
void start_output() {
  termios now;
  if (tcgetattr(STDIN_FILENO, &now) == 0 && (now.c_iflag & IXON) != 0) {
    termios flowing = now;
    flowing.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(STDIN_FILENO, TCSANOW, &flowing);
    tcsetattr(STDIN_FILENO, TCSANOW, &now);
  }
  tcflow(STDOUT_FILENO, TCOON);
}

// Ends the program from the signal handler, whatever call it interrupted,
// with async-signal-safe calls only: output started again if it was
// stopped, the terminal given back, then _exit.
[[noreturn]] void end_in_handler(int sig) {
  if (g_on) {
    start_output();
    write_briefly(g_restore, g_restore_len);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_modes);
    write_briefly(g_held, g_held_len);
  }
  _exit(128 + sig);
}

// An ending signal that comes while the program waits in poll is taken
// there, in order (curses ends normally); one that comes anywhere else,
// where a call may block for ever, or a second one, ends the program here.
void on_signal(int sig) {
  const int saved = errno;
  if (sig == SIGWINCH || sig == SIGCONT)
    g_resized = 1;
  else if (sig == SIGTSTP)
    g_suspend = 1;
  else if (g_signal == 0 && g_idle)
    g_signal = sig;
  else
    end_in_handler(sig);
  const char byte = 0;
  if (write(g_wake[1], &byte, 1) < 0) {
    // The pipe is full: a wake-up is pending already.
  }
  errno = saved;
}

void on_alarm(int) {
  end_in_handler(g_signal != 0 ? g_signal : SIGALRM);
}

// The orderly end after an ending signal writes to the terminal, which may
// take nothing (output stopped with Ctrl+S, nobody reading): output is
// started first, and an end that still takes more than a second is
// finished by the handler.
[[noreturn]] void end_for_signal() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_alarm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  alarm(1);
  start_output();
  quit(128 + g_signal);
}

void install_handlers() {
  constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  // One handler at a time: a second signal waits until the first has ended
  // the program or set its flag.
  sigemptyset(&sa.sa_mask);
  for (int sig : kCaught) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;
  // Installed before curses starts, so that curses leaves them alone (it
  // only catches signals whose handling is still the default). SIGCONT
  // comes after any stop, also one this program did not ask for: the
  // screen is drawn anew then.
  for (int sig : kCaught) sigaction(sig, &sa, nullptr);
}

void drain_wake_pipe() {
  char buf[64];
  while (read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

// Curses keeps three copies of every cell of the window it is told of, and
// looks at each line at every refresh. The program shows 80 x 25 cells at
// most, so curses is told no larger a window: beyond those cells the window
// is cleared with the screen and then left alone (at 10000 x 1000 curses
// would otherwise hold close to a gigabyte and spend a second a key).
void size_curses() {
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  g_window_rows = ws.ws_row;
  resize_term(ws.ws_row < bios::kRows ? ws.ws_row : bios::kRows,
              ws.ws_col < bios::kCols ? ws.ws_col : bios::kCols);
}

// Curses on the terminal's description, read once. False when the
// description is missing or cannot place the cursor (dumb), where curses
// could never show a screen; then nothing has been written.
bool start_screen() {
  // The screen that curses prepares before it reads the description stays
  // its own (for another try) when newterm fails, rather than being lost.
  SCREEN* const screen = newterm_sp(new_prescr(), nullptr, stdout, stdin);
  if (screen == nullptr) return false;
  if (termcaps::string("cup") != nullptr) return true;
  endwin();
  delscreen(screen);
  return false;
}

// Starts curses with its windows no larger than the screen: curses takes
// its first size from LINES and COLUMNS where they are set, so for newterm
// they hold the bounded window size (and are put back after).
bool start_curses() {
  winsize ws;
  const bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
  const bool bound = known && (ws.ws_row > bios::kRows || ws.ws_col > bios::kCols);
  char kept_lines[32] = "", kept_columns[32] = "";
  const char* lines = std::getenv("LINES");
  const char* columns = std::getenv("COLUMNS");
  if (lines != nullptr) std::snprintf(kept_lines, sizeof kept_lines, "%s", lines);
  if (columns != nullptr) std::snprintf(kept_columns, sizeof kept_columns, "%s", columns);
  if (bound) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", ws.ws_row < bios::kRows ? ws.ws_row : bios::kRows);
    setenv("LINES", text, 1);
    std::snprintf(text, sizeof text, "%d", ws.ws_col < bios::kCols ? ws.ws_col : bios::kCols);
    setenv("COLUMNS", text, 1);
  }
  const bool started = start_screen();
  if (bound) {
    if (lines != nullptr)
      setenv("LINES", kept_lines, 1);
    else
      unsetenv("LINES");
    if (columns != nullptr)
      setenv("COLUMNS", kept_columns, 1);
    else
      unsetenv("COLUMNS");
  }
  return started;
}

void resize() {
  size_curses();
  presenter::invalidate();
}

// Curses leaves the cursor on the last line of the window it knows; on a
// taller window the cursor goes on to the window's last line, where the
// shell expects it.
void cursor_to_last_line() {
  if (g_window_rows <= LINES) return;
  const char* move = termcaps::move_after_end(g_window_rows - 1);
  if (move != nullptr) std::fputs(move, stdout);
}

// Ctrl+Z: the terminal goes back to the shell as it was before the
// program started, the process stops, and once continued (fg) curses mode
// comes back and everything is drawn again.
void suspend() {
  g_suspend = 0;
  presenter::finish();
  endwin();
  cursor_to_last_line();
  std::fflush(stdout);
  struct sigaction stop, ours;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp, before;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &before);
  kill(getpid(), SIGTSTP);  // returns once continued
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // The next refresh restores curses mode; the window may have changed
  // size meanwhile.
  g_resized = 0;
  resize();
}

long elapsed_ms(const timespec& since) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000L + (now.tv_nsec - since.tv_nsec) / 1000000L;
}

[[noreturn]] void hang_up() {
  quit(128 + SIGHUP);
}

void end_at_exit() {
  end();
}

}  // namespace

void start() {
  if (g_mode != Mode::Before) return;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("talvtool: standard input and output must be a terminal\n", stderr);
    std::exit(2);
  }
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("talvtool: pipe");
    std::exit(2);
  }
  if (tcgetattr(STDIN_FILENO, &g_shell_modes) != 0) {
    std::perror("talvtool: terminal modes");
    std::exit(2);
  }
  install_handlers();
  std::setlocale(LC_ALL, "");
  std::fflush(stdout);
  if (!start_curses()) {
    const char* type = std::getenv("TERM");
    std::fprintf(stderr, "talvtool: cannot use the terminal type '%s'\n", type ? type : "");
    std::exit(2);
  }
  prepare_restore();
  g_mode = Mode::On;
  g_on = 1;
  size_curses();
  std::atexit(end_at_exit);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // ncurses waits a whole second after a lone Esc by default; ESCDELAY, as
  // curses programs read it, lengthens the wait for slow links.
  const int esc_ms = termkeys::esc_delay_ms(std::getenv("ESCDELAY"));
  set_escdelay(esc_ms);
  presenter::init();
  keyboard::bind_keys(esc_ms);
}

bool active() {
  return g_mode == Mode::On;
}

void end() {
  if (g_mode != Mode::On) return;
  presenter::finish();
  endwin();
  cursor_to_last_line();
  g_mode = Mode::After;
  g_on = 0;
  if (g_held_len > 0) std::fwrite(g_held, 1, static_cast<std::size_t>(g_held_len), stdout);
  g_held_len = 0;
  std::fflush(stdout);
}

void quit(int status) {
  end();
  std::exit(status);
}

void hold_output(const char* text) {
  if (g_mode != Mode::On) {
    std::fputs(text, stdout);
    std::fflush(stdout);
    return;
  }
  for (; *text != '\0' && g_held_len < kHeldOutput; ++text) g_held[g_held_len++] = *text;
}

Event wait(int ms, bool input) {
  timespec since;
  clock_gettime(CLOCK_MONOTONIC, &since);
  for (;;) {
    if (g_signal != 0) end_for_signal();
    if (g_suspend != 0) {
      suspend();
      return Event::Resized;
    }
    if (g_resized != 0) {
      g_resized = 0;
      resize();
      return Event::Resized;
    }
    int left = -1;
    if (ms >= 0) {
      const long passed = elapsed_ms(since);
      left = passed >= ms ? 0 : static_cast<int>(ms - passed);
    }
    pollfd fds[2] = {{STDIN_FILENO, static_cast<short>(input ? POLLIN : 0), 0},
                     {g_wake[0], POLLIN, 0}};
    g_idle = 1;
    const int ready = poll(fds, 2, left);
    g_idle = 0;
    if (g_signal != 0) end_for_signal();
    if (ready < 0) {
      if (errno == EINTR) continue;
      hang_up();
    }
    if (ready == 0) return Event::Timeout;
    if (fds[1].revents != 0) {
      drain_wake_pipe();
      continue;
    }
    // The other side of the terminal has gone: end as on SIGHUP, rather
    // than read nothing for ever.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) hang_up();
    if (fds[0].revents & POLLIN) {
      int pending = 0;
      if (ioctl(STDIN_FILENO, FIONREAD, &pending) == 0 && pending == 0) hang_up();
      return Event::Input;
    }
  }
}

}  // namespace term

namespace dos {

void print(const char* text) {
  term::hold_output(text);
}

void print_error(const char* text) {
  std::fputs(text, stderr);
}

void exit(int status) {
  term::quit(status);
}

}  // namespace dos

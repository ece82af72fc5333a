/*
 * Runs a program as a child process, either on a pseudo-terminal whose output libvterm turns into
 * cells, or on plain pipes. Output passes from read_some through feed into libvterm, where cell,
 * snapshot and the cursor queries look it up; keys and terminal replies go the other way through
 * on_output. No thread reads in the background, so the emulated screen advances just when a wait,
 * settle, pump or exit call reads. Rows and columns count from 1 here and from 0 in libvterm. A
 * child's status can be collected once, so wait_exit stores it and the destructor relies on that.
 */
#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace e2e {
namespace {

// xterm's private mode 1049 off: the switch back to the normal screen.
constexpr std::string_view kLeaveAltScreen = "\x1b[?1049l";

// Clamped at 0 because poll takes a negative timeout as "wait for ever". Fractions are cut off:
// with 0.4 ms left the deadline already counts as reached.
int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// A death by signal follows the shell's convention: SIGKILL (9) gives 137.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A colour as a palette index; libvterm may hand back RGB for a palette
// entry, which is matched against the palette.
int palette_index(VTermState* state, const VTermColor& c, bool foreground) {
  // Asked first, because a default colour also carries an ordinary colour value and would
  // otherwise be reported as a palette entry.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
    return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  // The lowest index wins where two entries have the same RGB value. A colour that matches no
  // entry ends up as kDefaultColour.
  for (int i = 0; i < 256; ++i) {
    VTermColor p;
    vterm_state_get_palette_color(state, i, &p);
    if (p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green && p.rgb.blue == c.rgb.blue) return i;
  }
  return kDefaultColour;
}

VTermKey vterm_key(Key key) {
  switch (key) {
    case Key::Up:
      return VTERM_KEY_UP;
    case Key::Down:
      return VTERM_KEY_DOWN;
    case Key::Left:
      return VTERM_KEY_LEFT;
    case Key::Right:
      return VTERM_KEY_RIGHT;
    case Key::Home:
      return VTERM_KEY_HOME;
    case Key::End:
      return VTERM_KEY_END;
    case Key::PageUp:
      return VTERM_KEY_PAGEUP;
    case Key::PageDown:
      return VTERM_KEY_PAGEDOWN;
    case Key::Insert:
      return VTERM_KEY_INS;
    case Key::Delete:
      return VTERM_KEY_DEL;
    case Key::Esc:
      return VTERM_KEY_ESCAPE;
    case Key::Enter:
      return VTERM_KEY_ENTER;
    case Key::Backspace:
      return VTERM_KEY_BACKSPACE;
    case Key::Tab:
      return VTERM_KEY_TAB;
    case Key::KeypadPlus:
      return VTERM_KEY_KP_PLUS;
    case Key::KeypadMinus:
      return VTERM_KEY_KP_MINUS;
    case Key::KeypadEnter:
      return VTERM_KEY_KP_ENTER;
    // The function keys, which must be consecutive in Key: F2 gives F2 - F1 + 1 = 2. A new key
    // that is no function key needs a case of its own above.
    default:
      return static_cast<VTermKey>(
          VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::F1) + 1));
  }
}

}  // namespace

std::string Screen::row_text(int row) const {
  std::string out;
  for (int c = 1; c <= cols; ++c) out += cell(c, row).text;
  return out;
}

std::string Screen::text() const {
  std::string out;
  for (int r = 1; r <= rows; ++r) out += row_text(r) + "\n";
  return out;
}

// The window size goes to forkpty, so the program finds it in place at its first look. After a
// failed fork pid_ stays negative and the emulator is still set up.
PtySession::PtySession(Options options) : rows_(options.rows), cols_(options.cols) {
  started_ = last_byte_ = Clock::now();
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    setenv("TERM", options.term.c_str(), 1);
    setenv("LANG", options.lang.c_str(), 1);
    // LC_ALL and LC_CTYPE outrank LANG, and curses prefers LINES and COLUMNS to the window's real
    // size; inherited values would defeat the options.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    // Applied after the settings above, so a test can override them; a null value removes the
    // variable.
    for (const auto& [name, value] : options.env) {
      if (value == nullptr)
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value, 1);
    }
    // _exit, not exit: the forked copy must not run the test process's exit handlers or flush its
    // buffered output a second time.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.binary.c_str()));
    bool names_driver = false;
    for (std::string& a : options.args) {
      argv.push_back(a.data());
      if (a.rfind("--driver", 0) == 0) names_driver = true;
    }
    // Declared outside the condition because argv points into it until execv. An argument that
    // starts with "--driver" keeps the default driver out.
    std::string driver = "--driver=" + options.driver;
    if (!names_driver && !options.driver.empty()) argv.push_back(driver.data());
    argv.push_back(nullptr);
    execv(options.binary.c_str(), argv.data());
    _exit(127);
  }
  // read_some reads until EAGAIN; on a blocking descriptor its last read would hang once the
  // output is drained.
  if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // Static because libvterm keeps the pointer and does not copy the table. The entries are
  // positional: the fourth is the property callback, the fifth the bell.
  static const VTermScreenCallbacks callbacks = {
      nullptr,
      nullptr,
      nullptr,
      [](VTermProp prop, VTermValue* val, void* user) {
        return on_settermprop(static_cast<int>(prop), val, user);
      },
      on_bell,
      nullptr,
      nullptr,
      nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Comes after the callbacks are set, so that the properties announced by the reset, such as the
  // visible cursor, reach on_settermprop.
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // A status of 0 or more means the child has been reaped; its pid may then belong to another
  // process and must not be killed.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

int PtySession::on_settermprop(int prop, void* value, void* user) {
  auto* self = static_cast<PtySession*>(user);
  const auto* val = static_cast<const VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = val->boolean != 0;
  return 1;
}

int PtySession::on_bell(void* user) {
  ++static_cast<PtySession*>(user)->bells_;
  return 1;
}

// Serves both as libvterm's output callback and as the way out for send. Short writes are
// continued; after an error other than EINTR or EAGAIN the rest of the bytes is dropped without
// notice.
void PtySession::on_output(const char* bytes, std::size_t len, void* user) {
  auto* self = static_cast<PtySession*>(user);
  if (self->master_ < 0) return;
  while (len > 0) {
    const ssize_t n = write(self->master_, bytes, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The master is non-blocking, so a full input queue shows up as EAGAIN; wait for room and
      // try again.
      if (errno == EAGAIN) {
        pollfd p = {self->master_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return;
    }
    bytes += n;
    len -= static_cast<std::size_t>(n);
  }
}

// Keeps the raw bytes in output_ at once, but may hand the last few to libvterm later. If a chunk
// ends in "\x1b[?10", those 5 bytes wait in carry_; when "49l" follows, the switch is found whole
// and the screen is copied before it takes effect.
void PtySession::feed(const char* bytes, std::size_t len) {
  last_byte_ = Clock::now();
  output_.append(bytes, len);
  // The screen switch is split out so that the alternate screen can be
  // copied just before it disappears.
  std::string data = carry_ + std::string(bytes, len);
  carry_.clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = data.find(kLeaveAltScreen, from);
    if (at == std::string::npos) break;
    vterm_input_write(vt_, data.data() + from, at - from);
    // A switch sent while the normal screen is showing must not overwrite the copy; a later real
    // one replaces it.
    if (alt_screen_) last_alt_ = snapshot();
    from = at;
    vterm_input_write(vt_, data.data() + from, kLeaveAltScreen.size());
    from += kLeaveAltScreen.size();
  }
  // Hold back a tail that could be the start of the switch.
  std::size_t keep = 0;
  // At most 7 of the switch's 8 bytes can be pending. The size check keeps the tail from reaching
  // back into bytes already written to the emulator.
  for (std::size_t n = kLeaveAltScreen.size() - 1; n > 0; --n)
    if (data.size() - from >= n && data.compare(data.size() - n, n, kLeaveAltScreen, 0, n) == 0) {
      keep = n;
      break;
    }
  vterm_input_write(vt_, data.data() + from, data.size() - from - keep);
  carry_ = data.substr(data.size() - keep);
}

// Waits up to timeout_ms for the first bytes, then takes all that is there. True means that
// something was read; false covers silence, a closed terminal and a failed poll alike.
bool PtySession::read_some(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  bool got = false;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // EIO or end: the program's side of the terminal is closed.
    if (!carry_.empty()) {
      vterm_input_write(vt_, carry_.data(), carry_.size());
      carry_.clear();
    }
    if (!got) {
      // Nothing more will come; do not let callers spin on poll.
      pollfd none = {-1, 0, 0};
      // poll ignores a negative descriptor, which makes this a plain sleep. A hung-up terminal
      // would otherwise make each poll return at once.
      poll(&none, 1, timeout_ms < 10 ? timeout_ms : 10);
    }
    break;
  }
  return got;
}

void PtySession::send(std::string_view bytes) {
  on_output(bytes.data(), bytes.size(), this);
}

// libvterm encodes the key by the modes it has seen so far: Up is "\x1b[A", or "\x1bOA" in
// application cursor mode. Output that switches the mode must therefore have been read before the
// key is sent.
void PtySession::send_key(Key key, int times) {
  for (int i = 0; i < times; ++i) vterm_keyboard_key(vt_, vterm_key(key), VTERM_MOD_NONE);
}

// The condition is tested before the first read and again after the last one, so it can hold even
// with a deadline of 0. Slices of 50 ms also let conditions that don't depend on output be
// noticed.
bool PtySession::wait_until(const std::function<bool()>& done, int deadline_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    if (done()) return true;
    const int left = ms_left(deadline);
    if (left == 0) return false;
    read_some(left < 50 ? left : 50);
  }
}

bool PtySession::wait_for_text(int row, std::string_view text, int deadline_ms) {
  return wait_until([&] { return screen_row(row).find(text) != std::string::npos; }, deadline_ms);
}

// Once done() has held, it isn't asked again; output during the quiet phase just restarts the
// wait. The deadline is checked after output arrives, so the last quiet wait may run past it.
bool PtySession::settle(const std::function<bool()>& done, int quiet_ms, int deadline_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    if (done()) {
      // Held until the output has been quiet for quiet_ms.
      for (;;) {
        if (!read_some(quiet_ms)) return true;
        if (Clock::now() > deadline) return false;
      }
    }
    if (Clock::now() > deadline) return false;
    read_some(20);
  }
}

void PtySession::pump(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (ms_left(deadline) > 0) read_some(ms_left(deadline));
}

// Example for three bytes: U+250C, the frame corner "┌", becomes E2 94 8C.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

Cell PtySession::cell(int col, int row) const {
  return cell_of(vt_, screen_, row, col);
}

// Takes row before column, unlike PtySession::cell. A position off the screen gives a default
// Cell.
Cell cell_of(VTerm* vt, VTermScreen* screen, int row, int col) {
  Cell out;
  VTermScreenCell c;
  if (!vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c)) return out;
  // A cell never written to has no character; it reads as a blank so that row texts keep their
  // columns.
  if (c.chars[0] == 0) {
    out.text.assign(1, ' ');
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      out.text += utf8(c.chars[i]);
  }
  VTermState* state = vterm_obtain_state(vt);
  out.fg = palette_index(state, c.fg, true);
  out.bg = palette_index(state, c.bg, false);
  out.bold = c.attrs.bold != 0;
  out.blink = c.attrs.blink != 0;
  out.reverse = c.attrs.reverse != 0;
  out.underline = c.attrs.underline != 0;
  return out;
}

// The pen is what the next character would be drawn with; it has no text of its own.
Cell pen_of(VTermState* state) {
  VTermValue v;
  Cell out;
  out.text.clear();
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  out.fg = palette_index(state, v.color, true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  out.bg = palette_index(state, v.color, false);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
  out.bold = v.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v);
  out.blink = v.boolean != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
  out.reverse = v.boolean != 0;
  // Underline is a style number, not a boolean; any style counts.
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
  out.underline = v.number != 0;
  return out;
}

Cell PtySession::pen() const {
  return pen_of(vterm_obtain_state(vt_));
}

Screen PtySession::snapshot() const {
  Screen s;
  s.rows = rows_;
  s.cols = cols_;
  // Row by row: with 80 columns, column 3 of row 2 is at index 82.
  for (int r = 1; r <= rows_; ++r)
    for (int c = 1; c <= cols_; ++c) s.cells.push_back(cell(c, r));
  s.cursor_row = cursor_row();
  s.cursor_col = cursor_col();
  s.cursor_shown = cursor_visible_;
  s.pen = pen();
  return s;
}

std::string PtySession::screen_row(int row) const {
  std::string out;
  for (int c = 1; c <= cols_; ++c) out += cell(c, row).text;
  return out;
}

std::string PtySession::screen_text() const {
  return snapshot().text();
}

int PtySession::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtySession::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

// The ioctl makes the kernel send SIGWINCH to the terminal's foreground processes. Output written
// earlier but not yet read is also interpreted at the new size.
void PtySession::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

// Closing the master hangs up the program's terminal. With -1 in place, reads and sends return at
// once, while wait_exit can still collect the status.
void PtySession::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// Returns -1 if the program still runs at the deadline, and leaves it running. Output is read
// between the checks, since a program blocked on a full terminal would never end.
int PtySession::wait_exit(int deadline_ms, bool precise) {
  if (status_ >= 0) return status_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    int st = 0;
    const pid_t r = wait4(pid_, &st, WNOHANG, &usage_);
    if (r == pid_) {
      ended_ = Clock::now();
      status_ = decode_status(st);
      // What the program wrote last is still in the terminal.
      while (read_some(0)) {
      }
      return status_;
    }
    const int left = ms_left(deadline);
    if (left == 0) return -1;
    // Short sleeps of 200 microseconds keep ended_ close to the real end, at the price of a busier
    // loop.
    if (precise) {
      if (!read_some(0)) usleep(200);
      continue;
    }
    // After hang_up read_some doesn't wait, so the pause has to be made here.
    if (!read_some(left < 20 ? left : 20) && master_ < 0) {
      pollfd none = {-1, 0, 0};
      poll(&none, 1, left < 10 ? left : 10);
    }
  }
}

RunResult run_without_terminal(const std::vector<std::string>& args, std::string_view input,
                               int deadline_ms, const RunSetting& how) {
  RunResult result;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal either
    if (how.no_stdin)
      close(0);
    else
      dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must drop its copy of in[1] too, or it would never see the end of its own standard
    // input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (how.no_term) unsetenv("TERM");
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    std::string binary = TALV_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held these write ends, reading out and err could never reach the end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Writing to a program that has already ended then fails with EPIPE and doesn't kill the test
  // process, for which the setting stays in force.
  signal(SIGPIPE, SIG_IGN);
  // Written in one go before any output is read, so the input has to fit into the pipe's buffer.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    // The program may end without reading its input.
  }
  close(in[1]);
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  // Both pipes are watched together: if one were read to its end first, the program could block on
  // the other once it was full.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0 && ms_left(deadline) > 0) {
    if (poll(fds, 2, ms_left(deadline)) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe drops out while the other is still
        // read.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int st = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      result.status = decode_status(st);
      break;
    }
    // A program that outlives the deadline is killed and reaped; result.status keeps its initial
    // value, and the output gathered so far is returned.
    if (ms_left(deadline) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    pollfd none = {-1, 0, 0};
    poll(&none, 1, 5);
  }
  return result;
}

RunResult run_script(const std::string& dir, const std::vector<std::string>& args) {
  RunSetting how;
  how.cwd = dir;
  how.no_stdin = true;
  how.no_term = true;
  return run_without_terminal(args, {}, 10000, how);
}

// The master shows the line settings the program sees. Both echo and line mode must be on; after
// hang_up the query fails and the answer is false.
bool PtySession::cooked() const {
  termios t;
  return tcgetattr(master_, &t) == 0 && (t.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
}

// An empty result means that all is restored; otherwise the text lists each leftover, ready for a
// test's failure message. Line settings are not looked at here, that is cooked's part.
std::string terminal_not_given_back(const PtySession& s) {
  std::string why;
  if (s.alternate_screen()) why += "alternate screen still on; ";
  if (!s.cursor_visible()) why += "cursor hidden; ";
  const Cell pen = s.pen();
  if (pen.fg != kDefaultColour || pen.bg != kDefaultColour) why += "colours not reset; ";
  if (pen.bold || pen.blink || pen.reverse || pen.underline) why += "attributes not reset; ";
  return why;
}

}  // namespace e2e

/*
 * Starts a program under a pseudo-terminal and plays its output into an in-memory terminal, so
 * that callers can type at it and inspect the resulting screen. Bytes reach the counter, the raw
 * log and the emulator only while settle() or finish() is running; the screen stands still between
 * those calls. A caller therefore sends input, settles on a condition, then looks at rows or a
 * snapshot. A successful finish() reaps the child, and the destructor kills a child not yet
 * reaped.
 */
#include "vt_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>

namespace bench {
namespace {

// The code point's size picks one, two or three bytes: 0x2588 takes the last branch and becomes E2
// 96 88.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The default flag is tested first because a default colour also carries RGB values that could
// equal a palette entry. Direct RGB is searched from index 0, so the lowest of several equal
// entries wins, and a colour matching none gives -1, the same as the default.
int colour_index(VTermState* state, const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  for (int i = 0; i < 256; ++i) {
    VTermColor p;
    vterm_state_get_palette_color(state, i, &p);
    if (p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green && p.rgb.blue == c.rgb.blue) return i;
  }
  return -1;
}

int on_prop(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = val->boolean != 0;
  return 1;
}

}  // namespace

std::string Snapshot::row_text(int row) const {
  std::string out;
  for (int c = 0; c < cols; ++c) out += at(row, c).text;
  return out;
}

VtSession::VtSession(const SessionOptions& o) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  started_ = Clock::now();
  last_byte_ = started_;
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  // The child leaves this block only through execv or _exit; _exit keeps it from flushing stdio
  // buffers copied from the parent.
  if (pid_ == 0) {
    setenv("TERM", o.term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL and LC_CTYPE would override LANG, and LINES and COLUMNS could override the window
    // size set above.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(o.binary.c_str()));
    for (const std::string& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(o.binary.c_str(), argv.data());
    _exit(127);
  }
  // Non-blocking, so that read_some() can drain until EAGAIN instead of hanging on an empty
  // terminal.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  static const VTermScreenCallbacks callbacks = {
      nullptr, nullptr, nullptr, on_prop, nullptr, nullptr, nullptr, nullptr,
  };
  // libvterm keeps both pointers, so the table is static and the session must stay at one address.
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
}

VtSession::~VtSession() {
  // A reaped pid may belong to another process by now, and kill() with -1 would signal far more
  // than the child.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

bool VtSession::read_some(int timeout_ms) {
  pollfd p = {master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  bool got = false;
  char buf[8192];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      last_byte_ = Clock::now();
      bytes_ += n;
      output_.append(buf, static_cast<size_t>(n));
      vterm_input_write(vt_, buf, static_cast<size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (!got && !(n < 0 && errno == EAGAIN)) {
      // The program's side is closed: nothing more will come.
      pollfd none = {-1, 0, 0};
      // A closed terminal makes poll() return at once, so this pause of at most 5 ms keeps the
      // waiting loops from spinning.
      poll(&none, 1, timeout_ms < 5 ? timeout_ms : 5);
    }
    break;
  }
  return got;
}

void VtSession::send(const std::string& bytes) {
  if (write(master_, bytes.data(), bytes.size()) < 0) {
    // The program has gone; the caller's wait notices.
  }
}

void VtSession::send_key(int key) {
  vterm_keyboard_key(vt_, static_cast<VTermKey>(key), VTERM_MOD_NONE);
  char buf[64];
  const size_t n = vterm_output_read(vt_, buf, sizeof buf);
  send(std::string(buf, n));
}

// Once done() has held it is not asked again; each arrival restarts the quiet period. With
// quiet_ms 60 and bytes at 40 and 90 ms, it returns true at about 150 ms.
bool VtSession::settle(const std::function<bool()>& done, int quiet_ms, int deadline_ms) {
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

Snapshot VtSession::snapshot() const {
  Snapshot s;
  s.rows = 25;
  s.cols = 80;
  VTermState* state = vterm_obtain_state(vt_);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      VCell out;
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      if (cell.chars[0] != 0) out.text.clear();
      if (cell.chars[0] != 0)
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
          append_utf8(out.text, cell.chars[i]);
      out.fg = colour_index(state, cell.fg, true);
      out.bg = colour_index(state, cell.bg, false);
      out.bold = cell.attrs.bold;
      out.blink = cell.attrs.blink;
      out.reverse = cell.attrs.reverse;
      out.underline = cell.attrs.underline != 0;
      // Row by row, the order Snapshot::at() indexes.
      s.cells.push_back(out);
    }
  VTermPos pos;
  vterm_state_get_cursorpos(state, &pos);
  s.cursor_row = pos.row;
  s.cursor_col = pos.col;
  s.cursor_on = cursor_visible_;
  VTermValue v;
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
  s.pen.bold = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v);
  s.pen.blink = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
  s.pen.reverse = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  s.pen.fg = colour_index(state, v.color, true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  s.pen.bg = colour_index(state, v.color, false);
  return s;
}

// Reads the live screen and takes just the first code point of a cell, whereas a snapshot keeps
// combining marks too.
std::string VtSession::row_text(int row) const {
  std::string out;
  for (int c = 0; c < 80; ++c) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
    if (cell.chars[0] == 0)
      out += ' ';
    else
      append_utf8(out, cell.chars[0]);
  }
  return out;
}

int VtSession::finish(rusage* use, Clock::time_point* ended, int deadline_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    int st = 0;
    const pid_t r = wait4(pid_, &st, WNOHANG, use);
    if (r == pid_) {
      *ended = Clock::now();
      ended_ = true;
      // Output still buffered in the terminal is drained, so the byte count and last arrival
      // include it.
      while (read_some(0)) {
      }
      // Death by signal 9 gives 137.
      return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    if (Clock::now() > deadline) return -1;
    // Short polls: the end is seen within a fraction of a millisecond.
    if (!read_some(0)) {
      pollfd none = {-1, 0, 0};
      poll(&none, 1, 0);
      usleep(200);
    }
  }
}

}  // namespace bench

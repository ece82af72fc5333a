// End-to-end test harness: the real talvtool in a pseudo-terminal, its
// output interpreted by libvterm as a terminal would show it. The
// benchmarks drive their programs through it too: it counts and times the
// bytes and reports the program's resource use.
//
// A PtySession forks the binary (TALV_BINARY unless Options::binary says
// otherwise) on the slave side of a pseudo-terminal of 80 x 25, with
// TERM=xterm-256color and LANG=C.UTF-8 by default. Everything the program
// writes is fed into a libvterm screen (UTF-8, alternate screen enabled).
// Positions follow the program: column and row counted from 1, column
// first where both are given.
//
// Waiting is always against a deadline and returns as soon as the
// condition holds; there are no fixed sleeps. Typical use:
//
//   e2e::PtySession s;                       // starts the program
//   ASSERT_TRUE(s.wait_for_text(1, "F1[Edit]")) << s.screen_text();
//   EXPECT_EQ(s.cell(2, 1).fg, e2e::kYellow);
//   s.send_key(e2e::Key::Esc);
//   EXPECT_EQ(s.wait_exit(), 255);
//
// The destructor kills the child by its pid (SIGKILL) if it still runs.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace e2e {

constexpr int kDefaultDeadlineMs = 5000;

using Clock = std::chrono::steady_clock;

// Palette indices as the program's colours reach the terminal: the PC
// colour numbers, in the terminal's (ANSI) order.
enum : int {
  kDefaultColour = -1,  // the terminal's own foreground or background
  kBlack = 0,
  kRed = 1,
  kGreen = 2,
  kBrown = 3,
  kBlue = 4,
  kMagenta = 5,
  kCyan = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightRed = 9,
  kLightGreen = 10,
  kYellow = 11,
  kLightBlue = 12,
  kLightMagenta = 13,
  kLightCyan = 14,
  kWhite = 15,
};

// Keys as xterm sends them, in the keyboard modes the program has set
// (cursor and keypad application mode included).
enum class Key {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  Esc,
  Enter,
  Backspace,
  Tab,
  KeypadPlus,
  KeypadMinus,
  KeypadEnter,
};

struct Cell {
  std::string text;  // the character in UTF-8; " " for an empty cell
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool bold = false, blink = false, reverse = false, underline = false;
};

// What libvterm shows, as the sessions read it: the cell at (row, col)
// (1-based) of a terminal and its screen, and the attributes that text
// written now would take (fg, bg and the flags; text is empty).
Cell cell_of(VTerm* vt, VTermScreen* screen, int row, int col);
Cell pen_of(VTermState* state);

// A character in UTF-8.
std::string utf8(char32_t c);

// A copy of the emulated screen at one moment.
struct Screen {
  int rows = 0, cols = 0;
  std::vector<Cell> cells;  // row after row
  int cursor_row = 1, cursor_col = 1;
  bool cursor_shown = true;
  Cell pen;  // as PtySession::pen()
  const Cell& cell(int col, int row) const { return cells[(row - 1) * cols + (col - 1)]; }
  std::string row_text(int row) const;  // UTF-8, every column
  std::string text() const;             // all rows, one per line
};

struct Options {
  std::vector<std::string> args;  // arguments after the program name
  // Environment set in the child (after TERM and LANG, so they may be
  // overridden here); a null second member removes the variable.
  std::vector<std::pair<std::string, const char*>> env;
  std::string term = "xterm-256color";
  std::string lang = "C.UTF-8";
  std::string cwd;  // working directory of the child; empty: inherited
  int rows = 25, cols = 80;
  std::string binary = TALV_BINARY;
  // Passed as --driver=DRIVER unless args name a driver themselves; empty:
  // the program's default, the machine's serial ports.
  std::string driver = "none";
};

class PtySession {
 public:
  explicit PtySession(Options options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }

  // Input as the user types it.
  void send(std::string_view bytes);
  void send_key(Key key, int times = 1);

  // Reads output until the row (1-based) contains the text, or the
  // deadline passes; true when it appeared.
  bool wait_for_text(int row, std::string_view text, int deadline_ms = kDefaultDeadlineMs);
  // Reads output until done() is true or the deadline passes.
  bool wait_until(const std::function<bool()>& done, int deadline_ms = kDefaultDeadlineMs);
  // Reads whatever output arrives within ms (for checks that expect none).
  void pump(int ms);
  // Reads until done() holds and then nothing arrives for quiet_ms; false
  // at the deadline.
  bool settle(const std::function<bool()>& done, int quiet_ms, int deadline_ms = 8000);

  std::string screen_row(int row) const;  // UTF-8, all 80 columns
  std::string screen_text() const;        // every row, for failure messages
  Cell cell(int col, int row) const;
  Screen snapshot() const;
  // The alternate screen as it was just before the program switched back
  // to the normal screen (empty Screen if it never did).
  const Screen& last_alternate_screen() const { return last_alt_; }

  // The attributes text written now would take (fg, bg and the flags;
  // text is empty): what a shell prints after the program ends.
  Cell pen() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_row() const;  // 1-based
  int cursor_col() const;
  bool alternate_screen() const { return alt_screen_; }
  // Echo and line editing on, as a shell expects the terminal (a shell
  // under test turns both off while it reads a line itself).
  bool cooked() const;
  int bells() const { return bells_; }

  // Every byte the program has written so far.
  const std::string& output() const { return output_; }
  // When the program was started, and when its latest byte arrived.
  Clock::time_point started() const { return started_; }
  Clock::time_point last_byte() const { return last_byte_; }

  // Changes the window size (the program gets SIGWINCH) and the emulator's.
  void resize(int rows, int cols);
  // Closes the terminal's side: the program sees a hang-up.
  void hang_up();

  // Waits for the program to end, reading its output meanwhile. Returns
  // its exit status, 128 + signal if a signal ended it, or -1 if it still
  // runs at the deadline.
  // With precise, the end is seen within a fraction of a millisecond (at
  // the cost of a busy wait), for timing it.
  int wait_exit(int deadline_ms = kDefaultDeadlineMs, bool precise = false);
  // After wait_exit: the most memory the program held at once, in KB, its
  // whole resource use, and when its end was seen.
  long peak_memory_kb() const { return usage_.ru_maxrss; }
  const rusage& usage() const { return usage_; }
  Clock::time_point ended() const { return ended_; }

 private:
  static int on_settermprop(int prop, void* value, void* user);
  static int on_bell(void* user);
  static void on_output(const char* bytes, std::size_t len, void* user);
  bool read_some(int timeout_ms);
  void feed(const char* bytes, std::size_t len);

  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  rusage usage_{};
  Clock::time_point started_, last_byte_, ended_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_, cols_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int bells_ = 0;
  std::string output_;
  std::string carry_;  // bytes held back that may begin the screen switch
  Screen last_alt_;
};

struct RunResult {
  int status = -1;  // as PtySession::wait_exit
  std::string out, err;
};

// Where the binary runs and what it goes without, beside its arguments.
struct RunSetting {
  std::string cwd;        // "": the test's own current directory
  bool no_stdin = false;  // standard input closed rather than a pipe
  bool no_term = false;   // TERM unset
};

// Runs the binary with standard input, output and error on pipes, no
// terminal anywhere; input is written to standard input, then closed.
RunResult run_without_terminal(const std::vector<std::string>& args, std::string_view input = {},
                               int deadline_ms = kDefaultDeadlineMs, const RunSetting& how = {});

// Runs the binary in dir as a script would: standard input closed, TERM
// unset, no terminal anywhere.
RunResult run_script(const std::string& dir, const std::vector<std::string>& args);

// What keeps the terminal from being as the shell had it, after the
// program ended: the alternate screen still on, the cursor hidden, or text
// that would be written next not in the terminal's own plain colours. ""
// when the terminal was given back.
std::string terminal_not_given_back(const PtySession& s);

}  // namespace e2e

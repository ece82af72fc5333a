// A program in a pseudo-terminal of 80 x 25 whose output goes into a
// libvterm screen, with every byte counted and the arrival of the last one
// timed; ended with wait4 so that its resource use can be read.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace bench {

using Clock = std::chrono::steady_clock;

// One cell as the terminal shows it. Colours are palette indices, -1 the
// terminal's default.
struct VCell {
  std::string text = " ";  // UTF-8; " " when empty
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false, underline = false;
};

struct Pen {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
};

struct Snapshot {
  int rows = 0, cols = 0;
  std::vector<VCell> cells;
  int cursor_row = 0, cursor_col = 0;  // 0-based
  bool cursor_on = true;
  Pen pen;  // the terminal's current attributes
  const VCell& at(int row, int col) const { return cells[row * cols + col]; }
  std::string row_text(int row) const;  // 0-based row
};

struct SessionOptions {
  std::string binary;
  std::vector<std::string> args;
  std::string term = "xterm-256color";
  std::string cwd;
};

class VtSession {
 public:
  explicit VtSession(const SessionOptions& o);
  ~VtSession();
  VtSession(const VtSession&) = delete;
  VtSession& operator=(const VtSession&) = delete;

  Clock::time_point started() const { return started_; }
  long bytes() const { return bytes_; }
  // Everything received so far.
  const std::string& output() const { return output_; }
  Clock::time_point last_byte() const { return last_byte_; }

  void send(const std::string& bytes);
  void send_key(int vterm_key);  // a VTermKey

  // Reads until done() holds and then nothing arrives for quiet_ms; false
  // at the deadline.
  bool settle(const std::function<bool()>& done, int quiet_ms = 60, int deadline_ms = 8000);
  Snapshot snapshot() const;
  std::string row_text(int row) const;  // 0-based

  // Reads until the program has ended; its status (or -1 at the deadline),
  // its resource use and the moment it was seen to end.
  int finish(rusage* use, Clock::time_point* ended, int deadline_ms = 8000);

 private:
  bool read_some(int timeout_ms);

  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  long bytes_ = 0;
  std::string output_;
  Clock::time_point started_, last_byte_;
};

}  // namespace bench

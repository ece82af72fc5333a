// The floor of a screen change: the bytes of the shortest sequence, built
// from the terminal's own terminfo strings, that turns one emulated screen
// into the other. Cursor moves (cup, home, hpa, cr, cuf, cuf1, cub, cub1),
// attribute changes (sgr0, bold, blink, rev, setaf, setab, op) and the
// characters themselves, with ech, el and rep where they are shorter, and
// for a first frame clear in the most common background (on terminals with
// bce). Each row is solved exactly for where to move and where to rewrite
// unchanged cells; the attributes carried between stretches are those of the
// last cell written.
#pragma once

#include <string>

#include "e2e/pty_session.h"

namespace bench {

using Snapshot = e2e::Screen;

// An empty cell in the terminal's own colours.
inline e2e::Cell blank_cell() {
  e2e::Cell c;
  c.text.assign(1, ' ');
  return c;
}

// Attributes of the terminal's pen.
struct Pen {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
};

class Terminfo {
 public:
  explicit Terminfo(const std::string& term);  // loads the entry; exits if unknown
  ~Terminfo();
  // The expanded string for a capability, empty when the terminal lacks it.
  std::string str(const char* cap) const;
  std::string str(const char* cap, int p1) const;
  std::string str(const char* cap, int p1, int p2) const;
  bool flag(const char* cap) const;

 private:
  void* term_;  // TERMINAL*
};

struct FloorOptions {
  bool first_frame = false;  // also the modes a full-screen program must set
};

long floor_bytes(const Terminfo& ti, const Snapshot& from, const Snapshot& to,
                 const FloorOptions& o = {});

// Cells whose appearance differs between two screens.
int changed_cells(const Snapshot& a, const Snapshot& b);

}  // namespace bench

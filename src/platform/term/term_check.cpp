#include "platform/term/term_check.h"

#include <unistd.h>

#include "platform/term/ncurses_wide.h"
// term.h after curses.h: the terminfo level (setupterm, tigetstr).
#include <term.h>

namespace termcheck {

bool usable() {
  int found = 0;
  // With a result to fill, setupterm reports a failure instead of printing
  // it, and keeps nothing when it fails.
  if (setupterm(nullptr, STDOUT_FILENO, &found) != OK) return false;
  const char* cup = tigetstr("cup");
  const bool addressable =
      cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
  del_curterm(cur_term);
  return addressable;
}

}  // namespace termcheck

// The terminal description's mouse key, read through terminfo.
#include "platform/term/mouse_probe.h"

#include <unistd.h>

#include "platform/term/ncurses_wide.h"
// After curses: the low-level terminfo calls.
#include <term.h>

namespace termmouse {
namespace {

bool capability_set(const char* s) {
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

}  // namespace

bool description_has_mouse_key() {
  if (cur_term != nullptr) return capability_set(tigetstr("kmous"));
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) {
    set_curterm(nullptr);
    return false;
  }
  const bool has = capability_set(tigetstr("kmous"));
  TERMINAL* const probe = set_curterm(nullptr);
  del_curterm(probe);
  return has;
}

}  // namespace termmouse

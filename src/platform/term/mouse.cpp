// Software interrupt 33h on the terminal: the text-mode mouse driver fed by
// the mouse events that curses decodes. Without a mouse in the terminal
// every call is accepted and does nothing.
#include "platform/term/mouse.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/pc/mouse_driver.h"
#include "platform/term/mouse_probe.h"

namespace termmouse {
namespace {

constexpr int kCell = 8;  // driver units per cell

bool g_probed = false;
bool g_reporting = false;  // what the terminal was last told
unsigned g_buttons = 0;    // buttons down, as the driver numbers them

struct ButtonEvents {
  mmask_t pressed, released, clicked;  // clicked: press and release in one event
  unsigned bit;
};
constexpr ButtonEvents kButtons[] = {
    {BUTTON1_PRESSED, BUTTON1_RELEASED,
     BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED, mousedrv::kLeft},
    {BUTTON3_PRESSED, BUTTON3_RELEASED,
     BUTTON3_CLICKED | BUTTON3_DOUBLE_CLICKED | BUTTON3_TRIPLE_CLICKED, mousedrv::kRight},
    {BUTTON2_PRESSED, BUTTON2_RELEASED,
     BUTTON2_CLICKED | BUTTON2_DOUBLE_CLICKED | BUTTON2_TRIPLE_CLICKED, mousedrv::kMiddle},
};

// Whether the terminal can report the mouse: its description has a mouse
// key, or it is an xterm, for which curses knows the reports anyway.
bool terminal_has_mouse() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return false;
  return std::strstr(type, "xterm") != nullptr || description_has_mouse_key();
}

void probe() {
  if (g_probed) return;
  g_probed = true;
  mousedrv::attach(terminal_has_mouse());
}

// Curses mode is on: started, and not ended or suspended since.
bool curses_on() {
  return stdscr != nullptr && !isendwin();
}

}  // namespace

void sync() {
  if (!curses_on()) return;
  const bool want = mousedrv::in_use();
  if (want == g_reporting) return;
  if (want) {
    // Raw presses and releases: the driver's handler does its own timing.
    mouseinterval(0);
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
  } else {
    mousemask(0, nullptr);
  }
  g_reporting = want;
}

void take_event(const MEVENT& ev, const rowfold::Fold& fold) {
  const int window_row = ev.y < fold.rows ? ev.y : fold.rows - 1;
  const int x = ev.x * kCell, y = fold.screen_row(window_row < 0 ? 0 : window_row) * kCell;
  bool reported = false;
  for (const ButtonEvents& b : kButtons) {
    if ((ev.bstate & (b.pressed | b.clicked)) != 0) {
      g_buttons |= b.bit;
      mousedrv::report(x, y, g_buttons);
      reported = true;
    }
    if ((ev.bstate & (b.released | b.clicked)) != 0) {
      g_buttons &= ~b.bit;
      mousedrv::report(x, y, g_buttons);
      reported = true;
    }
  }
  if (!reported) mousedrv::report(x, y, g_buttons);  // a movement
  mousedrv::deliver();
}

void int33(mouse::Regs& r) {
  probe();
  mousedrv::call(r);
  sync();
}

}  // namespace termmouse

// The terminal's description, as the presenter and the keyboard read it.
#include "platform/term/term_caps.h"

#include <termios.h>
#include <unistd.h>

#include "platform/term/ncurses_wide.h"
// term.h after curses.h: the terminfo level (tigetstr, tigetflag, tigetnum).
#include <term.h>

namespace termcaps {
namespace {

const char* cap(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1) || *s == '\0') return nullptr;
  return s;
}

bool usable_string(const char* s) {
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

}  // namespace

const char* string(const char* name) {
  return cap(name);
}

int number(const char* name) {
  const int n = tigetnum(name);
  return n >= 0 ? n : -1;
}

void for_each_key(void (*key)(const char* name, const char* sequence, void* context),
                  void* context) {
  if (cur_term == nullptr) return;
  // The description as curses holds it, read-only: the standard strings
  // in the order of strnames, then the extended ones, whose names follow
  // the extended booleans' and numbers' names.
  const TERMTYPE& t = cur_term->type;
  const int standard = t.num_Strings - t.ext_Strings;
  for (int i = 0; i < standard && i < STRCOUNT; ++i)
    if (strnames[i][0] == 'k' && usable_string(t.Strings[i]))
      key(strnames[i], t.Strings[i], context);
  for (int i = 0; i < t.ext_Strings; ++i) {
    const char* name = t.ext_Names[t.ext_Booleans + t.ext_Numbers + i];
    const char* seq = t.Strings[standard + i];
    if (name != nullptr && name[0] == 'k' && usable_string(seq)) key(name, seq, context);
  }
}

cellwriter::Caps read(bool colours) {
  cellwriter::Caps c;
  c.cup = cap("cup");
  c.hpa = cap("hpa");
  c.vpa = cap("vpa");
  c.cuf = cap("cuf");
  c.cuf1 = cap("cuf1");
  c.cub = cap("cub");
  c.cub1 = cap("cub1");
  c.cud = cap("cud");
  c.cud1 = cap("cud1");
  c.cuu = cap("cuu");
  c.cuu1 = cap("cuu1");
  c.cr = cap("cr");
  c.home = cap("home");
  c.setaf = cap("setaf");
  c.setab = cap("setab");
  c.op = cap("op");
  c.sgr0 = cap("sgr0");
  c.bold = cap("bold");
  c.blink = cap("blink");
  c.rev = cap("rev");
  c.smacs = cap("smacs");
  c.rmacs = cap("rmacs");
  c.sgr = cap("sgr");
  c.ech = cap("ech");
  c.rep = cap("rep");
  c.el = cap("el");
  c.clear = cap("clear");
  // Tab stops every `it` columns, as the terminal starts with them, where
  // the line passes a tab on as it is rather than as spaces.
  c.ht = cap("ht");
  const int stops = tigetnum("it");
  termios modes;
  const bool spaces = tcgetattr(STDOUT_FILENO, &modes) == 0 && (modes.c_oflag & OPOST) != 0 &&
                      (modes.c_oflag & TABDLY) == TAB3;
  c.tabs = c.ht != nullptr && stops > 0 && !spaces ? stops : 0;
  c.am = tigetflag("am") > 0;
  c.xenl = tigetflag("xenl") > 0;
  c.bce = tigetflag("bce") > 0;
  c.colours = colours;
  // Delays are padded as curses pads them: on a line at or above the
  // terminal's padding speed that has no XON/XOFF flow control.
  const int pad_speed = tigetnum("pb");
  c.baud = baudrate();
  c.padding = tigetflag("xon") <= 0 && pad_speed > 0 && c.baud >= pad_speed;
  const char* pad = cap("pad");
  c.pad_byte = pad != nullptr ? pad[0] : '\0';
  return c;
}

const char* move_after_end(int row) {
  if (cap("rmcup") != nullptr || cap("cup") == nullptr) return nullptr;
  return tiparm(cap("cup"), row, 0);
}

}  // namespace termcaps

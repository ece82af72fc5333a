#include "platform/term/cell_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/bios.h"
#include "platform/term/ncurses_wide.h"
// term.h after curses.h: the terminfo level (tigetstr, tiparm, tputs).
#include <term.h>

namespace cellwriter {
namespace {

constexpr int kRows = bios::kRows;
constexpr int kCols = bios::kCols;

// ---- terminal capabilities ----

struct Caps {
  const char *cup, *hpa, *cuf, *cuf1, *cub1, *cr, *home;
  const char *setaf, *setab, *op, *sgr0, *bold, *blink, *rev, *smacs, *rmacs;
  const char *ech, *rep, *el, *clear;
  bool bce;
};

Caps g_caps;
bool g_colours = false;

const char* cap(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1) || *s == '\0') return nullptr;
  return s;
}

// ---- output, real or only counted ----

constexpr int kOutMax = 65536;  // far above a full repaint in any colours

struct Pen {
  Look look;
  bool known = false;
  int8_t alt = -1;  // alternate character set: 0 off, 1 on, -1 unknown
};

// Where the cursor is and how the pen is set, and the bytes that got them
// there. A null buffer only counts, to price one way against another.
struct Emitter {
  char* buf = nullptr;
  int len = 0;
  int row = -1, col = -1;  // -1: unknown (after a pending wrap, at start)
  Pen pen;
};

char g_out[kOutMax];
Emitter* g_target = nullptr;

int put_byte(int c) {
  Emitter& e = *g_target;
  if (e.buf != nullptr && e.len < kOutMax) e.buf[e.len] = static_cast<char>(c);
  ++e.len;
  return c;
}

void put_bytes(Emitter& e, const char* s, int n) {
  if (e.buf != nullptr && e.len + n <= kOutMax) std::memcpy(e.buf + e.len, s, n);
  e.len += n;
}

// A terminfo string, with its padding (if any) worked out by tputs.
void put(Emitter& e, const char* s) {
  if (std::strstr(s, "$<") == nullptr) {
    put_bytes(e, s, static_cast<int>(std::strlen(s)));
    return;
  }
  g_target = &e;
  tputs(s, 1, put_byte);
}

int cost(const char* s) {
  return s == nullptr ? 1 << 20 : static_cast<int>(std::strlen(s));
}

// ---- cursor moves ----

void move_to(Emitter& e, int row, int col) {
  if (e.row == row && e.col == col) return;
  const char* best = tiparm(g_caps.cup, row, col);
  char cup_copy[64];
  std::strncpy(cup_copy, best, sizeof cup_copy - 1);
  cup_copy[sizeof cup_copy - 1] = '\0';
  best = cup_copy;
  int best_cost = cost(best);
  int repeat = 1;  // best is sent this many times
  char alt[64];
  auto consider = [&](const char* s, int times) {
    if (s == nullptr || cost(s) * times >= best_cost) return;
    std::strncpy(alt, s, sizeof alt - 1);
    alt[sizeof alt - 1] = '\0';
    best = alt;
    best_cost = cost(s) * times;
    repeat = times;
  };
  if (row == 0 && col == 0) consider(g_caps.home, 1);
  if (e.row == row && e.col >= 0) {
    if (g_caps.hpa != nullptr) consider(tiparm(g_caps.hpa, col), 1);
    if (col == 0) consider(g_caps.cr, 1);
    const int ahead = col - e.col;
    if (ahead > 0) {
      if (g_caps.cuf != nullptr) consider(tiparm(g_caps.cuf, ahead), 1);
      if (ahead <= 4) consider(g_caps.cuf1, ahead);
    } else if (-ahead <= 4) {
      consider(g_caps.cub1, -ahead);
    }
  }
  for (int i = 0; i < repeat; ++i) put(e, best);
  e.row = row;
  e.col = col;
}

// ---- attributes and colours ----

void put_colours(Emitter& e, int16_t fg, int16_t bg) {
  if (fg >= 0) put(e, tiparm(g_caps.setaf, fg));
  if (bg >= 0) put(e, tiparm(g_caps.setab, bg));
}

void put_attrs(Emitter& e, uint8_t attrs) {
  if ((attrs & kBold) && g_caps.bold) put(e, g_caps.bold);
  if ((attrs & kBlink) && g_caps.blink) put(e, g_caps.blink);
  if ((attrs & kReverse) && g_caps.rev) put(e, g_caps.rev);
}

// From a known pen, without going back to plain: only attributes to add,
// colours to change. False when that cannot reach the look.
bool pen_changes(Emitter& e, const Look& from, const Look& to) {
  constexpr uint8_t kModes = kBold | kBlink | kReverse;
  if ((from.attrs & ~to.attrs & kModes) != 0) return false;
  put_attrs(e, static_cast<uint8_t>(to.attrs & ~from.attrs & kModes));
  const bool to_default = (to.fg < 0 && from.fg >= 0) || (to.bg < 0 && from.bg >= 0);
  if (to_default) {
    if (g_caps.op == nullptr) return false;
    put(e, g_caps.op);
    put_colours(e, to.fg, to.bg);
    return true;
  }
  put_colours(e, to.fg != from.fg ? to.fg : int16_t{-1}, to.bg != from.bg ? to.bg : int16_t{-1});
  return true;
}

void pen_reset(Emitter& e, const Look& to) {
  put(e, g_caps.sgr0);
  put_attrs(e, to.attrs);
  put_colours(e, to.fg, to.bg);
}

void set_look(Emitter& e, Look to) {
  to.attrs &= ~kAltChars;
  Pen& p = e.pen;
  if (p.known && p.look == to) return;
  bool changed = false;
  if (p.known) {
    Emitter trial;
    trial.pen = p;
    Emitter reset;
    pen_reset(reset, to);
    if (pen_changes(trial, p.look, to) && trial.len <= reset.len) {
      pen_changes(e, p.look, to);
      changed = true;
    }
  }
  if (!changed) {
    pen_reset(e, to);
    // Whether sgr0 also leaves the alternate set differs between terminals.
    if (p.alt != 0) p.alt = -1;
  }
  p.look = to;
  p.known = true;
}

bool g_alt_used = false;  // a character of the alternate set was written

void set_alt(Emitter& e, bool on) {
  // Until the set has been used it is off: the terminal starts that way.
  if (!on && !g_alt_used) return;
  if (e.pen.alt == (on ? 1 : 0)) return;
  const char* s = on ? g_caps.smacs : g_caps.rmacs;
  if (s != nullptr) put(e, s);
  e.pen.alt = on ? 1 : 0;
  if (on && e.buf != nullptr) g_alt_used = true;
}

// ---- cells ----

bool looks_same(const Cell& a, const Cell& b) {
  // A blank's foreground does not show, but it is kept exact all the same:
  // whoever reads the screen back sees the colours the program set.
  return a.blank == b.blank && a.len == b.len && std::memcmp(a.text, b.text, a.len) == 0 &&
         a.look == b.look;
}

void advance(Emitter& e, int n) {
  e.col += n;
  // At the right margin the cursor waits to wrap; where it then stands
  // differs between terminals, so the next move is absolute.
  if (e.col >= kCols) e.row = e.col = -1;
}

// The look to write a cell in. A blank's foreground does not show: when the
// pen already has the blank's background and modes, its foreground stays.
// Where the pen has to change anyway, the cell's own colours are set, so
// that a screen read back shows what the program wrote.
Look look_for(const Emitter& e, const Cell& c) {
  Look want = c.look;
  want.attrs &= ~kAltChars;
  if (c.blank && e.pen.known && !(want.attrs & kReverse) && e.pen.look.bg == want.bg &&
      e.pen.look.attrs == want.attrs)
    want.fg = e.pen.look.fg;
  return want;
}

void put_cell(Emitter& e, const Cell& c) {
  set_look(e, look_for(e, c));
  if (!c.blank) set_alt(e, (c.look.attrs & kAltChars) != 0);
  put_bytes(e, c.text, c.len);
  advance(e, 1);
}

Cell g_drawn[kRows * kCols];  // what the terminal shows
bool g_valid = false;         // g_drawn matches the terminal
Emitter g_emit;               // position and pen last left on the terminal

// Ways to send a run of n equal cells from (row, col) on, the first one
// already written; the cursor then stands after the run, or at its start
// (erased blanks) when the run ends the stretch being written.
void put_run(Emitter& e, const Cell& c, int row, int col, int n, bool last) {
  enum class Way { Plain, Repeat, Erase, EraseLine };
  Way way = Way::Plain;
  int best = c.len * n;
  Emitter probe;
  if (g_caps.rep != nullptr && c.len == 1 && static_cast<unsigned char>(c.text[0]) > 0x20 &&
      static_cast<unsigned char>(c.text[0]) < 0x7F && !(c.look.attrs & kAltChars)) {
    // The string holds the character itself first; that copy is written.
    const char* s = tiparm(g_caps.rep, static_cast<int>(c.text[0]), n + 1);
    const int repeat = s[0] == c.text[0] ? cost(s) - 1 : 1 << 20;
    if (repeat < best) {
      best = repeat;
      way = Way::Repeat;
    }
  }
  if (c.blank && g_caps.bce && g_colours && !(c.look.attrs & kReverse)) {
    int erase = g_caps.ech ? cost(tiparm(g_caps.ech, n)) : 1 << 20;
    if (!last) {
      probe.row = row;
      probe.col = col;
      move_to(probe, row, col + n);
      erase += probe.len;
    }
    if (erase < best) {
      best = erase;
      way = Way::Erase;
    }
    if (col + n == kCols && cost(g_caps.el) < best) {
      best = cost(g_caps.el);
      way = Way::EraseLine;
    }
  }
  switch (way) {
    case Way::Plain:
      for (int i = 0; i < n; ++i) put_bytes(e, c.text, c.len);
      advance(e, n);
      break;
    case Way::Repeat: {
      const char* s = tiparm(g_caps.rep, static_cast<int>(c.text[0]), n + 1);
      put(e, s + 1);
      advance(e, n);
      break;
    }
    case Way::Erase:
    case Way::EraseLine:
      put(e, way == Way::Erase ? tiparm(g_caps.ech, n) : g_caps.el);
      if (!last) move_to(e, row, col + n);
      break;
  }
}

// Writes cells [from, to] of a row: runs of equal cells are shortened
// where the terminal allows.
void put_stretch(Emitter& e, const Cell* row_cells, int row, int from, int to) {
  move_to(e, row, from);
  int i = from;
  while (i <= to) {
    int end = i;
    while (end + 1 <= to && looks_same(row_cells[end + 1], row_cells[i])) ++end;
    put_cell(e, row_cells[i]);
    if (end > i) {
      if (e.row < 0) move_to(e, row, i + 1);
      put_run(e, row_cells[i], row, i + 1, end - i, end == to);
    }
    i = end + 1;
  }
}

// Cost of reaching cell `next` of a row from just after cell `last`, by
// writing the cells between or by moving over them.
bool cheaper_to_write_gap(const Emitter& at, const Cell* row_cells, int row, int last, int next) {
  Emitter write = at, jump = at;
  write.buf = jump.buf = nullptr;
  write.len = jump.len = 0;
  for (int c = last + 1; c <= next; ++c) put_cell(write, row_cells[c]);
  move_to(jump, row, next);
  put_cell(jump, row_cells[next]);
  return write.len <= jump.len;
}

void write_row(Emitter& e, const Cell* cells, const Cell* shown, int row) {
  int c = 0;
  while (c < kCols) {
    if (looks_same(cells[c], shown[c])) {
      ++c;
      continue;
    }
    int end = c;
    // Prices a stretch from the pen its first cell leaves.
    Emitter at;
    at.pen.look = cells[c].look;
    at.pen.known = true;
    at.pen.alt = e.pen.alt;
    for (;;) {
      int next = end + 1;
      while (next < kCols && looks_same(cells[next], shown[next])) ++next;
      if (next >= kCols) break;
      at.row = row;
      at.col = end + 1;
      if (next > end + 1 && !cheaper_to_write_gap(at, cells, row, end, next)) break;
      at.pen.look = cells[next].look;
      end = next;
    }
    put_stretch(e, cells, row, c, end);
    c = end + 1;
  }
}

// The look most blanks have: clearing the screen in it leaves the fewest
// cells to write.
Look common_blank(const Cell* cells) {
  constexpr int kKept = 32;  // distinct looks counted; screens have few
  Look looks[kKept];
  int count[kKept] = {};
  int kept = 0;
  for (int i = 0; i < kRows * kCols; ++i) {
    const Cell& c = cells[i];
    // Erased cells take the pen's colours and modes, but a reversed pen
    // erases in its plain background.
    if (!c.blank || (c.look.attrs & kReverse)) continue;
    int k = 0;
    while (k < kept && !(looks[k] == c.look)) ++k;
    if (k == kept) {
      if (kept == kKept) continue;
      looks[kept++] = c.look;
    }
    ++count[k];
  }
  int best = 0;
  for (int k = 1; k < kept; ++k)
    if (count[k] > count[best]) best = k;
  return kept > 0 ? looks[best] : Look{};
}

void start_repaint(Emitter& e, const Cell* cells) {
  Cell blank;
  if (g_caps.bce && g_colours) {
    blank.look = common_blank(cells);
    set_look(e, blank.look);
  } else {
    set_look(e, Look{});
  }
  put(e, g_caps.clear);
  e.row = e.col = 0;
  for (Cell& c : g_drawn) c = blank;
}

void flush(const char* buf, int len) {
  while (len > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, buf, static_cast<std::size_t>(len));
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal has gone; the input side notices the hang-up
    }
    buf += n;
    len -= static_cast<int>(n);
  }
}

}  // namespace

bool init(bool colours) {
  g_caps =
      Caps{cap("cup"),   cap("hpa"),   cap("cuf"),          cap("cuf1"),  cap("cub1"), cap("cr"),
           cap("home"),  cap("setaf"), cap("setab"),        cap("op"),    cap("sgr0"), cap("bold"),
           cap("blink"), cap("rev"),   cap("smacs"),        cap("rmacs"), cap("ech"),  cap("rep"),
           cap("el"),    cap("clear"), tigetflag("bce") > 0};
  g_colours = colours;
  g_valid = false;
  g_emit = Emitter{};
  if (g_caps.cup == nullptr || g_caps.sgr0 == nullptr || g_caps.clear == nullptr) return false;
  return !colours || (g_caps.setaf != nullptr && g_caps.setab != nullptr);
}

void invalidate() {
  g_valid = false;
  // Whatever else wrote to the terminal meanwhile may have moved the cursor
  // and changed the pen.
  g_emit.pen = Pen{};
  g_emit.row = g_emit.col = -1;
}

void write_frame(const Cell* cells, int row, int col, bool place_cursor) {
  Emitter& e = g_emit;
  e.buf = g_out;
  e.len = 0;
  if (!g_valid) {
    start_repaint(e, cells);
    g_valid = true;
  }
  for (int r = 0; r < kRows; ++r) write_row(e, cells + r * kCols, g_drawn + r * kCols, r);
  for (int i = 0; i < kRows * kCols; ++i) g_drawn[i] = cells[i];
  if (place_cursor) move_to(e, row, col);
  flush(g_out, e.len < kOutMax ? e.len : kOutMax);
  e.len = 0;
}

void finish() {
  Emitter& e = g_emit;
  e.buf = g_out;
  e.len = 0;
  if (e.pen.known || e.pen.alt != 0) {
    put(e, g_caps.sgr0);
    if (e.pen.alt != 0 && g_caps.rmacs != nullptr) put(e, g_caps.rmacs);
  }
  // Where curses leaves the cursor on its way out.
  move_to(e, LINES - 1, 0);
  flush(g_out, e.len);
  e = Emitter{};
  g_valid = false;
}

}  // namespace cellwriter

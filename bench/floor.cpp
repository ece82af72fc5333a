#include "floor.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

// ---- terminfo ----

Terminfo::Terminfo(const std::string& term) {
  const int fd = open("/dev/null", O_WRONLY);
  int err = 0;
  // The previous entry stays loaded: each object owns its own.
  TERMINAL* saved = cur_term;
  cur_term = nullptr;
  if (setupterm(term.c_str(), fd, &err) != OK) {
    std::fprintf(stderr, "bench: no terminfo entry for %s\n", term.c_str());
    std::exit(2);
  }
  term_ = cur_term;
  if (saved != nullptr) set_curterm(saved);
  close(fd);
}

Terminfo::~Terminfo() {
  del_curterm(static_cast<TERMINAL*>(term_));
}

namespace {
const char* raw(void* term, const char* cap) {
  set_curterm(static_cast<TERMINAL*>(term));
  const char* s = tigetstr(cap);
  return (s == nullptr || s == reinterpret_cast<const char*>(-1)) ? nullptr : s;
}
}  // namespace

std::string Terminfo::str(const char* cap) const {
  const char* s = raw(term_, cap);
  return s ? s : "";
}
std::string Terminfo::str(const char* cap, int p1) const {
  const char* s = raw(term_, cap);
  return s ? tiparm(s, p1) : "";
}
std::string Terminfo::str(const char* cap, int p1, int p2) const {
  const char* s = raw(term_, cap);
  return s ? tiparm(s, p1, p2) : "";
}
bool Terminfo::flag(const char* cap) const {
  set_curterm(static_cast<TERMINAL*>(term_));
  return tigetflag(cap) > 0;
}

namespace {

constexpr int kInf = 1 << 24;
constexpr int kAny = -2;  // a colour that does not show (a blank's foreground)

int len_or_inf(const std::string& s) {
  return s.empty() ? kInf : static_cast<int>(s.size());
}

// Byte counts of every string the floor may use, expanded once.
struct Model {
  int sgr0, bold, blink, rev, op, el, clear, cuf1, cub1, cr, home;
  int setaf[256], setab[256];
  std::vector<int> cup;  // row * 80 + col
  int hpa[80], cuf[81], cub[81], ech[81], rep_tail[81];
  bool bce;

  explicit Model(const Terminfo& ti) : cup(25 * 80) {
    sgr0 = len_or_inf(ti.str("sgr0"));
    bold = len_or_inf(ti.str("bold"));
    blink = len_or_inf(ti.str("blink"));
    rev = len_or_inf(ti.str("rev"));
    op = len_or_inf(ti.str("op"));
    el = len_or_inf(ti.str("el"));
    clear = len_or_inf(ti.str("clear"));
    cuf1 = len_or_inf(ti.str("cuf1"));
    cub1 = len_or_inf(ti.str("cub1"));
    cr = len_or_inf(ti.str("cr"));
    home = len_or_inf(ti.str("home"));
    for (int i = 0; i < 256; ++i) {
      setaf[i] = len_or_inf(ti.str("setaf", i));
      setab[i] = len_or_inf(ti.str("setab", i));
    }
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) cup[r * 80 + c] = len_or_inf(ti.str("cup", r, c));
    for (int c = 0; c < 80; ++c) hpa[c] = len_or_inf(ti.str("hpa", c));
    for (int n = 0; n <= 80; ++n) {
      cuf[n] = len_or_inf(ti.str("cuf", n));
      cub[n] = len_or_inf(ti.str("cub", n));
      ech[n] = len_or_inf(ti.str("ech", n));
      // rep expands to the character and then the repeat; the character is
      // counted where it is written.
      const std::string rep = n >= 1 ? ti.str("rep", 'x', n + 1) : "";
      rep_tail[n] = rep.size() > 1 && rep[0] == 'x' ? static_cast<int>(rep.size()) - 1 : kInf;
    }
    bce = ti.flag("bce");
  }

  int colour(const int* table, int c) const { return c >= 0 && c < 256 ? table[c] : kInf; }

  // Cursor from (r0, c0) (c0 < 0: unknown) to (r, c).
  int move(int r0, int c0, int r, int c) const {
    if (r0 == r && c0 == c) return 0;
    int best = cup[r * 80 + c];
    if (r == 0 && c == 0) best = std::min(best, home);
    if (r0 == r && c0 >= 0) {
      best = std::min(best, hpa[c]);
      if (c == 0) best = std::min(best, cr);
      if (c > c0) best = std::min({best, cuf[c - c0], cuf1 * (c - c0)});
      if (c < c0) best = std::min({best, cub[c0 - c], cub1 * (c0 - c)});
    }
    return best;
  }

  // Attributes from p to t (t.fg may be kAny); p becomes t.
  int pen(Pen& p, Pen t) const {
    if (t.fg == kAny) t.fg = p.fg;
    if (p.fg == t.fg && p.bg == t.bg && p.bold == t.bold && p.blink == t.blink &&
        p.reverse == t.reverse)
      return 0;
    const int adds = (t.bold && !p.bold ? bold : 0) + (t.blink && !p.blink ? blink : 0) +
                     (t.reverse && !p.reverse ? rev : 0);
    int keep = kInf;
    if (!(p.bold && !t.bold) && !(p.blink && !t.blink) && !(p.reverse && !t.reverse)) {
      if ((t.fg < 0 && p.fg >= 0) || (t.bg < 0 && p.bg >= 0))
        keep = adds + op + (t.fg >= 0 ? colour(setaf, t.fg) : 0) +
               (t.bg >= 0 ? colour(setab, t.bg) : 0);
      else
        keep = adds + (t.fg != p.fg ? colour(setaf, t.fg) : 0) +
               (t.bg != p.bg ? colour(setab, t.bg) : 0);
    }
    const int reset = sgr0 + (t.bold ? bold : 0) + (t.blink ? blink : 0) + (t.reverse ? rev : 0) +
                      (t.fg >= 0 ? colour(setaf, t.fg) : 0) + (t.bg >= 0 ? colour(setab, t.bg) : 0);
    p = t;
    return std::min(keep, reset);
  }
};

bool is_blank(const e2e::Cell& c) {
  return c.text == " ";
}

bool looks_same(const e2e::Cell& a, const e2e::Cell& b) {
  if (is_blank(a) && is_blank(b))
    return a.bg == b.bg && a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse &&
           a.underline == b.underline && (!a.reverse || a.fg == b.fg);
  return a.text == b.text && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.blink == b.blink && a.reverse == b.reverse && a.underline == b.underline;
}

Pen wanted(const e2e::Cell& c) {
  Pen p;
  p.fg = is_blank(c) && !c.reverse ? kAny : c.fg;
  p.bg = c.bg;
  p.bold = c.bold;
  p.blink = c.blink;
  p.reverse = c.reverse;
  return p;
}

struct State {
  Pen pen;
  int row = -1, col = -1;  // col -1: unknown
  int cost = 0;
};

// Writes cells [from, to] of a row, the cursor already at from.
State stretch(const Model& m, const std::vector<e2e::Cell>& row_cells, int row, int from, int to,
              State s) {
  int i = from;
  while (i <= to) {
    int end = i;
    while (end + 1 <= to && looks_same(row_cells[end + 1], row_cells[i])) ++end;
    const e2e::Cell& c = row_cells[i];
    const int n = end - i + 1;
    const bool last = end == to;
    const int bytes = static_cast<int>(c.text.size());
    // Written: all n, or the first and the rest repeated.
    Pen pw = s.pen;
    const int pen_cost = m.pen(pw, wanted(c));
    int write = pen_cost + bytes * n;
    const bool ascii = bytes == 1 && c.text[0] > 0x20 && c.text[0] < 0x7F;
    if (n > 1 && ascii) write = std::min(write, pen_cost + bytes + m.rep_tail[n - 1]);
    // Erased: blanks in the pen's background, cursor left at the start.
    int erase = kInf;
    Pen pe = s.pen;
    if (is_blank(c) && m.bce && !c.reverse) {
      Pen t = wanted(c);
      const int pc = m.pen(pe, t);
      int e = m.ech[n];
      if (end == 79) e = std::min(e, m.el);
      if (!last) e += m.move(row, i, row, end + 1);
      erase = pc + e;
    }
    if (erase < write) {
      s.cost += erase;
      s.pen = pe;
      s.col = last ? i : end + 1;
    } else {
      s.cost += write;
      s.pen = pw;
      s.col = end + 1 >= 80 ? -1 : end + 1;
    }
    i = end + 1;
  }
  return s;
}

State solve_row(const Model& m, const std::vector<e2e::Cell>& row_cells,
                const std::vector<e2e::Cell>& shown, int row, State in) {
  std::vector<int> changed;
  for (int c = 0; c < 80; ++c)
    if (!looks_same(row_cells[c], shown[c])) changed.push_back(c);
  if (changed.empty()) return in;
  const int k = static_cast<int>(changed.size());
  std::vector<State> best(k);
  for (int j = 0; j < k; ++j) {
    best[j].cost = kInf;
    for (int i = 0; i <= j; ++i) {
      State s = i == 0 ? in : best[i - 1];
      if (s.cost >= kInf) continue;
      const int mv = m.move(s.row, s.col, row, changed[i]);
      s.cost += mv;
      s.row = row;
      s.col = changed[i];
      s = stretch(m, row_cells, row, changed[i], changed[j], s);
      if (s.col < 0) s.row = -1;
      if (s.cost < best[j].cost) best[j] = s;
    }
  }
  return best[k - 1];
}

long paint(const Model& m, const Snapshot& from, const Snapshot& to, State s) {
  for (int r = 0; r < 25; ++r) {
    std::vector<e2e::Cell> a(from.cells.begin() + r * 80, from.cells.begin() + (r + 1) * 80);
    std::vector<e2e::Cell> b(to.cells.begin() + r * 80, to.cells.begin() + (r + 1) * 80);
    s = solve_row(m, b, a, r, s);
  }
  if (to.cursor_shown) s.cost += m.move(s.row, s.col, to.cursor_row - 1, to.cursor_col - 1);
  return s.cost;
}

}  // namespace

int changed_cells(const Snapshot& a, const Snapshot& b) {
  int n = 0;
  for (size_t i = 0; i < a.cells.size(); ++i) n += looks_same(a.cells[i], b.cells[i]) ? 0 : 1;
  return n;
}

long floor_bytes(const Terminfo& ti, const Snapshot& from, const Snapshot& to,
                 const FloorOptions& o) {
  const Model m(ti);
  State start;
  start.pen = Pen{from.pen.fg, from.pen.bg, from.pen.bold, from.pen.blink, from.pen.reverse};
  start.row = from.cursor_row - 1;
  start.col = from.cursor_col - 1;
  long best = paint(m, from, to, start);
  // A first frame may begin by clearing in the background most blanks have.
  if (o.first_frame && m.bce) {
    // Erased cells take the pen's background and modes.
    auto key = [](const e2e::Cell& c) {
      return (c.bg + 1) * 4 + (c.bold ? 1 : 0) + (c.blink ? 2 : 0);
    };
    std::vector<int> count(257 * 4, 0);
    for (const e2e::Cell& c : to.cells)
      if (is_blank(c) && !c.reverse && c.bg >= -1 && c.bg < 256) ++count[key(c)];
    const int k = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
    State s = start;
    Pen t = s.pen;
    t.fg = kAny;
    t.bg = k / 4 - 1;
    t.bold = (k & 1) != 0;
    t.blink = (k & 2) != 0;
    t.reverse = false;
    s.cost = m.pen(s.pen, t) + m.clear;
    s.row = s.col = 0;
    Snapshot cleared = to;
    for (e2e::Cell& c : cleared.cells) {
      c = blank_cell();
      c.bg = t.bg;
      c.bold = t.bold;
      c.blink = t.blink;
    }
    best = std::min(best, paint(m, cleared, to, s));
  }
  long modes = 0;
  if (from.cursor_shown != to.cursor_shown)
    modes += static_cast<long>(ti.str(to.cursor_shown ? "cnorm" : "civis").size());
  // A full-screen program also has to take the alternate screen and the
  // keypad's application mode.
  if (o.first_frame) modes += static_cast<long>(ti.str("smcup").size() + ti.str("smkx").size());
  return best + modes;
}

}  // namespace bench

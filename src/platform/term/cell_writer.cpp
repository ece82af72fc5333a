#include "platform/term/cell_writer.h"

#include <cstring>

#include "platform/term/ncurses_wide.h"
// term.h after curses.h: the terminfo parameter language (tiparm), which
// expands a string without looking at any terminal.
#include <term.h>

namespace cellwriter {
namespace {

constexpr int kFar = 1 << 20;  // the price of a way the terminal lacks

// Everything one encoding reads: the strings, the appearance tables and
// the frame's size.
// Strings with parameters (moves, colours, repeats, erases) already
// expanded in this call: pricing the ways of drawing a frame asks for the
// same few hundred again and again, and tiparm runs the terminal's
// parameter language each time.
struct Expansion {
  const char* cap;  // null: empty slot
  int a, b;         // the parameters; b -1 for a string of one
  char text[24];
};
struct Expansions {
  Expansion slot[512];
};

struct MoveMemo;

struct Ctx {
  const Caps& caps;
  const Appearance& look;
  int rows, cols;
  bool merge;  // several attribute parameters go in one "\e[...m"
  bool* alt_used;
  Expansions* expansions;
  MoveMemo* moves;
};

// tiparm(cap, a), or tiparm(cap, a, b) with b >= 0, from memo where it
// was made before in this call. The text stays valid until the
// next expansion.
const char* expand(Expansions* memo, const char* cap, int a, int b = -1) {
  const auto key = reinterpret_cast<std::uintptr_t>(cap);
  Expansion& m = memo->slot[(key / 8 * 31 + static_cast<unsigned>(a) * 131 +
                             static_cast<unsigned>(b + 1) * 7) %
                            (sizeof memo->slot / sizeof memo->slot[0])];
  if (m.cap == cap && m.a == a && m.b == b) return m.text;
  const char* s = b < 0 ? tiparm(cap, a) : tiparm(cap, a, b);
  if (s == nullptr) return nullptr;
  const std::size_t n = std::strlen(s);
  if (n >= sizeof m.text) return s;
  std::memcpy(m.text, s, n + 1);
  m.cap = cap;
  m.a = a;
  m.b = b;
  return m.text;
}

// One cell as the terminal shows it.
struct Cell {
  const Char* ch;
  Look look;
};

Cell cell_at(const Ctx& x, const uint8_t* frame, int i) {
  const Char& ch = x.look.chars[frame[2 * i]];
  Cell c{&ch, x.look.looks[frame[2 * i + 1]]};
  if (ch.alt) c.look.attrs |= kAltChars;
  return c;
}

// ---- output, real or only counted ----

// Where the cursor is and how the pen is set, and the bytes that got them
// there. A null output only counts, to price one way against another.
struct Emitter {
  Output* out = nullptr;
  int len = 0;
  int row = -1, col = -1;  // -1: unknown (after a pending wrap, at start)
  Pen pen;
};

void put_bytes(Emitter& e, const char* s, int n) {
  e.len += n;
  Output* o = e.out;
  if (o == nullptr) return;
  while (n > 0) {
    if (o->len == o->size) {
      o->spill(o->context, o->buf, o->len);
      o->len = 0;
    }
    const int room = o->size - o->len;
    const int part = n < room ? n : room;
    std::memcpy(o->buf + o->len, s, static_cast<std::size_t>(part));
    o->len += part;
    s += part;
    n -= part;
  }
}

// The first "$<" in s, null for none.
const char* find_mark(const char* s) {
  for (s = std::strchr(s, '$'); s != nullptr; s = std::strchr(s + 1, '$'))
    if (s[1] == '<') return s;
  return nullptr;
}

// The delay of a "$<...>" padding mark in tenths of a millisecond ("$<5>",
// "$<2.5*>", "$<3/>"); *end is set after the mark. -1 when s holds no valid
// mark.
int padding_tenths(const char* s, const char** end) {
  if (s[0] != '$' || s[1] != '<') return -1;
  const char* p = s + 2;
  int whole = 0, tenth = 0;
  bool digits = false;
  for (; *p >= '0' && *p <= '9'; ++p, digits = true) whole = whole * 10 + (*p - '0');
  if (*p == '.') {
    ++p;
    if (*p >= '0' && *p <= '9') tenth = *p++ - '0';
    while (*p >= '0' && *p <= '9') ++p;
  }
  while (*p == '*' || *p == '/') ++p;
  if (!digits || *p != '>') return -1;
  *end = p + 1;
  return whole * 10 + tenth;
}

// A terminfo string: its text, and pad characters where the terminal needs
// them to fill the delay (a character takes about 9 bits on the line).
void put(Emitter& e, const Caps& caps, const char* s) {
  while (*s != '\0') {
    const char* mark = find_mark(s);
    if (mark == nullptr) {
      put_bytes(e, s, static_cast<int>(std::strlen(s)));
      return;
    }
    const char* after = nullptr;
    const int tenths = padding_tenths(mark, &after);
    if (tenths < 0) {  // "$<" that begins no mark is text
      put_bytes(e, s, static_cast<int>(mark - s) + 2);
      s = mark + 2;
      continue;
    }
    put_bytes(e, s, static_cast<int>(mark - s));
    if (caps.padding) {
      const long pads = static_cast<long>(tenths) * caps.baud / 90000;
      for (long i = 0; i < pads; ++i) put_bytes(e, &caps.pad_byte, 1);
    }
    s = after;
  }
}

// The bytes that put() sends for s: its text without padding marks, and
// the pad characters where the terminal needs them.
int cost(const Caps& caps, const char* s) {
  if (s == nullptr) return kFar;
  if (find_mark(s) == nullptr) return static_cast<int>(std::strlen(s));
  Emitter count;
  put(count, caps, s);
  return count.len;
}

// ---- cursor moves ----

// One string of a move, sent `times` times over.
struct Piece {
  char text[32];
  int len = 0, times = 0;
};

// The cheapest of the strings offered for one axis, as (string, times)
// pairs; the expansion is copied, as the next tiparm overwrites it.
struct Axis {
  Piece best;
  Piece then;    // a second string after best (tabs, then the rest of the way)
  int cost = 0;  // 0 with no piece: no move needed
  const Caps* caps;
  explicit Axis(const Caps& c) : caps(&c) {}
  void consider(const char* s, int times) {
    if (s == nullptr || times <= 0) return;
    const int len = static_cast<int>(std::strlen(s));
    const int sent = ::cellwriter::cost(*caps, s);
    if (len >= static_cast<int>(sizeof best.text) || (cost > 0 && sent * times >= cost)) return;
    std::memcpy(best.text, s, static_cast<std::size_t>(len) + 1);
    best.len = len;
    best.times = times;
    cost = sent * times;
    then.times = 0;
  }
  // Tabs `times` over, then the rest of the way by `rest`.
  void consider_tabs(const char* step, int times, const Axis& rest) {
    const int total = ::cellwriter::cost(*caps, step) * times + rest.cost;
    const std::size_t len = std::strlen(step);
    if (total >= cost || len >= sizeof best.text || rest.then.times > 0) return;
    std::memcpy(best.text, step, len + 1);
    best.len = static_cast<int>(len);
    best.times = times;
    then = rest.best;
    if (rest.cost == 0) then.times = 0;
    cost = total;
  }
};

// Along a row (vertical false: the column changes) or a column (true: the
// row changes) from `from` to `to`.
Axis axis_move(const Ctx& x, bool vertical, int from, int to) {
  const Caps& caps = x.caps;
  Axis a(caps);
  if (from == to) return a;
  a.cost = kFar;
  const int n = to > from ? to - from : from - to;
  if (n == 1) {  // a step of one byte: nothing is shorter
    const char* step = vertical ? (to > from ? caps.cud1 : caps.cuu1)
                                : (to > from            ? caps.cuf1
                                   : to == 0 && caps.cr ? caps.cr
                                                        : caps.cub1);
    a.consider(step, 1);
    if (a.cost == 1) return a;
  }
  if (vertical) {
    if (caps.vpa != nullptr) a.consider(expand(x.expansions, caps.vpa, to), 1);
    if (to > from) {
      if (caps.cud != nullptr) a.consider(expand(x.expansions, caps.cud, n), 1);
      a.consider(caps.cud1, n);
    } else {
      if (caps.cuu != nullptr) a.consider(expand(x.expansions, caps.cuu, n), 1);
      a.consider(caps.cuu1, n);
    }
  } else {
    if (to == 0) a.consider(caps.cr, 1);
    if (caps.hpa != nullptr) a.consider(expand(x.expansions, caps.hpa, to), 1);
    if (to > from) {
      if (caps.cuf != nullptr) a.consider(expand(x.expansions, caps.cuf, n), 1);
      a.consider(caps.cuf1, n);
      // As far as the tab stops go (never to the last column, where
      // terminals differ), then on.
      if (caps.ht != nullptr && caps.tabs > 0) {
        int stop = from, tabs = 0;
        for (int next = (from / caps.tabs + 1) * caps.tabs; next <= to && next < x.cols - 1;
             next += caps.tabs) {
          stop = next;
          ++tabs;
        }
        if (tabs > 0) {
          Axis rest(caps);
          if (stop < to) {
            rest.cost = kFar;
            if (caps.cuf != nullptr) rest.consider(expand(x.expansions, caps.cuf, to - stop), 1);
            rest.consider(caps.cuf1, to - stop);
          }
          a.consider_tabs(caps.ht, tabs, rest);
        }
      }
    } else {
      if (caps.cub != nullptr) a.consider(expand(x.expansions, caps.cub, n), 1);
      a.consider(caps.cub1, n);
    }
  }
  return a;
}

void put_piece(Emitter& e, const Caps& caps, const Piece& p) {
  for (int i = 0; i < p.times; ++i) put(e, caps, p.text);
}

// Cursor moves already chosen in this call, by where from and where to:
// pricing the ways of drawing a frame asks for the same moves again and
// again.
struct MoveMemo {
  static constexpr int kSlots = 512;
  struct Way {
    Piece first, down, along, then;
    int bytes;
  };
  uint32_t key[kSlots] = {};  // 0: empty
  Way way[kSlots];
  int cup_floor = -1;  // the bytes of cup to the first cell, at most those elsewhere
};

// Moves the cursor by the cheapest of: cup; home; or, from where the
// cursor stands, from the row's start (cr) or from home, a move along the
// column and then one along the row. `writes`: a character is written
// next, so a cursor waiting at the right margin goes on to the next row by
// itself.
void move_to(const Ctx& x, Emitter& e, int row, int col, bool writes = false) {
  if (e.row == row && e.col == col) return;
  const Caps& caps = x.caps;
  const bool waiting = e.row >= 0 && e.col == x.cols;  // at the margin, not yet wrapped
  if (waiting && writes && row == e.row + 1 && col == 0 && row < x.rows) {
    e.row = row;
    e.col = 0;
    return;
  }
  // The memo's key: both places, each number + 2 in a byte.
  MoveMemo::Way* memo = nullptr;
  if (e.row < 254 && e.col < 254 && row < 254 && col < 254) {
    const uint32_t key = static_cast<uint32_t>(e.row + 2) << 24 |
                         static_cast<uint32_t>(e.col + 2) << 16 |
                         static_cast<uint32_t>(row + 2) << 8 | static_cast<uint32_t>(col + 2);
    const uint32_t slot = (key * 2654435761u) >> 23;  // 9 bits: kSlots
    memo = &x.moves->way[slot];
    if (x.moves->key[slot] == key) {
      if (e.out == nullptr) {
        e.len += memo->bytes;
      } else {
        put_piece(e, caps, memo->first);
        put_piece(e, caps, memo->down);
        put_piece(e, caps, memo->along);
        put_piece(e, caps, memo->then);
      }
      e.row = row;
      e.col = col;
      return;
    }
    x.moves->key[slot] = key;
  }
  Piece first;  // a start (home, cr) or the whole move (cup)
  Axis down(caps), along(caps);
  int best = kFar;
  auto start = [&](const char* s, int from_row, int from_col) {
    const int c = s == nullptr ? 0 : cost(caps, s);
    const std::size_t len = s == nullptr ? 0 : std::strlen(s);
    // Each move along an axis takes a byte at least.
    if (c + (from_row != row) + (from_col != col) >= best || len >= sizeof first.text) return;
    const Axis v = axis_move(x, true, from_row, row);
    const Axis h = axis_move(x, false, from_col, col);
    if (c + v.cost + h.cost >= best) return;
    best = c + v.cost + h.cost;
    first.times = s == nullptr ? 0 : 1;
    if (s != nullptr) std::memcpy(first.text, s, len + 1);
    down = v;
    along = h;
  };
  if (e.row >= 0 && !waiting) {
    start(nullptr, e.row, e.col);
    if (caps.cr != nullptr) start(caps.cr, e.row, 0);
  }
  if (caps.home != nullptr) start(caps.home, 0, 0);
  // cup, where it may take no more bytes than the way found (its numbers
  // only grow longer away from the first cell).
  if (caps.cup != nullptr && x.moves->cup_floor < 0)
    x.moves->cup_floor = cost(caps, expand(x.expansions, caps.cup, 0, 0));
  if (caps.cup != nullptr && x.moves->cup_floor < best) {
    const char* s = expand(x.expansions, caps.cup, row, col);
    const std::size_t len = s == nullptr ? sizeof first.text : std::strlen(s);
    if (len < sizeof first.text && cost(caps, s) < best) {
      best = cost(caps, s);
      std::memcpy(first.text, s, len + 1);
      first.times = 1;
      down = along = Axis(caps);
    }
  }
  const int before = e.len;
  put_piece(e, caps, first);
  put_piece(e, caps, down.best);
  put_piece(e, caps, along.best);
  put_piece(e, caps, along.then);
  if (memo != nullptr)
    *memo = MoveMemo::Way{first, down.best, along.best, along.then, e.len - before};
  e.row = row;
  e.col = col;
}

// ---- attributes and colours ----

// The parameters of an "\e[...m" that ends s, where s holds no padding:
// *at is where it starts (0: it is the whole of s). False for any other
// string.
bool sgr_tail(const char* s, int* at, const char** params, int* len) {
  if (find_mark(s) != nullptr) return false;
  const int n = static_cast<int>(std::strlen(s));
  if (n < 3 || s[n - 1] != 'm') return false;
  int i = n - 2;
  while (i >= 0 && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) --i;
  if (i < 1 || s[i] != '[' || s[i - 1] != '\x1b') return false;
  *at = i - 1;
  *params = s + i + 1;
  *len = n - 2 - i;
  return true;
}

// Attribute strings on their way out. Where the terminal takes several
// parameters in one sequence, an "\e[...m" is held back and the
// parameters of the ones that follow it join it.
struct Sgr {
  Sgr(Emitter& out, const Caps& c, bool m, Expansions* x)
      : e(out), caps(c), merge(m), expansions(x) {}
  Emitter& e;
  const Caps& caps;
  bool merge;
  Expansions* expansions;
  char params[64];  // the first len bytes are held
  int len = 0;
  bool open = false;
};

void sgr_flush(Sgr& g) {
  if (!g.open) return;
  put_bytes(g.e, "\x1b[", 2);
  put_bytes(g.e, g.params, g.len);
  put_bytes(g.e, "m", 1);
  g.open = false;
}

void sgr_put(Sgr& g, const char* s) {
  if (s == nullptr) return;
  int at = 0, len = 0;
  const char* params = nullptr;
  if (!g.merge || !sgr_tail(s, &at, &params, &len) ||
      len + 2 > static_cast<int>(sizeof g.params) - g.len) {
    sgr_flush(g);
    put(g.e, g.caps, s);
    return;
  }
  if (at > 0) {
    sgr_flush(g);
    put_bytes(g.e, s, at);
  }
  if (!g.open) {
    std::memcpy(g.params, params, static_cast<std::size_t>(len));
    g.len = len;
    g.open = true;
    return;
  }
  // An empty list means 0: spelt out once another parameter joins it.
  if (g.len == 0) g.params[g.len++] = '0';
  g.params[g.len++] = ';';
  if (len == 0) {
    g.params[g.len++] = '0';
  } else {
    std::memcpy(g.params + g.len, params, static_cast<std::size_t>(len));
    g.len += len;
  }
}

void put_colours(Sgr& g, int16_t fg, int16_t bg) {
  if (fg >= 0) sgr_put(g, expand(g.expansions, g.caps.setaf, fg));
  if (bg >= 0) sgr_put(g, expand(g.expansions, g.caps.setab, bg));
}

void put_attrs(Sgr& g, uint8_t attrs) {
  if (attrs & kBold) sgr_put(g, g.caps.bold);
  if (attrs & kBlink) sgr_put(g, g.caps.blink);
  if (attrs & kReverse) sgr_put(g, g.caps.rev);
}

// From a known pen, without going back to plain: only attributes to add,
// colours to change. False when that cannot reach the look.
bool pen_changes(Sgr& g, const Look& from, const Look& to) {
  constexpr uint8_t kModes = kBold | kBlink | kReverse;
  if ((from.attrs & ~to.attrs & kModes) != 0) return false;
  put_attrs(g, static_cast<uint8_t>(to.attrs & ~from.attrs & kModes));
  const bool to_default = (to.fg < 0 && from.fg >= 0) || (to.bg < 0 && from.bg >= 0);
  if (to_default) {
    if (g.caps.op == nullptr) return false;
    sgr_put(g, g.caps.op);
    put_colours(g, to.fg, to.bg);
    return true;
  }
  put_colours(g, to.fg != from.fg ? to.fg : int16_t{-1}, to.bg != from.bg ? to.bg : int16_t{-1});
  return true;
}

// The "\e[m" or "\e[0m" within sgr0, which is all of it that is needed
// where the alternate set is known to be off: the rest of sgr0 only
// selects the normal set. Written into buf; false where sgr0 has none.
bool plain_reset(const Caps& caps, char (&buf)[8]) {
  static constexpr const char* kParts[] = {"\x1b[0m", "\x1b[m"};
  for (const char* part : kParts)
    if (std::strstr(caps.sgr0, part) != nullptr) {
      std::strcpy(buf, part);
      return true;
    }
  return false;
}

// Plain attributes, then the look. alt_off: the alternate set is known to
// be off. Returns whether the whole of sgr0 went out.
bool pen_reset(Sgr& g, const Look& to, bool alt_off) {
  char plain[8];
  const bool whole = !alt_off || !plain_reset(g.caps, plain);
  sgr_put(g, whole ? g.caps.sgr0 : plain);
  put_attrs(g, to.attrs);
  put_colours(g, to.fg, to.bg);
  return whole;
}

void set_look(const Ctx& x, Emitter& e, Look to) {
  const Caps& caps = x.caps;
  to.attrs &= ~kAltChars;
  Pen& p = e.pen;
  if (p.known && p.look == to) return;
  // The alternate set is off for certain: nothing of it was ever written,
  // or the last switch was off.
  const bool alt_off = p.alt == 0 || !*x.alt_used;
  bool changed = false;
  if (p.known) {
    Emitter trial, reset;
    Sgr t(trial, caps, x.merge, x.expansions), r(reset, caps, x.merge, x.expansions);
    pen_reset(r, to, alt_off);
    sgr_flush(r);
    if (pen_changes(t, p.look, to)) {
      sgr_flush(t);
      if (trial.len <= reset.len) {
        Sgr g(e, caps, x.merge, x.expansions);
        pen_changes(g, p.look, to);
        sgr_flush(g);
        changed = true;
      }
    }
  }
  if (!changed) {
    Sgr g(e, caps, x.merge, x.expansions);
    const bool whole = pen_reset(g, to, alt_off);
    sgr_flush(g);
    // Whether sgr0 also leaves the alternate set differs between terminals:
    // it does where it holds rmacs.
    if (whole && caps.rmacs != nullptr && std::strstr(caps.sgr0, caps.rmacs) != nullptr)
      p.alt = 0;
    else if (p.alt != 0)
      p.alt = -1;
  }
  p.look = to;
  p.known = true;
}

void set_alt(const Ctx& x, Emitter& e, bool on) {
  // Until the set has been used it is off: the terminal starts that way.
  if (!on && !*x.alt_used) return;
  if (e.pen.alt == (on ? 1 : 0)) return;
  const char* s = on ? x.caps.smacs : x.caps.rmacs;
  if (s != nullptr) put(e, x.caps, s);
  e.pen.alt = on ? 1 : 0;
  if (on && e.out != nullptr) *x.alt_used = true;
}

// ---- cells ----

// Whether the terminal shows the two cells alike: the same character and
// look, except that a blank shows neither its foreground nor bold unless
// it is reversed.
inline bool looks_same(const Cell& a, const Cell& b) {
  if (a.ch != b.ch &&
      (a.ch->blank != b.ch->blank || a.ch->len != b.ch->len || a.ch->text[0] != b.ch->text[0] ||
       std::memcmp(a.ch->text, b.ch->text, a.ch->len) != 0))
    return false;
  if (!a.ch->blank || ((a.look.attrs | b.look.attrs) & kReverse)) return a.look == b.look;
  return a.look.bg == b.look.bg && ((a.look.attrs ^ b.look.attrs) & ~kBold) == 0;
}

void advance(const Ctx& x, Emitter& e, int n) {
  e.col += n;
  if (e.col < x.cols) return;
  // At the right margin: where the terminal waits there for the next
  // character (am with xenl), it stands at col == cols and the next
  // character goes to the next row; elsewhere where it then stands differs
  // between terminals, so the next move is absolute.
  if (x.caps.am && x.caps.xenl && e.col == x.cols) return;
  e.row = e.col = -1;
}

// The look to write a cell in. A blank shows neither its foreground nor
// bold (unless it is reversed): where the pen already has the blank's
// background and modes, the blank keeps the pen's; where the pen changes
// anyway, it takes those of the next character of the row (`ahead`, null
// for none) where that has the same background and modes, so that the
// character needs no change of its own, else it keeps the pen's.
Look look_for(const Emitter& e, const Cell& c, const Look* ahead) {
  constexpr uint8_t kShown = static_cast<uint8_t>(~(kBold | kAltChars));
  Look want = c.look;
  want.attrs &= ~kAltChars;
  if (!c.ch->blank || (want.attrs & kReverse)) return want;
  const Look& pen = e.pen.look;
  const bool pen_fits = e.pen.known && (pen.attrs & kShown) == (want.attrs & kShown);
  if (pen_fits && pen.bg == want.bg) return pen;
  if (ahead != nullptr && ahead->bg == want.bg &&
      (ahead->attrs & kShown) == (want.attrs & kShown)) {
    want.fg = ahead->fg;
    want.attrs = ahead->attrs & ~kAltChars;
  } else if (e.pen.known) {
    want.fg = pen.fg;
    if (pen_fits) want.attrs = pen.attrs;
  }
  return want;
}

// plain: a character of the alternate set is written as itself, outside
// the set (Char::plain).
void put_cell(const Ctx& x, Emitter& e, const Cell& c, const Look* ahead = nullptr,
              bool plain = false) {
  set_look(x, e, look_for(e, c, ahead));
  if (plain) {
    put_bytes(e, c.ch->plain, c.ch->plain_len);
  } else {
    if (!c.ch->blank) set_alt(x, e, (c.look.attrs & kAltChars) != 0);
    put_bytes(e, c.ch->text, c.ch->len);
  }
  advance(x, e, 1);
}

// Ways to send a run of n equal cells from (row, col) on, the first one
// already written; the cursor then stands after the run, or at its start
// (erased blanks) when the run ends the stretch being written.
void put_run(const Ctx& x, Emitter& e, const Cell& c, int row, int col, int n, bool last,
             bool plain = false) {
  const Caps& caps = x.caps;
  if (plain) {  // as the first one, outside the alternate set
    for (int i = 0; i < n; ++i) put_bytes(e, c.ch->plain, c.ch->plain_len);
    advance(x, e, n);
    return;
  }
  enum class Way { Plain, Repeat, Erase, EraseLine };
  Way way = Way::Plain;
  const Char& ch = *c.ch;
  int best = ch.len * n;
  // A printable ASCII byte, in either set: the repeat follows the copy just
  // written, in the same set, so the terminal repeats the glyph it shows.
  if (caps.rep != nullptr && ch.len == 1 && static_cast<unsigned char>(ch.text[0]) >= 0x20 &&
      static_cast<unsigned char>(ch.text[0]) < 0x7F) {
    // The string holds the character itself first; that copy is written.
    const char* s = expand(x.expansions, caps.rep, static_cast<int>(ch.text[0]), n + 1);
    const int repeat = s[0] == ch.text[0] ? cost(caps, s) - 1 : kFar;
    if (repeat < best) {
      best = repeat;
      way = Way::Repeat;
    }
  }
  if (ch.blank && caps.bce && caps.colours && !(c.look.attrs & kReverse)) {
    int erase = caps.ech ? cost(caps, expand(x.expansions, caps.ech, n)) : kFar;
    if (!last) {
      Emitter probe;
      probe.row = row;
      probe.col = col;
      move_to(x, probe, row, col + n);
      erase += probe.len;
    }
    if (erase < best) {
      best = erase;
      way = Way::Erase;
    }
    if (col + n == x.cols && cost(caps, caps.el) < best) {
      best = cost(caps, caps.el);
      way = Way::EraseLine;
    }
  }
  switch (way) {
    case Way::Plain:
      for (int i = 0; i < n; ++i) put_bytes(e, ch.text, ch.len);
      advance(x, e, n);
      break;
    case Way::Repeat: {
      const char* s = expand(x.expansions, caps.rep, static_cast<int>(ch.text[0]), n + 1);
      put(e, caps, s + 1);
      advance(x, e, n);
      break;
    }
    case Way::Erase:
    case Way::EraseLine:
      put(e, caps, way == Way::Erase ? expand(x.expansions, caps.ech, n) : caps.el);
      if (!last) move_to(x, e, row, col + n);
      break;
  }
}

// The characters of the alternate set that go out as themselves, outside
// the set, by cell.
struct Plan {
  static constexpr int kCells = 4096;
  uint64_t bits[kCells / 64] = {};
  bool test(int i) const { return i < kCells && ((bits[i / 64] >> (i % 64)) & 1) != 0; }
  void set(int i) { bits[i / 64] |= uint64_t{1} << (i % 64); }
};

// The cells of one row: the new frame's, and what the terminal shows
// (`shown` null: the blank `base` everywhere, after a clear).
struct Row {
  const uint8_t* next;
  const uint8_t* shown;
  Cell base;
  int row;
  const Plan* plan;
  // Cells [erased_from, erased_to] were just erased: they show `erased`.
  int erased_from = 0, erased_to = -1;
  Cell erased{};
};

Cell next_at(const Ctx& x, const Row& r, int c) {
  return cell_at(x, r.next, c);
}

// The look of the first character after cell c of the row that is not a
// blank; null for none.
const Look* ahead_of(const Ctx& x, const Row& r, int c, Look& keep) {
  for (int i = c + 1; i < x.cols; ++i) {
    const Cell n = next_at(x, r, i);
    if (n.ch->blank) continue;
    keep = n.look;
    return &keep;
  }
  return nullptr;
}

inline bool unchanged(const Ctx& x, const Row& r, int c) {
  if (c >= r.erased_from && c <= r.erased_to) return looks_same(next_at(x, r, c), r.erased);
  if (r.shown == nullptr) return looks_same(next_at(x, r, c), r.base);
  if (r.next[2 * c] == r.shown[2 * c] && r.next[2 * c + 1] == r.shown[2 * c + 1]) return true;
  return looks_same(next_at(x, r, c), cell_at(x, r.shown, c));
}

// Whether a character of the alternate set in cell c goes out as itself
// (Char::plain): where the plan says so, or where the cell is only written
// over on the way to another, so long as the set is off.
bool use_plain(const Ctx& x, const Emitter& e, const Row& r, int c) {
  const Cell cell = next_at(x, r, c);
  if (!cell.ch->alt || cell.ch->plain_len == 0) return false;
  if (e.pen.alt != 0 && *x.alt_used) return false;  // the set may be on
  return unchanged(x, r, c) || r.plan->test(r.row * x.cols + c);
}

// Writes cells [from, to] of a row: runs of equal cells are shortened
// where the terminal allows.
void put_stretch(const Ctx& x, Emitter& e, const Row& r, int from, int to) {
  move_to(x, e, r.row, from, true);
  int i = from;
  while (i <= to) {
    const Cell first = next_at(x, r, i);
    int end = i;
    while (end + 1 <= to && looks_same(next_at(x, r, end + 1), first)) ++end;
    Look keep;
    const bool plain = use_plain(x, e, r, i);
    put_cell(x, e, first, first.ch->blank ? ahead_of(x, r, end, keep) : nullptr, plain);
    if (end > i) {
      if (e.row < 0) move_to(x, e, r.row, i + 1);
      put_run(x, e, first, r.row, i + 1, end - i, end == to, plain);
    }
    i = end + 1;
  }
}

// Cost of reaching cell `next` of a row from just after cell `last`, by
// writing the cells between or by moving over them.
bool cheaper_to_write_gap(const Ctx& x, const Emitter& at, const Row& r, int last, int next) {
  if (next == last + 2) {
    // One cell of one byte in the pen as it is: no move takes fewer bytes.
    const Cell gap = next_at(x, r, last + 1);
    const Look& pen = at.pen.look;
    constexpr uint8_t kShown = static_cast<uint8_t>(~(kBold | kAltChars));
    const bool same = gap.ch->blank ? !(gap.look.attrs & kReverse) && gap.look.bg == pen.bg &&
                                          (gap.look.attrs & kShown) == (pen.attrs & kShown)
                                    : !gap.ch->alt && gap.look == pen;
    if (at.pen.known && same && gap.ch->len == 1) return true;
  }
  Emitter write = at, jump = at;
  write.out = jump.out = nullptr;
  write.len = jump.len = 0;
  move_to(x, jump, r.row, next, true);
  put_cell(x, jump, next_at(x, r, next), nullptr, use_plain(x, jump, r, next));
  // Written until it takes more than the jump; the next character after
  // a run of blanks is looked for once.
  Look keep;
  const Look* ahead = nullptr;
  int ahead_at = -1;
  for (int c = last + 1; c <= next && write.len <= jump.len; ++c) {
    const Cell cell = next_at(x, r, c);
    if (cell.ch->blank && ahead_at <= c) {
      ahead = ahead_of(x, r, c, keep);
      ahead_at = c + 1;
      while (ahead_at < x.cols && next_at(x, r, ahead_at).ch->blank) ++ahead_at;
    }
    put_cell(x, write, cell, cell.ch->blank ? ahead : nullptr, use_plain(x, write, r, c));
  }
  return write.len <= jump.len;
}

void put_stretch_or_erase(const Ctx& x, Emitter& e, const Row& r, int from, int to);

// Writes the cells of columns [from, to] of a row that show otherwise, in
// stretches: a stretch goes on over cells that already show right where
// writing them costs less than moving over them. first_erase: a stretch
// may be erased first (put_stretch_or_erase).
void write_cells(const Ctx& x, Emitter& e, const Row& r, int from, int to, bool first_erase) {
  int c = from;
  while (c <= to) {
    if (unchanged(x, r, c)) {
      ++c;
      continue;
    }
    int end = c;
    // Prices a stretch from the pen its first cell leaves.
    Emitter at;
    at.pen.look = next_at(x, r, c).look;
    at.pen.known = true;
    at.pen.alt = e.pen.alt;
    for (;;) {
      int next = end + 1;
      while (next <= to && unchanged(x, r, next)) ++next;
      if (next > to) break;
      at.row = r.row;
      at.col = end + 1;
      if (next > end + 1 && !cheaper_to_write_gap(x, at, r, end, next)) break;
      at.pen.look = next_at(x, r, next).look;
      end = next;
    }
    if (first_erase)
      put_stretch_or_erase(x, e, r, c, end);
    else
      put_stretch(x, e, r, c, end);
    c = end + 1;
  }
}

// Erases cells [from, to] in the background bg, where the pen can be set
// to erase in it, and writes those of them that are not such blanks.
void erase_then_write(const Ctx& x, Emitter& e, const Row& r, int from, int to, int16_t bg) {
  static constexpr Char kBlank{};
  Cell blank{&kBlank, Look{-1, bg, 0}};
  Look keep;
  move_to(x, e, r.row, from);
  set_look(x, e, look_for(e, blank, ahead_of(x, r, from - 1, keep)));
  put(e, x.caps, expand(x.expansions, x.caps.ech, to - from + 1));
  Row erased = r;
  erased.erased_from = from;
  erased.erased_to = to;
  erased.erased = blank;
  write_cells(x, e, erased, from, to, false);
}

// Writes the stretch [from, to] of a row, or, where it takes fewer bytes,
// erases it first in one background (the pen's own, or that of blanks of
// the stretch) and writes what is not such a blank: the runs of blanks
// are then passed over, and blanks at the stretch's end in the pen's
// background need no change of the pen.
void put_stretch_or_erase(const Ctx& x, Emitter& e, const Row& r, int from, int to) {
  const Caps& caps = x.caps;
  if (caps.ech == nullptr || !caps.bce || !caps.colours || to <= from) {
    put_stretch(x, e, r, from, to);
    return;
  }
  // Erasing first can only pay where it spares writing two runs of blanks
  // or more, or blanks at the end in the pen's background (which would
  // need the pen changed back to them): the backgrounds worth trying.
  constexpr uint8_t kErases = kReverse | kBlink;  // erased cells have neither
  struct Kind {
    int16_t bg;
    int runs;
    bool tail;
  } kind[4];
  int kinds = 0;
  auto of = [&](int16_t bg) -> Kind* {
    for (int k = 0; k < kinds; ++k)
      if (kind[k].bg == bg) return &kind[k];
    if (kinds == 4) return nullptr;
    kind[kinds] = Kind{bg, 0, false};
    return &kind[kinds++];
  };
  int run = 0;
  int16_t run_bg = 0;
  for (int c = from; c <= to + 1; ++c) {
    bool erasable = false;
    Cell cell{};
    if (c <= to) {
      cell = next_at(x, r, c);
      erasable = cell.ch->blank && (cell.look.attrs & kErases) == 0 && !unchanged(x, r, c);
    }
    if (run > 0 && (!erasable || cell.look.bg != run_bg)) {
      Kind* k = of(run_bg);
      if (k != nullptr && run >= 2) ++k->runs;
      if (k != nullptr && c == to + 1) k->tail = true;
      run = 0;
    }
    if (erasable) {
      run_bg = cell.look.bg;
      ++run;
    }
  }
  const bool pen_erases = e.pen.known && (e.pen.look.attrs & kErases) == 0;
  int16_t tried[4];
  int tries = 0;
  for (int k = 0; k < kinds; ++k)
    if (kind[k].runs >= 2 || (kind[k].tail && pen_erases && kind[k].bg == e.pen.look.bg))
      tried[tries++] = kind[k].bg;
  if (tries == 0) {
    put_stretch(x, e, r, from, to);
    return;
  }
  // Each way is written into a buffer of its own (only counted where e
  // only counts); the cheapest one's bytes and state are then taken over,
  // or, should its buffer have run over, it is written again.
  struct Way {
    Emitter e;
    Output out;
    bool over = false, alt_used = false;
    char buf[2048];
  } ways[2];
  const bool used = *x.alt_used;
  auto attempt = [&](Way& w, int k) {  // k -1: as it is; else erased in tried[k]
    w.e = e;
    w.e.len = 0;
    w.e.out = nullptr;
    w.over = false;
    if (e.out != nullptr) {
      w.out =
          Output{w.buf, static_cast<int>(sizeof w.buf), 0,
                 [](void* over, const char*, int) { *static_cast<bool*>(over) = true; }, &w.over};
      w.e.out = &w.out;
    }
    *x.alt_used = used;
    if (k < 0)
      put_stretch(x, w.e, r, from, to);
    else
      erase_then_write(x, w.e, r, from, to, tried[k]);
    w.alt_used = *x.alt_used;
  };
  int best = 0, way = -1;
  attempt(ways[0], -1);
  for (int k = 0; k < tries; ++k) {
    attempt(ways[1 - best], k);
    if (ways[1 - best].e.len < ways[best].e.len) {
      best = 1 - best;
      way = k;
    }
  }
  const Way& w = ways[best];
  *x.alt_used = w.alt_used;
  if (w.over) {
    *x.alt_used = used;
    if (way < 0)
      put_stretch(x, e, r, from, to);
    else
      erase_then_write(x, e, r, from, to, tried[way]);
    return;
  }
  if (e.out != nullptr)
    put_bytes(e, w.buf, w.out.len);
  else
    e.len += w.e.len;
  e.row = w.e.row;
  e.col = w.e.col;
  e.pen = w.e.pen;
}

void write_row(const Ctx& x, Emitter& e, const Row& r) {
  write_cells(x, e, r, 0, x.cols - 1, true);
}

// The look most blanks have: clearing the screen in it leaves the fewest
// cells to write.
Look common_blank(const Ctx& x, Frame f) {
  // Blanks counted by attribute byte first, then by the look each gives.
  int by_attr[256] = {};
  for (int i = 0; i < f.rows * f.cols; ++i)
    if (x.look.chars[f.cells[2 * i]].blank) ++by_attr[f.cells[2 * i + 1]];
  constexpr int kKept = 32;  // distinct looks counted; screens have few
  Look looks[kKept];
  int count[kKept] = {};
  int kept = 0;
  for (int a = 0; a < 256; ++a) {
    const Look& look = x.look.looks[a];
    // Erased cells take the pen's colours and modes, but a reversed pen
    // erases in its plain background.
    if (by_attr[a] == 0 || (look.attrs & kReverse)) continue;
    int k = 0;
    while (k < kept && !(looks[k] == look)) ++k;
    if (k == kept) {
      if (kept == kKept) continue;
      looks[kept++] = look;
    }
    count[k] += by_attr[a];
  }
  int best = 0;
  for (int k = 1; k < kept; ++k)
    if (count[k] > count[best]) best = k;
  return kept > 0 ? looks[best] : Look{};
}

void flush(Output& out) {
  if (out.len > 0) out.spill(out.context, out.buf, out.len);
  out.len = 0;
}

Emitter emitter_of(const State& s, Output& out) {
  Emitter e;
  e.out = &out;
  e.row = s.row;
  e.col = s.col;
  e.pen = s.pen;
  return e;
}

// Whether the terminal takes several attribute parameters in one
// "\e[...m": its description shows one such sequence.
bool merges(const Caps& caps) {
  auto has_merged = [](const char* s) {
    if (s == nullptr) return false;
    for (const char* p = std::strstr(s, "\x1b["); p != nullptr; p = std::strstr(p + 1, "\x1b[")) {
      const char* q = p + 2;
      bool semicolon = false;
      while ((*q >= '0' && *q <= '9') || *q == ';') semicolon |= *q++ == ';';
      if (*q == 'm' && semicolon) return true;
    }
    return false;
  };
  return has_merged(caps.op) ||
         (caps.sgr != nullptr && has_merged(tiparm(caps.sgr, 1, 0, 1, 0, 0, 0, 0, 0, 0))) ||
         (caps.setaf != nullptr && has_merged(tiparm(caps.setaf, 200)));
}

// Which characters of the alternate set to write as themselves: the
// cheapest way through the frame's changed characters in reading order,
// with the set off or on. A character of the set costs a byte in it (a run
// of one repeated where the terminal repeats), or its own bytes outside
// it; switching costs smacs or rmacs; other characters need the set off;
// blanks show alike in both. Where the set's state is not known it is
// switched either way.
void plan_plain(const Ctx& x, const Emitter& e, const uint8_t* shown, const Cell& base, Frame next,
                Plan& plan) {
  const Caps& caps = x.caps;
  const int n = next.rows * next.cols;
  if (n > Plan::kCells || caps.smacs == nullptr || caps.rmacs == nullptr) return;
  struct Item {
    int16_t at, count;
    bool alt;
    uint8_t on_from_off : 1, off_from_on : 1;
  };
  static_assert(Plan::kCells < 32768, "cell numbers fit an Item");
  Item items[Plan::kCells];
  int count = 0;
  bool any_plain = false;
  for (int i = 0; i < n;) {
    if (x.look.chars[next.cells[2 * i]].blank ||
        (shown != nullptr && next.cells[2 * i] == shown[2 * i] &&
         next.cells[2 * i + 1] == shown[2 * i + 1])) {
      ++i;
      continue;
    }
    const Cell c = cell_at(x, next.cells, i);
    if (looks_same(c, shown == nullptr ? base : cell_at(x, shown, i))) {
      ++i;
      continue;
    }
    int end = i + 1;
    while (c.ch->alt && end < n && end % next.cols != 0) {
      const Cell d = cell_at(x, next.cells, end);
      if (!looks_same(d, c) || looks_same(d, shown == nullptr ? base : cell_at(x, shown, end)))
        break;
      ++end;
    }
    if (!c.ch->alt) end = i + 1;
    any_plain |= c.ch->alt && c.ch->plain_len > 0;
    items[count++] = Item{static_cast<int16_t>(i), static_cast<int16_t>(end - i), c.ch->alt, 0, 0};
    i = end;
  }
  if (!any_plain) return;
  const int on = cost(caps, caps.smacs), off = cost(caps, caps.rmacs);
  const bool known = e.pen.alt >= 0 || !*x.alt_used;
  long in_off = known ? (e.pen.alt == 1 ? kFar : 0) : off;
  long in_on = known ? (e.pen.alt == 1 ? 0 : kFar) : on;
  for (int k = 0; k < count; ++k) {
    Item& it = items[k];
    const Char& ch = x.look.chars[next.cells[2 * it.at]];
    if (!it.alt) {
      it.off_from_on = in_on + off < in_off;
      in_off = it.off_from_on ? in_on + off : in_off;
      in_on = kFar;
      continue;
    }
    int in_set = 1;
    if (it.count > 1) {
      int repeat = it.count - 1;
      if (caps.rep != nullptr && ch.len == 1) {
        const char* r = expand(x.expansions, caps.rep, static_cast<int>(ch.text[0]), it.count);
        if (r != nullptr && r[0] == ch.text[0] && cost(caps, r) - 1 < repeat)
          repeat = cost(caps, r) - 1;
      }
      in_set += repeat;
    }
    const long plain = ch.plain_len > 0 ? static_cast<long>(ch.plain_len) * it.count : kFar;
    it.on_from_off = in_off + on < in_on;
    const long to_on = (it.on_from_off ? in_off + on : in_on) + in_set;
    in_off = in_off + plain;
    in_on = to_on;
  }
  bool set_on = in_on < in_off;
  for (int k = count - 1; k >= 0; --k) {
    const Item& it = items[k];
    if (!it.alt) {
      set_on = it.off_from_on;
      continue;
    }
    if (!set_on) {
      for (int i = it.at; i < it.at + it.count; ++i) plan.set(i);
      continue;
    }
    set_on = !it.on_from_off;
  }
}

// The whole frame (shown null: after a clear in the commonest blank), then
// the cursor.
void paint(const Ctx& x, Emitter& e, const uint8_t* shown, Frame next, int row, int col,
           bool place_cursor) {
  const Caps& caps = x.caps;
  static constexpr Char kBlank{};
  Cell base{&kBlank, Look{}};
  if (shown == nullptr) {
    if (caps.bce && caps.colours) base.look = common_blank(x, next);
    set_look(x, e, base.look);
    put(e, caps, caps.clear);
    e.row = e.col = 0;
  }
  Plan plan;
  plan_plain(x, e, shown, base, next, plan);
  for (int r = 0; r < next.rows; ++r) {
    const int at = r * next.cols * 2;
    write_row(x, e, Row{next.cells + at, shown == nullptr ? nullptr : shown + at, base, r, &plan});
  }
  if (place_cursor) move_to(x, e, row, col);
}

void keep_state(State& s, const Emitter& e) {
  s.row = e.row;
  s.col = e.col;
  s.pen = e.pen;
}

}  // namespace

bool usable(const Caps& caps) {
  if (caps.cup == nullptr || caps.sgr0 == nullptr || caps.clear == nullptr) return false;
  return !caps.colours || (caps.setaf != nullptr && caps.setab != nullptr);
}

void encode(const Caps& caps, const Appearance& look, State& state, const uint8_t* shown,
            Frame next, int row, int col, bool place_cursor, Output& out) {
  Expansions expansions{};
  MoveMemo moves;
  const Ctx x{caps, look, next.rows, next.cols, merges(caps), &state.alt_used, &expansions, &moves};
  Emitter e = emitter_of(state, out);
  // Clearing and drawing anew where that takes fewer bytes than the
  // changes: both are priced first, without output.
  bool clear = shown == nullptr;
  if (!clear) {
    Emitter changes = e, anew = e;
    changes.out = anew.out = nullptr;
    paint(x, changes, shown, next, row, col, place_cursor);
    paint(x, anew, nullptr, next, row, col, place_cursor);
    clear = anew.len < changes.len;
  }
  paint(x, e, clear ? nullptr : shown, next, row, col, place_cursor);
  keep_state(state, e);
  flush(out);
}

void finish(const Caps& caps, State& state, int row, Output& out) {
  static constexpr Appearance kNone{};
  Expansions expansions{};
  MoveMemo moves;
  const Ctx x{caps, kNone, 0, 0, false, &state.alt_used, &expansions, &moves};
  Emitter e = emitter_of(state, out);
  if (e.pen.known || e.pen.alt != 0) {
    put(e, caps, caps.sgr0);
    if (e.pen.alt != 0 && caps.rmacs != nullptr) put(e, caps, caps.rmacs);
  }
  move_to(x, e, row, 0);
  flush(out);
  state = State{};
}

char32_t line_glyph(char letter) {
  struct Entry {
    char letter;
    char32_t glyph;
  };
  static constexpr Entry kGlyphs[] = {
      {'`', 0x25C6}, {'a', 0x2592}, {'f', 0x00B0}, {'g', 0x00B1}, {'j', 0x2518},
      {'k', 0x2510}, {'l', 0x250C}, {'m', 0x2514}, {'n', 0x253C}, {'o', 0x23BA},
      {'p', 0x23BB}, {'q', 0x2500}, {'r', 0x23BC}, {'s', 0x23BD}, {'t', 0x251C},
      {'u', 0x2524}, {'v', 0x2534}, {'w', 0x252C}, {'x', 0x2502}, {'y', 0x2264},
      {'z', 0x2265}, {'{', 0x03C0}, {'|', 0x2260}, {'}', 0x00A3}, {'~', 0x00B7},
  };
  for (const Entry& e : kGlyphs)
    if (e.letter == letter) return e.glyph;
  return 0;
}

}  // namespace cellwriter

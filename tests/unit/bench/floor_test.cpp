// The floor against an exhaustive search. On screens small enough, every
// sequence of the terminal's strings is tried, shortest first (Dijkstra
// over the whole state of the terminal: every cell, the cursor and a
// pending wrap, the pen, the character set), and the fewest bytes that
// bring the screen from one picture to the other must be the floor. The
// search knows nothing of the floor's reasoning: it simulates what each
// string does to the terminal.
#include "floor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

using bench::Charset;
using bench::kNone;
using bench::Pen;
using bench::Snapshot;
using bench::Terminal;

e2e::Cell cell(const std::string& text, int fg = -1, int bg = -1, bool bold = false,
               bool blink = false, bool reverse = false) {
  e2e::Cell c;
  c.text = text;
  c.fg = fg;
  c.bg = bg;
  c.bold = bold;
  c.blink = blink;
  c.reverse = reverse;
  return c;
}

// A screen from row texts (UTF-8, one character a cell) in one look, with
// per-cell looks from `looks` where given ('.' keeps the default look).
struct Look {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
};
Snapshot screen(const std::vector<std::string>& rows, int cols, const Look& look = {},
                const std::vector<std::string>& looks = {}, const std::map<char, Look>& key = {}) {
  Snapshot s;
  s.rows = static_cast<int>(rows.size());
  s.cols = cols;
  for (int r = 0; r < s.rows; ++r) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < rows[r].size();) {
      std::size_t len = 1;
      const unsigned char b = static_cast<unsigned char>(rows[r][i]);
      if (b >= 0xE0)
        len = 3;
      else if (b >= 0xC0)
        len = 2;
      chars.push_back(rows[r].substr(i, len));
      i += len;
    }
    for (int c = 0; c < cols; ++c) {
      Look l = look;
      if (r < static_cast<int>(looks.size()) && c < static_cast<int>(looks[r].size())) {
        const auto it = key.find(looks[r][c]);
        if (it != key.end()) l = it->second;
      }
      s.cells.push_back(cell(c < static_cast<int>(chars.size()) ? chars[c] : " ", l.fg, l.bg,
                             l.bold, l.blink, l.reverse));
    }
  }
  s.cursor_shown = false;
  s.pen = cell("");
  return s;
}

// ---- the exhaustive search ----

struct Search {
  const Terminal& t;
  int rows, cols, n;
  bool in_order;
  std::vector<e2e::Cell> want;
  std::vector<e2e::Cell> kinds;  // every cell content met so far; index 0: not known
  std::vector<Pen> pens;         // every pen the search may set
  std::vector<std::string> glyphs;
  int place = -1;

  // The whole terminal, packed: every cell, the cursor, the pen and set.
  static constexpr int kMaxCells = 16;
  struct State {
    std::array<uint8_t, kMaxCells> cells{};
    int8_t cur = -1;  // -1: not known
    bool pending = false;
    int16_t pen = -1;  // -1: not known
    Charset cs = Charset::Unknown;
    int8_t low = 0;  // in reading order: where the next write or erase may start
    bool operator==(const State&) const = default;
  };
  struct Hash {
    std::size_t operator()(const State& s) const {
      std::size_t h = 1469598103934665603ull;
      for (uint8_t c : s.cells) h = (h ^ c) * 1099511628211ull;
      for (int x : {static_cast<int>(s.cur), static_cast<int>(s.pending), static_cast<int>(s.pen),
                    static_cast<int>(s.cs), static_cast<int>(s.low)})
        h = (h ^ static_cast<std::size_t>(x + 7)) * 1099511628211ull;
      return h;
    }
  };

  Search(const Terminal& term, const Snapshot& to, bool order)
      : t(term),
        rows(to.rows),
        cols(to.cols),
        n(to.rows * to.cols),
        in_order(order),
        want(to.cells) {
    kinds.push_back(cell("?"));
    // Every colour and mode the new picture has, in any combination, and
    // bold anywhere (it does not show on a blank).
    std::vector<int> fgs{-1}, bgs{-1}, modes{0, 1};
    auto add = [](std::vector<int>& v, int x) {
      if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
    };
    for (const e2e::Cell& c : want) {
      add(fgs, c.fg);
      add(bgs, c.bg);
      add(modes, (c.bold ? 1 : 0) | (c.blink ? 2 : 0) | (c.reverse ? 4 : 0));
      add(modes, (c.bold ? 0 : 1) | (c.blink ? 2 : 0) | (c.reverse ? 4 : 0));
      if (std::find(glyphs.begin(), glyphs.end(), c.text) == glyphs.end()) glyphs.push_back(c.text);
    }
    if (std::find(glyphs.begin(), glyphs.end(), " ") == glyphs.end()) glyphs.emplace_back(" ");
    for (int fg : fgs)
      for (int bg : bgs)
        for (int m : modes) pens.push_back(Pen{fg, bg, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0});
    if (to.cursor_shown) place = (to.cursor_row - 1) * cols + to.cursor_col - 1;
  }

  std::unordered_map<int, int> pen_memo;
  int pen_cost(int from, Charset cs, int to, Charset want_cs) {
    const int key =
        ((from + 1) * 4 + static_cast<int>(cs)) * 4096 + to * 4 + static_cast<int>(want_cs);
    const auto it = pen_memo.find(key);
    if (it != pen_memo.end()) return it->second;
    const int c = t.pen_cost(from < 0 ? nullptr : &pens[from], cs, pens[to], want_cs);
    pen_memo[key] = c;
    return c;
  }

  uint8_t kind(const e2e::Cell& c) {
    for (std::size_t i = 1; i < kinds.size(); ++i) {
      const e2e::Cell& k = kinds[i];
      if (k.text == c.text && k.fg == c.fg && k.bg == c.bg && k.bold == c.bold &&
          k.blink == c.blink && k.reverse == c.reverse)
        return static_cast<uint8_t>(i);
    }
    kinds.push_back(c);
    return static_cast<uint8_t>(kinds.size() - 1);
  }

  // A lower bound of the bytes still to come, for an A* search: a byte for
  // each run of wrong cells that one string could mend (a repeat may mend
  // several runs of a row, for no less than a repeat costs; one erasure
  // mends every blank of its background), the bytes of a character that
  // only UTF-8 shows, and an attribute string for each look still to be
  // written that the pen is not in.
  int rest(const State& s) const {
    int bytes = 0;
    std::vector<int> looks, blank_bgs;
    std::map<std::pair<int, int>, int> runs;  // (row, look and character) -> runs
    auto look_of = [](const e2e::Cell& w) {
      return (w.fg + 2) * 4096 + (w.bg + 2) * 8 + w.bold * 4 + w.blink * 2 + w.reverse;
    };
    auto wrong = [&](int i) {
      return i >= (in_order ? s.low : 0) &&
             (s.cells[i] == 0 || !bench::shows(want[i], kinds[s.cells[i]]));
    };
    for (int i = 0; i < n; ++i) {
      if (!wrong(i)) continue;
      const e2e::Cell& w = want[i];
      if (w.text == " " && !w.reverse) {
        if (std::find(blank_bgs.begin(), blank_bgs.end(), w.bg) == blank_bgs.end())
          blank_bgs.push_back(w.bg);
        continue;
      }
      const int one =
          std::min(t.glyph_bytes(w.text, Charset::Normal), t.glyph_bytes(w.text, Charset::Line));
      if (one > 1) {
        bytes += one;
      } else {
        const bool joins = i % cols != 0 && wrong(i - 1) && want[i - 1].text == w.text &&
                           look_of(want[i - 1]) == look_of(w);
        const int glyph =
            static_cast<int>(std::find(glyphs.begin(), glyphs.end(), w.text) - glyphs.begin());
        if (!joins) ++runs[{i / cols, look_of(w) * 64 + glyph}];
      }
      const int look = look_of(w);
      const bool pen_has =
          s.pen >= 0 && look_of(cell("", pens[s.pen].fg, pens[s.pen].bg, pens[s.pen].bold,
                                     pens[s.pen].blink, pens[s.pen].reverse)) == look;
      if (!pen_has && std::find(looks.begin(), looks.end(), look) == looks.end()) {
        looks.push_back(look);
        bytes += cheapest_sgr;
      }
    }
    int cheapest_rep = kNone;
    for (int k = 2; k < static_cast<int>(t.rep.size()); ++k)
      cheapest_rep = std::min(cheapest_rep, t.rep[k]);
    for (const auto& [row_look, count] : runs) bytes += std::min(count, cheapest_rep);
    return bytes + static_cast<int>(blank_bgs.size());
  }
  int cheapest_sgr = 1;
  std::unordered_map<State, State, Hash> parents;
  State goal;

  // The way found, a state a line, for a failure's message.
  std::string way() const {
    std::vector<State> path{goal};
    for (auto it = parents.find(goal); it != parents.end(); it = parents.find(it->second))
      path.push_back(it->second);
    std::string out;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      char line[96];
      const State& st = *it;
      const Pen p = st.pen < 0 ? Pen{-9, -9} : pens[st.pen];
      std::snprintf(line, sizeof line, "cur %d%s pen %d/%d%c%c%c set %d low %d: ", st.cur,
                    st.pending ? "+" : "", p.fg, p.bg, p.bold ? 'B' : '-', p.blink ? 'K' : '-',
                    p.reverse ? 'R' : '-', static_cast<int>(st.cs), st.low);
      out += line;
      for (int i = 0; i < n; ++i) {
        const e2e::Cell& c = kinds[st.cells[i]];
        char look[32];
        std::snprintf(look, sizeof look, "(%d/%d%s)", c.fg, c.bg, c.reverse ? "R" : "");
        out += st.cells[i] == 0 ? std::string(1, '?') : c.text;
        out += look;
      }
      out += "\n";
    }
    return out;
  }

  bool done(const State& s) const {
    for (int i = 0; i < n; ++i)
      if (s.cells[i] == 0 || !bench::shows(want[i], kinds[s.cells[i]])) return false;
    return place < 0 || (s.cur == place && !s.pending);
  }

  // Each string the terminal has, applied to s: calls next(state, bytes).
  template <typename F>
  void each(const State& s, F next) {
    const int row = s.cur < 0 ? -1 : s.cur / cols, col = s.cur < 0 ? -1 : s.cur % cols;
    const bool known = s.cur >= 0 && !s.pending;
    auto moved = [&](int to, int bytes) {
      if (bytes >= kNone) return;
      State m = s;
      m.cur = to;
      m.pending = false;
      next(m, bytes);
    };
    // Absolute moves, from anywhere.
    for (int i = 0; i < n; ++i) moved(i, t.cup[i]);
    moved(0, t.home);
    moved((rows - 1) * cols, t.ll);
    if (known) {
      for (int c = 0; c < cols; ++c) moved(row * cols + c, t.hpa[c]);
      for (int r = 0; r < rows; ++r) moved(r * cols + col, t.vpa[r]);
      for (int k = 1; col + k < cols; ++k) moved(s.cur + k, t.cuf[k]);
      for (int k = 1; col - k >= 0; ++k) moved(s.cur - k, t.cub[k]);
      for (int k = 1; row + k < rows; ++k) moved(s.cur + k * cols, t.cud[k]);
      for (int k = 1; row - k >= 0; ++k) moved(s.cur - k * cols, t.cuu[k]);
      if (col + 1 < cols) moved(s.cur + 1, t.cuf1);
      if (col > 0) moved(s.cur - 1, t.cub1);
      if (row + 1 < rows) {
        moved(s.cur + cols, t.cud1);
        moved(s.cur + cols, t.ind);
        moved((row + 1) * cols, t.nel);
      }
      if (row > 0) {
        moved(s.cur - cols, t.cuu1);
        moved(s.cur - cols, t.ri);
      }
      moved(row * cols, t.cr);
      if (t.tabs > 0) {
        moved(row * cols + std::min(cols - 1, (col / t.tabs + 1) * t.tabs), t.ht);
        if (col > 0) moved(row * cols + (col - 1) / t.tabs * t.tabs, t.cbt);
      }
    }
    // Attribute strings matter only for what is written or erased next
    // (the cursor moves in any pen): each write and erase comes with the
    // change of pen and set that it is sent in.
    for (int p = 0; p < static_cast<int>(pens.size()); ++p)
      for (Charset cs : {Charset::Normal, Charset::Line, Charset::Unknown}) {
        if (cs == Charset::Unknown && s.cs != Charset::Unknown) continue;
        const int change = p == s.pen && cs == s.cs ? 0 : pen_cost(s.pen, s.cs, p, cs);
        if (change >= kNone) continue;
        if (cs != Charset::Unknown) write(s, p, cs, change, next);
        if (cs == s.cs || s.cs == Charset::Unknown) erase(s, p, cs, change, next);
      }
  }

  // Characters, and repeats of one, in pen p and set cs.
  template <typename F>
  void write(const State& s, int p, Charset cs, int change, F next) {
    const int at = s.pending ? s.cur + 1 : s.cur;
    if (s.cur < 0 || at >= n || (in_order && at < s.low)) return;
    const Pen& pen = pens[p];
    for (const std::string& g : glyphs) {
      const int bytes = t.glyph_bytes(g, cs);
      if (bytes >= kNone) continue;
      const e2e::Cell c = cell(g, pen.fg, pen.bg, pen.bold, pen.blink, pen.reverse);
      // In reading order a cell written is never written again: it must
      // come out right.
      if (in_order && !bench::shows(want[at], c)) continue;
      const uint8_t made = kind(c);
      const int row_end = (at / cols + 1) * cols;
      for (int copies = 1; at + copies <= row_end; ++copies) {
        if (in_order && copies > 1 && !bench::shows(want[at + copies - 1], c)) break;
        const int cost = copies == 1 ? bytes : bytes == 1 ? t.rep[copies] : kNone;
        if (cost >= kNone) continue;
        State m = s;
        m.pen = static_cast<int16_t>(p);
        m.cs = cs;
        for (int i = at; i < at + copies; ++i) m.cells[i] = made;
        const int last = at + copies - 1;
        m.pending = false;
        if (last % cols != cols - 1) {
          m.cur = static_cast<int8_t>(last + 1);
        } else if (t.am && t.xenl) {
          m.cur = static_cast<int8_t>(last);
          m.pending = true;
        } else if (t.am) {
          if (last == n - 1) continue;  // it would scroll
          m.cur = static_cast<int8_t>(last + 1);
        } else {
          m.cur = static_cast<int8_t>(last);
        }
        m.low = static_cast<int8_t>(last + 1);
        next(m, change + cost);
      }
    }
  }

  // Erasing, in a pen that erases alike on every terminal.
  template <typename F>
  void erase(const State& s, int p, Charset cs, int change, F next) {
    const Pen& pen = pens[p];
    if (pen.reverse || pen.blink || (!t.bce && pen.bg >= 0)) return;
    const uint8_t blank = kind(cell(" ", -1, t.bce ? pen.bg : -1));
    auto blanks = [&](int from, int to, int bytes, int cur) {
      if (bytes >= kNone) return;
      State m = s;
      m.pen = static_cast<int16_t>(p);
      m.cs = cs;
      for (int i = from; i < to; ++i) m.cells[i] = blank;
      m.cur = static_cast<int8_t>(cur);
      m.pending = false;
      if (in_order) m.low = static_cast<int8_t>(from);
      next(m, change + bytes);
    };
    if (!in_order || s.low == 0) blanks(0, n, t.clear, 0);
    const bool known = s.cur >= 0 && !s.pending;
    if (!known || (in_order && s.cur < s.low)) return;
    const int row = s.cur / cols, col = s.cur % cols;
    for (int k = 1; col + k <= cols; ++k) blanks(s.cur, s.cur + k, t.ech[k], s.cur);
    blanks(s.cur, (row + 1) * cols, t.el, s.cur);
    blanks(s.cur, n, t.ed, s.cur);
  }

  // The fewest bytes from `from` (everything unknown for a first frame),
  // or kNone when none is at most `limit`.
  long run(const Snapshot& from, bool first, long limit) {
    std::vector<State> starts;
    State s;
    if (first) {
      starts.push_back(s);
    } else {
      for (int i = 0; i < n; ++i) s.cells[i] = kind(from.cells[i]);
      s.cur = static_cast<int8_t>((from.cursor_row - 1) * cols + from.cursor_col - 1);
      const Pen p{from.pen.fg, from.pen.bg, from.pen.bold, from.pen.blink, from.pen.reverse};
      s.pen = static_cast<int16_t>(std::find(pens.begin(), pens.end(), p) - pens.begin());
      if (s.pen == static_cast<int>(pens.size())) pens.push_back(p);
      for (Charset cs : {Charset::Normal, Charset::Line}) {
        s.cs = cs;
        starts.push_back(s);
      }
    }
    // The cheapest attribute string of all.
    cheapest_sgr = kNone;
    for (const Pen& a : pens)
      for (const Pen& b : pens)
        if (!(a == b))
          for (Charset cs : {Charset::Normal, Charset::Line})
            cheapest_sgr = std::min(cheapest_sgr, t.pen_cost(&a, cs, b, cs));
    // A*: (bytes so far + the least still to come, bytes so far, state).
    using Item = std::tuple<long, long, State>;
    auto later = [](const Item& a, const Item& b) { return std::get<0>(a) > std::get<0>(b); };
    std::priority_queue<Item, std::vector<Item>, decltype(later)> queue(later);
    std::unordered_map<State, long, Hash> best;
    parents.clear();
    for (const State& st : starts) {
      best[st] = 0;
      queue.emplace(rest(st), 0, st);
    }
    while (!queue.empty()) {
      // Copies, not bindings: the lambda below captures them.
      const long cost = std::get<1>(queue.top());
      const State cur = std::get<2>(queue.top());
      queue.pop();
      if (best[cur] < cost) continue;
      if (done(cur)) {
        goal = cur;
        return cost;
      }
      each(cur, [&](const State& m, int bytes) {
        const long c = cost + bytes;
        if (c > limit) return;
        // In reading order the cells passed are done: they must be right.
        if (in_order)
          for (int i = cur.low; i < m.low; ++i)
            if (m.cells[i] == 0 || !bench::shows(want[i], kinds[m.cells[i]])) return;
        const auto [it, added] = best.try_emplace(m, c);
        if (!added) {
          if (it->second <= c) return;
          it->second = c;
        }
        const long f = c + rest(m);
        parents[m] = cur;
        if (f <= limit) queue.emplace(f, c, m);
      });
    }
    return kNone;
  }
};

long exhaustive(const Terminal& t, const Snapshot& from, const Snapshot& to, bool first, long limit,
                bool in_order = true, std::string* way = nullptr) {
  Search s(t, to, in_order);
  const long bytes = s.run(from, first, limit);
  if (way != nullptr && bytes < kNone) *way = s.way();
  return bytes;
}

// Terminal descriptions for a small screen.
Terminal term(const char* name, int rows, int cols, bool line_set = false) {
  static std::map<std::string, std::unique_ptr<bench::Terminfo>> loaded;
  auto& ti = loaded[name];
  if (!ti) ti = std::make_unique<bench::Terminfo>(name);
  bench::Glyphs g;
  g.line_set = line_set;
  return bench::describe(*ti, rows, cols, g);
}

// ---- the attribute strings alone ----

// The cheapest way between two pens, searched over single strings and
// merged groups of parameters.
TEST(FloorPens, ShortestAttributeChangeIsTheShortestOfAllStrings) {
  for (const char* name : {"xterm-256color", "linux", "screen", "vt100"}) {
    const Terminal t = term(name, 2, 4);
    const bench::Sgr& g = t.sgr;
    const bool colours = g.setaf[1].len < kNone;
    std::vector<int> palette = colours ? std::vector<int>{-1, 1, 4, 11} : std::vector<int>{-1};
    std::vector<Pen> pens;
    for (int fg : palette)
      for (int bg : palette)
        for (int m = 0; m < 8; ++m)
          if (bg < 8) pens.push_back(Pen{fg, bg, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0});
    // Strings: what each does to a pen and set.
    struct Step {
      int bytes;
      std::function<bool(Pen&, Charset&)> apply;  // false: not from this pen
    };
    std::vector<Step> steps;
    auto add = [&](int bytes, std::function<bool(Pen&, Charset&)> f) {
      if (bytes < kNone) steps.push_back(Step{bytes, std::move(f)});
    };
    add(g.reset.len, [&](Pen& p, Charset& cs) {
      p = Pen{};
      if (g.reset_charset) cs = Charset::Normal;
      return true;
    });
    add(g.bold.len, [](Pen& p, Charset&) { return p.bold = true; });
    add(g.blink.len, [](Pen& p, Charset&) { return p.blink = true; });
    add(g.rev.len, [](Pen& p, Charset&) { return p.reverse = true; });
    add(g.rev_off.len, [](Pen& p, Charset&) { return !(p.reverse = false); });
    add(g.op.len, [](Pen& p, Charset&) { return (p.fg = p.bg = -1) == -1; });
    add(t.smacs, [](Pen&, Charset& cs) { return (cs = Charset::Line) == Charset::Line; });
    add(t.rmacs, [](Pen&, Charset& cs) { return (cs = Charset::Normal) == Charset::Normal; });
    for (int c : palette) {
      if (c < 0) continue;
      add(g.setaf[c].len, [c](Pen& p, Charset&) { return (p.fg = c) == c; });
      add(g.setab[c].len, [c](Pen& p, Charset&) { return (p.bg = c) == c; });
    }
    for (int m = 0; m < 16; ++m)
      add(g.sgr[m], [&, m](Pen& p, Charset& cs) {
        p.bold = m & 1;
        p.blink = (m >> 1) & 1;
        p.reverse = (m >> 2) & 1;
        if (g.sgr_colours) p.fg = p.bg = -1;
        if (g.sgr_charset) cs = m & 8 ? Charset::Line : Charset::Normal;
        return g.sgr_charset || !(m & 8);
      });
    // Merged groups: a reset, op, rmso, the modes and one colour each, in
    // the order that gives each its effect.
    if (g.merge) {
      std::vector<std::pair<const bench::SgrPart*, std::function<void(Pen&)>>> atoms{
          {&g.reset, [](Pen& p) { p = Pen{}; }},
          {&g.op, [](Pen& p) { p.fg = p.bg = -1; }},
          {&g.rev_off, [](Pen& p) { p.reverse = false; }},
          {&g.bold, [](Pen& p) { p.bold = true; }},
          {&g.blink, [](Pen& p) { p.blink = true; }},
          {&g.rev, [](Pen& p) { p.reverse = true; }}};
      std::vector<int> fgs{-2}, bgs{-2};
      for (int c : palette)
        if (c >= 0) fgs.push_back(c), bgs.push_back(c);
      for (int mask = 0; mask < 64; ++mask)
        for (int fg : fgs)
          for (int bg : bgs) {
            std::vector<const bench::SgrPart*> parts;
            std::vector<std::function<void(Pen&)>> effects;
            for (int a = 0; a < 6; ++a)
              if (mask >> a & 1) {
                parts.push_back(atoms[a].first);
                effects.push_back(atoms[a].second);
              }
            if (fg >= 0) {
              parts.push_back(&g.setaf[fg]);
              effects.emplace_back([fg](Pen& p) { p.fg = fg; });
            }
            if (bg >= 0) {
              parts.push_back(&g.setab[bg]);
              effects.emplace_back([bg](Pen& p) { p.bg = bg; });
            }
            if (parts.size() < 2) continue;
            int bytes = 2 + static_cast<int>(parts.size());
            bool ok = true;
            for (const bench::SgrPart* part : parts) {
              ok &= part->mergeable;
              bytes += static_cast<int>(part->params.size());
            }
            if (!ok) continue;
            add(bytes, [effects](Pen& p, Charset&) {
              for (const auto& e : effects) e(p);
              return true;
            });
          }
    }
    if (g.reset_alone < kNone)
      add(g.reset_alone, [](Pen& p, Charset&) {
        p = Pen{};
        return true;
      });
    // Dijkstra over (pen, set) from each start.
    auto index = [&](const Pen& p, Charset cs) {
      const int i = static_cast<int>(std::find(pens.begin(), pens.end(), p) - pens.begin());
      return i == static_cast<int>(pens.size()) ? -1 : i * 2 + (cs == Charset::Line ? 1 : 0);
    };
    for (std::size_t from = 0; from < pens.size(); from += 3)
      for (Charset cs0 : {Charset::Normal, Charset::Line}) {
        std::vector<int> dist(pens.size() * 2, kNone);
        using Item = std::pair<int, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
        dist[index(pens[from], cs0)] = 0;
        q.emplace(0, index(pens[from], cs0));
        while (!q.empty()) {
          const auto [d, i] = q.top();
          q.pop();
          if (d > dist[i]) continue;
          for (const Step& st : steps) {
            Pen p = pens[i / 2];
            Charset cs = i % 2 ? Charset::Line : Charset::Normal;
            if (!st.apply(p, cs)) continue;
            const int j = index(p, cs);
            if (j < 0 || d + st.bytes >= dist[j]) continue;
            dist[j] = d + st.bytes;
            q.emplace(dist[j], j);
          }
        }
        for (std::size_t to = 0; to < pens.size(); ++to)
          for (Charset cs1 : {Charset::Normal, Charset::Line}) {
            const int searched = dist[index(pens[to], cs1)];
            const int found = t.pen_cost(&pens[from], cs0, pens[to], cs1);
            ASSERT_EQ(found, searched)
                << name << " from " << pens[from].fg << "/" << pens[from].bg << " "
                << pens[from].bold << pens[from].blink << pens[from].reverse << " set "
                << static_cast<int>(cs0) << " to " << pens[to].fg << "/" << pens[to].bg << " "
                << pens[to].bold << pens[to].blink << pens[to].reverse << " set "
                << static_cast<int>(cs1);
          }
      }
  }
}

// ---- whole screens ----

constexpr int kBlue = 4, kGrey = 7, kYellow = 11;

// Three looks the terminal can show, as the program's screens use them:
// text on the backdrop, a highlight, the terminal's own.
std::vector<Look> looks_for(const std::string& name) {
  if (name == "vt100") return {{}, {-1, -1, false, false, true}, {-1, -1, true}};
  if (name == "xterm-256color") return {{kGrey, kBlue}, {kYellow, kGrey}, {-1, -1}};
  return {{kGrey, kBlue}, {3, kGrey, true}, {-1, -1}};  // eight colours: bright is bold
}

struct Case {
  const char* what;
  const char* term;
  bool line_set;
  Snapshot from, to;
  bool first;
};

void expect_floor_is_the_search(const Case& c) {
  SCOPED_TRACE(std::string(c.what) + " on " + c.term);
  const Terminal t = term(c.term, c.to.rows, c.to.cols, c.line_set);
  const long floor = bench::paint_floor(t, c.from, c.to, c.first);
  ASSERT_LT(floor, kNone) << "the picture cannot be shown";
  // Nothing shorter, and the floor itself reached.
  std::string way;
  const long searched = exhaustive(t, c.from, c.to, c.first, floor, true, &way);
  EXPECT_EQ(floor, searched) << c.what << " on " << c.term << ", the search's way:\n" << way;
}

TEST(Floor, IsTheFewestBytesOfAnySequenceInReadingOrder) {
  const Snapshot blank = screen({"    ", "    "}, 4);
  std::vector<Case> cases;
  for (const char* name : {"xterm-256color", "linux", "screen", "vt100"}) {
    const Look a = looks_for(name)[0];
    const Look b = looks_for(name)[1];
    const std::map<char, Look> k{{'a', a}, {'b', b}};
    cases.push_back({"first frame: text on a background", name, false, blank,
                     screen({"ab  ", " c  "}, 4, a), true});
    cases.push_back({"first frame: two looks", name, false, blank,
                     screen({"F1x ", "  ab"}, 4, a, {"bbbb", "aaaa"}, k), true});
    cases.push_back({"one cell changes look", name, false, screen({"abc ", "    "}, 4, a),
                     screen({"abc ", "    "}, 4, a, {".b.."}, k), false});
    cases.push_back({"two changes with a gap", name, false, screen({"abcd", "efgh"}, 4, a),
                     screen({"Xbcd", "efgY"}, 4, a), false});
    cases.push_back({"a run of one character", name, false, screen({"    ", "    "}, 4, a),
                     screen({"xxxx", "    "}, 4, a), false});
    cases.push_back({"the end of a row blanked", name, false, screen({"abcd", "efgh"}, 4, a),
                     screen({"a   ", "efgh"}, 4, a), false});
    cases.push_back({"across the end of a row", name, false, screen({"    ", "    "}, 4, a),
                     screen({"   x", "y   "}, 4, a), false});
    cases.push_back({"the last cell of the screen", name, false, screen({"    ", "    "}, 4, a),
                     screen({"    ", "   z"}, 4, a), false});
    Snapshot place = screen({"ab  ", "    "}, 4, a);
    place.cursor_shown = true;
    place.cursor_row = 2;
    place.cursor_col = 3;
    cases.push_back(
        {"the cursor shown", name, false, screen({"a   ", "    "}, 4, a), place, false});
    cases.push_back({"lines from the line-drawing set", name, true, blank,
                     screen({"┌──┐", "└──┘"}, 4, a), true});
    cases.push_back({"lines in UTF-8", name, false, screen({"    ", "    "}, 4, a),
                     screen({"│──│", "    "}, 4, a), false});
  }
  for (const Case& c : cases) expect_floor_is_the_search(c);
}

// Random pictures: a few characters and looks, changed at random, on
// screens of two or three rows; first frames, and the cursor shown.
// FLOOR_ROUNDS=60 in the environment tries five times as many.
TEST(Floor, IsTheFewestBytesOnRandomChanges) {
  std::mt19937 rng(24);
  const char* glyphs[] = {" ", " ", "a", "b", "─"};
  const int rounds = std::getenv("FLOOR_ROUNDS") ? std::atoi(std::getenv("FLOOR_ROUNDS")) : 12;
  for (const char* name : {"xterm-256color", "linux", "screen", "vt100"}) {
    const std::vector<Look> looks = looks_for(name);
    for (int round = 0; round < rounds; ++round) {
      const int rows = round % 4 == 3 ? 3 : 2, cols = rows == 3 ? 3 : 3 + round % 3;
      Snapshot from = screen(std::vector<std::string>(rows), cols);
      Snapshot to = from;
      for (int i = 0; i < rows * cols; ++i) {
        const Look& f = looks[rng() % looks.size()];
        from.cells[i] = cell(glyphs[rng() % 4], f.fg, f.bg, f.bold, f.blink, f.reverse);
        if (rng() % 2) {
          to.cells[i] = from.cells[i];
        } else {
          const Look& l = looks[rng() % looks.size()];
          to.cells[i] = cell(glyphs[rng() % 5], l.fg, l.bg, l.bold, l.blink, l.reverse);
        }
      }
      from.cursor_row = 1 + static_cast<int>(rng() % rows);
      from.cursor_col = 1 + static_cast<int>(rng() % cols);
      const Look& pen = looks[rng() % looks.size()];
      from.pen = cell("", pen.fg, pen.bg, pen.bold, pen.blink, pen.reverse);
      if (rng() % 4 == 0) {
        to.cursor_shown = true;
        to.cursor_row = 1 + static_cast<int>(rng() % rows);
        to.cursor_col = 1 + static_cast<int>(rng() % cols);
      }
      expect_floor_is_the_search({"random", name, round % 3 == 0, from, to, round % 5 == 4});
    }
  }
}

}  // namespace

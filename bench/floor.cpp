#include "floor.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "platform/term/cell_writer.h"
#include "platform/term/glyphs.h"

namespace bench {

// ---- terminfo ----

Terminfo::Terminfo(const std::string& term) : name_(term) {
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
  if (cur_term == static_cast<TERMINAL*>(term_)) cur_term = nullptr;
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
std::string Terminfo::sgr(int bold, int blink, int reverse, int acs) const {
  const char* s = raw(term_, "sgr");
  // standout, underline, reverse, blink, dim, bold, invisible, protect, acs
  return s ? tiparm(s, 0, 0, reverse, blink, 0, bold, 0, 0, acs) : "";
}
bool Terminfo::flag(const char* cap) const {
  set_curterm(static_cast<TERMINAL*>(term_));
  return tigetflag(cap) > 0;
}
int Terminfo::num(const char* cap) const {
  set_curterm(static_cast<TERMINAL*>(term_));
  const int n = tigetnum(cap);
  return n >= 0 ? n : -1;
}

namespace {

// ---- the description as byte counts ----

// The string without its padding marks ("$<5>", "$<2.5*/>").
std::string unpadded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      std::size_t j = i + 2;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.' ||
                              s[j] == '*' || s[j] == '/'))
        ++j;
      if (j < s.size() && s[j] == '>' && j > i + 2) {
        i = j;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

int bytes_of(const std::string& s) {
  const std::string u = unpadded(s);
  return u.empty() ? kNone : static_cast<int>(u.size());
}

// "\e[" digits and semicolons "m": the parameters, else false.
bool csi_m(const std::string& s, std::string* params) {
  if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[' || s.back() != 'm') return false;
  for (std::size_t i = 2; i + 1 < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i])) && s[i] != ';') return false;
  *params = s.substr(2, s.size() - 3);
  return true;
}

// Whether the text holds an "\e[...m" with more than one parameter.
bool has_merged(const std::string& s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\x1b' || s[i + 1] != '[') continue;
    std::size_t j = i + 2;
    bool semicolon = false;
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';'))
      semicolon |= s[j++] == ';';
    if (j < s.size() && s[j] == 'm' && semicolon) return true;
  }
  return false;
}

SgrPart part_of(const std::string& expanded) {
  SgrPart p;
  const std::string s = unpadded(expanded);
  if (s.empty()) return p;
  p.len = static_cast<int>(s.size());
  p.mergeable = csi_m(s, &p.params) && !p.params.empty();
  return p;
}

void describe_sgr(const Terminfo& ti, Terminal& t) {
  Sgr& g = t.sgr;
  const std::string sgr0 = unpadded(ti.str("sgr0"));
  g.reset = part_of(sgr0);
  g.reset.params.assign(1, '0');  // assigned as a character: GCC 12 at -O2 misreads a literal
  for (const char* alone : {"\x1b[m", "\x1b[0m"})
    if (sgr0.find(alone) != std::string::npos) {
      g.reset_alone = static_cast<int>(std::strlen(alone));
      g.reset.mergeable = true;
      break;
    }
  auto ends = [&sgr0](const char* tail) {
    const std::size_t n = std::strlen(tail);
    return sgr0.size() >= n && sgr0.compare(sgr0.size() - n, n, tail) == 0;
  };
  g.reset_open = ends("\x1b[m") ? 2 : ends("\x1b[0m") ? 1 : 0;
  const std::string rmacs = unpadded(ti.str("rmacs"));
  g.reset_charset = !rmacs.empty() && sgr0.find(rmacs) != std::string::npos;
  g.bold = part_of(ti.str("bold"));
  g.blink = part_of(ti.str("blink"));
  g.rev = part_of(ti.str("rev"));
  // Leaving standout ends reverse where standout is reverse.
  if (!ti.str("smso").empty() && unpadded(ti.str("smso")) == unpadded(ti.str("rev")))
    g.rev_off = part_of(ti.str("rmso"));
  g.op = part_of(ti.str("op"));
  const int colours = std::min(ti.num("colors"), 256);
  g.setaf.assign(256, SgrPart{});
  g.setab.assign(256, SgrPart{});
  for (int c = 0; c < colours; ++c) {
    g.setaf[c] = part_of(ti.str("setaf", c));
    g.setab[c] = part_of(ti.str("setab", c));
  }
  g.sgr.fill(kNone);
  if (!ti.str("sgr").empty()) {
    for (int m = 0; m < 16; ++m) {
      const std::string u = unpadded(ti.sgr(m & 1, (m >> 1) & 1, (m >> 2) & 1, m >> 3));
      g.sgr[m] = u.empty() ? kNone : static_cast<int>(u.size());
      // Ending in an "\e[...m", it may take more parameters.
      const std::size_t csi = u.rfind("\x1b[");
      std::string params;
      g.sgr_open[m] = csi != std::string::npos && csi_m(u.substr(csi), &params) ? 1 : 0;
    }
    g.sgr_charset = ti.sgr(0, 0, 0, 1) != ti.sgr(0, 0, 0, 0);
    const std::string plain = unpadded(ti.sgr(0, 0, 0, 0));
    g.sgr_colours = plain.find("\x1b[0") != std::string::npos ||
                    plain.find("\x1b[m") != std::string::npos ||
                    plain.find("\x1b[;") != std::string::npos;
  }
  // The description shows that the terminal takes several parameters at once.
  g.merge = has_merged(unpadded(ti.str("op"))) || has_merged(unpadded(ti.sgr(1, 0, 1, 0))) ||
            has_merged(unpadded(ti.str("setaf", 200)));
}

}  // namespace

Glyphs utf8_glyphs(const Terminfo& ti) {
  const std::string smacs = ti.str("smacs"), sgr = ti.str("sgr");
  glyphs::Utf8AcsFacts facts;
  facts.no_utf8_acs = std::getenv("NCURSES_NO_UTF8_ACS");
  facts.u8 = ti.num("U8");
  facts.term = ti.name().c_str();
  facts.termcap = std::getenv("TERMCAP");
  facts.smacs = smacs.empty() ? nullptr : smacs.c_str();
  facts.sgr = sgr.empty() ? nullptr : sgr.c_str();
  Glyphs g;
  g.utf8 = true;
  g.line_set = glyphs::acs_in_utf8(facts);
  return g;
}

char line_letter(const std::string& acsc, const std::string& text) {
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const char32_t u = cellwriter::line_glyph(acsc[i]);
    if (u == 0) continue;
    if (e2e::utf8(u) == text) return acsc[i + 1];
  }
  return 0;
}

Terminal describe(const Terminfo& ti, int rows, int cols, const Glyphs& glyphs) {
  Terminal t;
  t.rows = rows;
  t.cols = cols;
  t.am = ti.flag("am");
  t.xenl = ti.flag("xenl");
  t.bce = ti.flag("bce");
  t.cup.assign(static_cast<std::size_t>(rows * cols), kNone);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) t.cup[r * cols + c] = bytes_of(ti.str("cup", r, c));
  t.hpa.assign(cols, kNone);
  for (int c = 0; c < cols; ++c) t.hpa[c] = bytes_of(ti.str("hpa", c));
  t.vpa.assign(rows, kNone);
  for (int r = 0; r < rows; ++r) t.vpa[r] = bytes_of(ti.str("vpa", r));
  t.cuf.assign(cols + 1, kNone);
  t.cub.assign(cols + 1, kNone);
  t.ech.assign(cols + 1, kNone);
  t.rep.assign(cols + 1, kNone);
  for (int n = 1; n <= cols; ++n) {
    t.cuf[n] = bytes_of(ti.str("cuf", n));
    t.cub[n] = bytes_of(ti.str("cub", n));
    t.ech[n] = bytes_of(ti.str("ech", n));
    // The string holds the character first, then the repeat.
    const std::string rep = unpadded(ti.str("rep", 'x', n));
    if (n >= 2 && rep.size() > 1 && rep[0] == 'x') t.rep[n] = static_cast<int>(rep.size());
  }
  t.cud.assign(rows + 1, kNone);
  t.cuu.assign(rows + 1, kNone);
  for (int n = 1; n <= rows; ++n) {
    t.cud[n] = bytes_of(ti.str("cud", n));
    t.cuu[n] = bytes_of(ti.str("cuu", n));
  }
  t.cuf1 = bytes_of(ti.str("cuf1"));
  t.cub1 = bytes_of(ti.str("cub1"));
  t.cud1 = bytes_of(ti.str("cud1"));
  t.cuu1 = bytes_of(ti.str("cuu1"));
  t.cr = bytes_of(ti.str("cr"));
  t.home = bytes_of(ti.str("home"));
  t.nel = bytes_of(ti.str("nel"));
  t.ind = bytes_of(ti.str("ind"));
  t.ri = bytes_of(ti.str("ri"));
  t.ll = bytes_of(ti.str("ll"));
  t.ht = bytes_of(ti.str("ht"));
  t.cbt = bytes_of(ti.str("cbt"));
  t.tabs = t.ht < kNone && ti.num("it") > 0 ? ti.num("it") : 0;
  t.el = bytes_of(ti.str("el"));
  t.ed = bytes_of(ti.str("ed"));
  t.clear = bytes_of(ti.str("clear"));
  t.smacs = bytes_of(ti.str("smacs"));
  t.rmacs = bytes_of(ti.str("rmacs"));
  const int enacs = bytes_of(ti.str("enacs"));
  t.enacs = enacs < kNone ? enacs : 0;
  describe_sgr(ti, t);
  t.utf8 = glyphs.utf8;
  const std::string acsc = ti.str("acsc");
  if ((glyphs.line_set || !glyphs.utf8) && t.smacs < kNone) {
    for (char32_t letter = 0x20; letter < 0x7F; ++letter) {
      const char32_t u = cellwriter::line_glyph(static_cast<char>(letter));
      if (u == 0) continue;
      const std::string utf8 = e2e::utf8(u);
      const char sent = line_letter(acsc, utf8);
      if (sent != 0) t.line[utf8] = sent;
    }
  }
  return t;
}

// ---- attributes ----

namespace {

// The parts that add what `to` has and `at` lacks, in the order attributes,
// foreground, background; false when `to` would need something taken away.
bool additions(const Sgr& g, const Pen& at, const Pen& to, std::vector<const SgrPart*>* parts) {
  if ((at.bold && !to.bold) || (at.blink && !to.blink) || (at.reverse && !to.reverse)) return false;
  if ((to.fg < 0 && at.fg >= 0) || (to.bg < 0 && at.bg >= 0)) return false;
  if (to.bold && !at.bold) parts->push_back(&g.bold);
  if (to.blink && !at.blink) parts->push_back(&g.blink);
  if (to.reverse && !at.reverse) parts->push_back(&g.rev);
  if (to.fg != at.fg) parts->push_back(to.fg < 256 ? &g.setaf[to.fg] : nullptr);
  if (to.bg != at.bg) parts->push_back(to.bg < 256 ? &g.setab[to.bg] : nullptr);
  for (const SgrPart* p : *parts)
    if (p == nullptr || p->len >= kNone) return false;
  return true;
}

int as_strings(const std::vector<const SgrPart*>& parts) {
  int n = 0;
  for (const SgrPart* p : parts) n += p->len;
  return n;
}

// One "\e[...m" holding the parameters of all parts; kNone if one of them
// cannot be merged.
int merged(const Sgr& g, const std::vector<const SgrPart*>& parts) {
  if (parts.empty()) return 0;
  if (parts.size() == 1 && parts[0] == &g.reset) return g.reset_alone;
  if (!g.merge) return parts.size() == 1 ? parts[0]->len : kNone;
  int n = 3 + static_cast<int>(parts.size()) - 1;
  for (const SgrPart* p : parts) {
    if (!p->mergeable) return kNone;
    n += static_cast<int>(p->params.size());
  }
  return n;
}

}  // namespace

PenChange Terminal::pen_change(const Pen* from, Charset cs, const Pen& to, Charset want) const {
  PenChange best;
  // open: 0, the last string sent cannot take more parameters; 1, it is an
  // "\e[...m"; 2, it is the reset "\e[m", which takes them after a "0".
  auto done = [&](int cost, Charset after, int open) {
    if (cost >= kNone) return;
    if (after != want) {
      if (want == Charset::Unknown) return;
      cost += want == Charset::Line ? smacs : rmacs;
    }
    best.cost = std::min(best.cost, cost);
    if (open > 0 && sgr.merge && cost < best.open_cost) {
      best.open_cost = cost;
      best.open_kind = open;
    }
  };
  if (from != nullptr && *from == to) done(0, cs, 0);
  const Sgr& g = sgr;
  const Pen plain;
  auto last_open = [&g](const std::vector<const SgrPart*>& parts) {
    if (parts.empty()) return 0;
    if (parts.back() == &g.reset) return g.reset_open;
    return parts.back()->mergeable ? 1 : 0;
  };
  // Ways that start with no reset, a reset string, or a merged reset; then
  // op and rmso as strings or merged, then what is still to add.
  for (int reset = 0; reset < 3; ++reset) {  // none, string, merged
    if (reset == 0 && from == nullptr) continue;
    if (reset > 0 && g.reset.len >= kNone) continue;
    for (int op = 0; op < 3; ++op) {
      if (op > 0 && g.op.len >= kNone) continue;
      for (int roff = 0; roff < 3; ++roff) {
        if (roff > 0 && g.rev_off.len >= kNone) continue;
        Pen at = reset > 0 ? plain : *from;
        if (op > 0) at.fg = at.bg = -1;
        if (roff > 0) at.reverse = false;
        std::vector<const SgrPart*> parts;
        if (!additions(g, at, to, &parts)) continue;
        // Strings first (a reset string first of all), then one merged
        // group: the order the effects need.
        int strings = 0;
        std::vector<const SgrPart*> group, sent;
        if (reset == 1) {
          strings += g.reset.len;
          sent.push_back(&g.reset);
        }
        if (reset == 2) group.push_back(&g.reset);
        if (op == 1) {
          if (reset == 2) continue;  // a string after the merged reset would come first
          strings += g.op.len;
          sent.push_back(&g.op);
        }
        if (op == 2) group.push_back(&g.op);
        if (roff == 1) {
          if (reset == 2 || op == 2) continue;
          strings += g.rev_off.len;
          sent.push_back(&g.rev_off);
        }
        if (roff == 2) group.push_back(&g.rev_off);
        const Charset after = reset == 1 && g.reset_charset ? Charset::Normal : cs;
        // The additions as strings (only where no merged part has to come
        // before them) or in the group.
        if (group.empty()) {
          std::vector<const SgrPart*> all = sent;
          all.insert(all.end(), parts.begin(), parts.end());
          done(strings + as_strings(parts), after, last_open(all));
        }
        std::vector<const SgrPart*> all = group;
        all.insert(all.end(), parts.begin(), parts.end());
        const bool alone = all.size() == 1 && all[0] == &g.reset;
        done(strings + merged(g, all), after, all.empty() ? last_open(sent) : alone ? 2 : 1);
        if (!group.empty() && !parts.empty())
          done(strings + merged(g, group) + as_strings(parts), after, last_open(parts));
      }
    }
  }
  // sgr: the modes exactly, the set chosen, the colours back to the
  // terminal's own; then the colours.
  for (int m = 0; m < 16; ++m) {
    if (g.sgr[m] >= kNone) continue;
    if ((m & 1) != to.bold || ((m >> 1) & 1) != to.blink || ((m >> 2) & 1) != to.reverse) continue;
    if (!g.sgr_charset && (m & 8)) continue;
    Pen at = to;
    if (g.sgr_colours) {
      at.fg = at.bg = -1;
    } else if (from == nullptr) {
      continue;
    } else {
      at.fg = from->fg;
      at.bg = from->bg;
    }
    const Charset after = g.sgr_charset ? (m & 8 ? Charset::Line : Charset::Normal) : cs;
    for (int op = 0; op < 3; ++op) {
      if (op > 0 && g.op.len >= kNone) continue;
      Pen c = at;
      if (op > 0) c.fg = c.bg = -1;
      std::vector<const SgrPart*> parts;
      if (!additions(g, c, to, &parts)) continue;
      if (op == 1 || op == 0) {
        const int head = g.sgr[m] + (op == 1 ? g.op.len : 0);
        done(head + as_strings(parts), after,
             parts.empty() && op == 0 ? g.sgr_open[m] : last_open(parts));
        if (!parts.empty()) done(head + merged(g, parts), after, 1);
      } else {
        std::vector<const SgrPart*> all{&g.op};
        all.insert(all.end(), parts.begin(), parts.end());
        done(g.sgr[m] + merged(g, all), after, 1);
      }
    }
  }
  return best;
}

int Terminal::absorb(int open_kind, const Pen& from, const Pen& to) const {
  if (open_kind == 0 || !sgr.merge) return kNone;
  if (to.bg != from.bg || to.blink != from.blink || to.reverse != from.reverse) return kNone;
  if (from.bold && !to.bold) return kNone;
  if (from == to) return 0;
  int n = open_kind == 2 ? 1 : 0;  // "\e[m" becomes "\e[0;...m"
  if (to.bold && !from.bold) {
    if (!sgr.bold.mergeable) return kNone;
    n += static_cast<int>(sgr.bold.params.size()) + 1;
  }
  if (to.fg != from.fg) {
    if (to.fg < 0 || to.fg >= 256 || !sgr.setaf[to.fg].mergeable) return kNone;
    n += static_cast<int>(sgr.setaf[to.fg].params.size()) + 1;
  }
  return n;
}

int Terminal::glyph_bytes(const std::string& text, Charset cs) const {
  if (cs == Charset::Line) {
    // The line-drawing set leaves the blank as it is.
    if (text == " ") return 1;
    const auto it = line.find(text);
    return it == line.end() ? kNone : 1;
  }
  if (cs != Charset::Normal) return kNone;
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x20 &&
      static_cast<unsigned char>(text[0]) < 0x7F)
    return 1;
  return utf8 ? static_cast<int>(text.size()) : kNone;
}

bool shows(const e2e::Cell& want, const e2e::Cell& have) {
  if (want.underline != have.underline) return false;
  if (want.text == " " && !want.reverse)
    return have.text == " " && !have.reverse && have.bg == want.bg && have.blink == want.blink;
  return want.text == have.text && want.fg == have.fg && want.bg == have.bg &&
         want.bold == have.bold && want.blink == have.blink && want.reverse == have.reverse;
}

namespace {

// ---- cursor moves ----

// The cheapest moves between any two cells: horizontal moves within a row,
// vertical ones within a column, nel (next row, first column), and the
// absolute ones (cup, home, ll) followed by relative ones.
struct Moves {
  int rows, cols;
  std::vector<int> h;       // [from col * cols + to col]
  std::vector<int> v, vn;   // [from row * rows + to row]; vn: through at least one nel
  std::vector<int> anchor;  // [cell]: from nowhere (the cursor not known)
  int widest = 0;           // the dearest anchor move

  explicit Moves(const Terminal& t) : rows(t.rows), cols(t.cols) {
    // Horizontal: a shortest path over the columns.
    h.assign(static_cast<std::size_t>(cols * cols), kNone);
    for (int s = 0; s < cols; ++s) {
      std::vector<int> d(cols, kNone);
      std::vector<bool> done(cols, false);
      d[s] = 0;
      for (int k = 0; k < cols; ++k) {
        int c = -1;
        for (int i = 0; i < cols; ++i)
          if (!done[i] && (c < 0 || d[i] < d[c])) c = i;
        if (c < 0 || d[c] >= kNone) break;
        done[c] = true;
        auto relax = [&](int to, int w) {
          if (to >= 0 && to < cols && w < kNone && d[c] + w < d[to]) d[to] = d[c] + w;
        };
        relax(0, t.cr);
        for (int to = 0; to < cols; ++to) relax(to, t.hpa[to]);
        for (int n = 1; c + n < cols; ++n) relax(c + n, t.cuf[n]);
        for (int n = 1; c - n >= 0; ++n) relax(c - n, t.cub[n]);
        relax(c + 1, t.cuf1);
        relax(c - 1, t.cub1);
        if (t.tabs > 0) {
          relax(std::min(cols - 1, (c / t.tabs + 1) * t.tabs), t.ht);
          if (c > 0) relax((c - 1) / t.tabs * t.tabs, t.cbt);
        }
      }
      for (int i = 0; i < cols; ++i) h[s * cols + i] = d[i];
    }
    // Vertical, without scrolling: ind and cud1 not on the last row, ri not
    // on the first; then the same through nel.
    auto vertical = [&](bool with_nel) {
      std::vector<int> out(static_cast<std::size_t>(rows * rows), kNone);
      for (int s = 0; s < rows; ++s) {
        // d[row][used nel]
        std::vector<int> d(static_cast<std::size_t>(rows * 2), kNone);
        std::vector<bool> done(d.size(), false);
        d[s * 2] = 0;
        for (;;) {
          int best = -1;
          for (int i = 0; i < static_cast<int>(d.size()); ++i)
            if (!done[i] && (best < 0 || d[i] < d[best])) best = i;
          if (best < 0 || d[best] >= kNone) break;
          done[best] = true;
          const int r = best / 2, used = best % 2;
          auto relax = [&](int to, int w, int u) {
            if (to < 0 || to >= rows || w >= kNone) return;
            const int k = to * 2 + u;
            if (d[best] + w < d[k]) d[k] = d[best] + w;
          };
          if (r + 1 < rows) {
            relax(r + 1, std::min(t.cud1, t.ind), used);
            if (with_nel) relax(r + 1, t.nel, 1);
          }
          if (r > 0) relax(r - 1, std::min(t.cuu1, t.ri), used);
          for (int n = 1; r + n < rows; ++n) relax(r + n, t.cud[n], used);
          for (int n = 1; r - n >= 0; ++n) relax(r - n, t.cuu[n], used);
          for (int to = 0; to < rows; ++to) relax(to, t.vpa[to], used);
        }
        for (int i = 0; i < rows; ++i) out[s * rows + i] = d[i * 2 + (with_nel ? 1 : 0)];
      }
      return out;
    };
    v = vertical(false);
    vn = vertical(true);
    // From nowhere: an absolute move, then relative ones.
    const int n = rows * cols;
    anchor.assign(static_cast<std::size_t>(n), kNone);
    auto from_anchor = [&](int at, int w) {
      if (w >= kNone) return;
      for (int to = 0; to < n; ++to) anchor[to] = std::min(anchor[to], w + relative(at, to));
    };
    for (int at = 0; at < n; ++at) from_anchor(at, t.cup[at]);
    from_anchor(0, t.home);
    from_anchor((rows - 1) * cols, t.ll);
    for (int to = 0; to < n; ++to)
      if (anchor[to] < kNone) widest = std::max(widest, anchor[to]);
  }

  int relative(int from, int to) const {
    const int r0 = from / cols, c0 = from % cols, r = to / cols, c = to % cols;
    const int plain = add(v[r0 * rows + r], h[c0 * cols + c]);
    const int through_nel = add(vn[r0 * rows + r], h[c]);
    return std::min(plain, through_nel);
  }
  static int add(int a, int b) { return a >= kNone || b >= kNone ? kNone : a + b; }

  // From cell `from` (-1: not known; pending: the cursor waits past the
  // last column of its row) to cell `to`; write: a character is written
  // there next, which after a pending wrap lands on the next row by itself.
  int cost(int from, bool pending, int to, bool write) const {
    if (pending) return write && to == from + 1 ? 0 : anchor[to];
    if (from < 0) return anchor[to];
    if (from == to) return 0;
    return std::min(anchor[to], relative(from, to));
  }
};

// ---- the dynamic programme ----

constexpr uint16_t kNoPen = 0xFFFF;  // the pen is not known
constexpr int kMaxCols = 128;

// A cell: a character (-1: not known) and a pen.
struct Cell {
  int glyph = -1;
  Pen pen;
};

// A set of the columns of one row.
struct Mask {
  std::array<uint64_t, kMaxCols / 64> w{};
  bool test(int c) const { return (w[c >> 6] >> (c & 63)) & 1; }
  void set(int c) { w[c >> 6] |= uint64_t{1} << (c & 63); }
  // Columns [from, to) as in `o`.
  void take(const Mask& o, int from, int to) {
    for (int i = 0; i < static_cast<int>(w.size()); ++i) {
      const int lo = std::max(from - i * 64, 0), hi = std::min(to - i * 64, 64);
      if (lo >= hi) continue;
      const uint64_t bits =
          (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) & (~uint64_t{0} << lo);
      w[i] = (w[i] & ~bits) | (o.w[i] & bits);
    }
  }
  // The first column at or after c that is not in the set.
  int first_clear(int c) const {
    for (int i = c >> 6; i < static_cast<int>(w.size()); ++i) {
      uint64_t free = ~w[i];
      if (i == c >> 6) free &= ~uint64_t{0} << (c & 63);
      if (free != 0) return i * 64 + __builtin_ctzll(free);
    }
    return kMaxCols;
  }
  void clear_below(int c) {
    for (int i = 0; i < static_cast<int>(w.size()); ++i) {
      const int lo = i * 64;
      if (c >= lo + 64)
        w[i] = 0;
      else if (c > lo)
        w[i] &= ~uint64_t{0} << (c - lo);
    }
  }
  bool within(const Mask& o) const {
    for (std::size_t i = 0; i < w.size(); ++i)
      if ((w[i] & ~o.w[i]) != 0) return false;
    return true;
  }
  bool operator==(const Mask&) const = default;
};

// The state of the terminal when the cells before the current one are done.
// Of the cells ahead only one thing matters: which of them already show
// what they should (anything else about them is written over anyway). For
// the current row that is `fine`; the rows below are as they were, or all
// erased in one background after an ed or a clear (`base`).
struct Key {
  int16_t cur = -1;      // the cursor's cell, -1: not known
  bool pending = false;  // it waits past the last column of cur's row
  bool moved = false;    // it has just been moved here: it writes or erases next
  Charset cs = Charset::Unknown;
  uint8_t open = 0;  // the last "\e[...m" may still take a foreground or bold (Terminal::absorb)
  uint16_t pen = kNoPen;
  int8_t base = -1;  // the rows below as they were (-1) or erased in backgrounds[base]
  Mask fine;         // the current row's cells from here on that show right
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  static uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
  }
  std::size_t operator()(const Key& k) const {
    uint64_t h = static_cast<uint64_t>(static_cast<uint16_t>(k.cur)) |
                 static_cast<uint64_t>(k.pending) << 16 | static_cast<uint64_t>(k.moved) << 17 |
                 static_cast<uint64_t>(k.cs) << 18 | static_cast<uint64_t>(k.open) << 20 |
                 static_cast<uint64_t>(k.pen) << 24 | static_cast<uint64_t>(k.base + 1) << 40;
    h = mix(h);
    for (uint64_t x : k.fine.w) h = mix(h ^ x);
    return static_cast<std::size_t>(h);
  }
};

using States = std::unordered_map<Key, int, KeyHash>;

struct Solver {
  const Terminal& t;
  const Moves moves;
  int cols, n;
  std::vector<std::string> glyphs;  // id -> text
  int blank = 0;                    // the id of " "
  std::vector<Cell> want, was;
  std::vector<Pen> pens;  // pen ids
  std::map<std::tuple<int, int, bool, bool, bool>, int> pen_ids;
  std::vector<int> backgrounds;  // what an erase may leave, by index
  // [b + 1][row]: the cells of the row that the content (b = -1: as it
  // was; else erased in backgrounds[b]) shows right.
  std::vector<std::vector<Mask>> row_fine;
  // [b + 1][i]: the first cell at or after i that the content does not show right.
  std::vector<std::vector<int>> next_bad;
  // [(a + 1) * bases + b + 1][i]: some cell at or after i that content a
  // does not show right, content b does.
  std::vector<std::vector<bool>> helps;
  // [(a + 1) * bases + b + 1][i]: every cell at or after i that content a
  // shows right, content b does too.
  std::vector<std::vector<bool>> covers;
  int bases() const { return static_cast<int>(backgrounds.size()) + 1; }
  std::unordered_map<uint64_t, PenChange> pen_memo;
  std::vector<States> at;

  Solver(const Terminal& term, const Snapshot& from, const Snapshot& to, bool first)
      : t(term), moves(term), cols(term.cols), n(term.rows * term.cols) {
    std::map<std::string, int> ids;
    auto id = [&](const std::string& s) {
      const auto it = ids.find(s);
      if (it != ids.end()) return it->second;
      glyphs.push_back(s);
      return ids[s] = static_cast<int>(glyphs.size()) - 1;
    };
    blank = id(" ");
    want.resize(n);
    was.resize(n);
    std::vector<int> bgs{-1};
    for (int i = 0; i < n; ++i) {
      want[i] = Cell{id(to.cells[i].text), pen_of(to.cells[i])};
      if (!first) was[i] = Cell{id(from.cells[i].text), pen_of(from.cells[i])};
      if (std::find(bgs.begin(), bgs.end(), want[i].pen.bg) == bgs.end())
        bgs.push_back(want[i].pen.bg);
    }
    for (int bg : bgs)
      if (t.bce || bg < 0) backgrounds.push_back(bg);
    const int bases = static_cast<int>(backgrounds.size()) + 1;
    next_bad.assign(bases, std::vector<int>(n + 1, n));
    row_fine.assign(bases, std::vector<Mask>(t.rows));
    for (int b = -1; b + 1 < bases; ++b) {
      std::vector<int>& nb = next_bad[b + 1];
      for (int i = n - 1; i >= 0; --i) {
        const Cell have = b < 0 ? was[i] : erased(backgrounds[b]);
        const bool ok = fine(want[i], have);
        nb[i] = ok ? nb[i + 1] : i;
        if (ok) row_fine[b + 1][i / cols].set(i % cols);
      }
    }
    covers.assign(bases * bases, std::vector<bool>(n + 1, true));
    for (int a = -1; a + 1 < bases; ++a)
      for (int b = -1; b + 1 < bases; ++b) {
        std::vector<bool>& c = covers[(a + 1) * bases + b + 1];
        for (int i = n - 1; i >= 0; --i) {
          const bool lost = next_bad[a + 1][i] != i && next_bad[b + 1][i] == i;
          c[i] = !lost && c[i + 1];
        }
      }
    helps.assign(bases * bases, std::vector<bool>(n + 1, false));
    for (int a = -1; a + 1 < bases; ++a)
      for (int b = -1; b + 1 < bases; ++b) {
        std::vector<bool>& h = helps[(a + 1) * bases + b + 1];
        for (int i = n - 1; i >= 0; --i) {
          const bool here = next_bad[a + 1][i] == i && next_bad[b + 1][i] != i;
          h[i] = here || h[i + 1];
        }
      }
    at.resize(n + 1);
  }

  static Pen pen_of(const e2e::Cell& c) { return Pen{c.fg, c.bg, c.bold, c.blink, c.reverse}; }

  uint16_t pen_id(const Pen& p) {
    const auto key = std::make_tuple(p.fg, p.bg, p.bold, p.blink, p.reverse);
    const auto it = pen_ids.find(key);
    if (it != pen_ids.end()) return static_cast<uint16_t>(it->second);
    pens.push_back(p);
    pen_ids[key] = static_cast<int>(pens.size()) - 1;
    return static_cast<uint16_t>(pens.size() - 1);
  }

  Cell erased(int bg) const { return Cell{blank, Pen{-1, bg, false, false, false}}; }

  bool fine(const Cell& w, const Cell& h) const {
    if (h.glyph < 0) return false;
    if (w.glyph == blank && !w.pen.reverse)
      return h.glyph == blank && !h.pen.reverse && h.pen.bg == w.pen.bg &&
             h.pen.blink == w.pen.blink;
    return w.glyph == h.glyph && w.pen == h.pen;
  }

  PenChange change(uint16_t from, Charset cs, uint16_t to, Charset want_cs) {
    const uint64_t key = (static_cast<uint64_t>(from) << 40) | (static_cast<uint64_t>(cs) << 32) |
                         (static_cast<uint64_t>(to) << 8) | static_cast<uint64_t>(want_cs);
    const auto it = pen_memo.find(key);
    if (it != pen_memo.end()) return it->second;
    const Pen* f = from == kNoPen ? nullptr : &pens[from];
    const PenChange c = t.pen_change(f, cs, pens[to], want_cs);
    pen_memo[key] = c;
    return c;
  }

  // The first cell at or after p that does not show right.
  int first_bad(const Key& k, int p) const {
    if (p >= n) return n;
    const int row_start = p / cols * cols;
    const int c = k.fine.first_clear(p - row_start);
    return c < cols ? row_start + c : next_bad[k.base + 1][row_start + cols];
  }

  // The key as it stands at cell x (x >= p): entering a new row, its cells
  // are those of the base.
  void advance(Key& k, int p, int x) const {
    if (x >= n) {
      k.fine = Mask{};
      return;
    }
    if (x / cols != p / cols) k.fine = row_fine[k.base + 1][x / cols];
    k.fine.clear_below(x % cols);
  }

  void offer(int p, const Key& k, int cost, std::vector<Key>* again, int now) {
    if (cost >= kNone) return;
    const auto [it, added] = at[p].try_emplace(k, cost);
    if (!added) {
      if (it->second <= cost) return;
      it->second = cost;
    }
    if (p == now && again != nullptr) again->push_back(k);
  }

  // Where the cursor stands after a character is written in cell q.
  bool after_write(int q, Key& k) const {
    k.pending = false;
    k.moved = false;
    if (q % cols != cols - 1) {
      k.cur = static_cast<int16_t>(q + 1);
    } else if (t.am && t.xenl) {
      k.cur = static_cast<int16_t>(q);
      k.pending = true;
    } else if (t.am) {
      if (q == n - 1) return false;  // it would scroll
      k.cur = static_cast<int16_t>(q + 1);
    } else {
      k.cur = static_cast<int16_t>(q);
    }
    return true;
  }

  // The pens worth writing a cell in, with their cost from the state's pen
  // and whether the last sequence then stays open: a blank shows neither
  // foreground nor bold, so it keeps them (or takes the plain ones a reset
  // gives); other cells need their own pen exactly.
  struct Way {
    uint16_t pen;
    int cost;
    uint8_t open;
  };
  void ways(const Key& k, const Pen& need, bool free_fg, Charset cs, std::vector<Way>* out) {
    out->clear();
    auto add = [&](const Pen& p) {
      const uint16_t id = pen_id(p);
      const PenChange c = change(k.pen, k.cs, id, cs);
      if (!free_fg) {
        int cost = c.cost;
        if (k.open != 0 && k.pen != kNoPen && k.cs == cs)
          cost = std::min(cost, t.absorb(k.open, pens[k.pen], p));
        out->push_back(Way{id, cost, 0});
        return;
      }
      if (k.pen == id && c.cost == 0) {
        out->push_back(Way{id, 0, k.open});
        return;
      }
      // Closed only where staying open costs more.
      if (c.open_cost > c.cost) out->push_back(Way{id, c.cost, 0});
      if (c.open_cost < kNone)
        out->push_back(Way{id, c.open_cost, static_cast<uint8_t>(c.open_kind)});
    };
    if (!free_fg) {
      add(need);
      return;
    }
    if (k.pen != kNoPen) {
      Pen keep = pens[k.pen];
      keep.bg = need.bg;
      keep.blink = need.blink;
      keep.reverse = false;
      add(keep);
    }
    Pen plain = need;
    plain.fg = -1;
    plain.bold = false;
    if (k.pen == kNoPen || !(pens[k.pen] == plain)) add(plain);
  }

  void jump(int p, const Key& k, int cost, int x, std::vector<Key>* again) {
    const int move = moves.cost(k.cur, k.pending, x, false);
    if (move >= kNone) return;
    Key next = k;
    next.cur = static_cast<int16_t>(x);
    next.pending = false;
    next.moved = true;
    advance(next, p, x);
    offer(x, next, cost + move, again, p);
  }

  void expand(int p, const Key& k, int cost, std::vector<Key>* again) {
    const int bad = first_bad(k, p);
    const bool here = k.cur == p && !k.pending;
    // Moves: to the first bad cell; to cells before it, to write through
    // them (no further back than a move could cost, writing being at least
    // a byte a cell) or to start an erasure that reaches it; to the start
    // of a row, for an ed.
    if (!k.moved && bad < n) {
      const int near = std::max(p, bad - moves.widest);
      for (int x = near; x <= bad; ++x)
        if (!(x == p && here)) jump(p, k, cost, x, again);
      // Further back only where the cursor gets for less than to the bad
      // cell: to start an erasure in its row, or an ed at a row's start.
      const int to_bad = moves.cost(k.cur, k.pending, bad, false);
      const int row_start = bad / cols * cols;
      for (int x = std::max(p, row_start); x < near; ++x)
        if (!(x == p && here) && moves.cost(k.cur, k.pending, x, false) < to_bad)
          jump(p, k, cost, x, again);
      for (int x = (p + cols - 1) / cols * cols; x < std::min(near, row_start); x += cols)
        if (!(x == p && here) && moves.cost(k.cur, k.pending, x, false) < to_bad)
          jump(p, k, cost, x, again);
      // And where the cursor already is, ahead, for an ed.
      if (!k.pending && k.cur > p && k.cur < std::min(near, row_start) && k.cur % cols != 0)
        jump(p, k, cost, k.cur, again);
    }
    if (!k.moved && bad >= n && p < n) {
      // Nothing left to change: writing may still bring the cursor where
      // it is to be shown.
      for (int x = std::max(p, n - moves.widest); x < n; ++x)
        if (!(x == p && here)) jump(p, k, cost, x, again);
    }
    if (p >= n) return;
    const bool writable = here || (k.pending && k.cur + 1 == p);
    if (!writable) return;
    const Cell& w = want[p];
    const bool free_fg = w.glyph == blank && !w.pen.reverse;
    const std::string& text = glyphs[w.glyph];
    std::vector<Way> wp;
    for (Charset cs : {Charset::Normal, Charset::Line}) {
      const int bytes = t.glyph_bytes(text, cs);
      if (bytes >= kNone) continue;
      ways(k, w.pen, free_fg, cs, &wp);
      for (const Way& way : wp) {
        if (way.cost >= kNone) continue;
        Key next = k;
        next.pen = way.pen;
        next.open = way.open;
        next.cs = cs;
        if (after_write(p, next)) {
          advance(next, p, p + 1);
          offer(p + 1, next, cost + way.cost + bytes, again, p);
        }
        // Repeats: the character and copies of it, within the row, ending
        // where the run of cells it serves ends, or just before its count
        // takes another digit (longer costs no more).
        if (bytes != 1) continue;
        const Cell made{w.glyph, pens[way.pen]};
        const int row_end = (p / cols + 1) * cols;
        for (int e = p + 1; e < row_end && fine(want[e], made); ++e) {
          const int copies = e - p + 1;
          if (t.rep[copies] >= kNone) continue;
          const bool run_end = e + 1 == row_end || !fine(want[e + 1], made);
          const bool digit = e + 1 < row_end && t.rep[copies + 1] > t.rep[copies];
          if (!run_end && !digit) continue;
          Key rep = k;
          rep.pen = way.pen;
          rep.open = way.open;
          rep.cs = cs;
          if (!after_write(e, rep)) continue;
          advance(rep, p, e + 1);
          offer(e + 1, rep, cost + way.cost + t.rep[copies], again, p);
        }
      }
    }
    // Erasures from here, in each background an erase may leave.
    if (!here || bad >= n) return;
    const int row = p / cols, col = p % cols, row_end = (row + 1) * cols;
    for (int b = 0; b < static_cast<int>(backgrounds.size()); ++b) {
      const Pen need{-1, backgrounds[b], false, false, false};
      const Mask& blanked = row_fine[b + 1][row];
      // Only a background that some cell still to be changed is to have:
      // in this row for ech and el, anywhere after for ed.
      Mask gain = blanked;
      gain.clear_below(col);
      bool serves_row = false;
      for (int i = 0; i < static_cast<int>(gain.w.size()); ++i)
        serves_row |= (gain.w[i] & ~k.fine.w[i]) != 0;
      const bool serves_below = row_end < n && helps[(k.base + 1) * bases() + b + 1][row_end];
      if (!serves_row && !serves_below) continue;
      for (Charset cs : {k.cs, Charset::Normal}) {
        if (cs != k.cs && k.cs == Charset::Normal) continue;
        ways(k, need, true, cs, &wp);
        for (const Way& way : wp) {
          if (way.cost >= kNone) continue;
          if (!t.bce && pens[way.pen].bg >= 0) continue;
          Key base = k;
          base.pen = way.pen;
          base.open = way.open;
          base.cs = cs;
          base.moved = false;
          const int before = cost + way.cost;
          if (t.ed < kNone && (serves_row || serves_below)) {
            Key next = base;
            next.base = static_cast<int8_t>(b);
            next.fine = blanked;
            next.fine.clear_below(col);
            offer(p, next, before + t.ed, again, p);
          }
          if (bad >= row_end || !serves_row) continue;
          if (t.el < kNone) {
            Key next = base;
            next.fine.take(blanked, col, cols);
            offer(p, next, before + t.el, again, p);
          }
          // An erasure ends where the cells it serves end, or just before
          // its count would take another digit: longer costs no more and
          // leaves no more to do.
          for (int e = std::max(p, bad); e < row_end; ++e) {
            const int count = e - p + 1;
            const int ec = e % cols;
            if (!blanked.test(ec) || t.ech[count] >= kNone) continue;
            const bool run_end = e + 1 == row_end || !blanked.test(ec + 1);
            const bool digit = e + 1 < row_end && t.ech[count + 1] > t.ech[count];
            if (!run_end && !digit) continue;
            Key next = base;
            next.fine.take(blanked, col, ec + 1);
            offer(p, next, before + t.ech[count], again, p);
          }
        }
      }
    }
  }

  // The bytes that turn state y's pen and set into x's, kNone where y
  // cannot stand in for x that way.
  int pen_via(const Key& ky, const Key& kx) {
    if (kx.pen == kNoPen) return kx.cs == Charset::Unknown || kx.cs == ky.cs ? 0 : kNone;
    if (ky.pen == kx.pen && ky.cs == kx.cs && (kx.open == 0 || ky.open == 1 || ky.open == kx.open))
      return 0;
    if (kx.open != 0) return kNone;
    const Charset cs = kx.cs == Charset::Unknown ? ky.cs : kx.cs;
    return change(ky.pen, ky.cs, kx.pen, cs).cost;
  }

  // The bytes with which y, its cursor at the start of a row, makes the
  // cells ahead x's by an ed in x's background, then takes x's pen.
  int by_ed(const Key& ky, const Key& kx, int row) {
    if (kx.base < 0 || t.ed >= kNone || !kx.fine.within(row_fine[kx.base + 1][row])) return kNone;
    Key e = ky;
    std::vector<Way> wp;
    ways(ky, Pen{-1, backgrounds[kx.base], false, false, false}, true, ky.cs, &wp);
    int best = kNone;
    for (const Way& w : wp) {
      if (w.cost >= kNone || (!t.bce && pens[w.pen].bg >= 0)) continue;
      e.pen = w.pen;
      e.open = w.open;
      const int via = pen_via(e, kx);
      if (via < kNone) best = std::min(best, w.cost + t.ed + via);
    }
    return best;
  }

  // Drops the states that another one at the same cell, with the same
  // cursor, turns into for less than their difference in cost: by changing
  // only its pen and set where it shows at least the same cells right, or
  // at the start of a row also by an ed.
  void prune(States& s, int p) {
    std::vector<std::pair<Key, int>> v(s.begin(), s.end());
    auto group = [](const Key& k) { return std::make_pair(k.cur, k.pending); };
    std::sort(v.begin(), v.end(), [&](const auto& a, const auto& b) {
      const auto ga = group(a.first), gb = group(b.first);
      return ga != gb ? ga < gb : a.second < b.second;
    });
    const int row_end = std::min(n, (p / cols + 1) * cols);
    std::vector<bool> gone(v.size(), false);
    std::size_t first = 0;
    for (std::size_t x = 0; x < v.size(); ++x) {
      const Key& kx = v[x].first;
      if (group(kx) != group(v[first].first)) first = x;
      for (std::size_t y = first; y < x; ++y) {
        if (gone[y]) continue;
        const Key& ky = v[y].first;
        if (ky.moved && !kx.moved) continue;  // it could not move on as x may
        if (!kx.fine.within(ky.fine)) continue;
        if (kx.base != ky.base && !covers[(kx.base + 1) * bases() + ky.base + 1][row_end]) continue;
        const int via = pen_via(ky, kx);
        if (via < kNone && v[y].second + via <= v[x].second) {
          gone[x] = true;
          break;
        }
      }
    }
    if (p % cols == 0 && p < n) {
      // At a row's start: the cheapest states with the cursor there.
      std::vector<std::size_t> here;
      for (std::size_t y = 0; y < v.size(); ++y)
        if (!gone[y] && v[y].first.cur == p && !v[y].first.pending) here.push_back(y);
      for (std::size_t x = 0; x < v.size(); ++x) {
        const Key& kx = v[x].first;
        if (gone[x]) continue;
        if (!(kx.cur == p || kx.cur < 0 || (kx.pending && kx.cur + 1 == p))) continue;
        for (std::size_t y : here) {
          if (y == x || gone[y] || v[y].second > v[x].second) continue;
          if (v[y].first.moved && !kx.moved) continue;
          const int via = by_ed(v[y].first, kx, p / cols);
          if (via < kNone && v[y].second + via <= v[x].second) {
            gone[x] = true;
            break;
          }
        }
      }
    }
    for (std::size_t x = 0; x < v.size(); ++x)
      if (gone[x]) s.erase(v[x].first);
  }

  long solve(const Snapshot& from, const Snapshot& to, bool first) {
    Key start;
    std::vector<Charset> sets{Charset::Unknown};
    start.fine = row_fine[0][0];
    if (!first) {
      const int row = std::clamp(from.cursor_row - 1, 0, t.rows - 1);
      const int col = std::clamp(from.cursor_col - 1, 0, cols - 1);
      start.cur = static_cast<int16_t>(row * cols + col);
      start.pen = pen_id(pen_of(from.pen));
      // The set in use does not show on the screen: the cheaper is taken.
      sets = {Charset::Normal, Charset::Line};
    }
    std::vector<Way> wp;
    for (Charset cs : sets) {
      Key k = start;
      k.cs = cs;
      offer(0, k, 0, nullptr, -1);
      // A clear, in any background that an erase may leave.
      if (t.clear >= kNone) continue;
      for (int b = 0; b < static_cast<int>(backgrounds.size()); ++b) {
        for (Charset want_cs : {cs, Charset::Normal}) {
          ways(k, Pen{-1, backgrounds[b], false, false, false}, true, want_cs, &wp);
          for (const Way& way : wp) {
            if (way.cost >= kNone || (!t.bce && pens[way.pen].bg >= 0)) continue;
            Key c;
            c.cur = 0;
            c.cs = want_cs;
            c.pen = way.pen;
            c.open = way.open;
            c.base = static_cast<int8_t>(b);
            c.fine = row_fine[b + 1][0];
            offer(0, c, way.cost + t.clear, nullptr, -1);
          }
        }
      }
    }
    const int place = to.cursor_shown ? (to.cursor_row - 1) * cols + to.cursor_col - 1 : -1;
    long best = kNone;
    for (int p = 0; p <= n; ++p) {
      prune(at[p], p);
      std::vector<Key> work;
      for (const auto& [k, c] : at[p]) work.push_back(k);
      while (!work.empty()) {
        const Key k = work.back();
        work.pop_back();
        const auto it = at[p].find(k);
        if (it == at[p].end()) continue;
        const int cost = it->second;
        if (first_bad(k, p) >= n) {
          const int move = place < 0 ? 0 : moves.cost(k.cur, k.pending, place, false);
          if (move < kNone) best = std::min<long>(best, cost + move);
        }
        expand(p, k, cost, &work);
      }
      if (p > 0) States().swap(at[p - 1]);
    }
    return best;
  }
};

}  // namespace

long paint_floor(const Terminal& t, const Snapshot& from, const Snapshot& to, bool first_frame) {
  Solver s(t, from, to, first_frame);
  return s.solve(from, to, first_frame);
}

int changed_cells(const Snapshot& a, const Snapshot& b) {
  int n = 0;
  for (size_t i = 0; i < a.cells.size(); ++i)
    n += shows(b.cells[i], a.cells[i]) && shows(a.cells[i], b.cells[i]) ? 0 : 1;
  return n;
}

long floor_bytes(const Terminfo& ti, const Snapshot& from, const Snapshot& to,
                 const FloorOptions& o) {
  const Terminal t = describe(ti, to.rows, to.cols, o.glyphs);
  long modes = 0;
  if (from.cursor_shown != to.cursor_shown)
    modes += bytes_of(ti.str(to.cursor_shown ? "cnorm" : "civis"));
  // A full-screen program also has to take the alternate screen and the
  // keypad's application mode, and to enable the line-drawing set it uses.
  if (o.first_frame) {
    for (const char* cap : {"smcup", "smkx"}) {
      const int b = bytes_of(ti.str(cap));
      if (b < kNone) modes += b;
    }
    if (!t.line.empty()) modes += t.enacs;
  }
  return paint_floor(t, from, to, o.first_frame) + modes;
}

}  // namespace bench

// The floor of a screen change: the fewest bytes with which the terminal,
// as its terminfo description tells it, can be brought from one screen to
// the other.
//
// What the floor may use, as the description offers it: every cursor move
// (cup, home, ll, hpa, vpa, cuf, cuf1, cub, cub1, cud, cud1, cuu, cuu1, cr,
// nel, ind, ri, and ht and cbt where the tab stops are known from it),
// writing characters with the cursor carried on by them and, where the
// description has am, on across the end of a row (with xenl the cursor then
// waits at the last column: only a character or an absolute move may follow;
// without xenl the last cell of the last row cannot be written), rep,
// erasing (ech, el, ed) and clearing in the pen's background where the
// description has bce (else only in the terminal's own), every attribute
// string (sgr0, sgr, bold, blink, rev, rmso, setaf, setab, op) and, where
// the terminal takes several parameters in one sequence, any of their
// parameters merged into one, the line-drawing set (smacs, rmacs, and enacs
// once) for the characters it shows exactly, where it may be used. Padding
// is not counted. What it does not use: inserting, deleting or scrolling
// (ich, dch, il, dl, csr, indn), a cursor move that relies on the margins
// (a cuf beyond the last column, bw), cub1 or cr right after the last column
// was written.
//
// How it is solved: exactly, by a dynamic programme over the cells in
// reading order that carries the whole state of the terminal from cell to
// cell and row to row (cursor, pending wrap, pen, character set, and the
// cells ahead that an erase has blanked), and starts either from the screen
// as it is or from a clear in any background. It considers every sequence
// that changes the cells in reading order: each write or erase starts at or
// after the cell where the one before it started. A sequence that goes back
// to an earlier cell can, rarely, be shorter (by sparing an attribute change
// or a move); such orders are not counted.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "e2e/pty_session.h"

namespace bench {

using Snapshot = e2e::Screen;

// An empty cell in the terminal's own colours.
inline e2e::Cell blank_cell() {
  e2e::Cell c;
  c.text.assign(1, ' ');
  return c;
}

class Terminfo {
 public:
  explicit Terminfo(const std::string& term);  // loads the entry; exits if unknown
  ~Terminfo();
  Terminfo(const Terminfo&) = delete;
  Terminfo& operator=(const Terminfo&) = delete;
  const std::string& name() const { return name_; }
  // The expanded string for a capability, empty when the terminal lacks it.
  std::string str(const char* cap) const;
  std::string str(const char* cap, int p1) const;
  std::string str(const char* cap, int p1, int p2) const;
  std::string sgr(int bold, int blink, int reverse, int acs) const;
  bool flag(const char* cap) const;
  int num(const char* cap) const;  // -1 when absent

 private:
  std::string name_;
  void* term_;  // TERMINAL*
};

// A string the terminal lacks costs this much.
constexpr int kNone = 1 << 20;

// What written text looks like.
struct Pen {
  int fg = -1, bg = -1;  // -1: the terminal's own colour
  bool bold = false, blink = false, reverse = false;
  bool operator==(const Pen&) const = default;
};

enum class Charset : unsigned char { Normal, Line, Unknown };

// The attribute strings, each as a string of its own and, where it is a
// single "\e[...m", as parameters that may be merged with others.
struct SgrPart {
  int len = kNone;
  bool mergeable = false;
  std::string params;
};

struct Sgr {
  bool merge = false;          // the terminal takes several parameters in one "\e[...m"
  SgrPart reset;               // sgr0; its parameter when merged is "0"
  int reset_alone = kNone;     // the "\e[m" within sgr0, sent alone
  bool reset_charset = false;  // sgr0 also selects the normal set
  int reset_open = 0;          // sgr0 ends in "\e[m" (2) or "\e[0m" (1)
  SgrPart bold, blink, rev, rev_off, op;
  std::vector<SgrPart> setaf, setab;  // [colour]
  // sgr with bold (1), blink (2), reverse (4) and the line-drawing set (8).
  std::array<int, 16> sgr{};
  std::array<int, 16> sgr_open{};  // sgr ends in an "\e[...m"
  bool sgr_charset = false;        // sgr selects the set
  bool sgr_colours = false;        // sgr puts the colours back to the terminal's own
};

struct PenChange {
  int cost = kNone;
  int open_cost = kNone;
  int open_kind = 0;
};

// How the characters on the screen may be sent.
struct Glyphs {
  bool utf8 = true;       // characters beyond ASCII go out in UTF-8
  bool line_set = false;  // the line-drawing set stands in where it shows the very character
};

// The terminal's description as byte counts, for a screen of rows x cols.
struct Terminal {
  int rows = 0, cols = 0;
  bool am = false, xenl = false, bce = false;
  std::vector<int> cup;       // [row * cols + col]
  std::vector<int> hpa, vpa;  // [col], [row]
  std::vector<int> cuf, cub;  // [n]
  std::vector<int> cud, cuu;  // [n]
  int cuf1 = kNone, cub1 = kNone, cud1 = kNone, cuu1 = kNone, cr = kNone, home = kNone, nel = kNone,
      ind = kNone, ri = kNone, ll = kNone, ht = kNone, cbt = kNone;
  int tabs = 0;          // tab stops every `tabs` columns; 0: not known
  std::vector<int> ech;  // [n]
  int el = kNone, ed = kNone, clear = kNone;
  std::vector<int> rep;  // [n]: n copies of a character, the character included
  int smacs = kNone, rmacs = kNone, enacs = 0;
  Sgr sgr;
  bool utf8 = true;
  std::map<std::string, char> line;  // character -> its letter in the line-drawing set

  // The bytes that turn pen `from` (null: not known) in character set `cs`
  // into pen `to` in set `want`; kNone where no strings do. Also the
  // cheapest way whose last string is an "\e[...m" that may yet take more
  // parameters (open_kind 1; 2: it is "\e[m", which needs a "0" first).
  PenChange pen_change(const Pen* from, Charset cs, const Pen& to, Charset want) const;
  int pen_cost(const Pen* from, Charset cs, const Pen& to, Charset want) const {
    return pen_change(from, cs, to, want).cost;
  }
  // The bytes that turn `from` into `to` by adding parameters to the last
  // sequence sent (open_kind as above), when since then only cells that
  // show neither foreground nor bold were written; kNone where it cannot.
  int absorb(int open_kind, const Pen& from, const Pen& to) const;
  // The bytes that show the character in the set, kNone where it cannot.
  int glyph_bytes(const std::string& text, Charset cs) const;
};

Terminal describe(const Terminfo& ti, int rows, int cols, const Glyphs& glyphs);

// How a program in a UTF-8 locale, started with this process's
// environment, may send characters to the terminal: the line-drawing set
// stands in exactly where curses itself trusts it (and where talvtool uses
// it), else every character goes out in UTF-8.
Glyphs utf8_glyphs(const Terminfo& ti);

// Whether a cell that has `have` shows what `want` asks for: a blank shows
// only its background (and blink); other cells show everything.
bool shows(const e2e::Cell& want, const e2e::Cell& have);

// The bytes that change the cells (and place the cursor where `to` shows
// it). first_frame: nothing of the screen, the pen, the cursor or the
// character set is known beforehand.
long paint_floor(const Terminal& t, const Snapshot& from, const Snapshot& to, bool first_frame);

struct FloorOptions {
  bool first_frame = false;  // also the modes a full-screen program must set
  Glyphs glyphs;
};

// paint_floor, and the modes: showing or hiding the cursor, and for a first
// frame the alternate screen, the keypad's mode and the line-drawing set's
// enabling string.
long floor_bytes(const Terminfo& ti, const Snapshot& from, const Snapshot& to,
                 const FloorOptions& o = {});

// Cells whose appearance differs between two screens.
int changed_cells(const Snapshot& a, const Snapshot& b);

// The letter of the line-drawing set whose glyph is exactly the character
// (UTF-8), by the description's acsc; 0 for none.
char line_letter(const std::string& acsc, const std::string& text);

}  // namespace bench

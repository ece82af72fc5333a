#include "platform/term/presenter.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "platform/bios.h"
#include "platform/pc/cp437.h"
#include "platform/term/cell_writer.h"
#include "platform/term/glyphs.h"
#include "platform/term/ncurses_wide.h"
#include "platform/term/palette.h"
#include "platform/term/term_caps.h"

namespace presenter {
namespace {

// The notice of a window too small for the screen, longest first: the
// first that fits the window, wrapped at blanks, is shown.
constexpr const char* kTooSmall[] = {
    "TALVTOOL needs a window of at least 80x23. Make this one larger, or press Esc to leave.",
    "TALVTOOL needs at least 80x23. Esc leaves.",
    "Needs 80x23. Esc leaves.",
    "80x23",
};
static_assert(bios::kCols == 80 && rowfold::kMinRows == 23, "the notice names the size needed");

// PC colour numbers (1 blue, 4 red) in curses numbering (1 red, 4 blue).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What the terminal shows and how the presenter draws on it.
struct Terminal {
  palette::Terminal palette;  // how attribute bytes look
  // Curses pair numbers are the colour index plus one when the terminal
  // has pairs enough; otherwise index ^ 7, so that light grey on black,
  // the default pair 0, is the one that falls on the terminal's own colours.
  bool pair_offset = true;
  bool utf8 = false;        // the locale's character set is UTF-8
  bool own_writer = false;  // cells go out through cellwriter; curses draws only the notice
  bool started = false;     // curses has sent its start-up output
  cellwriter::Caps caps;
  cellwriter::Appearance appearance;
  cellwriter::State state;  // where the writer left cursor and pen
  rowfold::Fold fold;       // the screen rows on the window's rows
  // The attribute a blank is drawn in: the plainest that looks the same
  // on a blank, which shows only its background (and reverse).
  uint8_t blank_attr[256];
  uint8_t drawn[bios::kCells * 2];  // what the window shows: fold.rows rows
  bool valid = false;               // drawn matches the terminal
  bool small = false;               // the too-small notice is on the screen
  int cursor_set = -1;              // the last curs_set value
  char out[4096];
};

Terminal g;

int colour_index(int fg, int bg) {
  return g.palette.kind == palette::Kind::Sixteen ? bg * 16 + fg : bg * 8 + (fg & 7);
}

short pair_of(uint8_t attr) {
  if (g.palette.kind == palette::Kind::Mono) return 0;
  const int index = colour_index(attr & 0x0F, (attr >> 4) & 7);
  return static_cast<short>(g.pair_offset ? index + 1 : index ^ 7);
}

attr_t attrs_of(uint8_t attr) {
  const uint8_t look = palette::look(g.palette, attr).attrs;
  attr_t a = A_NORMAL;
  if (look & cellwriter::kBlink) a |= A_BLINK;
  if (look & cellwriter::kBold) a |= A_BOLD;
  if (look & cellwriter::kReverse) a |= A_REVERSE;
  return a;
}

void init_pairs() {
  const int fgs = g.palette.kind == palette::Kind::Sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < fgs; ++fg) {
      const short pair = pair_of(static_cast<uint8_t>(bg << 4 | fg));
      if (pair == 0) continue;
      const short fgc = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
      init_pair(pair, fgc, kCursesColour[bg]);
    }
}

// Through curses, for terminals the writer cannot drive: the character the
// glyph table chose, in the alternate set, as a byte, or as the character
// that curses writes in the locale's own set.
void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
  const cellwriter::Char& c = g.appearance.chars[ch];
  const attr_t a = attrs_of(attr);
  const short pair = pair_of(attr);
  const auto byte = static_cast<unsigned char>(c.text[0]);
  if (c.alt || (c.len == 1 && byte < 0x80)) {
    mvwaddch(stdscr, row, col, byte | a | (c.alt ? A_ALTCHARSET : 0) | COLOR_PAIR(pair));
    return;
  }
  const wchar_t text[2] = {static_cast<wchar_t>(cp437::glyph(ch).unicode), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, a, pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
}

int locale_encode(char32_t ch, char* out) {
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(ch), &state);
  if (n == static_cast<std::size_t>(-1) || n == 0 || n > 4) return 0;
  std::memcpy(out, buf, n);
  return static_cast<int>(n);
}

// On a terminal without colours the windows' blanks are bold, which a
// blank does not show: they are drawn as the backdrop's blanks (and the
// blanks of reverse rows as plain reverse blanks), so that the writer may
// erase or pass over them. Colour terminals keep a blank's attribute: its
// foreground matches the text around it, which spares switching the pen.
void choose_blank_attrs() {
  const cellwriter::Look* looks = g.appearance.looks;
  for (int a = 0; a < 256; ++a) {
    g.blank_attr[a] = static_cast<uint8_t>(a);
    if (g.palette.kind != palette::Kind::Mono) continue;
    cellwriter::Look plain = looks[a];
    plain.attrs &= static_cast<uint8_t>(~(cellwriter::kBold | cellwriter::kBlink));
    for (const int b : {0x00, 0x70})
      if (looks[b] == plain) g.blank_attr[a] = static_cast<uint8_t>(b);
  }
}

glyphs::Terminal glyph_terminal() {
  const char* smacs = termcaps::string("smacs");
  glyphs::Utf8AcsFacts facts;
  facts.no_utf8_acs = std::getenv("NCURSES_NO_UTF8_ACS");
  facts.u8 = termcaps::number("U8");
  facts.term = std::getenv("TERM");
  facts.termcap = std::getenv("TERMCAP");
  facts.smacs = smacs;
  facts.sgr = termcaps::string("sgr");
  glyphs::Terminal t;
  t.utf8 = g.utf8;
  t.acsc = smacs != nullptr ? termcaps::string("acsc") : nullptr;
  t.acs_in_utf8 = glyphs::acs_in_utf8(facts);
  t.encode = locale_encode;
  return t;
}

void write_out(void*, const char* buf, int len) {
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

cellwriter::Output output() {
  return cellwriter::Output{g.out, static_cast<int>(sizeof g.out), 0, write_out, nullptr};
}

void set_cursor(int visibility) {
  if (visibility == g.cursor_set) return;
  curs_set(visibility);
  g.cursor_set = visibility;
}

// Breaks text into lines of at most width characters at its blanks (a
// word longer than a line is broken inside it). Returns the line count;
// starts[i] and lengths[i] give each line within text.
int wrap(const char* text, int width, int max_lines, int* starts, int* lengths) {
  int lines = 0;
  const int len = static_cast<int>(std::strlen(text));
  int at = 0;
  while (at < len) {
    while (at < len && text[at] == ' ') ++at;
    if (at >= len) break;
    int end = at + width < len ? at + width : len;
    if (end < len && text[end] != ' ') {
      int blank = end;
      while (blank > at && text[blank] != ' ') --blank;
      if (blank > at) end = blank;
    }
    int shown = end;
    while (shown > at && text[shown - 1] == ' ') --shown;
    if (lines < max_lines) {
      starts[lines] = at;
      lengths[lines] = shown - at;
    }
    ++lines;
    at = end;
  }
  return lines;
}

void show_notice() {
  werase(stdscr);
  // Curses does not know what the writer left on the screen or where the
  // cursor stands: it clears and writes from the top.
  if (g.own_writer) clearok(curscr, TRUE);
  constexpr int kMaxLines = bios::kRows;
  int starts[kMaxLines], lengths[kMaxLines];
  const int rows = LINES < kMaxLines ? LINES : kMaxLines;
  for (const char* text : kTooSmall) {
    const int lines = wrap(text, COLS, kMaxLines, starts, lengths);
    if (lines > rows && text != kTooSmall[sizeof kTooSmall / sizeof kTooSmall[0] - 1]) continue;
    for (int i = 0; i < lines && i < rows; ++i)
      mvwaddnstr(stdscr, i, 0, text + starts[i], lengths[i]);
    break;
  }
  set_cursor(0);
  leaveok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

void present_own(const uint8_t* frame, int rows, int cursor_row, int cursor_col,
                 bool cursor_shown) {
  if (!g.valid) {
    // Curses' window is marked as shown, so that reading keys never makes
    // curses draw. Whatever it still holds goes out before the writer's
    // frame: at the start only its modes, which the cursor switch flushes
    // (its first refresh would clear a screen the writer clears anyway);
    // after a resize or the notice, its own blank screen.
    if (g.started) {
      werase(stdscr);
      wnoutrefresh(stdscr);
      clearok(curscr, FALSE);
      doupdate();
    } else {
      untouchwin(stdscr);
      curs_set(0);
      g.cursor_set = 0;
      g.started = true;
    }
    // Whatever else wrote to the terminal meanwhile may have moved the
    // cursor and changed the pen.
    g.state.pen = cellwriter::Pen{};
    g.state.row = g.state.col = -1;
  }
  // Hidden before drawing, shown after it in its place: it never runs
  // across the screen.
  if (!cursor_shown) set_cursor(0);
  cellwriter::Output out = output();
  cellwriter::encode(g.caps, g.appearance, g.state, g.valid ? g.drawn : nullptr,
                     cellwriter::Frame{frame, rows, bios::kCols}, cursor_row, cursor_col,
                     cursor_shown, out);
  if (cursor_shown) set_cursor(1);
}

void present_curses(const uint8_t* frame, int rows, int cursor_row, int cursor_col,
                    bool cursor_shown) {
  if (!g.valid) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  for (int i = 0; i < rows * bios::kCols; ++i) {
    const uint8_t ch = frame[2 * i], attr = frame[2 * i + 1];
    if (g.valid && g.drawn[2 * i] == ch && g.drawn[2 * i + 1] == attr) continue;
    put_cell(i / bios::kCols, i % bios::kCols, ch, attr);
  }
  if (cursor_shown) {
    set_cursor(1);
    leaveok(stdscr, FALSE);
    wmove(stdscr, cursor_row, cursor_col);
  } else {
    // A hidden cursor may stay wherever drawing left it: no moves are sent.
    set_cursor(0);
    leaveok(stdscr, TRUE);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace

void finish() {
  if (!g.own_writer || g.small) return;
  cellwriter::Output out = output();
  // Where curses leaves the cursor on its way out.
  cellwriter::finish(g.caps, g.state, LINES - 1, out);
  g.valid = false;
}

void init() {
  g.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const int pairs = termcaps::number("pairs");
  g.palette.kind = palette::kind_of(termcaps::number("colors"), pairs, has_colors());
  g.pair_offset = pairs > (g.palette.kind == palette::Kind::Sixteen ? 128 : 64);
  g.palette.grey_on_black_default = g.palette.kind != palette::Kind::Mono && !g.pair_offset;
  g.caps = termcaps::read(g.palette.kind != palette::Kind::Mono);
  g.own_writer = cellwriter::usable(g.caps);
  // Only curses' own drawing needs its colour pairs; the writer sets
  // colours with the terminal's strings.
  if (!g.own_writer && g.palette.kind != palette::Kind::Mono) {
    if (start_color() == OK) {
      if (!g.pair_offset) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
      init_pairs();
    } else {
      g.palette = palette::Terminal{};
    }
  }
  g.state = cellwriter::State{};
  glyphs::build(glyph_terminal(), g.appearance.chars);
  for (int i = 0; i < 256; ++i)
    g.appearance.looks[i] = palette::look(g.palette, static_cast<uint8_t>(i));
  choose_blank_attrs();
  // Curses never places the cursor: the writer does.
  if (g.own_writer) leaveok(stdscr, TRUE);
  g.fold = rowfold::whole();
  g.valid = false;
  g.small = false;
  g.cursor_set = -1;
}

void invalidate() {
  g.valid = false;
  g.small = false;
}

bool present(const uint8_t* cells, int cursor_row, int cursor_col, bool cursor_visible) {
  if (LINES < rowfold::kMinRows || COLS < bios::kCols) {
    if (!g.small) show_notice();
    g.small = true;
    g.valid = false;
    return false;
  }
  g.small = false;
  const rowfold::Fold fold =
      LINES >= bios::kRows ? rowfold::whole() : rowfold::choose(cells, LINES, g.fold);
  if (fold.rows != g.fold.rows) g.valid = false;
  g.fold = fold;

  // The frame the window shows: the rows of the fold, characters that a
  // shadow hides as blanks (a terminal without colours would show them),
  // blanks in their plainest attribute.
  uint8_t frame[bios::kCells * 2];
  for (int i = 0; i < fold.rows; ++i) {
    const uint8_t* from = cells + 2 * bios::kCols * fold.shown[i];
    uint8_t* to = frame + 2 * bios::kCols * i;
    for (int c = 0; c < bios::kCols; ++c) {
      const uint8_t ch = from[2 * c], attr = from[2 * c + 1];
      const bool blank = g.appearance.chars[ch].blank || palette::hides_text(attr);
      to[2 * c] = blank ? ' ' : ch;
      to[2 * c + 1] = blank ? g.blank_attr[attr] : attr;
    }
  }
  const int row = cursor_row < bios::kRows ? fold.window_row(cursor_row) : -1;
  const bool cursor_shown = cursor_visible && row >= 0 && cursor_col < bios::kCols;
  if (g.own_writer)
    present_own(frame, fold.rows, row, cursor_col, cursor_shown);
  else
    present_curses(frame, fold.rows, row, cursor_col, cursor_shown);
  std::memcpy(g.drawn, frame, static_cast<std::size_t>(2 * bios::kCols * fold.rows));
  g.valid = true;
  return true;
}

rowfold::Fold shown_rows() {
  return g.fold;
}

}  // namespace presenter

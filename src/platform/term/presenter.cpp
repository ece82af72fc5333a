#include "platform/term/presenter.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/bios.h"
#include "platform/pc/cp437.h"
#include "platform/term/cell_writer.h"
#include "platform/term/ncurses_wide.h"
#include "platform/term/term_caps.h"

namespace presenter {
namespace {

constexpr char kTooSmall[] = "TALVTOOL needs a window of at least 80x25";

// PC colour numbers (1 blue, 4 red) in curses numbering (1 red, 4 blue).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class Palette { Mono, Eight, Sixteen };

Palette g_palette = Palette::Mono;
// Pair numbers are the colour index plus one when the terminal has pairs
// enough; otherwise index ^ 7, so that light grey on black, the default
// pair 0, is the one that falls on the terminal's own colours.
bool g_pair_offset = true;
bool g_utf8 = false;
uint8_t g_drawn[bios::kCells * 2];  // what the terminal shows
bool g_valid = false;               // g_drawn matches the terminal
bool g_small = false;               // the notice is on the screen
int g_cursor_set = -1;              // the last curs_set value
// Cells go out through cellwriter; curses draws only the too-small notice.
bool g_own_writer = false;
bool g_started = false;  // curses has sent its start-up output
cellwriter::Caps g_caps;
cellwriter::Appearance g_appearance;
cellwriter::State g_state;
char g_out[4096];

int colour_index(int fg, int bg) {
  return g_palette == Palette::Sixteen ? bg * 16 + fg : bg * 8 + (fg & 7);
}

short pair_of(uint8_t attr) {
  if (g_palette == Palette::Mono) return 0;
  const int index = colour_index(attr & 0x0F, (attr >> 4) & 7);
  return static_cast<short>(g_pair_offset ? index + 1 : index ^ 7);
}

attr_t attrs_of(uint8_t attr) {
  attr_t a = A_NORMAL;
  if (attr & 0x80) a |= A_BLINK;
  // Eight colours: the bright half of the foregrounds is shown bold.
  if (g_palette != Palette::Sixteen && (attr & 0x08)) a |= A_BOLD;
  if (g_palette == Palette::Mono && (attr & 0x70) != 0) a |= A_REVERSE;
  return a;
}

void init_pairs() {
  const int fgs = g_palette == Palette::Sixteen ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < fgs; ++fg) {
      const short pair = pair_of(static_cast<uint8_t>(bg << 4 | fg));
      if (pair == 0) continue;
      const short fgc = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
      init_pair(pair, fgc, kCursesColour[bg]);
    }
}

void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
  const cp437::Glyph& g = cp437::glyph(ch);
  const attr_t a = attrs_of(attr);
  const short pair = pair_of(attr);
  if (g_utf8) {
    const wchar_t text[2] = {static_cast<wchar_t>(g.unicode), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, a, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
    return;
  }
  const chtype base = g.acs != 0 ? NCURSES_ACS(g.acs) : static_cast<chtype>(g.ascii);
  mvwaddch(stdscr, row, col, base | a | COLOR_PAIR(pair));
}

cellwriter::Look look_of(uint8_t attr) {
  cellwriter::Look l;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  if (attr & 0x80) l.attrs |= cellwriter::kBlink;
  if (g_palette != Palette::Sixteen && (fg & 8)) l.attrs |= cellwriter::kBold;
  if (g_palette == Palette::Mono) {
    if (bg != 0) l.attrs |= cellwriter::kReverse;
    return l;
  }
  // Pair 0 of the curses path: the terminal's own colours.
  if (!g_pair_offset && colour_index(fg, bg) == 7) return l;
  l.fg = static_cast<int16_t>(kCursesColour[fg & 7] + (g_palette == Palette::Sixteen ? fg & 8 : 0));
  l.bg = kCursesColour[bg];
  return l;
}

cellwriter::Char char_of(uint8_t ch) {
  const cp437::Glyph& g = cp437::glyph(ch);
  cellwriter::Char c;
  if (g_utf8) {
    const char32_t u = g.unicode == 0 ? U' ' : g.unicode;
    c.blank = u == U' ';
    if (u < 0x80) {
      c.text[0] = static_cast<char>(u);
      c.len = 1;
    } else if (u < 0x800) {
      c.text[0] = static_cast<char>(0xC0 | (u >> 6));
      c.text[1] = static_cast<char>(0x80 | (u & 0x3F));
      c.len = 2;
    } else {
      c.text[0] = static_cast<char>(0xE0 | (u >> 12));
      c.text[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      c.text[2] = static_cast<char>(0x80 | (u & 0x3F));
      c.len = 3;
    }
    return c;
  }
  // Line graphics as curses maps them for this terminal: a character of the
  // alternate set, or a stand-in when the terminal has none.
  chtype shown = static_cast<unsigned char>(g.ascii);
  if (g.acs != 0 && (NCURSES_ACS(g.acs) & A_CHARTEXT) != 0) shown = NCURSES_ACS(g.acs);
  c.text[0] = static_cast<char>(shown & A_CHARTEXT);
  c.len = 1;
  c.alt = (shown & A_ALTCHARSET) != 0;
  c.blank = c.text[0] == ' ' && !c.alt;
  return c;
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
  return cellwriter::Output{g_out, static_cast<int>(sizeof g_out), 0, write_out, nullptr};
}

void set_cursor(int visibility) {
  if (visibility == g_cursor_set) return;
  curs_set(visibility);
  g_cursor_set = visibility;
}

void show_notice() {
  werase(stdscr);
  // Curses does not know what the writer left on the screen or where the
  // cursor stands: it clears and writes from the top.
  if (g_own_writer) clearok(curscr, TRUE);
  mvwaddnstr(stdscr, 0, 0, kTooSmall, COLS);
  set_cursor(0);
  leaveok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

void present_own(const uint8_t* cells, int cursor_row, int cursor_col, bool cursor_shown) {
  if (!g_valid) {
    // Curses' windows are marked as shown, so that reading keys never makes
    // curses draw. Whatever it still holds goes out before the writer's
    // frame: at the start only its modes, which the cursor switch flushes
    // (its first refresh would clear a screen the writer clears anyway);
    // after a resize or the notice, its own blank screen.
    werase(stdscr);
    wnoutrefresh(stdscr);
    if (g_started) {
      clearok(curscr, FALSE);
      doupdate();
    } else {
      curs_set(0);
      g_cursor_set = 0;
      g_started = true;
    }
    // Whatever else wrote to the terminal meanwhile may have moved the
    // cursor and changed the pen.
    g_state.pen = cellwriter::Pen{};
    g_state.row = g_state.col = -1;
  }
  // Hidden before drawing, shown after it in its place: it never runs
  // across the screen.
  if (!cursor_shown) set_cursor(0);
  cellwriter::Output out = output();
  cellwriter::encode(g_caps, g_appearance, g_state, g_valid ? g_drawn : nullptr,
                     cellwriter::Frame{cells, bios::kRows, bios::kCols}, cursor_row, cursor_col,
                     cursor_shown, out);
  std::memcpy(g_drawn, cells, sizeof g_drawn);
  g_valid = true;
  if (cursor_shown) set_cursor(1);
}

}  // namespace

void finish() {
  if (!g_own_writer || g_small) return;
  cellwriter::Output out = output();
  // Where curses leaves the cursor on its way out.
  cellwriter::finish(g_caps, g_state, LINES - 1, out);
  g_valid = false;
}

void init() {
  g_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  g_palette = Palette::Mono;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128)
      g_palette = Palette::Sixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64)
      g_palette = Palette::Eight;
  }
  if (g_palette != Palette::Mono) {
    g_pair_offset = COLOR_PAIRS > (g_palette == Palette::Sixteen ? 128 : 64);
    if (!g_pair_offset) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    init_pairs();
  }
  g_caps = termcaps::read(g_palette != Palette::Mono);
  g_own_writer = cellwriter::usable(g_caps);
  g_state = cellwriter::State{};
  for (int i = 0; i < 256; ++i) {
    g_appearance.chars[i] = char_of(static_cast<uint8_t>(i));
    g_appearance.looks[i] = look_of(static_cast<uint8_t>(i));
  }
  if (g_own_writer) {
    // Curses never places the cursor: the writer does.
    leaveok(stdscr, TRUE);
    // Curses' own pairs stay unused, so on its way out it has no colours of
    // its own to clear the last line in: it would clear wherever it thinks
    // the cursor is, which only the writer knows.
    if (g_palette != Palette::Mono) use_default_colors();
  }
  g_valid = false;
  g_small = false;
  g_cursor_set = -1;
}

void invalidate() {
  g_valid = false;
  g_small = false;
}

bool present(const uint8_t* cells, int cursor_row, int cursor_col, bool cursor_visible) {
  if (LINES < bios::kRows || COLS < bios::kCols) {
    if (!g_small) show_notice();
    g_small = true;
    g_valid = false;
    return false;
  }
  g_small = false;
  const bool cursor_shown = cursor_visible && cursor_row < bios::kRows && cursor_col < bios::kCols;
  if (g_own_writer) {
    present_own(cells, cursor_row, cursor_col, cursor_shown);
    return true;
  }
  if (!g_valid) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  for (int i = 0; i < bios::kCells; ++i) {
    const uint8_t ch = cells[2 * i], attr = cells[2 * i + 1];
    if (g_valid && g_drawn[2 * i] == ch && g_drawn[2 * i + 1] == attr) continue;
    put_cell(i / bios::kCols, i % bios::kCols, ch, attr);
    g_drawn[2 * i] = ch;
    g_drawn[2 * i + 1] = attr;
  }
  g_valid = true;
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
  return true;
}

}  // namespace presenter

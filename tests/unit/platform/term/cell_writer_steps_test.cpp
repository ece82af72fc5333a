// The encoder on the screens of one session, as the benchmarks walk it:
// the main menu, the editor, a port chosen, a field selected and changed,
// another port, back to the menu, the driver-missing notice and the menu
// after it. On each terminal type, the bytes of every step, fed to a
// terminal emulator, show the frame cell for cell, and take at most 1.05
// times the floor for that change.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/talvtool.h"
#include "floor.h"
#include "platform/driver_select.h"
#include "platform/headless/headless.h"
#include "platform/term/cell_writer.h"
#include "platform/term/glyphs.h"
#include "platform/term/palette.h"
#include "screen/general.h"
#include "support/screen_log.h"

namespace {

constexpr int kRows = 25, kCols = 80;

struct Step {
  std::string name;
  std::vector<uint8_t> cells;
  bool cursor = false;
  int row = 0, col = 0;
};

// The frames of the session on the headless console.
std::vector<Step> session() {
  char dir[] = "/tmp/talv-steps-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr || chdir(dir) != 0) return {};
  // An empty TALVORN.INI: the editor puts the default text in.
  if (FILE* f = std::fopen("TALVORN.INI", "w")) std::fclose(f);
  headless::reset();
  determine_video_mode();
  screenlog::start();
  char err[128];
  fossil::select_driver("none", err, sizeof err);
  constexpr uint16_t kF1 = 0x3B00, kF2 = 0x3C00, kDown = 0x5000, kPlus = 0x0D2B, kEsc = 0x011B;
  headless::push_keys({kF1, kF1, kDown, kPlus, kF2, kEsc, kF2, kEsc});
  char name[] = "talvtool";
  char* argv[] = {name, nullptr};
  talv::main(1, argv);
  headless::reset();
  std::remove("TALVORN.INI");
  std::remove("TALVORN.BAK");
  if (chdir(cwd) != 0) return {};
  rmdir(dir);

  const char* names[] = {"main menu", "editor", "Port 1",        "Down",
                         "+",         "Port 2", "Esc: the menu", "the menu after the notice"};
  std::vector<Step> steps;
  for (std::size_t i = 0; i < screenlog::g_screens.size() && i < 8; ++i) {
    Step s;
    s.name = names[i];
    s.cells = screenlog::g_screens[i];
    s.cursor = screenlog::g_cursor[i];
    s.row = screenlog::g_cursor_rc[i] / 256;
    s.col = screenlog::g_cursor_rc[i] % 256;
    steps.push_back(s);
  }
  if (steps.size() == 8 && !screenlog::g_notice.empty()) {
    Step notice;
    notice.name = "the notice";
    notice.cells = screenlog::g_notice;
    steps.insert(steps.begin() + 7, notice);
  }
  return steps;
}

// The terminal type's strings, as the presenter reads them, and the
// character and look of every cell code in a UTF-8 locale.
struct Terminal {
  explicit Terminal(const char* name) : ti(name) {
    for (const char* cap :
         {"cup",   "hpa",   "vpa",  "cuf",   "cuf1",  "cub", "cub1",  "cud",  "cud1",  "cuu",
          "cuu1",  "cr",    "home", "setaf", "setab", "op",  "sgr0",  "bold", "blink", "rev",
          "smacs", "rmacs", "sgr",  "ech",   "rep",   "el",  "clear", "acsc", "ht"})
      strings[cap] = ti.str(cap);
    auto s = [this](const char* cap) {
      const std::string& v = strings[cap];
      return v.empty() ? nullptr : v.c_str();
    };
    caps.cup = s("cup"), caps.hpa = s("hpa"), caps.vpa = s("vpa"), caps.cuf = s("cuf");
    caps.cuf1 = s("cuf1"), caps.cub = s("cub"), caps.cub1 = s("cub1"), caps.cud = s("cud");
    caps.cud1 = s("cud1"), caps.cuu = s("cuu"), caps.cuu1 = s("cuu1"), caps.cr = s("cr");
    caps.home = s("home"), caps.setaf = s("setaf"), caps.setab = s("setab"), caps.op = s("op");
    caps.sgr0 = s("sgr0"), caps.bold = s("bold"), caps.blink = s("blink"), caps.rev = s("rev");
    caps.smacs = s("smacs"), caps.rmacs = s("rmacs"), caps.sgr = s("sgr"), caps.ech = s("ech");
    caps.rep = s("rep"), caps.el = s("el"), caps.clear = s("clear");
    caps.ht = s("ht");
    caps.tabs = caps.ht != nullptr && ti.num("it") > 0 ? ti.num("it") : 0;
    caps.am = ti.flag("am");
    caps.xenl = ti.flag("xenl");
    caps.bce = ti.flag("bce");
    const int pairs = ti.num("pairs");
    palette::Terminal p;
    p.kind = palette::kind_of(ti.num("colors"), pairs, caps.setaf && caps.setab);
    p.grey_on_black_default =
        p.kind != palette::Kind::Mono && pairs <= (p.kind == palette::Kind::Sixteen ? 128 : 64);
    caps.colours = p.kind != palette::Kind::Mono;
    glyph_set = bench::utf8_glyphs(ti);
    glyphs::Terminal g;
    g.utf8 = true;
    g.acs_in_utf8 = glyph_set.line_set;
    g.acsc = caps.smacs != nullptr ? s("acsc") : nullptr;
    glyphs::build(g, look.chars);
    for (int a = 0; a < 256; ++a) look.looks[a] = palette::look(p, static_cast<uint8_t>(a));
  }
  bench::Terminfo ti;
  std::map<std::string, std::string> strings;
  cellwriter::Caps caps;
  cellwriter::Appearance look;
  bench::Glyphs glyph_set;
};

// A terminal emulator of 25 x 80 cells, UTF-8.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(kRows, kCols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;
  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  bench::Snapshot snapshot() const {
    bench::Snapshot s;
    s.rows = kRows;
    s.cols = kCols;
    VTermState* state = vterm_obtain_state(vt_);
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c) s.cells.push_back(e2e::cell_of(vt_, screen_, r, c));
    s.pen = e2e::pen_of(state);  // what the next characters are written in
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    s.cursor_row = pos.row + 1;
    s.cursor_col = pos.col + 1;
    return s;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// The cell a frame's cell code and attribute byte are meant to show.
e2e::Cell intended(const Terminal& t, uint8_t code, uint8_t attr) {
  const cellwriter::Char& ch = t.look.chars[code];
  const cellwriter::Look& l = t.look.looks[attr];
  e2e::Cell c;
  c.text.assign(ch.text, ch.len);
  if (ch.alt) {  // the letter of the line-drawing set that the byte stands for
    const std::string& acsc = t.strings.at("acsc");
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
      if (acsc[i + 1] == ch.text[0]) c.text = e2e::utf8(cellwriter::line_glyph(acsc[i]));
  }
  c.fg = l.fg < 0 ? static_cast<int>(e2e::kDefaultColour) : l.fg;
  c.bg = l.bg < 0 ? static_cast<int>(e2e::kDefaultColour) : l.bg;
  c.bold = (l.attrs & cellwriter::kBold) != 0;
  c.blink = (l.attrs & cellwriter::kBlink) != 0;
  c.reverse = (l.attrs & cellwriter::kReverse) != 0;
  return c;
}

// Where the emulator differs from the frame: the first cell, or "".
std::string difference(const Terminal& t, const Step& step, const bench::Snapshot& shown) {
  for (int i = 0; i < kRows * kCols; ++i) {
    const e2e::Cell want = intended(t, step.cells[2 * i], step.cells[2 * i + 1]);
    const e2e::Cell& have = shown.cells[i];
    // A blank shows its background, reverse and blink; the rest shows all.
    const bool all = want.text != " " || want.reverse;
    if (want.text == have.text && want.bg == have.bg && want.reverse == have.reverse &&
        want.blink == have.blink && (!all || (want.fg == have.fg && want.bold == have.bold)))
      continue;
    char where[160];
    std::snprintf(where, sizeof where,
                  "row %d column %d: \"%s\" fg %d bg %d bold %d, shown \"%s\" fg %d bg %d bold %d",
                  i / kCols + 1, i % kCols + 1, want.text.c_str(), want.fg, want.bg, want.bold,
                  have.text.c_str(), have.fg, have.bg, have.bold);
    return where;
  }
  if (step.cursor && (shown.cursor_row != step.row + 1 || shown.cursor_col != step.col + 1))
    return "the cursor";
  return "";
}

void append(void* context, const char* bytes, int len) {
  static_cast<std::string*>(context)->append(bytes, static_cast<std::size_t>(len));
}

TEST(CellWriterSteps, EachStepShowsItsFrameWithinTheFloor) {
  const std::vector<Step> steps = session();
  ASSERT_EQ(steps.size(), 9u) << "the session's screens";
  for (const char* term : {"xterm-256color", "linux", "screen", "vt100"}) {
    const Terminal t(term);
    const bench::Terminal floor_terminal = bench::describe(t.ti, kRows, kCols, t.glyph_set);
    Emulator emulator;
    // What curses sends at the start: the line-drawing set enabled.
    emulator.feed(t.ti.str("enacs"));
    bench::Snapshot before = emulator.snapshot();
    cellwriter::State state;
    const std::vector<uint8_t>* shown = nullptr;
    for (const Step& step : steps) {
      std::string bytes;
      char buf[512];
      cellwriter::Output out{buf, static_cast<int>(sizeof buf), 0, append, &bytes};
      cellwriter::encode(t.caps, t.look, state, shown ? shown->data() : nullptr,
                         cellwriter::Frame{step.cells.data(), kRows, kCols}, step.row, step.col,
                         step.cursor, out);
      emulator.feed(bytes);
      bench::Snapshot now = emulator.snapshot();
      // A hidden cursor is left wherever the writing ends.
      now.cursor_shown = step.cursor;
      EXPECT_EQ(difference(t, step, now), "") << term << ", " << step.name;
      const long floor = bench::paint_floor(floor_terminal, before, now, shown == nullptr);
      EXPECT_LE(static_cast<double>(bytes.size()), 1.05 * static_cast<double>(floor))
          << term << ", " << step.name << ": " << bytes.size() << " bytes, floor " << floor;
      before = now;
      shown = &step.cells;
    }
  }
}

}  // namespace

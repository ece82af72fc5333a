// The cell encoder: what the terminal shows and the next frame in, bytes
// out, for a small terminal with ANSI-style strings. Frames are 2 rows of
// 10 cells; a cell's character shows as itself, its attribute byte gives
// foreground (low 3 bits) and background (next 3 bits) colour numbers.
#include "platform/term/cell_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using cellwriter::Caps;

constexpr int kRows = 2, kCols = 10;

Caps ansi() {
  Caps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.hpa = "\x1b[%i%p1%dG";
  c.cuf = "\x1b[%p1%dC";
  c.cuf1 = "\x1b[C";
  c.cub1 = "\b";
  c.cr = "\r";
  c.cud1 = "\n";
  c.home = "\x1b[H";
  c.setaf = "\x1b[3%p1%dm";
  c.setab = "\x1b[4%p1%dm";
  c.op = "\x1b[39;49m";
  c.sgr0 = "\x1b[m";
  c.bold = "\x1b[1m";
  c.rev = "\x1b[7m";
  c.smacs = "\x1b(0";
  c.rmacs = "\x1b(B";
  c.ech = "\x1b[%p1%dX";
  c.rep = "%p1%c\x1b[%p2%{1}%-%db";
  c.el = "\x1b[K";
  c.clear = "\x1b[H\x1b[J";
  c.am = c.xenl = true;
  c.bce = true;
  c.colours = true;
  return c;
}

const cellwriter::Appearance& appearance() {
  static const cellwriter::Appearance a = [] {
    cellwriter::Appearance t;
    for (int i = 0; i < 256; ++i) {
      t.chars[i].text[0] = static_cast<char>(i);
      t.chars[i].blank = i == ' ';
      // 'q' stands for a line of the alternate set, as in VT100 graphics.
      t.chars[i].alt = i == 'q';
      t.looks[i].fg = static_cast<int16_t>(i & 7);
      t.looks[i].bg = static_cast<int16_t>((i >> 4) & 7);
    }
    return t;
  }();
  return a;
}

// A frame from row texts, padded with blanks, in one attribute.
std::vector<uint8_t> frame(const std::vector<std::string>& rows, uint8_t attr = 0x07) {
  std::vector<uint8_t> cells;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const std::string& text = r < static_cast<int>(rows.size()) ? rows[r] : std::string();
      const char ch = c < static_cast<int>(text.size()) ? text[c] : ' ';
      cells.push_back(static_cast<uint8_t>(ch));
      cells.push_back(attr);
    }
  return cells;
}

void append(void* context, const char* bytes, int len) {
  static_cast<std::string*>(context)->append(bytes, static_cast<std::size_t>(len));
}

// Encodes one frame into a string, the output buffer being `chunk` bytes.
std::string encode(const Caps& caps, cellwriter::State& state, const std::vector<uint8_t>* shown,
                   const std::vector<uint8_t>& next, int rows = kRows, int cols = kCols,
                   int chunk = 64) {
  std::string bytes;
  std::vector<char> buf(static_cast<std::size_t>(chunk));
  cellwriter::Output out{buf.data(), chunk, 0, append, &bytes};
  cellwriter::encode(caps, appearance(), state, shown ? shown->data() : nullptr,
                     cellwriter::Frame{next.data(), rows, cols}, 0, 0, false, out);
  return bytes;
}

// The terminal as it stands after a first frame of `before`.
cellwriter::State after_first(const Caps& caps, const std::vector<uint8_t>& before) {
  cellwriter::State state;
  encode(caps, state, nullptr, before);
  return state;
}

TEST(CellWriter, ChangesBecomeTheShortestBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> before, after;
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing changed", {"abc"}, {"abc"}, ""},
      {"one cell: a line feed keeps the column, the pen already right",
       {"abc"},
       {"abc", "   X"},
       "\nX"},
      {"a line feed, then to the column", {"abc"}, {"abc", "     X"}, "\n\x1b[6GX"},
      {"up a row: an absolute move", {"", "abc"}, {"      X", "abc"}, "\x1b[1;7HX"},
      {"back to the line's start with a carriage return", {"abcdef"}, {"Xbcdef"}, "\rX"},
      {"two changes with one cell between: the cell is rewritten", {"abcdef"}, {"XbYdef"}, "\rXbY"},
      {"a long run repeats its character", {""}, {"", "ZZZZZZZZZZ"}, "\nZ\x1b[9b"},
      {"blanks to the end of the line are erased",
       {"abcdefghij", "keep these"},
       {"abc", "keep these"},
       "\x1b[1;4H \x1b[K"},
      {"the next row's start: carriage return and line feed", {"abc"}, {"abc", "Xef"}, "\n\rXef"},
      {"a row written to its end goes on into the next one",
       {"", "xyz"},
       {"         A", "Byz"},
       "\x1b[H\x1b[9CAB"},  // as short as "\x1b[1;10H"
      {"most of the screen changed: cleared and drawn anew",
       {"abcdefghij", "klmnopqrst"},
       {"X"},
       "\x1b[H\x1b[JX"},
      {"line graphics go through the alternate set", {""}, {"qq"}, "\x1b(0qq"},
  };
  const Caps caps = ansi();
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = frame(c.before), after = frame(c.after);
    cellwriter::State state = after_first(caps, before);
    EXPECT_EQ(encode(caps, state, &before, after), c.bytes) << c.what;
  }
}

TEST(CellWriter, TabsAndLineCharactersOutsideTheSetWhereShorter) {
  // 'q' also has its own UTF-8 form, as line characters do in a UTF-8
  // locale.
  cellwriter::Appearance look = appearance();
  cellwriter::Char& line = look.chars[static_cast<uint8_t>('q')];
  std::memcpy(line.plain, "\xe2\x94\x80", 3);
  line.plain_len = 3;
  Caps tabs = ansi();
  tabs.ht = "\t";
  tabs.tabs = 4;
  struct Case {
    const char* what;
    const Caps& caps;
    std::vector<std::string> before, after;
    std::string bytes;
  };
  const Caps plain = ansi();
  const Case cases[] = {
      {"on by tab stops", tabs, {"abc"}, {"abc     X"}, "\t\tX"},
      {"no tabs where the terminal is not told of its stops",
       plain,
       {"abc"},
       {"abc     X"},
       "\x1b[9GX"},
      {"a lone line character between letters: as itself",
       plain,
       {""},
       {"aqb"},
       "a\xe2\x94\x80"
       "b"},
      {"a run of them: through the set", plain, {""}, {"qqqqqqqq"}, "\x1b(0q\x1b[7b"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = frame(c.before), after = frame(c.after);
    cellwriter::State state;
    std::string ignored;
    char buf[256];
    cellwriter::Output first{buf, static_cast<int>(sizeof buf), 0, append, &ignored};
    cellwriter::encode(c.caps, look, state, nullptr, cellwriter::Frame{before.data(), kRows, kCols},
                       0, 0, false, first);
    std::string bytes;
    cellwriter::Output out{buf, static_cast<int>(sizeof buf), 0, append, &bytes};
    cellwriter::encode(c.caps, look, state, before.data(),
                       cellwriter::Frame{after.data(), kRows, kCols}, 0, 0, false, out);
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

TEST(CellWriter, FirstFrameClearsInTheCommonestBlankAndWritesTheRest) {
  const Caps caps = ansi();
  cellwriter::State state;
  // Colour 6 on colour 1 (attribute 0x16) everywhere but for the text.
  const std::vector<uint8_t> next = frame({"Hi"}, 0x16);
  // Reset and colours in one sequence: the terminal takes several
  // parameters at once.
  EXPECT_EQ(encode(caps, state, nullptr, next), "\x1b[0;36;41m\x1b[H\x1b[JHi");
  // A description that shows no such sequence: each string alone.
  Caps single = caps;
  single.op = nullptr;
  cellwriter::State alone;
  EXPECT_EQ(encode(single, alone, nullptr, next), "\x1b[m\x1b[36m\x1b[41m\x1b[H\x1b[JHi");
  // Without erasing in colour the clear is in plain colours, and the
  // blanks are written.
  Caps plain = caps;
  plain.bce = false;
  cellwriter::State fresh;
  const std::string bytes = encode(plain, fresh, nullptr, next);
  EXPECT_EQ(bytes.rfind("\x1b[m\x1b[H\x1b[J", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("Hi"), std::string::npos) << bytes;
}

TEST(CellWriter, ColourChangesOnlyWhatDiffers) {
  const Caps caps = ansi();
  const std::vector<uint8_t> before = frame({"ab"});
  cellwriter::State state = after_first(caps, before);
  std::vector<uint8_t> after = frame({"ab"});
  after[3] = 0x02;  // b in green
  // Only the foreground changes: one colour string, no reset; the cursor
  // steps back one cell.
  EXPECT_EQ(encode(caps, state, &before, after), "\b\x1b[32mb");
  // A blank's foreground does not show: a blank that changes only in it
  // is left alone, and a blank written anew keeps the pen's.
  std::vector<uint8_t> blank_after = frame({"ab"});
  blank_after[5] = 0x02;
  cellwriter::State again = after_first(caps, before);
  EXPECT_EQ(encode(caps, again, &before, blank_after), "");
  std::vector<uint8_t> blank_written = frame({"ab"});
  blank_written[5] = 0x02;  // the blank after "ab" in green on black...
  blank_written[2] = 'X';   // ...written on the way from X to Y: no colour
  blank_written[6] = 'Y';
  cellwriter::State third = after_first(caps, before);
  EXPECT_EQ(encode(caps, third, &before, blank_written), "\bX Y");
}

TEST(CellWriter, PaddingIsDroppedOrSentAsPadBytes) {
  Caps caps = ansi();
  caps.clear = "\x1b[H\x1b[J$<50>";
  cellwriter::State state;
  const std::vector<uint8_t> blank = frame({});
  EXPECT_EQ(encode(caps, state, nullptr, blank), "\x1b[0;37;40m\x1b[H\x1b[J");
  caps.padding = true;
  caps.baud = 9600;  // 50 ms is 53 characters at 9600 bits a second
  caps.pad_byte = '\0';
  cellwriter::State again;
  EXPECT_EQ(encode(caps, again, nullptr, blank),
            "\x1b[0;37;40m\x1b[H\x1b[J" + std::string(53, '\0'));
}

TEST(CellWriter, AFrameOfAnySizeArrivesWhole) {
  // Every cell a different character and colour from the one before: far
  // more than 64 KB, written through a small buffer and a large one.
  constexpr int rows = 100, cols = 300;
  std::vector<uint8_t> next;
  for (int i = 0; i < rows * cols; ++i) {
    next.push_back(static_cast<uint8_t>('A' + i % 26));
    next.push_back(static_cast<uint8_t>(i % 7 + 1));
  }
  const Caps caps = ansi();
  cellwriter::State small_state, large_state;
  const std::string small = encode(caps, small_state, nullptr, next, rows, cols, 16);
  const std::string large = encode(caps, large_state, nullptr, next, rows, cols, 1 << 20);
  EXPECT_GT(small.size(), 65536u);
  EXPECT_EQ(small, large);
  // The last cell: 'V' in colour 5.
  EXPECT_EQ(small.substr(small.size() - 6), "\x1b[35mV");
}

}  // namespace

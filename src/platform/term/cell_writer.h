// Encodes a frame of text cells into the bytes that make a terminal show
// it, with the terminal's own terminfo strings, choosing for each change the
// shortest of the ways terminfo offers: absolute, relative and combined
// cursor moves (carriage return and line feed among them), writing on
// across the end of a row, rewriting a short gap instead of moving over it,
// repeating a character, erasing a run of blanks in their colour,
// attribute changes merged into one sequence, and clearing and drawing
// anew where that takes fewer bytes than the changes.
//
// The encoder is a pure step: the terminal's strings, what the terminal
// shows, the new frame and where cursor and pen stand go in; bytes come out
// through an Output. It reads no terminal and writes no file; the presenter
// reads the strings from terminfo and writes the bytes.
#pragma once
#include <cstdint>

namespace cellwriter {

// Cell attributes as the terminal shows them.
constexpr uint8_t kBold = 1;
constexpr uint8_t kBlink = 2;
constexpr uint8_t kReverse = 4;
constexpr uint8_t kAltChars = 8;  // the character is in the alternate set

// Colours are terminal colour numbers; -1 is the terminal's default.
struct Look {
  int16_t fg = -1, bg = -1;
  uint8_t attrs = 0;
  bool operator==(const Look&) const = default;
};

// How the terminal shows one character code.
struct Char {
  char text[4] = {' '};  // the bytes that show the character
  uint8_t len = 1;
  bool blank = true;  // a space: only its background (and reverse) shows
  bool alt = false;   // written in the alternate character set
  // For a character of the alternate set, the same character outside it
  // (in UTF-8), where the locale has it: where the set is off, that can
  // cost less than switching it on and off again. plain_len 0: none.
  char plain[4] = {};
  uint8_t plain_len = 0;
};

// The terminal's view of the cells of a frame, which hold a character code
// and an attribute byte each (as text video memory does): the character
// each code shows and the look each attribute byte gives.
struct Appearance {
  Char chars[256];
  Look looks[256];
};

// The terminfo strings the encoder uses, null where the terminal has none.
// Strings with parameters are expanded with the terminfo parameter
// language.
struct Caps {
  const char *cup = nullptr, *hpa = nullptr, *vpa = nullptr, *cuf = nullptr, *cuf1 = nullptr,
             *cub = nullptr, *cub1 = nullptr, *cud = nullptr, *cud1 = nullptr, *cuu = nullptr,
             *cuu1 = nullptr, *cr = nullptr, *home = nullptr;
  const char *setaf = nullptr, *setab = nullptr, *op = nullptr, *sgr0 = nullptr, *bold = nullptr,
             *blink = nullptr, *rev = nullptr, *smacs = nullptr, *rmacs = nullptr;
  // sgr is only looked at to learn whether the terminal takes several
  // attribute parameters in one "\e[...m".
  const char* sgr = nullptr;
  const char *ech = nullptr, *rep = nullptr, *el = nullptr, *clear = nullptr;
  // A tab moves the cursor on to the next tab stop, set every `tabs`
  // columns (0: tabs are not used).
  const char* ht = nullptr;
  int tabs = 0;
  // Writing the last column wraps to the next row (am), the cursor waiting
  // at the margin until the next character comes (xenl).
  bool am = false, xenl = false;
  bool bce = false;      // erasing fills with the current background
  bool colours = false;  // cells are written in colour
  // Padding ("$<ms>" in a string): when padding is true (a slow line
  // without flow control), pad_byte is sent as often as the delay takes at
  // baud bits a second. The "$<...>" text itself is never sent.
  bool padding = false;
  int baud = 0;
  char pad_byte = '\0';
};

// True when the strings suffice: cursor addressing, a way back to plain
// attributes, a clear, and colour strings when colours is true.
bool usable(const Caps& caps);

// Where cursor and pen stand on the terminal between frames; a default
// State knows nothing, as at the start or after curses drew.
struct Pen {
  Look look;
  bool known = false;
  int8_t alt = -1;  // alternate character set: 0 off, 1 on, -1 unknown
};
struct State {
  int row = -1, col = -1;  // -1: unknown
  Pen pen;
  bool alt_used = false;  // a character of the alternate set was written
};

// Where the bytes go: a buffer that is handed to spill whenever it is full
// and at the end of each call, so no frame is too large.
struct Output {
  char* buf = nullptr;
  int size = 0;
  int len = 0;
  void (*spill)(void* context, const char* bytes, int len) = nullptr;
  void* context = nullptr;
};

// A frame of rows x cols cells, two bytes each (character, attribute).
struct Frame {
  const uint8_t* cells;
  int rows, cols;
};

// Writes the cells of `next` that differ from `shown` (what the terminal
// shows, of the same size), or clears the terminal and writes the whole
// frame where that takes fewer bytes or shown is null. The cursor ends at (row, col) when
// place_cursor.
void encode(const Caps& caps, const Appearance& look, State& state, const uint8_t* shown,
            Frame next, int row, int col, bool place_cursor, Output& out);

// Plain attributes again and the cursor at (row, 0), where curses expects it
// when it ends.
void finish(const Caps& caps, State& state, int row, Output& out);

// The character that a letter of the VT100 line-drawing set shows, for the
// letters whose glyph is that one character on every terminal that has the
// set (lines, corners, the shade and a few symbols); 0 for the others.
char32_t line_glyph(char letter);

}  // namespace cellwriter

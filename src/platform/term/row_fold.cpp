/*
 * Chooses which screen rows to leave out when the window is lower than the screen. Each row is
 * first graded by what it shows; rows are then given up in the order blank, title, bare, text
 * until enough are out, and the rest are listed from top to bottom as the fold. The previous fold
 * is passed back in and kept while the rows it hides stay blank, so the picture does not shift
 * with every change.
 */
#include "platform/term/row_fold.h"

#include "platform/term/palette.h"

namespace rowfold {
namespace {

constexpr int kRows = bios::kRows, kCols = bios::kCols;

uint8_t background(uint8_t attr) {
  return (attr >> 4) & 0x07;
}

// A cell that shows nothing but its background: a blank, or a character
// hidden under a shadow.
bool empty(const uint8_t* cell) {
  const uint8_t ch = cell[0];
  return ch == 0x00 || ch == ' ' || ch == 0xFF || palette::hides_text(cell[1]);
}

// Shades, frame lines and blocks.
bool line_drawing(uint8_t ch) {
  return ch >= 0xB0 && ch <= 0xDF;
}

bool one_background(const uint8_t* row) {
  for (int c = 1; c < kCols; ++c)
    if (background(row[2 * c + 1]) != background(row[1])) return false;
  return true;
}

// One run of text, no gap of two blanks inside it, as many blanks before
// it as after it, give or take one.
bool centred_text(const uint8_t* row) {
  int first = -1, last = -1;
  for (int c = 0; c < kCols; ++c) {
    if (empty(row + 2 * c)) continue;
    if (first < 0) first = c;
    last = c;
  }
  if (first < 0) return false;
  for (int c = first; c < last; ++c)
    if (empty(row + 2 * c) && empty(row + 2 * c + 2)) return false;
  // Text in columns 30 to 48 has 30 blanks before it and 79 - 48 = 31 after it, which still counts
  // as centred.
  const int before = first, after = kCols - 1 - last;
  return before - after <= 1 && after - before <= 1;
}

struct Choice {
  bool out[kRows] = {};
  int count = 0;
  void take(int row) {
    // A row taken twice counts once, so count stays the number of rows marked out.
    if (out[row]) return;
    out[row] = true;
    ++count;
  }
};

// The blank rows, longest run first and each run from its top, while more
// rows are needed.
void take_blank_runs(const RowKind (&kinds)[kRows], int needed, Choice& choice) {
  bool used[kRows] = {};
  while (choice.count < needed) {
    int best_start = -1, best_len = 0;
    for (int r = 0; r < kRows;) {
      if (kinds[r] != RowKind::Blank || used[r]) {
        ++r;
        continue;
      }
      int len = 0;
      while (r + len < kRows && kinds[r + len] == RowKind::Blank && !used[r + len]) ++len;
      // The strict comparison lets the upper of two equally long runs win.
      if (len > best_len) {
        best_start = r;
        best_len = len;
      }
      r += len;
    }
    if (best_start < 0) return;
    for (int r = best_start; r < best_start + best_len && choice.count < needed; ++r) {
      used[r] = true;
      choice.take(r);
    }
  }
}

void take_kind(const RowKind (&kinds)[kRows], RowKind kind, bool from_top, int needed,
               Choice& choice) {
  for (int i = 0; i < kRows && choice.count < needed; ++i) {
    const int r = from_top ? i : kRows - 1 - i;
    if (kinds[r] == kind) choice.take(r);
  }
}

Fold fold_of(const Choice& choice) {
  Fold f;
  // rows doubles as the write index, so it starts at zero and ends as the number of rows kept.
  f.rows = 0;
  for (int r = 0; r < kRows; ++r)
    if (!choice.out[r]) f.shown[f.rows++] = static_cast<uint8_t>(r);
  return f;
}

}  // namespace

RowKind kind_of_row(const uint8_t* row) {
  bool all_empty = true, bare = true;
  for (int c = 0; c < kCols; ++c) {
    const bool e = empty(row + 2 * c);
    all_empty = all_empty && e;
    bare = bare && (e || line_drawing(row[2 * c]));
  }
  const bool one = one_background(row);
  // An empty row whose background changes along it is not Blank: it shows an edge of colour and
  // falls through to Bare.
  if (all_empty && one) return RowKind::Blank;
  if (one && centred_text(row)) return RowKind::Title;
  return bare ? RowKind::Bare : RowKind::Text;
}

int Fold::window_row(int screen_row) const {
  for (int i = 0; i < rows; ++i)
    if (shown[i] == screen_row) return i;
  return -1;
}

int Fold::screen_row(int window_row) const {
  return window_row >= 0 && window_row < rows ? shown[window_row] : -1;
}

Fold whole() {
  Fold f;
  for (int r = 0; r < kRows; ++r) f.shown[r] = static_cast<uint8_t>(r);
  return f;
}

Fold choose(const uint8_t* cells, int window_rows, const Fold& last) {
  if (window_rows >= kRows) return whole();
  if (window_rows < kMinRows) window_rows = kMinRows;
  RowKind kinds[kRows];
  for (int r = 0; r < kRows; ++r) kinds[r] = kind_of_row(cells + 2 * kCols * r);

  // A fold of another height leaves out a different number of rows and cannot be reused.
  if (last.rows == window_rows) {
    bool still_blank = true;
    for (int r = 0; r < kRows; ++r)
      if (last.window_row(r) < 0 && kinds[r] != RowKind::Blank) still_blank = false;
    if (still_blank) return last;
  }
  const int needed = kRows - window_rows;
  Choice choice;
  take_blank_runs(kinds, needed, choice);
  take_kind(kinds, RowKind::Title, true, needed, choice);
  take_kind(kinds, RowKind::Bare, false, needed, choice);
  // kind_of_row gives no kind but these four, so the passes together always reach needed and the
  // fold has exactly window_rows rows.
  take_kind(kinds, RowKind::Text, false, needed, choice);
  return fold_of(choice);
}

}  // namespace rowfold

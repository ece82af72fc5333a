// The 80 x 25 screen in a window of 23 or 24 rows (a VT100 or VT220, most
// terminal emulators at their start, tmux or screen with a status line):
// rows that show nothing are left out of the frame shown, so that nothing
// the user sees on 80 x 25 is hidden. In order:
//
//  1. blank rows: one background, nothing but blanks. The longest run of
//     them gives first, from its top, so that the gaps between a screen's
//     parts go before a row at its edge that may fill in later (the
//     editor's prompt row);
//  2. title rows: one background and a single text in the middle, which
//     repeats what the legend row says (the editor's "TALVORN Port Set
//     Up"), from the top;
//  3. rows without text: only blanks, characters hidden under a shadow and
//     frame lines (a window's shadow row, its empty rows), from the bottom;
//  4. any row, from the bottom.
//
// Every screen has blank rows enough; a notice over the editor covers them,
// and then gives the editor's title row and the notice's shadow row.
//
// The choice holds while a screen stays the same: rows left out stay out as
// long as they are still blank, so that a key never makes the screen jump.
#pragma once
#include <cstdint>

#include "platform/bios.h"

namespace rowfold {

// The fewest rows a window may have.
constexpr int kMinRows = bios::kRows - 2;

enum class RowKind : uint8_t { Blank, Title, Bare, Text };

// What a row of bios::kCols cells (character, attribute) shows.
RowKind kind_of_row(const uint8_t* row);

struct Fold {
  int rows = bios::kRows;           // window rows that show the screen
  uint8_t shown[bios::kRows] = {};  // the screen row on each window row
  // The window row that shows a screen row; -1 when it is left out.
  int window_row(int screen_row) const;
  // The screen row a window row shows; -1 below the last.
  int screen_row(int window_row) const;
  bool operator==(const Fold&) const = default;
};

// Every row, for a window of 25 rows or more.
Fold whole();

// The rows to show of the screen `cells` in a window of window_rows
// (kMinRows to bios::kRows - 1) rows, after `last`.
Fold choose(const uint8_t* cells, int window_rows, const Fold& last);

}  // namespace rowfold

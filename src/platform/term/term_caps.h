// The terminal's terminfo strings, as the cell encoder takes them.
#pragma once
#include "platform/term/cell_writer.h"

namespace termcaps {

// After curses has started. colours: cells are to be written in colour.
cellwriter::Caps read(bool colours);

// The bytes that move the cursor to the start of the row after curses has
// ended, or null where that is not wanted: a terminal that leaves a screen
// of its own (rmcup) puts the cursor back itself.
const char* move_after_end(int row);

}  // namespace termcaps

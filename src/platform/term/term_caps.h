// The terminal's terminfo strings, as the cell encoder takes them.
#pragma once
#include "platform/term/cell_writer.h"

namespace termcaps {

// After curses has started. colours: cells are to be written in colour.
cellwriter::Caps read(bool colours);

}  // namespace termcaps

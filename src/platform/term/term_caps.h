// The terminal's description as the terminal modules read it: the strings the
// cell encoder takes, single strings and numbers, and the keys it defines.
#pragma once
#include "platform/term/cell_writer.h"

namespace termcaps {

// After curses has started. colours: cells are to be written in colour.
cellwriter::Caps read(bool colours);

// A string of the description (standard or extended name), null when it
// has none; a number, -1 when it has none.
const char* string(const char* name);
int number(const char* name);

// Calls key(name, sequence, context) for every key the description
// defines (each string whose name begins with "k", standard or extended),
// as curses binds them when it starts.
void for_each_key(void (*key)(const char* name, const char* sequence, void* context),
                  void* context);

// The bytes that move the cursor to the start of the row after curses has
// ended, or null where that is not wanted: a terminal that leaves a screen
// of its own (rmcup) puts the cursor back itself.
const char* move_after_end(int row);

}  // namespace termcaps

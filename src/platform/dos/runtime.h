// The DOS program's runtime: the screen copy shown, and the way out.
#pragma once
#include <cstdint>

namespace runtime {

// Exit status after Ctrl-C or Ctrl-Break: 128 + 2, as for an interrupt
// signal on other systems.
constexpr int kBreakStatus = 130;

// Runs the destructors of global objects, newest first.
void run_destructors();

// Shows the screen the core draws. Called before every key read and every
// wait, the moments the user looks at the screen.
void present();

// Writes what dos::print held back to standard output.
void write_held_output();

// Ends the program: destructors, the display as the program found it, what
// dos::print held, then DOS function 4Ch with status.
[[noreturn]] void finish(int status);

}  // namespace runtime

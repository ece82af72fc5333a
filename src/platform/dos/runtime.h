// The DOS program's runtime: start-up, the screen copy and the way out.
#pragma once
#include <cstdint>

namespace runtime {

// Exit status after Ctrl-C or Ctrl-Break: 128 + 2, as for an interrupt
// signal on other systems.
constexpr int kBreakStatus = 130;

// The first byte after the program's zeroed data: where the heap begins.
uint16_t heap_start();

// Runs the destructors of global objects, newest first.
void run_destructors();

// The segment of text video memory: B000h in mode 7, B800h otherwise.
uint16_t video_memory();

// Copies the screen the core draws into video memory. Called before every
// key read and every wait, the moments the user looks at the screen.
void present();

// True once present() has run: the program's screen replaced the user's.
bool screen_shown();

// Writes what dos::print held back to standard output.
void write_held_output();

// Ends the program: destructors, the screen and cursor as the program found
// them, what dos::print held, then DOS function 4Ch with status.
[[noreturn]] void finish(int status);

}  // namespace runtime

// The DOS programs' runtime: the screen copy shown, the command line, the
// interrupts DOS hands to a program, and the way out. Each program's entry
// (dos_start, called by start.S) defines finish().
#pragma once
#include <cstdint>

extern "C" {
// The program's name as start.S prints it in its refusals: a length byte,
// then the letters. Each program's entry defines it, in the section
// .startup.name, which the link puts right after start.S's code.
extern const char dos_program_name[];
// DOS's code of the last critical error (INT 24h, DI), kept by the handler.
extern volatile uint16_t dos_critical_code;
}

namespace runtime {

// Exit status after Ctrl-C or Ctrl-Break: 128 + 2, as for an interrupt
// signal on other systems.
constexpr int kBreakStatus = 130;

// Makes Ctrl-Break and Ctrl-C (INT 23h) end the program through finish()
// with kBreakStatus, and DOS's critical errors (INT 24h: a write-protected
// or missing disk) fail the call that met them instead of asking Abort,
// Retry, Fail. DOS puts both vectors back when the program ends.
void take_interrupts();

// Runs the constructors of global objects.
void run_constructors();

// Runs the destructors of global objects, newest first.
void run_destructors();

// Splits the command tail of the program segment prefix into words at
// blanks and tabs: argv[0] is name, at most max words follow, and
// argv[argc] is nullptr (argv has room for max + 2). Returns argc.
int arguments(char* name, char** argv, int max);

// Shows the screen the core draws. Called before every key read and every
// wait, the moments the user looks at the screen.
void present();

// Writes what dos::print held back to standard output.
void write_held_output();

// Ends the program with status (DOS function 4Ch), after putting back what
// it changed and writing what dos::print held.
[[noreturn]] void finish(int status);

}  // namespace runtime

// Life of the terminal: curses mode is entered on first need (so runs that
// never show a screen need no terminal) and left on every way out. Signal
// handlers set a flag and wake the waiting loop through a pipe, and the
// loop ends the program or redraws; an ending signal (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) that comes outside that wait, where a call may be
// blocked, gives the terminal back from the handler and ends at once.
#pragma once

namespace term {

// Enters curses mode unless already in it. Ends the program with status 2
// when standard input or output is not a terminal.
void start();
// True while curses mode is on.
bool active();
// Leaves curses mode (once) and writes the standard output text held back
// while it was on. Safe to call at any time.
void end();
// end(), then the normal exit path with the status.
[[noreturn]] void quit(int status);

enum class Event {
  Input,    // the terminal has input to read
  Timeout,  // the time ran out
  Resized,  // the window changed size or the program was suspended and
            // continued: everything must be drawn again
};
// Waits up to ms milliseconds (-1: without limit) for input (when input is
// true) or for the time to pass. A pending SIGINT, SIGTERM, SIGHUP or
// SIGQUIT, or a hang-up of the terminal, ends the program here with
// 128 + signal; a pending SIGTSTP (Ctrl+Z) suspends it here, the terminal
// given back.
Event wait(int ms, bool input);

// Holds text for standard output until curses mode ends.
void hold_output(const char* text);

// Presents the cell array and the cursor (display.cpp). Returns false
// while the window is too small to show the screen.
bool show();

}  // namespace term

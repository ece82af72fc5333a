// The headless console: the platform services on an in-memory screen with
// a scripted key queue and a virtual clock, for tests.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace headless {

// Blank screen (zero cells), video mode 3, cursor shown at (0,0), empty key
// queue, virtual clock at 0 ms, console window reset, captured output empty.
void reset();

void push_key(uint16_t key);
void push_keys(std::initializer_list<uint16_t> keys);
// Typed text: printable ASCII with its US keyboard scan code.
void push_text(const char* text);
int pending_keys();
// Keys read after the queue ran dry (each was answered with Esc).
int starved_reads();

// Called before every key read, with the number of keys read so far; tests
// use it to look at the screen at a given moment.
using KeyHook = void (*)(int reads);
void set_key_hook(KeyHook hook);

// Called at every millisecond wait, before the clock moves on: the moment
// a notice stands on the screen.
using WaitHook = void (*)(unsigned ms);
void set_wait_hook(WaitHook hook);

const uint8_t* cells();
uint8_t char_at(int col, int row);  // 1-based
uint8_t attr_at(int col, int row);
// Characters of a row, from..to inclusive (1-based), into out (NUL-ended).
void row_text(int row, char* out, int from = 1, int to = 80);

bool cursor_visible();
uint8_t cursor_row();  // zero-based, as the BIOS keeps it
uint8_t cursor_col();
void set_video_mode(uint8_t mode);
void set_kbd_flags(uint8_t flags);

int64_t now_ms();
void set_ticks(int32_t ticks);  // moves the virtual clock to this tick count
const char* stdout_text();     // what dos::print wrote
const char* stderr_text();     // what dos::print_error wrote
int bells();                   // BEL characters echoed through dos::putch
int tones();                   // sound() calls

// Retrace waits: called at every wait for the display's vertical retrace,
// with the number of such waits so far; tests use it to see each step of
// an animation (the console text window tells what is about to be cleared).
using RetraceHook = void (*)(int waits);
void set_retrace_hook(RetraceHook hook);
int retrace_waits();

// The scripted mouse. reset() leaves none: the mouse service then accepts
// every call and does nothing. With a mouse present, interrupt 33h behaves
// as a text-mode mouse driver (8 units per cell). A report puts the mouse
// at (x, y), driver units, with the given buttons down (bit 0 left, 1
// right, 2 middle); it takes effect, and the registered event handler is
// called for it, at the program's next key read or wait, or when the test
// calls mouse_deliver() between the program's steps.
void mouse_present(bool present);
void mouse_report(int x, int y, unsigned buttons);
void mouse_deliver();
bool mouse_pointer_visible();
bool mouse_in_use();  // a caller enabled the driver or showed the pointer

// The US PC keyboard key code of a printable ASCII character.
uint16_t key_for(char c);

}  // namespace headless

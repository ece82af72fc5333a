// Headless implementation of the BIOS, DOS and mouse services.
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bios.h"
#include "platform/pc/console_out.h"
#include "platform/pc/keymap.h"
#include "platform/keycodes.h"
#include "platform/pc/mouse_driver.h"
#include "platform/conio.h"
#include "platform/int33.h"

namespace headless {
namespace {

// Simulates one PC in file-level variables: the bios and dos functions the program calls change
// it, while the headless functions let a test script it and look at the result. Keys enter through
// push_key and leave through read_key, which first delivers mouse events and calls the key hook.
// The clock advances only in delay_ms, and ticks() derives the tick count from it. All tests in a
// process share this state, so reset() comes first: it also drops queued keys and hooks.
constexpr int kQueue = 4096;
constexpr int kStarveLimit = 100000;

// Two bytes per cell, character then attribute, row after row.
uint8_t g_cells[bios::kCells * 2];
uint8_t g_mode = 3;
uint8_t g_flags = 0;
uint8_t g_cur_row = 0, g_cur_col = 0;
bool g_cursor_visible = true;
uint16_t g_keys[kQueue];
// g_head is the next key to read, g_tail the next free slot. Equal means empty, so one slot stays
// unused and at most 4095 keys fit.
int g_head = 0, g_tail = 0;
int g_starved = 0;
int g_reads = 0;
KeyHook g_hook = nullptr;
WaitHook g_wait_hook = nullptr;
RetraceHook g_retrace_hook = nullptr;
int g_retraces = 0;
int64_t g_ms = 0;
int32_t g_tick_base = 0;
char g_stdout[8192];
int g_stdout_len = 0;
char g_stderr[8192];
int g_stderr_len = 0;
int g_bells = 0;
int g_tones = 0;

}  // namespace

void reset() {
  std::memset(g_cells, 0, sizeof g_cells);
  g_mode = 3;
  g_flags = 0;
  g_cur_row = g_cur_col = 0;
  g_cursor_visible = true;
  g_head = g_tail = 0;
  g_starved = 0;
  g_reads = 0;
  g_hook = nullptr;
  g_wait_hook = nullptr;
  g_retrace_hook = nullptr;
  g_retraces = 0;
  mousedrv::attach(false);
  g_ms = 0;
  g_tick_base = 0;
  g_stdout[0] = '\0';
  g_stdout_len = 0;
  g_stderr[0] = '\0';
  g_stderr_len = 0;
  g_bells = 0;
  g_tones = 0;
  conio::reset();
}

void push_key(uint16_t key) {
  const int next = (g_tail + 1) % kQueue;
  // Without this stop a full ring would have g_tail equal to g_head and read as empty, losing the
  // whole script.
  if (next == g_head) std::abort();  // a test queued more than it can hold
  g_keys[g_tail] = key;
  g_tail = next;
}

void push_keys(std::initializer_list<uint16_t> keys) {
  for (uint16_t k : keys) push_key(k);
}

void push_text(const char* text) {
  for (; *text; ++text) push_key(key_for(*text));
}

// Adding kQueue keeps the difference positive after a wrap: head 4090 and tail 5 give 11.
int pending_keys() { return (g_tail - g_head + kQueue) % kQueue; }
int starved_reads() { return g_starved; }
void set_key_hook(KeyHook hook) { g_hook = hook; }
void set_wait_hook(WaitHook hook) { g_wait_hook = hook; }

const uint8_t* cells() { return g_cells; }
// Column 1 of row 2 is byte 160, its attribute byte 161. Nothing is range-checked, so callers stay
// within the screen.
uint8_t char_at(int col, int row) { return g_cells[((row - 1) * 80 + col - 1) * 2]; }
uint8_t attr_at(int col, int row) { return g_cells[((row - 1) * 80 + col - 1) * 2 + 1]; }

// out needs to - from + 2 bytes, 81 for a full row. Zero cells, as reset() leaves them, become
// spaces so that the string does not end early.
void row_text(int row, char* out, int from, int to) {
  int n = 0;
  for (int c = from; c <= to; ++c) {
    const uint8_t ch = char_at(c, row);
    out[n++] = ch == 0 ? ' ' : static_cast<char>(ch);
  }
  out[n] = '\0';
}

bool cursor_visible() { return g_cursor_visible; }
uint8_t cursor_row() { return g_cur_row; }
uint8_t cursor_col() { return g_cur_col; }
void set_video_mode(uint8_t mode) { g_mode = mode; }
void set_kbd_flags(uint8_t flags) { g_flags = flags; }
int64_t now_ms() { return g_ms; }

void set_ticks(int32_t ticks) {
  g_tick_base = ticks;
  // Elapsed time restarts, so ticks() returns exactly the given count; now_ms() starts again from
  // 0 too.
  g_ms = 0;
}

const char* stdout_text() { return g_stdout; }
const char* stderr_text() { return g_stderr; }
int bells() { return g_bells; }
int tones() { return g_tones; }

void set_retrace_hook(RetraceHook hook) { g_retrace_hook = hook; }
int retrace_waits() { return g_retraces; }

void mouse_present(bool present) { mousedrv::attach(present); }
void mouse_report(int x, int y, unsigned buttons) { mousedrv::report(x, y, buttons); }
void mouse_deliver() { mousedrv::deliver(); }
bool mouse_pointer_visible() { return mousedrv::pointer_visible(); }
bool mouse_in_use() { return mousedrv::in_use(); }

uint16_t key_for(char c) { return keymap::ascii_key(static_cast<unsigned char>(c)); }

}  // namespace headless

namespace bios {

// The colour and monochrome segments share the same cells; any other segment gives nullptr.
uint8_t* video_segment(uint16_t segment) {
  return (segment == 0xB800 || segment == 0xB000) ? headless::g_cells : nullptr;
}

uint8_t video_mode() { return headless::g_mode; }

// Bit 5 of the start line hides the cursor; the rest of the shape is ignored.
void set_cursor_shape(uint8_t start, uint8_t) { headless::g_cursor_visible = (start & 0x20) == 0; }

void set_cursor_pos(uint8_t row, uint8_t col) {
  headless::g_cur_row = row;
  headless::g_cur_col = col;
}

void get_cursor_pos(uint8_t& row, uint8_t& col) {
  row = headless::g_cur_row;
  col = headless::g_cur_col;
}

int32_t ticks() {
  // About 18.2065 ticks a second, rounded down: 54 ms give 0, 55 ms give 1, 1000 ms give 18. The
  // product is 64-bit, so long runs do not overflow it.
  return static_cast<int32_t>(headless::g_tick_base + headless::g_ms * 182065 / 10000000);
}

uint8_t kbd_flags() { return headless::g_flags; }

uint16_t read_key() {
  using namespace headless;
  mousedrv::deliver();  // the mouse interrupt's moment: between the program's steps
  // Runs before the queue is tested, so a key the hook pushes can answer this very read. The first
  // read passes 0.
  if (g_hook) g_hook(g_reads);
  ++g_reads;
  if (g_head == g_tail) {
    // A script that runs dry is answered with Esc, which unwinds every
    // screen; a program that never unwinds is a fault.
    if (++g_starved > kStarveLimit) {
      std::fprintf(stderr, "headless: the program keeps reading keys after the script ended\n");
      std::abort();
    }
    return keycode::kEsc;
  }
  const uint16_t k = g_keys[g_head];
  g_head = (g_head + 1) % kQueue;
  return k;
}

// Polling neither delivers the mouse nor moves the clock; a loop waiting on it needs delay_ms for
// either.
bool key_ready() { return headless::g_head != headless::g_tail; }

void retrace_wait() {
  using namespace headless;
  if (g_retrace_hook) g_retrace_hook(g_retraces);
  ++g_retraces;
}

void delay_ms(unsigned ms) {
  mousedrv::deliver();
  // The hook still sees the time before the wait, with mouse events already handled.
  if (headless::g_wait_hook) headless::g_wait_hook(ms);
  headless::g_ms += ms;
}

void sound(unsigned) { ++headless::g_tones; }
void nosound() {}

}  // namespace bios

namespace dos {

void putch(uint8_t ch) {
  using namespace headless;
  if (console::putch(g_cells, g_cur_row, g_cur_col, ch)) ++g_bells;
}

void print(const char* text) {
  using namespace headless;
  const int n = static_cast<int>(std::strlen(text));
  // One byte is kept for the terminator. Text beyond the room is dropped silently: with 8000 bytes
  // held, 191 more fit.
  const int room = static_cast<int>(sizeof g_stdout) - 1 - g_stdout_len;
  const int take = n < room ? n : room;
  std::memcpy(g_stdout + g_stdout_len, text, static_cast<std::size_t>(take));
  g_stdout_len += take;
  g_stdout[g_stdout_len] = '\0';
}

void print_error(const char* text) {
  using namespace headless;
  const int n = static_cast<int>(std::strlen(text));
  const int room = static_cast<int>(sizeof g_stderr) - 1 - g_stderr_len;
  const int take = n < room ? n : room;
  std::memcpy(g_stderr + g_stderr_len, text, static_cast<std::size_t>(take));
  g_stderr_len += take;
  g_stderr[g_stderr_len] = '\0';
}

// Ends the whole process, the calling test included.
void exit(int status) { std::exit(status); }

}  // namespace dos

namespace mouse {

// The headless mouse driver: none until a test attaches the scripted mouse.
void int33(Regs& r) { mousedrv::call(r); }

}  // namespace mouse

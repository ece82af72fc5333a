// Start and end of TALVTOOL.COM: the interrupt handlers the program needs,
// the constructors of global objects, argv from the command tail of the
// program segment prefix, then the program; the way out puts back the
// screen and cursor the program found.
#include <cstdint>

#include "app/talvtool.h"
#include "platform/bios.h"
#include "platform/dos/machine.h"
#include "platform/dos/runtime.h"
#include "platform/options.h"
#include "screen/general.h"

extern "C" {
extern char __bss_end[];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
void dos_break_entry();
void dos_critical_entry();
[[noreturn]] void dos_start();
[[noreturn]] void dos_break();
// DOS's code of the last critical error (INT 24h, DI), kept by the handler.
volatile uint16_t dos_critical_code;
}

namespace {

constexpr uint16_t kTailLength = 0x80;  // command tail in the PSP: length, text, CR
constexpr uint16_t kMemoryTop = 0x02;   // PSP: first segment beyond the program's memory
constexpr uint16_t kScreenBytes = bios::kCells * 2;
constexpr uint16_t kMinimumFree = 16384;  // stack and heap, as the link checks
constexpr int kMaxArgs = 16;

char tail[128];
char program_name[] = "TALVTOOL";
char* argv[kMaxArgs + 2];

// The screen as the program found it lies in the paragraphs just past the
// program's 64 KB, which DOS gave the program with the rest of memory.
bool cursor_saved;
bool screen_saved;
uint16_t saved_screen_segment;
uint8_t saved_row, saved_col;
uint16_t saved_shape;

void set_vector(uint8_t number, void (*handler)()) {
  machine::Regs r;
  r.ax = static_cast<uint16_t>(0x2500 | number);
  r.dx = machine::offset_of(reinterpret_cast<const void*>(handler));
  machine::interrupt<0x21>(r);
}

void save_screen() {
  bios::get_cursor_pos(saved_row, saved_col);
  saved_shape = machine::peek16(0x40, 0x60);
  cursor_saved = true;
  const uint16_t ds = machine::data_segment();
  const uint16_t top = machine::peek16(ds, kMemoryTop);
  saved_screen_segment = static_cast<uint16_t>(ds + 0x1000);
  if (top < saved_screen_segment + (kScreenBytes + 15) / 16) return;
  const uint16_t from = runtime::video_memory();
  for (uint16_t off = 0; off < kScreenBytes; off += 2)
    machine::poke16(saved_screen_segment, off, machine::peek16(from, off));
  screen_saved = true;
}

// The cursor's shape always (the program hides it before it draws); the
// cells and the cursor's place once the program's screen has replaced the
// user's, blanks when there was no room to keep them.
void restore_screen() {
  if (!cursor_saved) return;
  if (runtime::screen_shown()) {
    const uint16_t to = runtime::video_memory();
    for (uint16_t off = 0; off < kScreenBytes; off += 2) {
      const uint16_t cell = screen_saved ? machine::peek16(saved_screen_segment, off) : 0x0720;
      machine::poke16(to, off, cell);
    }
    if (screen_saved)
      bios::set_cursor_pos(saved_row, saved_col);
    else
      bios::set_cursor_pos(0, 0);
  }
  bios::set_cursor_shape(static_cast<uint8_t>(saved_shape >> 8), static_cast<uint8_t>(saved_shape));
}

int split_arguments() {
  const uint16_t ds = machine::data_segment();
  uint8_t len = machine::peek8(ds, kTailLength);
  if (len > sizeof tail - 1) len = sizeof tail - 1;
  for (uint8_t i = 0; i < len; ++i)
    tail[i] = static_cast<char>(machine::peek8(ds, kTailLength + 1 + i));
  tail[len] = '\0';
  int argc = 0;
  argv[argc++] = program_name;
  char* p = tail;
  while (argc < kMaxArgs + 1) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0' || *p == '\r') break;
    argv[argc++] = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r') ++p;
    if (*p != '\0') *p++ = '\0';
  }
  argv[argc] = nullptr;
  return argc;
}

uint16_t stack_pointer() {
  uint16_t sp;
  asm volatile("movw %%sp, %0" : "=r"(sp));
  return sp;
}

}  // namespace

namespace runtime {

uint16_t heap_start() {
  return machine::offset_of(__bss_end);
}

void finish(int status) {
  run_destructors();
  bios::nosound();
  restore_screen();
  write_held_output();
  machine::dos(static_cast<uint16_t>(0x4C00 | (status & 0xFF)));
  for (;;) {
  }
}

}  // namespace runtime

void dos_start() {
  // DOS puts the stack at the top of the memory it gives; with less than a
  // whole segment, stack and heap would run into the data.
  if (stack_pointer() < runtime::heap_start() + kMinimumFree) {
    dos::print("Not enough memory for TALVTOOL\n");
    runtime::finish(1);
  }
  // DOS puts both vectors back from the program segment prefix at exit.
  set_vector(0x23, dos_break_entry);
  set_vector(0x24, dos_critical_entry);
  save_screen();
  for (void (**ctor)() = __init_array_start; ctor != __init_array_end; ++ctor) (*ctor)();

  int argc = split_arguments();
  const int early = options::take(argc, argv);
  if (early != options::kContinue) runtime::finish(early);
  talv::startup();
  const int result = talv::main(argc, argv);
  runtime::finish(result & 0xFF);
}

void dos_break() {
  runtime::finish(runtime::kBreakStatus);
}

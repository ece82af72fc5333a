// Time and sound: the BIOS tick counter, the runtime's millisecond wait,
// the tone generator and the BIOS keyboard flags.
#include <ctime>

#include "platform/bios.h"
#include "platform/term/ncurses_wide.h"
#include "platform/term/terminal.h"

namespace {

bool g_sounding = false;

long long monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace

namespace bios {

int32_t ticks() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  tm local;
  localtime_r(&seconds, &local);
  const long long ms =
      (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec) * 1000 + now.tv_nsec / 1000000;
  // 18.2065 ticks a second since midnight.
  return static_cast<int32_t>(ms * 182065 / 10000000);
}

// A terminal cannot tell which modifier keys are held.
uint8_t kbd_flags() {
  return 0;
}

void retrace_wait() {}

void delay_ms(unsigned ms) {
  const long long until = monotonic_ms() + ms;
  term::show();
  for (;;) {
    const long long left = until - monotonic_ms();
    if (left <= 0) return;
    // Signals end the program inside wait(); a resize redraws at once.
    if (term::wait(static_cast<int>(left), false) == term::Event::Resized) term::show();
  }
}

// The terminal has no tone generator: a tone rings its bell once.
void sound(unsigned) {
  if (!g_sounding && term::active()) beep();
  g_sounding = true;
}

void nosound() {
  g_sounding = false;
}

}  // namespace bios

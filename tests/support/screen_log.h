// The headless screen as it stood at every key read and at the last wait,
// for tests that drive a screen with a key script and look at it afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace screenlog {

// Screens at each key read, in order, with the cursor as it stood then.
inline std::vector<std::vector<uint8_t>> g_screens;
inline std::vector<bool> g_cursor;
inline std::vector<int> g_cursor_rc;  // zero-based row * 256 + column
// The screen during the last wait (a notice standing), the milliseconds
// waited in all, and how many keys had been read before that wait.
inline std::vector<uint8_t> g_notice;
inline unsigned g_waited;
inline int g_reads_before_wait;

inline void record(int) {
  g_screens.emplace_back(headless::cells(), headless::cells() + 4000);
  g_cursor.push_back(headless::cursor_visible());
  g_cursor_rc.push_back(headless::cursor_row() * 256 + headless::cursor_col());
}

inline void record_wait(unsigned ms) {
  g_notice.assign(headless::cells(), headless::cells() + 4000);
  g_waited += ms;
  g_reads_before_wait = static_cast<int>(g_screens.size());
}

// Empties the log and hooks it to the headless console's key reads and
// waits (call after headless::reset).
inline void start() {
  g_screens.clear();
  g_cursor.clear();
  g_cursor_rc.clear();
  g_notice.clear();
  g_waited = 0;
  g_reads_before_wait = 0;
  headless::set_key_hook(record);
  headless::set_wait_hook(record_wait);
}

// Characters of a row, columns from..to, of the screen at key read `screen`.
inline std::string text(std::size_t screen, int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) {
    const uint8_t ch = g_screens.at(screen)[((row - 1) * 80 + c - 1) * 2];
    s += ch == 0 ? ' ' : static_cast<char>(ch);
  }
  return s;
}

inline uint8_t attr(std::size_t screen, int col, int row) {
  return g_screens.at(screen)[((row - 1) * 80 + col - 1) * 2 + 1];
}

// A whole row of the screen during the last wait; empty if none.
inline std::string notice_row(int row) {
  std::string s;
  for (int c = 1; c <= 80 && !g_notice.empty(); ++c)
    s += static_cast<char>(g_notice[((row - 1) * 80 + c - 1) * 2]);
  return s;
}

}  // namespace screenlog

// The lock of TALVORN.INI: every save holds it exclusively for its whole
// course, every read shares it, so that no two programs save at once and
// none reads a file that another is rewriting (nor mistakes the copy that
// a live save keeps beside it for one left by an interrupted save).
#pragma once
#include "config/talvini.h"

enum class IniLock { Shared, Exclusive };

// How long a program waits for another that holds the lock. A save holds
// it for milliseconds (a 10 MB file takes about a tenth of a second, a
// slow disk's flushes a few seconds at worst), a read for less: a lock
// held longer belongs to a program that is stuck or stopped, and a script
// must not hang on it. The editor's user can stop the wait sooner (Esc).
inline constexpr unsigned kLockWaitMs = 10000;
inline constexpr unsigned kLockPollMs = 50;

// Who waits for the lock, and how: called in place of every pause of the
// wait with the time waited so far and the program that holds the lock
// ("" when the system cannot tell); it pauses about kLockPollMs itself
// (a screen with bios::delay_ms, to keep the screen and the keyboard
// going). Returning false stops the wait.
struct LockWaiter {
  bool (*waiting)(void* context, unsigned waited_ms, const char* holder);
  void* context;
};

// Takes the lock of TALVORN.INI, open on handle under path, waiting up to
// kLockWaitMs for a program whose lock stands in the way (without a waiter,
// with dosfile::wait_ms). Returns 0, or
// dosfile::kErrLocked (report->text names the holder), kErrCancelled when
// the waiter stopped the wait, or the system's reason.
int LockTalvIni(int handle, const char* path, IniLock kind, const LockWaiter* waiter,
                SaveReport* report);

void UnlockTalvIni(int handle);

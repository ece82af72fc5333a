// Waiting for the lock of TALVORN.INI.
#include "config/ini_lock.h"

#include <cstdio>

#include "config/save_copy.h"
#include "platform/dosfile.h"

// Tries the lock before each pause, so a free lock costs no wait. waited adds up nominal pauses,
// not clock time: with 50 and 10000 ms the tries run at 0, 50, ... 10000, 201 in all, the last
// with no pause after it.
int LockTalvIni(int handle, const char* path, IniLock kind, const LockWaiter* waiter,
                SaveReport* report) {
  const bool exclusive = kind == IniLock::Exclusive;
  char holder[80] = "";
  for (unsigned waited = 0;; waited += kLockPollMs) {
    if (dosfile::lock(handle, exclusive) == 0) return 0;
    const int err = dosfile::last_error();
    if (err != dosfile::kErrLocked) return ReportFailure(report, err, "cannot lock %s", path);
    dosfile::lock_holder(handle, holder, sizeof holder);
    if (waited >= kLockWaitMs) break;
    if (waiter == nullptr) {
      dosfile::wait_ms(kLockPollMs);
    } else if (!waiter->waiting(waiter->context, waited, holder)) {
      if (report != nullptr) {
        report->error = dosfile::kErrCancelled;
        std::snprintf(report->text, sizeof report->text, "stopped waiting for %.130s", path);
      }
      return dosfile::kErrCancelled;
    }
  }
  // Reached only by the break, so holder comes from the last refused try. The widths keep a long
  // path from crowding out the holder's name.
  if (report != nullptr) {
    report->error = dosfile::kErrLocked;
    std::snprintf(report->text, sizeof report->text, "%.70s stays locked by %.60s", path,
                  holder[0] != '\0' ? holder : "another program");
  }
  return dosfile::kErrLocked;
}

// Pairs with a LockTalvIni that returned 0, whether Shared or Exclusive.
void UnlockTalvIni(int handle) {
  dosfile::unlock(handle);
}

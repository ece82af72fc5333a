// The wait for the lock of TALVORN.INI: bounded, its holder named, ended by
// the waiter, and over as soon as the holder lets go.
#include "config/ini_lock.h"

#include "support/lock_holder.h"
#include "unit/config_support.h"

namespace {

using cfgtest::ConfigDir;

// A waiter that counts its calls, keeps the holder it was told, and stops
// the wait (stop_at) or lets the holder go (release_at) at a given call;
// it does not pause, so that the bound is reached at once.
struct Counter {
  int calls = 0;
  int stop_at = -1;
  int release_at = -1;
  unsigned last_waited = 0;
  std::string holder;
  testlock::LockHolder* other = nullptr;
};

bool Count(void* context, unsigned waited, const char* holder) {
  Counter& c = *static_cast<Counter*>(context);
  ++c.calls;
  c.last_waited = waited;
  c.holder = holder;
  if (c.calls == c.release_at) c.other->release();
  return c.calls != c.stop_at;
}

TEST_F(ConfigDir, TheWaitForTheLockIsBoundedAndNamesTheHolder) {
  const int h = Open(cfgtest::DefaultText());
  testlock::LockHolder other(Path("TALVORN.INI"), true);
  ASSERT_TRUE(other.held());
  Counter counter;
  const LockWaiter waiter{Count, &counter};
  SaveReport report;
  for (const IniLock kind : {IniLock::Shared, IniLock::Exclusive}) {
    counter = Counter{};
    EXPECT_EQ(LockTalvIni(h, "TALVORN.INI", kind, &waiter, &report), dosfile::kErrLocked);
    EXPECT_EQ(counter.calls, static_cast<int>(kLockWaitMs / kLockPollMs));
    EXPECT_EQ(counter.last_waited, kLockWaitMs - kLockPollMs);
    const std::string who = "talv_unit (pid " + std::to_string(other.pid()) + ")";
    EXPECT_EQ(counter.holder, who);
    EXPECT_EQ(std::string(report.text), "TALVORN.INI stays locked by " + who);
    EXPECT_EQ(report.error, dosfile::kErrLocked);
  }
  counter = Counter{};
  counter.stop_at = 3;
  EXPECT_EQ(LockTalvIni(h, "TALVORN.INI", IniLock::Shared, &waiter, &report),
            dosfile::kErrCancelled);
  EXPECT_EQ(counter.calls, 3);
}

TEST_F(ConfigDir, TheLockIsTakenAsSoonAsItsHolderLetsGo) {
  const int h = Open(cfgtest::DefaultText());
  testlock::LockHolder other(Path("TALVORN.INI"), true);
  Counter counter;
  counter.release_at = 5;
  counter.other = &other;
  const LockWaiter waiter{Count, &counter};
  SaveReport report;
  EXPECT_EQ(LockTalvIni(h, "TALVORN.INI", IniLock::Exclusive, &waiter, &report), 0);
  EXPECT_EQ(counter.calls, 5);
  UnlockTalvIni(h);

  // Readers share it: no wait at all.
  testlock::LockHolder reader(Path("TALVORN.INI"), false);
  counter = Counter{};
  EXPECT_EQ(LockTalvIni(h, "TALVORN.INI", IniLock::Shared, &waiter, &report), 0);
  EXPECT_EQ(counter.calls, 0);
}

}  // namespace

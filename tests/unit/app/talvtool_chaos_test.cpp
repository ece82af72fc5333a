// Keyboard chaos: the whole program on the headless console, in a working
// directory of its own with TALVORN.INI and an emulated driver, under long
// seeded streams of the keys its screens use. Whatever the keys, the
// program must not crash, must end when the keys run out, and must leave
// TALVORN.INI alone except when a save was asked for with F9; a save must
// leave the former contents in TALVORN.BAK.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/talvtool.h"
#include "platform/driver_error.h"
#include "platform/driver_select.h"
#include "platform/headless/headless.h"
#include "platform/int14_seam.h"
#include "screen/general.h"
#include "support/files.h"

namespace {

using testfiles::read_file;
using testfiles::write_file;

constexpr int kKeysPerSeed = 100000;
constexpr unsigned kSeeds[] = {1, 2, 3, 4, 5};
// Keys fed at a time, before the queue (4095 keys) runs low.
constexpr int kBatch = 2000;
// Esc answers needed at most to unwind from the deepest screen once the
// keys are used up (a field, then the main menu).
constexpr int kUnwindReads = 4;

struct Weighted {
  uint16_t key;
  int weight;
};

// Function keys move between screens and ports, arrows and '+'/'-' walk
// and change fields, hex digits and letters are typed into the address
// field. Esc is rare enough that the screens behind the menu are reached
// often and long stretches are spent in them.
const std::vector<Weighted>& key_table() {
  static const std::vector<Weighted> table = [] {
    std::vector<Weighted> t = {
        {KEY_F1, 7},  {KEY_F2, 5},        {KEY_F3, 5},   {KEY_F4, 4},    {KEY_F5, 1},
        {KEY_F6, 1},  {KEY_F7, 1},        {KEY_F8, 5},   {KEY_F9, 2},    {KEY_F10, 2},
        {KEY_UP, 8},  {KEY_DOWN, 8},      {KEY_LEFT, 3}, {KEY_RIGHT, 3}, {KEY_ENTER, 5},
        {KEY_ESC, 5}, {KEY_BACKSPACE, 3}, {0x4E2B, 2},   {0x4A2D, 2},  // keypad + and -
    };
    for (const char c : std::string("+-+-+-0123456789abcdefABCDEFxyzGQ ./\\:"))
      t.push_back({headless::key_for(c), 2});
    return t;
  }();
  return table;
}

// Where a key is read, told from what the screen shows.
enum Where { kMenu, kEditor, kField, kResetChoice, kInfo, kStatus, kElsewhere, kWhereCount };
constexpr const char* kWhereName[kWhereCount] = {
    "main menu", "editor", "editor field", "editor reset", "information", "port status", "other"};

bool row_starts(int row, const char* text) {
  char line[81];
  headless::row_text(row, line);
  return std::strncmp(line, text, std::strlen(text)) == 0;
}

Where where_now() {
  if (row_starts(1, " F1[Edit]  F2[Info]")) return kMenu;
  if (row_starts(1, " F1[Edit INI]")) return kInfo;
  if (row_starts(1, " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4] F8[Reset]"))
    return row_starts(25, " Port ") ? kField : kEditor;
  if (row_starts(1, " F1[Port 1] F2[Port 2] F3[Port 3] F4[Port 4]      ")) {
    char line[81];
    headless::row_text(1, line);
    return std::strstr(line, "F10[Prev]") ? kResetChoice : kStatus;
  }
  return kElsewhere;
}

constexpr const char* kDriverState =
    "id = TALVORN emulated driver 1.00\n"
    "answers = 4\n"
    "port0 = open lines=0x0001 inbuf=2048 infree=1990 outbuf=2048 outfree=2048 baud=2\n"
    "port1 = open lines=0x0000 inbuf=1024 infree=1024 outbuf=1024 outfree=1000 baud=7\n"
    "port2 = closed inbuf=512 infree=512 outbuf=512 outfree=512 baud=0\n"
    "port3 = open lines=0x0003 inbuf=4096 infree=4096 outbuf=4096 outfree=4096 baud=227\n";

// What the key hook keeps for one seed. The hook runs before every key
// read: it looks at what the key read last did, then tops the queue up.
struct Chaos {
  std::mt19937 rng;
  std::discrete_distribution<int> pick;
  std::vector<uint16_t> fed;  // every key queued, in order
  std::size_t consumed = 0;   // keys of `fed` read so far
  uint16_t last_key = 0;      // the key read last (Esc for a starved read)
  Where last_where = kElsewhere;
  std::string ini_path, bak_path;
  std::string snapshot;  // TALVORN.INI as it must be now
  std::size_t lines = 0;
  long counts[kWhereCount] = {};
  long f9_reads = 0, saves = 0, changes = 0;
  std::string failure;  // the first broken rule, with the keys before it
};
Chaos* g_chaos = nullptr;
int g_notices = 0;

std::string recent_keys(const Chaos& c) {
  char text[16];
  std::string out;
  const std::size_t from = c.consumed > 12 ? c.consumed - 12 : 0;
  for (std::size_t i = from; i < c.consumed; ++i) {
    std::snprintf(text, sizeof text, " %04X", c.fed[i]);
    out += text;
  }
  return out;
}

void fail(Chaos& c, const std::string& what) {
  if (c.failure.empty())
    c.failure = what + " after key " + std::to_string(c.consumed) + "; last keys:" + recent_keys(c);
}

// Checks the file against the rule for the key read last: untouched
// unless it was F9 in the editor, and then the former contents in the
// backup beside it.
void check_ini(Chaos& c) {
  const std::string now = read_file(c.ini_path);
  if (c.last_key == KEY_F9 && (c.last_where == kEditor || c.last_where == kField)) {
    ++c.saves;
    if (read_file(c.bak_path) != c.snapshot)
      fail(c, "TALVORN.BAK does not hold the former contents");
    if (static_cast<std::size_t>(std::count(now.begin(), now.end(), '\n')) != c.lines)
      fail(c, "a save changed the number of lines");
    if (now != c.snapshot) ++c.changes;
    c.snapshot = now;
  } else if (now != c.snapshot) {
    fail(c, "TALVORN.INI changed without a save");
    c.snapshot = now;
  }
}

void on_key_read(int) {
  Chaos& c = *g_chaos;
  check_ini(c);
  if (c.last_key == KEY_F9) ++c.f9_reads;
  const int pending = headless::pending_keys();
  if (pending < kBatch && c.fed.size() < kKeysPerSeed) {
    const std::size_t n = std::min<std::size_t>(kBatch, kKeysPerSeed - c.fed.size());
    for (std::size_t i = 0; i < n; ++i) {
      const uint16_t key = key_table()[static_cast<std::size_t>(c.pick(c.rng))].key;
      c.fed.push_back(key);
      headless::push_key(key);
    }
  }
  c.last_where = where_now();
  ++c.counts[c.last_where];
  if (headless::pending_keys() > 0)
    c.last_key = c.fed[c.consumed++];
  else
    c.last_key = KEY_ESC;  // the headless console answers a starved read with Esc
}

void count_notice(unsigned) {
  ++g_notices;
}

class Chaos_ : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    // In memory where the machine offers it: every save syncs its files
    // and the directory, which costs nothing there, and a run makes
    // thousands of saves.
    temp_.emplace("/dev/shm");
    if (temp_->path().empty()) temp_.emplace("/tmp");
    ASSERT_FALSE(temp_->path().empty());
    dir_ = temp_->path();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ini_ = read_file(TALV_FIXTURES "/talvorn_default.ini");
    ASSERT_FALSE(ini_.empty());
    ASSERT_TRUE(write_file(dir_ + "/TALVORN.INI", ini_)) << dir_;
    state_ = dir_ + "/driver.state";
    ASSERT_TRUE(write_file(state_, kDriverState)) << state_;
    char err[256];
    ASSERT_TRUE(fossil::select_driver(("emulated:" + state_).c_str(), err, sizeof err)) << err;
  }
  void TearDown() override {
    headless::reset();
    g_chaos = nullptr;
    EXPECT_EQ(chdir(cwd_), 0);
  }
  std::optional<testfiles::TempDir> temp_;
  std::string dir_, state_, ini_;
  char cwd_[4096];
};

TEST_P(Chaos_, RandomKeysThroughEveryScreenLoseNothing) {
  Chaos c;
  c.rng.seed(GetParam());
  std::vector<int> weights;
  for (const Weighted& w : key_table()) weights.push_back(w.weight);
  c.pick = std::discrete_distribution<int>(weights.begin(), weights.end());
  c.fed.reserve(kKeysPerSeed);
  c.ini_path = dir_ + "/TALVORN.INI";
  c.bak_path = dir_ + "/TALVORN.BAK";
  c.snapshot = ini_;
  c.lines = static_cast<std::size_t>(std::count(ini_.begin(), ini_.end(), '\n'));

  headless::reset();
  determine_video_mode();
  g_chaos = &c;
  g_notices = 0;
  headless::set_key_hook(on_key_read);
  headless::set_wait_hook(count_notice);

  // Esc in the main menu ends the program: start it again, now and then
  // through a command-line switch, until the seed's keys are used up.
  static char prog[] = "talvtool", edit[] = "/E", status[] = "/s", view[] = "/V";
  char* const kStarts[][2] = {{prog, nullptr}, {prog, edit}, {prog, status}, {prog, view}};
  std::mt19937 start_rng(GetParam() * 7919u);
  int runs = 0;
  while (c.fed.size() < kKeysPerSeed || headless::pending_keys() > 0) {
    const int start = start_rng() % 8 < 5 ? 0 : 1 + static_cast<int>(start_rng() % 3);
    char* argv[3] = {kStarts[start][0], kStarts[start][1], nullptr};
    ASSERT_EQ(talv::main(start == 0 ? 1 : 2, argv), -1);
    ++runs;
    check_ini(c);
    c.last_key = 0;
    ASSERT_EQ(c.failure, "") << "seed " << GetParam();
    // The driver's state file only grows by a line at each hand-over of a
    // port's settings; start each run from the same state.
    ASSERT_TRUE(write_file(state_, kDriverState)) << state_;
    // A run ended by Esc leaves the rest of the keys queued for the next.
    if (c.fed.size() < kKeysPerSeed) {
      ASSERT_EQ(headless::starved_reads(), 0);
    }
  }

  EXPECT_EQ(c.consumed, static_cast<std::size_t>(kKeysPerSeed));
  EXPECT_LE(headless::starved_reads(), kUnwindReads) << "the program kept reading after the keys";
  EXPECT_EQ(g_notices, 0) << "a save failed or the driver went missing";
  std::string reached;
  for (int w = 0; w < kWhereCount; ++w)
    reached += std::string(" ") + kWhereName[w] + " " + std::to_string(c.counts[w]);
  for (int w = 0; w < kElsewhere; ++w)
    EXPECT_GE(c.counts[w], kKeysPerSeed / 100) << kWhereName[w] << " hardly reached:" << reached;
  EXPECT_GT(c.saves, 20);
  EXPECT_GT(c.changes, 5) << "the saves never changed the file";
  std::printf("seed %u: %zu keys, %d runs, %ld saves (%ld changed the file), keys read in:%s\n",
              GetParam(), c.consumed, runs, c.saves, c.changes, reached.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, Chaos_, ::testing::ValuesIn(kSeeds));

}  // namespace

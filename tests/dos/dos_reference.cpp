// The host side of the DOS test bench: what the DOS program must show and
// leave behind, taken from the same key script run on the headless console.
//
//   talv_dosref keys SCRIPT OUT.BIN
//       compiles a key script into the word list of the resident key feeder
//   talv_dosref run SCRIPT DIR SNAPDIR [options] [-- ARGS...]
//       runs the program in DIR on the headless console and writes the
//       snapshots SNAPDIR/SNAPnn.BIN as the feeder writes them on DOS
//         --mono           video mode 7 (a monochrome adapter)
//         --driver=PATH    the emulated driver on the state file PATH
//                          (without it: no driver)
//         --driver-out=F   the driver's state afterwards, as the test
//                          driver writes C:\TESTDRV.BIN
//         --disk-full      every write fails as on a full disk
//         --write-protected  every call that writes to the disk fails as
//                          on a write-protected disk
//         --read-only      the first read/write open is refused
//                          (EACCES), as for a file with the read-only
//                          attribute
//         --stdout=F       what the program printed, lines ending in CR LF
//   talv_dosref script DIR [options] -- ARGS...
//       runs the script modes (--check, --get, --set: ARGS) in DIR, as
//       TALVSET.COM does on DOS; the options of run, and
//         --stderr=F       what the program wrote on standard error
//         --status=F       its exit status, a line
//   talv_dosref compare REFERENCE DOS
//       compares two snapshots: cells, colours, whether the cursor shows
//       and, when it shows, where; prints the differences, exit 1 on any
//   talv_dosref text SNAPSHOT
//       prints a snapshot's 25 rows as text
//   talv_dosref times SCRIPT TIMES.BIN
//       for each "time" item of the script, one line "NAME MS GOAL": how
//       long the program worked after that key, from the feeder's log of
//       its reads (exit 1 when the log is short)
//
// Key script: one item a line, '#' starts a comment, lines beginning with '@'
// are for scripts/test-dos.
//   key NAME     F1..F10 ESC ENTER UP DOWN LEFT RIGHT BACKSPACE CTRL-C
//   text TEXT    the characters of TEXT typed (US keyboard)
//   snap         a snapshot before the next key is read
//   wait TICKS   a snapshot during the wait that follows the key before:
//                on DOS TICKS timer ticks after that key; here at the
//                first wait after it
//   time NAME MS the time from the key before being handed out to the
//                program's next key read, on DOS, named NAME, with a goal
//                of MS milliseconds; nothing here
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/script_mode.h"
#include "app/talvtool.h"
#include "platform/dosfile.h"
#include "platform/driver_error.h"
#include "platform/driver_select.h"
#include "platform/headless/headless.h"
#include "platform/int14.h"
#include "platform/int14_seam.h"
#include "platform/pc/keymap.h"
#include "screen/general.h"
#include "support/dosfile_faults.h"

namespace {

constexpr int kSnapBytes = 4004;
constexpr uint16_t kSnapMark = 0xFFFF;
constexpr uint16_t kWaitMark = 0xFFFE;

struct NamedKey {
  const char* name;
  uint16_t key;
};
constexpr NamedKey kKeys[] = {
    {"F1", KEY_F1},
    {"F2", KEY_F2},
    {"F3", KEY_F3},
    {"F4", KEY_F4},
    {"F5", KEY_F5},
    {"F6", KEY_F6},
    {"F7", KEY_F7},
    {"F8", KEY_F8},
    {"F9", KEY_F9},
    {"F10", KEY_F10},
    {"ESC", KEY_ESC},
    {"ENTER", KEY_ENTER},
    {"UP", KEY_UP},
    {"DOWN", KEY_DOWN},
    {"LEFT", KEY_LEFT},
    {"RIGHT", KEY_RIGHT},
    {"BACKSPACE", KEY_BACKSPACE},
    {"CTRL-C", 0x2E03},
};

// A "time" item: the key it follows (counted from 0 among the keys), its
// name and its goal.
struct Timed {
  std::size_t key;
  std::string name;
  double goal_ms;
};

// The script as the feeder reads it: keys and the two markers; the timed
// keys into timed when given.
bool compile(const char* path, std::vector<uint16_t>& words, std::vector<Timed>* timed = nullptr) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "talv_dosref: cannot read %s\n", path);
    return false;
  }
  std::string line;
  int no = 0;
  std::size_t keys = 0;
  while (std::getline(in, line)) {
    ++no;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream s(line);
    std::string verb, arg;
    if (!(s >> verb) || verb[0] == '@') continue;  // '@' lines set the scene for scripts/test-dos
    std::getline(s >> std::ws, arg);
    while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\r')) arg.pop_back();
    if (verb == "snap") {
      words.push_back(kSnapMark);
    } else if (verb == "time") {
      std::istringstream t(arg);
      Timed item{keys - 1, "", 0};
      if (keys == 0 || !(t >> item.name >> item.goal_ms)) {
        std::fprintf(stderr, "%s:%d: 'time NAME MS' after a key\n", path, no);
        return false;
      }
      if (timed != nullptr) timed->push_back(item);
    } else if (verb == "wait") {
      words.push_back(kWaitMark);
      words.push_back(static_cast<uint16_t>(std::atoi(arg.c_str())));
    } else if (verb == "text") {
      for (char c : arg) words.push_back(keymap::ascii_key(static_cast<unsigned char>(c)));
      keys += arg.size();
    } else if (verb == "key") {
      bool found = false;
      for (const NamedKey& k : kKeys)
        if (arg == k.name) {
          words.push_back(k.key);
          found = true;
          ++keys;
        }
      if (!found) {
        std::fprintf(stderr, "%s:%d: unknown key '%s'\n", path, no, arg.c_str());
        return false;
      }
    } else {
      std::fprintf(stderr, "%s:%d: unknown item '%s'\n", path, no, verb.c_str());
      return false;
    }
  }
  return true;
}

bool write_bytes(const std::string& path, const void* data, std::size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

// ---- the headless run -------------------------------------------------------

std::vector<uint16_t> g_words;
std::size_t g_pos;  // next word of the script
bool g_wait_armed;  // a snapshot is due at the next wait
std::string g_snap_dir;
int g_snap_no;

void snapshot() {
  uint8_t snap[kSnapBytes];
  std::memcpy(snap, headless::cells(), 4000);
  snap[4000] = headless::cursor_row();
  snap[4001] = headless::cursor_col();
  // Shape start: only whether the cursor shows is kept here (bit 5 hides).
  snap[4002] = headless::cursor_visible() ? 0x06 : 0x20;
  snap[4003] = 0x07;
  char name[16];
  std::snprintf(name, sizeof name, "/SNAP%02d.BIN", g_snap_no++);
  write_bytes(g_snap_dir + name, snap, sizeof snap);
}

// Before each key read: the snapshots marked before the key, then the key
// the read takes is the next one queued; a wait marker after it arms the
// wait snapshot. Keys were queued in script order without the markers.
void at_key_read(int) {
  while (g_pos < g_words.size() && g_words[g_pos] == kSnapMark) {
    snapshot();
    ++g_pos;
  }
  if (g_pos < g_words.size()) {
    ++g_pos;  // the key this read takes
    if (g_pos + 1 < g_words.size() && g_words[g_pos] == kWaitMark) {
      g_wait_armed = true;
      g_pos += 2;
    }
  }
}

void at_wait(unsigned) {
  if (!g_wait_armed) return;
  g_wait_armed = false;
  snapshot();
}

// The driver's state in the test driver's form: line-control words of
// ports 0 to 3, the number of settings blocks (at most 8), then for each
// the port and its nine words.
bool driver_state(const char* state_path, const std::string& out_path) {
  uint16_t words[5 + 8 * 10] = {};
  for (uint16_t port = 0; port < 4; ++port) {
    fossil::Regs r{};
    r.ax = 0x1F00;
    r.bx = 0x1234;
    r.dx = port;
    fossil::int14(r);
    words[port] = r.bx == 0x1234 ? 0 : r.bx;
  }
  std::ifstream in(state_path);
  std::string line;
  int sets = 0;
  while (std::getline(in, line) && sets < 8) {
    unsigned port, w[9];
    if (std::sscanf(line.c_str(), "set%u = %u %u %u %u %u %u %u %u %u", &port, &w[0], &w[1], &w[2],
                    &w[3], &w[4], &w[5], &w[6], &w[7], &w[8]) != 10)
      continue;
    uint16_t* rec = words + 5 + sets * 10;
    rec[0] = static_cast<uint16_t>(port);
    for (int i = 0; i < 9; ++i) rec[1 + i] = static_cast<uint16_t>(w[i]);
    ++sets;
  }
  words[4] = static_cast<uint16_t>(sets);
  return write_bytes(out_path, words, sizeof words);
}

// What "run" and "script" take after their own arguments.
struct RunOptions {
  bool mono = false, disk_full = false, write_protected = false, read_only = false;
  std::string driver, driver_out, stdout_path, stderr_path, status_path;
  std::vector<char*> args;  // the program's command line, its name first
};

bool parse_options(int argc, char** argv, int first, RunOptions& o) {
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) o.args.push_back(argv[i]);
      break;
    }
    if (a == "--mono") {
      o.mono = true;
    } else if (a == "--disk-full") {
      o.disk_full = true;
    } else if (a == "--write-protected") {
      o.write_protected = true;
    } else if (a == "--read-only") {
      o.read_only = true;
    } else if (a.rfind("--driver=", 0) == 0) {
      o.driver = a.substr(9);
    } else if (a.rfind("--driver-out=", 0) == 0) {
      o.driver_out = a.substr(13);
    } else if (a.rfind("--stdout=", 0) == 0) {
      o.stdout_path = a.substr(9);
    } else if (a.rfind("--stderr=", 0) == 0) {
      o.stderr_path = a.substr(9);
    } else if (a.rfind("--status=", 0) == 0) {
      o.status_path = a.substr(9);
    } else {
      std::fprintf(stderr, "talv_dosref: unknown option %s\n", a.c_str());
      return false;
    }
  }
  o.args.push_back(nullptr);
  return true;
}

bool enter(const char* dir) {
  if (chdir(dir) == 0) return true;
  std::fprintf(stderr, "talv_dosref: %s: %s\n", dir, std::strerror(errno));
  return false;
}

// The file faults of a full, write-protected or read-only disk.
void inject_faults(const RunOptions& o) {
  if (o.disk_full) dosfile::inject_fault(dosfile::Op::write, 1, ENOSPC, -1);
  if (o.write_protected)
    for (dosfile::Op op :
         {dosfile::Op::create, dosfile::Op::create_new, dosfile::Op::write, dosfile::Op::rename})
      dosfile::inject_fault(op, 1, EROFS, -1);
  if (o.read_only) dosfile::inject_fault(dosfile::Op::open, 1, EACCES);
}

// Text as DOS programs write it, lines ending in CR LF, into path (when
// one is given).
bool write_text(const std::string& path, const char* text) {
  if (path.empty()) return true;
  std::string dos;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') dos += '\r';
    dos += *p;
  }
  return write_bytes(path, dos.data(), dos.size());
}

int run(int argc, char** argv) {
  if (argc < 5) return 2;
  if (!compile(argv[2], g_words)) return 2;
  const char* dir = argv[3];
  g_snap_dir = argv[4];
  RunOptions o;
  o.args.push_back(const_cast<char*>("TALVTOOL"));
  if (!parse_options(argc, argv, 5, o)) return 2;

  char err[512];
  const std::string choice = o.driver.empty() ? "none" : "emulated:" + o.driver;
  if (!fossil::select_driver(choice.c_str(), err, sizeof err)) {
    std::fprintf(stderr, "talv_dosref: %s\n", err);
    return 2;
  }
  if (!enter(dir)) return 2;
  headless::reset();
  if (o.mono) headless::set_video_mode(7);
  for (std::size_t i = 0; i < g_words.size(); ++i) {
    if (g_words[i] == kSnapMark) continue;
    if (g_words[i] == kWaitMark) {
      ++i;
      continue;
    }
    headless::push_key(g_words[i]);
  }
  headless::set_key_hook(at_key_read);
  headless::set_wait_hook(at_wait);
  inject_faults(o);
  determine_video_mode();
  setup();
  talv::main(static_cast<int>(o.args.size()) - 1, o.args.data());
  dosfile::clear_faults();

  if (!o.driver_out.empty() && !driver_state(o.driver.c_str(), o.driver_out)) return 2;
  return write_text(o.stdout_path, headless::stdout_text()) ? 0 : 2;
}

// The script modes (--check, --get, --set) in DIR, as TALVSET.COM runs them.
int script(int argc, char** argv) {
  if (argc < 3) return 2;
  RunOptions o;
  o.args.push_back(const_cast<char*>("talvtool"));
  if (!parse_options(argc, argv, 3, o) || !enter(argv[2])) return 2;
  headless::reset();
  inject_faults(o);
  const int status = talv::script(static_cast<int>(o.args.size()) - 1, o.args.data());
  dosfile::clear_faults();
  const std::string status_text = std::to_string(status) + "\n";
  return write_text(o.stdout_path, headless::stdout_text()) &&
                 write_text(o.stderr_path, headless::stderr_text()) &&
                 (o.status_path.empty() ||
                  write_bytes(o.status_path, status_text.data(), status_text.size()))
             ? 0
             : 2;
}

// ---- timing --------------------------------------------------------------------

constexpr double kTimerHz = 1193182.0;  // the timer chip's input clock

int times(const char* script, const char* log_path) {
  std::vector<uint16_t> words;
  std::vector<Timed> timed;
  if (!compile(script, words, &timed)) return 2;
  std::ifstream in(log_path, std::ios::binary);
  const std::vector<uint8_t> log((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  // Two dwords a read: when the program asked, when the key went back.
  auto clock = [&](std::size_t read, int which) {
    uint32_t v;
    std::memcpy(&v, log.data() + read * 8 + which * 4, 4);
    return v;
  };
  const std::size_t reads = log.size() / 8;
  int status = 0;
  for (const Timed& t : timed) {
    if (t.key + 1 >= reads) {
      std::fprintf(stderr, "%s: no read after key %zu (%s)\n", log_path, t.key + 1, t.name.c_str());
      status = 1;
      continue;
    }
    const uint32_t clocks = clock(t.key + 1, 0) - clock(t.key, 1);
    std::printf("%s %.1f %g\n", t.name.c_str(), clocks * 1000.0 / kTimerHz, t.goal_ms);
  }
  return status;
}

// ---- comparing snapshots -----------------------------------------------------

bool read_snap(const char* path, std::vector<uint8_t>& snap) {
  std::ifstream in(path, std::ios::binary);
  snap.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (snap.size() == kSnapBytes) return true;
  std::fprintf(stderr, "%s: not a snapshot (%zu bytes)\n", path, snap.size());
  return false;
}

std::string row_text(const std::vector<uint8_t>& s, int row) {
  std::string t;
  for (int c = 0; c < 80; ++c) {
    const uint8_t ch = s[(row * 80 + c) * 2];
    t += ch >= 32 && ch < 127 ? static_cast<char>(ch) : ch == 0 ? ' ' : '.';
  }
  return t;
}

int compare(const char* ref_path, const char* dos_path) {
  std::vector<uint8_t> ref, dos;
  if (!read_snap(ref_path, ref) || !read_snap(dos_path, dos)) return 1;
  int differences = 0;
  for (int row = 0; row < 25; ++row) {
    int first = -1;
    for (int c = 0; c < 80; ++c) {
      const int at = (row * 80 + c) * 2;
      if (ref[at] != dos[at] || ref[at + 1] != dos[at + 1]) {
        if (first < 0) first = c;
        ++differences;
      }
    }
    if (first < 0) continue;
    const int at = (row * 80 + first) * 2;
    std::printf(
        "  row %d from column %d (ref %02X/%02X, DOS %02X/%02X):\n    ref |%s|\n    DOS |%s|\n",
        row + 1, first + 1, ref[at], ref[at + 1], dos[at], dos[at + 1], row_text(ref, row).c_str(),
        row_text(dos, row).c_str());
  }
  // The cursor: whether it shows (bit 5 of the shape's start hides it) and,
  // when it shows, where. A hidden cursor's place is not part of the screen.
  const bool ref_shown = (ref[4002] & 0x20) == 0, dos_shown = (dos[4002] & 0x20) == 0;
  if (ref_shown != dos_shown) {
    std::printf("  cursor %s on the reference, %s on DOS\n", ref_shown ? "shown" : "hidden",
                dos_shown ? "shown" : "hidden");
    ++differences;
  } else if (ref_shown && (ref[4000] != dos[4000] || ref[4001] != dos[4001])) {
    std::printf("  cursor at row %d column %d on the reference, row %d column %d on DOS\n",
                ref[4000] + 1, ref[4001] + 1, dos[4000] + 1, dos[4001] + 1);
    ++differences;
  }
  return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "keys" && argc == 4) {
    std::vector<uint16_t> words;
    if (!compile(argv[2], words)) return 2;
    words.push_back(0);
    return write_bytes(argv[3], words.data(), words.size() * 2) ? 0 : 2;
  }
  if (verb == "run") return run(argc, argv);
  if (verb == "script") return script(argc, argv);
  if (verb == "compare" && argc == 4) return compare(argv[2], argv[3]);
  if (verb == "times" && argc == 4) return times(argv[2], argv[3]);
  if (verb == "text" && argc == 3) {
    std::vector<uint8_t> snap;
    if (!read_snap(argv[2], snap)) return 2;
    for (int row = 0; row < 25; ++row) std::printf("%s\n", row_text(snap, row).c_str());
    return 0;
  }
  std::fprintf(stderr,
               "usage: talv_dosref keys SCRIPT OUT | run SCRIPT DIR SNAPDIR [options] [-- ARGS] |"
               " script DIR [options] [-- ARGS] |"
               " compare REF DOS | text SNAPSHOT | times SCRIPT TIMES.BIN\n");
  return 2;
}

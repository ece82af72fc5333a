// Terminal cost and timing of talvtool beside a plain ncurses program.
//
//   term_bench TALVTOOL BASELINE [--runs=N] [--terms=T1,T2]
//
// Part 1, for each terminal type: one session through the main menu, the
// editor and the driver-missing notice; for each step the bytes the program
// sent, the floor for the same change (floor.h) and their ratio, after the
// emulated screen was checked to show what the step must show. The same
// for the baseline's first frame and its one-field change.
// Part 2: start to first frame, Esc to the screen's answer, the last Esc to
// the process's end, and peak resident memory, as medians of N runs of each
// program, alternated.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "floor.h"

namespace {

using bench::Snapshot;
using e2e::Clock;
using e2e::Key;
using e2e::PtySession;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

bool screen_has(const PtySession& s, const char* text) {
  for (int r = 1; r <= 25; ++r)
    if (s.screen_row(r).find(text) != std::string::npos) return true;
  return false;
}

long bytes(const PtySession& s) {
  return static_cast<long>(s.output().size());
}

// A session of binary in an 80 x 25 terminal of the type; args name the
// driver where the program takes one.
e2e::Options session(const std::string& binary, std::vector<std::string> args,
                     const std::string& term, const std::string& cwd) {
  e2e::Options o;
  o.binary = binary;
  o.args = std::move(args);
  o.term = term;
  o.cwd = cwd;
  o.driver.clear();
  return o;
}

struct Step {
  const char* name;
  // What to type: the terminfo key capability (kf1, kcud1), else text.
  const char* key;
  const char* text;
  // What the screen must then show (and, when given, no longer show).
  const char* shows;
  const char* gone;
  bool goal;  // counted against the keystroke goal
};

struct Measured {
  std::string name;
  long bytes = 0, floor = 0;
  int cells = 0;
  bool ok = false, goal = false, first = false;
};

std::string make_workdir() {
  char dir[] = "/tmp/talvbench.XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  // An empty TALVORN.INI: the editor's reader puts the default text in.
  const std::string ini = std::string(dir) + "/TALVORN.INI";
  FILE* f = std::fopen(ini.c_str(), "w");
  if (f != nullptr) std::fclose(f);
  return dir;
}

void remove_workdir(const std::string& dir) {
  for (const char* name : {"/TALVORN.INI", "/TALVORN.BAK"}) unlink((dir + name).c_str());
  rmdir(dir.c_str());
}

Snapshot blank_screen() {
  Snapshot s;
  s.rows = 25;
  s.cols = 80;
  s.cells.assign(25 * 80, bench::blank_cell());
  return s;
}

// With BENCH_DUMP set, the bytes of each step on standard error.
void dump(const char* name, const std::string& sent) {
  if (std::getenv("BENCH_DUMP") == nullptr) return;
  std::string shown;
  for (unsigned char c : sent)
    shown += c == 0x1b ? std::string("\\e") : std::string(1, static_cast<char>(c));
  std::fprintf(stderr, "%s: %s\n", name, shown.c_str());
}

// Runs the steps after the first frame; the first entry of the result is
// the first frame itself.
std::vector<Measured> walk(const bench::Terminfo& ti, const e2e::Options& o,
                           const char* first_shows, const std::vector<Step>& steps,
                           std::vector<Snapshot>* screens) {
  std::vector<Measured> out;
  PtySession s(o);
  Snapshot before = blank_screen();
  Measured first;
  first.name = "first frame";
  first.first = true;
  first.ok = s.settle([&] { return screen_has(s, first_shows); }, 150);
  Snapshot now = s.snapshot();
  first.bytes = bytes(s);
  dump(first.name.c_str(), s.output());
  first.floor = bench::floor_bytes(ti, before, now, {true, bench::utf8_glyphs(ti)});
  first.cells = bench::changed_cells(before, now);
  out.push_back(first);
  screens->push_back(now);
  for (const Step& st : steps) {
    before = now;
    const long sent = bytes(s);
    // Keys as this terminal type sends them.
    s.send(st.key != nullptr ? ti.str(st.key) : std::string(st.text));
    Measured m;
    m.name = st.name;
    m.goal = st.goal;
    m.ok = s.settle(
        [&] {
          if (bytes(s) == sent) return false;
          if (st.shows != nullptr && !screen_has(s, st.shows)) return false;
          return st.gone == nullptr || !screen_has(s, st.gone);
        },
        150);
    now = s.snapshot();
    m.bytes = bytes(s) - sent;
    dump(st.name, s.output().substr(static_cast<size_t>(sent)));
    m.floor = bench::floor_bytes(ti, before, now, {false, bench::utf8_glyphs(ti)});
    m.cells = bench::changed_cells(before, now);
    out.push_back(m);
    screens->push_back(now);
  }
  s.send_key(Key::Esc);
  s.wait_exit(8000);
  return out;
}

// judged: talvtool's rows, held against the goals; the baseline's are not.
void print_rows(const std::vector<Measured>& rows, bool judged, bool* all_ok, int* over_goal) {
  for (const Measured& m : rows) {
    const double ratio = m.floor > 0 ? static_cast<double>(m.bytes) / m.floor : 0;
    const double limit = 1.05;
    const bool counts = judged && (m.first || m.goal);
    const bool meets = !counts || ratio <= limit;
    std::printf("  %-28s %7ld %7ld %6.2f %6d  %s%s\n", m.name.c_str(), m.bytes, m.floor, ratio,
                m.cells, m.ok ? "screen ok" : "SCREEN WRONG",
                counts ? (meets ? "" : "  over the goal") : "");
    if (!m.ok) *all_ok = false;
    if (!meets) ++*over_goal;
  }
}

// ---- timing ----

struct Times {
  double first = 0, esc = 0, end = 0;
  long maxrss_kb = 0;
};

Times time_once(const e2e::Options& o, bool is_baseline) {
  Times t;
  PtySession s(o);
  s.settle([&] { return screen_has(s, "[Status]"); }, 30);
  t.first = ms_between(s.started(), s.last_byte());
  // Into a second screen, then Esc back: the time of Esc's answer.
  s.send_key(Key::F1);
  s.settle([&] { return screen_has(s, is_baseline ? "F8[Reset]" : "Port Set Up"); }, 30);
  const auto esc = Clock::now();
  s.send_key(Key::Esc);
  s.settle(
      [&] {
        return screen_has(s, "[Status]") && !screen_has(s, "Port Set Up") &&
               !screen_has(s, "F8[Reset]");
      },
      30);
  t.esc = ms_between(esc, s.last_byte());
  const auto last = Clock::now();
  s.send_key(Key::Esc);
  s.wait_exit(8000, true);
  t.end = ms_between(last, s.ended());
  t.maxrss_kb = s.peak_memory_kb();
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// ---- start-up CPU ----

// The instructions a program runs from its start to its first frame, as
// callgrind counts them: the program runs under valgrind, and once the
// first frame stands, callgrind_control dumps the counts so far (the
// program is then idle in a read, which costs no instructions). -1 when
// valgrind is not there or gave no figure.
long instructions_to_first_frame(const e2e::Options& program, const std::string& dir) {
  const std::string out = dir + "/callgrind.out";
  e2e::Options o = program;
  o.binary = "/usr/bin/valgrind";
  std::vector<std::string> args = {"--tool=callgrind", "--callgrind-out-file=" + out,
                                   program.binary};
  args.insert(args.end(), program.args.begin(), program.args.end());
  o.args = args;
  if (access(o.binary.c_str(), X_OK) != 0) return -1;
  PtySession s(o);
  if (!s.settle([&] { return screen_has(s, "[Status]"); }, 300, 60000)) return -1;
  const std::string dump = "callgrind_control -d " + std::to_string(s.pid()) + " >/dev/null 2>&1";
  if (std::system(dump.c_str()) != 0) return -1;
  long ir = -1;
  // The dump on request is the first numbered part; "summary:" holds the
  // events of the whole program so far.
  if (FILE* f = std::fopen((out + ".1").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr)
      if (std::strncmp(line, "summary:", 8) == 0) ir = std::atol(line + 8);
    std::fclose(f);
  }
  s.send_key(Key::Esc);
  s.wait_exit(30000);
  for (const char* part : {"", ".1"}) unlink((out + part).c_str());
  return ir;
}

// ---- memory over a long session ----

// The most memory the process has held so far (VmHWM), in KB; -1 unknown.
long peak_so_far_kb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return -1;
  long kb = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(f);
  return kb;
}

// talvtool's peak memory after 2,000 and after 20,000 keys in the editor:
// moves between fields and ports, and values changed up and down.
struct Growth {
  long early = -1, late = -1;
};

Growth memory_over_keys(const e2e::Options& o) {
  Growth g;
  PtySession s(o);
  if (!s.settle([&] { return screen_has(s, "[Status]"); }, 100)) return g;
  s.send_key(Key::F1);
  if (!s.settle([&] { return screen_has(s, "Port Set Up"); }, 100)) return g;
  static const char* const kKeys[] = {"\x1b[B", "\x1b[B", "\x1b[A", "\x1b[C",
                                      "+",      "-",      "\x1b[D", "\x1b[A"};
  int sent = 0;
  for (int upto : {2000, 20000}) {
    while (sent < upto) {
      std::string batch;
      for (const char* k : kKeys) batch += k;
      s.send(batch);
      sent += 8;
      s.pump(1);
    }
    s.settle([] { return true; }, 200, 30000);
    (upto == 2000 ? g.early : g.late) = peak_so_far_kb(s.pid());
  }
  s.send_key(Key::F10);
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: term_bench TALVTOOL BASELINE [--runs=N] [--terms=T1,T2]\n");
    return 2;
  }
  // Absolute: the programs run in a directory of their own.
  char path[PATH_MAX];
  const std::string tool = realpath(argv[1], path) ? path : argv[1];
  const std::string baseline = realpath(argv[2], path) ? path : argv[2];
  int runs = 21;
  std::vector<std::string> terms = {"xterm-256color", "linux", "screen", "vt100"};
  for (int i = 3; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atoi(argv[i] + 7);
    if (std::strncmp(argv[i], "--terms=", 8) == 0) {
      terms.clear();
      std::string list = argv[i] + 8;
      size_t from = 0;
      while (from <= list.size()) {
        const size_t comma = list.find(',', from);
        terms.push_back(list.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    }
  }

  const std::vector<Step> steps = {
      {"F1: editor's first frame", "kf1", nullptr, "Port Set Up", nullptr, true},
      {"F1: Port 1 chosen", "kf1", nullptr, "Port 1", nullptr, true},
      {"Down: highlight moves", "kcud1", nullptr, nullptr, nullptr, true},
      {"+: one value changes", nullptr, "+", "VXPPI", nullptr, true},
      {"F2: Port 2 block", "kf2", nullptr, "Port 2", nullptr, true},
      {"Esc: back to the main menu", nullptr, "\x1b", "[Status]", "Port Set Up", true},
      {"F2: MsgWin notice opens", "kf2", nullptr, "does not exist", nullptr, true},
      {"(3 s) MsgWin closes", nullptr, "", "[Status]", "does not exist", true},
  };
  const std::vector<Step> baseline_steps = {
      {"+: one 6-character field", nullptr, "+", "VXPPI", nullptr, false},
  };

  bool all_ok = true;
  int over_goal = 0, over_baseline = 0;
  const std::string dir = make_workdir();
  std::printf("== Terminal cost (bytes sent, floor, ratio, cells changed), 80x25, LANG=C.UTF-8\n");
  for (const std::string& term : terms) {
    const bench::Terminfo ti(term);
    std::vector<Snapshot> screens, base_screens;
    const e2e::Options o = session(tool, {"--driver=none"}, term, dir);
    const std::vector<Measured> rows = walk(ti, o, "[Status]", steps, &screens);
    const e2e::Options b = session(baseline, {}, term, dir);
    const std::vector<Measured> base = walk(ti, b, "[Status]", baseline_steps, &base_screens);
    std::printf("TERM=%s\n  %-28s %7s %7s %6s %6s\n", term.c_str(), "talvtool", "bytes", "floor",
                "ratio", "cells");
    print_rows(rows, true, &all_ok, &over_goal);
    std::printf("  %-28s\n", "ncurses baseline");
    print_rows(base, false, &all_ok, &over_goal);
    const long base_key = base.size() > 1 ? base[1].bytes : 0;
    long plus = 0;
    for (const Measured& m : rows)
      if (m.name.rfind("+:", 0) == 0) plus = m.bytes;
    for (const Measured& m : rows)
      if (m.goal && m.cells <= 6 && m.bytes > base_key) ++over_baseline;
    std::printf("  one-field change: talvtool %ld bytes, baseline %ld bytes (%s)\n", plus, base_key,
                plus <= base_key ? "not more" : "MORE");
  }
  remove_workdir(dir);

  std::printf("\n== Timing, median of %d alternated runs (TERM=%s)\n", runs, terms[0].c_str());
  std::vector<double> first[2], esc[2], end[2], rss[2];
  for (int i = 0; i < runs; ++i)
    for (int which = 0; which < 2; ++which) {
      const std::string d = make_workdir();
      const e2e::Options o = session(
          which == 0 ? tool : baseline,
          which == 0 ? std::vector<std::string>{"--driver=none"} : std::vector<std::string>{},
          terms[0], d);
      const Times t = time_once(o, which == 1);
      first[which].push_back(t.first);
      esc[which].push_back(t.esc);
      end[which].push_back(t.end);
      rss[which].push_back(static_cast<double>(t.maxrss_kb));
      remove_workdir(d);
    }
  struct Row {
    const char* name;
    std::vector<double>* v;
    const char* unit;
    double goal;  // ratio limit, 0: none
  };
  const Row table[] = {
      {"start to first frame", first, "ms", 1.2},
      {"Esc to the screen's answer", esc, "ms", 0},
      {"last Esc to process end", end, "ms", 0},
      {"peak resident memory", rss, "KiB", 1.2},
  };
  std::printf("  %-28s %10s %10s %6s\n", "", "talvtool", "baseline", "ratio");
  int over_time = 0;
  for (const Row& r : table) {
    const double a = median(r.v[0]), b = median(r.v[1]);
    const double ratio = b > 0 ? a / b : 0;
    const bool meets = r.goal == 0 || ratio <= r.goal;
    std::printf("  %-28s %8.1f%-3s %8.1f%-3s %6.2f%s\n", r.name, a, r.unit, b, r.unit, ratio,
                meets ? "" : "  over the goal");
    if (!meets) ++over_time;
  }
  // Start-up CPU beside the plain ncurses program.
  long ir[2];
  for (int which = 0; which < 2; ++which) {
    const std::string d = make_workdir();
    ir[which] = instructions_to_first_frame(
        session(which == 0 ? tool : baseline,
                which == 0 ? std::vector<std::string>{"--driver=none"} : std::vector<std::string>{},
                terms[0], d),
        d);
    remove_workdir(d);
  }
  if (ir[0] > 0 && ir[1] > 0) {
    const double ratio = static_cast<double>(ir[0]) / static_cast<double>(ir[1]);
    const bool meets = ratio <= 1.0;
    std::printf("  %-28s %8.2fM   %8.2fM   %6.2f%s\n", "instructions to first frame",
                static_cast<double>(ir[0]) / 1e6, static_cast<double>(ir[1]) / 1e6, ratio,
                meets ? "" : "  over the goal");
    if (!meets) ++over_time;
  } else {
    std::printf("  instructions to first frame: not measured (callgrind gave no figure)\n");
  }
  {
    const std::string d = make_workdir();
    const Growth g = memory_over_keys(session(tool, {"--driver=none"}, terms[0], d));
    remove_workdir(d);
    // No growth: a page of slack for what the kernel counts.
    const bool meets = g.early > 0 && g.late >= 0 && g.late - g.early <= 4;
    std::printf("  peak memory over 20,000 keys: %ld KiB after 2,000, %ld KiB after 20,000%s\n",
                g.early, g.late, meets ? "" : "  over the goal");
    if (!meets) ++over_time;
  }
  const double esc_ms = median(esc[0]);
  std::printf("  Esc answers within 30 ms: %s (%.1f ms)\n", esc_ms <= 30 ? "yes" : "NO", esc_ms);
  if (esc_ms > 30) ++over_time;

  std::printf(
      "\n%s: %d screens wrong, %d byte figures over the goal, %d over the baseline, "
      "%d timing figures over the goal\n",
      all_ok && over_goal == 0 && over_baseline == 0 && over_time == 0 ? "ALL GOALS MET"
                                                                       : "GOALS MISSED",
      all_ok ? 0 : 1, over_goal, over_baseline, over_time);
  return all_ok ? 0 : 1;
}

// ReadTalvIni and WriteTalvIni on real files in a temporary directory: the
// default text, and files of 1 MB and 10 MB of comments with the settings
// after them (the reader then passes over all of it before it finds one).
// Beside the times, the number of file service calls of one operation, as
// counted by dosfile::calls: one pass reads the file once, and a save
// writes a block at a time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/talvini.h"
#include "platform/dosfile.h"
#include "support/dosfile_faults.h"

namespace {

std::string g_dir;

void write_file(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::exit(2);
  std::fclose(f);
}

std::string default_text() {
  return std::string(kDefaultIni, kDefaultIniLen);
}

// size bytes of comments, then the default text.
std::string big_text(long size) {
  std::string text;
  const std::string line =
      "; a comment line of the kind a long-kept configuration gathers over the years\r\n";
  text.reserve(static_cast<std::size_t>(size) + kDefaultIniLen);
  while (static_cast<long>(text.size() + line.size()) < size) text += line;
  return text + default_text();
}

// The file service calls one operation made, as benchmark counters.
void count_calls(benchmark::State& state) {
  using dosfile::Op;
  struct Named {
    const char* name;
    Op op;
  };
  constexpr Named kOps[] = {{"open", Op::open},
                            {"read", Op::read},
                            {"write", Op::write},
                            {"rewind", Op::rewind},
                            {"truncate", Op::truncate},
                            {"sync", Op::sync},
                            {"create_new", Op::create_new},
                            {"rename", Op::rename}};
  int total = 0;
  for (const Named& n : kOps) {
    const int c = dosfile::calls(n.op);
    total += c;
    if (c > 0) state.counters[n.name] = c;
  }
  state.counters["calls"] = total;
}

void read_bench(benchmark::State& state, const std::string& text) {
  write_file(kIniName, text);
  const int h = dosfile::open_rw(kIniName);
  TalvIni ini;
  for (auto _ : state) {
    dosfile::clear_faults();
    benchmark::DoNotOptimize(ReadTalvIni(h, &ini));
  }
  count_calls(state);
  dosfile::close(h);
}

void write_bench(benchmark::State& state, const std::string& text) {
  write_file(kIniName, text);
  const int h = dosfile::open_rw(kIniName);
  TalvIni ini;
  ReadTalvIni(h, &ini);
  for (auto _ : state) {
    dosfile::clear_faults();
    if (WriteTalvIni(h, kIniName, &ini) != 0) state.SkipWithError("the save failed");
  }
  count_calls(state);
  dosfile::close(h);
  unlink(kBakName);
}

void BM_ReadTalvIni_Default(benchmark::State& state) {
  read_bench(state, default_text());
}
void BM_ReadTalvIni_1MB(benchmark::State& state) {
  read_bench(state, big_text(1L << 20));
}
void BM_ReadTalvIni_10MB(benchmark::State& state) {
  read_bench(state, big_text(10L << 20));
}
void BM_WriteTalvIni_Default(benchmark::State& state) {
  write_bench(state, default_text());
}
void BM_WriteTalvIni_1MB(benchmark::State& state) {
  write_bench(state, big_text(1L << 20));
}
void BM_WriteTalvIni_10MB(benchmark::State& state) {
  write_bench(state, big_text(10L << 20));
}

BENCHMARK(BM_ReadTalvIni_Default)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTalvIni_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTalvIni_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTalvIni_Default)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteTalvIni_1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTalvIni_10MB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/talvini.XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return 2;
  g_dir = dir;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(kIniName);
  unlink(kBakName);
  if (chdir("/") != 0) return 2;
  rmdir(g_dir.c_str());
  return 0;
}

// The reader on arbitrary file bytes: it never crashes, every code it
// delivers lies in its table, and a file it replaces (no valid MAXPORT
// line) is kept whole as TALVORN.001.
#include <cstdint>
#include <string>
#include <string_view>

#include "config/talvini.h"
#include "fuzz_files.h"
#include "platform/dosfile.h"

namespace {

struct Range {
  int16_t (TalvIni::*field)[8];
  int16_t low, high;
  const char* name;
};
constexpr Range kRanges[] = {
    {&TalvIni::UartType, 0, 3, "UartType"}, {&TalvIni::Lock, 0, 1, "Lock"},
    {&TalvIni::Speed, 0, 7, "Speed"},       {&TalvIni::Parity, 0, 2, "Parity"},
    {&TalvIni::Stop, 0, 2, "Stop"},         {&TalvIni::Fifo, 0, 1, "Fifo"},
    {&TalvIni::CharLen, 5, 8, "CharLen"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzfiles::Fail;
  const fuzzfiles::Session memory;
  fuzzfiles::Write("TALVORN.INI", data, size);
  const int h = dosfile::open_rw("TALVORN.INI");
  if (h < 0) Fail("cannot open the file");
  TalvIni ini;
  const int max_port = ReadTalvIni(h, &ini);
  dosfile::close(h);

  if (max_port != ini.MaxPort || ini.MaxPort < 0 || ini.MaxPort > 4) Fail("MaxPort out of 0..4");
  for (const Range& r : kRanges)
    for (int i = 0; i < kIniPorts; ++i)
      if ((ini.*r.field)[i] < r.low || (ini.*r.field)[i] > r.high) Fail(r.name);

  const std::string_view before(reinterpret_cast<const char*>(data), size);
  const std::string& after = fuzzfiles::Read("TALVORN.INI");
  const std::string_view def(kDefaultIni, kDefaultIniLen);
  const size_t files = fuzzfiles::Names().size();
  if (after == before) {
    if (files != 1) Fail("a file left beside an unchanged TALVORN.INI");
  } else {
    if (after != def) Fail("TALVORN.INI changed into something else than the default text");
    if (size == 0 ? files != 1 : fuzzfiles::Read("TALVORN.001") != before || files != 2)
      Fail("the replaced contents are not kept whole as TALVORN.001");
  }
  return 0;
}

// The reader on arbitrary file bytes: it never crashes and never writes,
// every code it delivers lies in its table, and its one pass yields
// exactly what the rescanning reader (a fresh scan of the file for every
// key) yields.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "config/talvini.h"
#include "fuzz_files.h"
#include "platform/dosfile.h"
#include "reliability_lines.h"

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
  std::memset(&ini, 0x55, sizeof ini);  // every field must be written
  const int got = ReadTalvIni(h, &ini);
  const bool valid = HasValidMaxPort(h);
  dosfile::close(h);

  if (ini.MaxPort < 0 || ini.MaxPort > 4) Fail("MaxPort out of 0..4");
  if (got != (got >= 0 ? ini.MaxPort : kIniNoMaxPort)) Fail("the result is not MaxPort");
  if (valid != (got >= 0)) Fail("HasValidMaxPort and the read differ");
  for (const Range& r : kRanges)
    for (int i = 0; i < kIniPorts; ++i)
      if ((ini.*r.field)[i] < r.low || (ini.*r.field)[i] > r.high) Fail(r.name);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TalvIni model;
  const int want = inilines::RescanRead(text, &model);
  if (want != got) Fail("the one pass and the rescanning reader differ on MAXPORT");
  if (std::memcmp(&model, &ini, sizeof ini) != 0)
    Fail("the one pass and the rescanning reader give different records");

  if (fuzzfiles::Read("TALVORN.INI") != text || fuzzfiles::Names().size() != 1)
    Fail("reading changed the directory");
  return 0;
}

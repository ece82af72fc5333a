// The checker on arbitrary file bytes: it never crashes and never writes,
// it reports in line order, a file the editor would replace (no valid
// MAXPORT line, by the reader's own test) always gets a warning, and the
// keys it says are read are those the rescanning reader takes.
#include <cstdint>
#include <string>
#include <string_view>

#include "config/ini_check.h"
#include "config/talvini.h"
#include "fuzz_files.h"
#include "platform/dosfile.h"
#include "reliability_lines.h"

namespace {

int32_t LastLine = 0;

void Sink(void*, int32_t line, FindingKind, const char* text) {
  if (line < 1 || line < LastLine) fuzzfiles::Fail("a finding out of line order");
  if (text[0] == '\0') fuzzfiles::Fail("a finding without a text");
  LastLine = line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzfiles::Fail;
  const fuzzfiles::Session memory;
  fuzzfiles::Write("TALVORN.INI", data, size);
  const int h = dosfile::open_read("TALVORN.INI");
  if (h < 0) Fail("cannot open the file");
  IniScan scan;
  TalvIni ini;
  const int max_port = ReadTalvIni(h, &ini, &scan);
  if (scan.error != 0) Fail("a read failed");
  const bool valid = HasValidMaxPort(h);
  if (valid != (scan.max_port >= 0) || valid != (max_port >= 0))
    Fail("the scan and the reader differ on MAXPORT");
  LastLine = 0;
  const int warnings = CheckTalvIni(h, &scan, valid ? &ini : nullptr, Sink);
  dosfile::close(h);

  if (warnings < 0) Fail("the check could not read the file");
  if (!valid && warnings == 0) Fail("no warning for a file the editor would replace");
  const std::string_view before(reinterpret_cast<const char*>(data), size);
  const inilines::Taken taken = inilines::ReaderTakes(inilines::SplitEnds(before));
  for (int port = 1; port <= kEditPorts; ++port)
    for (int key = 0; key < kPortKeyCount; ++key)
      if (scan.keys[port - 1][key].set != taken.takes[port - 1][key])
        Fail("the scan and the rescanning reader differ on a key");
  if (fuzzfiles::Read("TALVORN.INI") != before || fuzzfiles::Names().size() != 1)
    Fail("the check changed the directory");
  return 0;
}

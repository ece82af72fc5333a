// The writer on arbitrary file bytes and records: it never crashes, every
// line that is not a setting line of ports 1 to 4 comes out byte for byte,
// setting lines get the record's values, the former contents are kept as
// TALVORN.BAK, and reading the written file gives back the record's value
// for every setting the reader takes from it.
//
// Input: 11 bytes for each of ports 1 to 4 (address and IRQ as 16-bit
// words, then type, lock, speed, parity, data bits, stop bits and FIFO,
// each brought into its table), then the file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/talvini.h"
#include "fuzz_files.h"
#include "platform/dosfile.h"
#include "reliability_lines.h"

namespace {

constexpr size_t kPortBytes = 11;
constexpr size_t kHeader = kPortBytes * kEditPorts;

TalvIni RecordFrom(const uint8_t* b) {
  TalvIni r{};
  r.MaxPort = 4;
  for (int i = 0; i < kIniPorts; ++i) {
    const PortPara& p = kBuiltInPortPara[i];
    r.ComPort[i] = p.ComPort;
    r.UartType[i] = p.UartType;
    r.Irq[i] = p.Irq;
    r.Lock[i] = p.Lock;
    r.Speed[i] = p.Speed;
    r.Parity[i] = p.Parity;
    r.CharLen[i] = p.CharLen;
    r.Stop[i] = p.Stop;
    r.Fifo[i] = p.Fifo;
  }
  for (int i = 0; i < kEditPorts; ++i, b += kPortBytes) {
    r.ComPort[i] = static_cast<int16_t>(b[0] | b[1] << 8);
    r.Irq[i] = static_cast<int16_t>(b[2] | b[3] << 8);
    r.UartType[i] = b[4] % 4;
    r.Lock[i] = b[5] % 2;
    r.Speed[i] = b[6] % 8;
    r.Parity[i] = b[7] % 3;
    r.CharLen[i] = static_cast<int16_t>(5 + b[8] % 4);
    r.Stop[i] = b[9] % 3;
    r.Fifo[i] = b[10] % 2;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzfiles::Fail;
  uint8_t header[kHeader] = {};
  const size_t head = size < kHeader ? size : kHeader;
  for (size_t i = 0; i < head; ++i) header[i] = data[i];
  const TalvIni record = RecordFrom(header);
  const std::string_view before(reinterpret_cast<const char*>(data + head), size - head);

  const fuzzfiles::Session memory;
  fuzzfiles::Write("TALVORN.INI", data + head, size - head);
  int h = dosfile::open_rw("TALVORN.INI");
  if (h < 0) Fail("cannot open the file");
  if (WriteTalvIni(h, "", &record) != 0) Fail("the save failed");
  dosfile::close(h);

  const std::string after = fuzzfiles::Read("TALVORN.INI");
  if (after != inilines::Saved(before, record)) Fail("the lines did not come out as they should");
  if (fuzzfiles::Read("TALVORN.BAK") != before) Fail("TALVORN.BAK is not the former contents");
  if (fuzzfiles::Names().size() != 2) Fail("a file left beside TALVORN.INI and TALVORN.BAK");

  // Read back: only a file with a valid MAXPORT line is read as it is.
  const std::vector<inilines::Line> lines = inilines::SplitEnds(after);
  const int max_port = inilines::MaxPort(lines);
  if (max_port < 0) return 0;
  h = dosfile::open_rw("TALVORN.INI");
  if (h < 0) Fail("cannot open the written file");
  TalvIni read;
  ReadTalvIni(h, &read);
  dosfile::close(h);
  if (read.MaxPort != max_port) Fail("MAXPORT read differently");
  if (fuzzfiles::Read("TALVORN.INI") != after) Fail("reading changed the written file");
  const inilines::Taken taken = inilines::ReaderTakes(lines);
  for (int port = 1; port <= kEditPorts; ++port)
    for (int key = 0; key < 9; ++key)
      if (taken.takes[port - 1][key] &&
          inilines::Field(read, key, port - 1) != inilines::Field(record, key, port - 1))
        Fail(inilines::kKeys[key].data());

  // A save that changes nothing keeps every setting's text (remarks
  // included) and gives the same values when read again. When it left the
  // bytes as they were, reading them again would only repeat the read above.
  h = dosfile::open_rw("TALVORN.INI");
  if (h < 0) Fail("cannot open the written file");
  if (WriteTalvIni(h, "", &read, &read) != 0) Fail("the unchanged save failed");
  const std::string& unchanged = fuzzfiles::Read("TALVORN.INI");
  if (unchanged != inilines::Saved(lines, read, &read))
    Fail("an unchanged save changed more than trailing blanks");
  if (unchanged == after) {
    dosfile::close(h);
    return 0;
  }
  TalvIni again;
  ReadTalvIni(h, &again);
  dosfile::close(h);
  for (int port = 1; port <= kEditPorts; ++port)
    for (int key = 0; key < 9; ++key)
      if (inilines::Field(again, key, port - 1) != inilines::Field(read, key, port - 1))
        Fail("an unchanged save read back differently");
  return 0;
}

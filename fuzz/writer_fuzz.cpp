// The writer on arbitrary file bytes and records: it never crashes; a file
// without a valid MAXPORT line is not saved at all; otherwise the file comes
// out as the model of a save says (only the values that change, a line
// added for a setting without one, every other byte kept), the former
// contents are kept as TALVORN.BAK, and reading the written file gives
// back the record's value for every setting the reader takes from it. An
// unchanged save keeps every byte, and a save with one changed setting
// keeps every other line byte for byte.
//
// Input: 11 bytes for each of ports 1 to 4 (address and IRQ as 16-bit
// words, then type, lock, speed, parity, data bits, stop bits and FIFO,
// each brought into its table), one byte that picks the setting changed
// alone, then the file.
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
constexpr size_t kHeader = kPortBytes * kEditPorts + 1;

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

// Another value of the setting that the reader keeps as it is.
int16_t OtherValue(int key, int16_t value) {
  const PortKey& k = kPortKeys[key];
  if (k.form == ValueForm::Keyword) return static_cast<int16_t>((value + 1) % k.words.count);
  if (k.para == &PortPara::CharLen) return static_cast<int16_t>(5 + (value - 5 + 1) % 4);
  return static_cast<int16_t>(static_cast<uint16_t>(value) + 1);
}

// The lines that are not setting lines of the one key.
std::vector<inilines::Line> Others(const std::vector<inilines::Line>& lines, int port, int key) {
  std::vector<inilines::Line> out;
  for (const inilines::Line& l : lines) {
    const inilines::Param p = inilines::ParseParam(l.text);
    if (!(p.is && p.port == port && p.key == key)) out.push_back(l);
  }
  return out;
}

int16_t& Field(TalvIni& r, int key, int index) {
  return (r.*kPortKeys[key].field)[index];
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
  SaveReport report;
  const int saved = WriteTalvIni(h, "", &record, nullptr, &report);
  dosfile::close(h);
  if (inilines::MaxPort(inilines::SplitEnds(before)) < 0) {
    // Nothing to save onto: the file stays as it is, alone.
    if (saved == 0) Fail("a file without a valid MAXPORT line was saved");
    if (fuzzfiles::Read("TALVORN.INI") != before || fuzzfiles::Names().size() != 1)
      Fail("a refused save changed the directory");
    return 0;
  }
  if (saved != 0) Fail("the save failed");

  const std::string after = fuzzfiles::Read("TALVORN.INI");
  if (after != inilines::Saved(before, record)) Fail("the lines did not come out as they should");
  if (fuzzfiles::Read("TALVORN.BAK") != before) Fail("TALVORN.BAK is not the former contents");
  if (fuzzfiles::Names().size() != 2) Fail("a file left beside TALVORN.INI and TALVORN.BAK");

  // Read back: every setting the reader takes from the lines reads as
  // saved; the save counted the others.
  const std::vector<inilines::Line> lines = inilines::SplitEnds(after);
  const int max_port = inilines::MaxPort(lines);
  if (max_port < 0) Fail("the saved file lost its MAXPORT line");
  h = dosfile::open_rw("TALVORN.INI");
  if (h < 0) Fail("cannot open the written file");
  TalvIni read;
  ReadTalvIni(h, &read);
  if (read.MaxPort != max_port) Fail("MAXPORT read differently");
  if (fuzzfiles::Read("TALVORN.INI") != after) Fail("reading changed the written file");
  const inilines::Taken taken = inilines::ReaderTakes(lines);
  int unread = 0;
  for (int port = 1; port <= kEditPorts; ++port)
    for (int key = 0; key < 9; ++key) {
      const bool same =
          inilines::Field(read, key, port - 1) == inilines::Field(record, key, port - 1);
      if (taken.takes[port - 1][key] && !same) Fail(inilines::kKeys[key].data());
      unread += !same;
    }
  if (report.unread != unread) Fail("the settings not read as saved were not counted");

  // A save that changes nothing keeps every byte.
  if (WriteTalvIni(h, "", &read, &read) != 0) Fail("the unchanged save failed");
  if (fuzzfiles::Read("TALVORN.INI") != after) Fail("an unchanged save changed the file");

  // One setting changed: every other line byte for byte, at most one line
  // added, which may give the line before it the line end it lacked.
  const int port = header[kHeader - 1] % kEditPorts + 1;
  const int key = header[kHeader - 1] / kEditPorts % 9;
  TalvIni one = read;
  Field(one, key, port - 1) = OtherValue(key, Field(read, key, port - 1));
  if (WriteTalvIni(h, "", &one, &read, &report) != 0) Fail("the save of one setting failed");
  dosfile::close(h);
  const std::string changed = fuzzfiles::Read("TALVORN.INI");
  if (changed != inilines::Saved(after, one)) Fail("one setting: not as the model says");
  const std::vector<inilines::Line> changed_lines = inilines::SplitEnds(changed);
  const std::vector<inilines::Line> was = Others(lines, port, key);
  const std::vector<inilines::Line> now = Others(changed_lines, port, key);
  if (was.size() != now.size()) Fail("one setting: the other lines are not the same lines");
  const bool added = changed_lines.size() > lines.size();
  for (size_t i = 0; i < was.size(); ++i) {
    const bool ended_for_added = added && i + 1 == was.size() && was[i].end.empty();
    if (was[i].text != now[i].text || (was[i].end != now[i].end && !ended_for_added))
      Fail("one setting: another line changed");
  }
  return 0;
}

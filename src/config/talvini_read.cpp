// Reading TALVORN.INI in one pass: for every key the first line that
// begins with it decides, and the value that line gives is taken as the
// line goes by. The reader only reads; replacing a file without a valid
// MAXPORT line is the writer's business.
#include "config/talvini_read.h"

#include "config/ini_grammar.h"
#include "config/line_reader.h"

namespace {

// One pass over the file, made for each read.
struct IniPass {
  LineReader lines;            // the file, line by line
  int32_t line;                // number of the current line, from 1
  bool maxport_only;           // stop as soon as the MAXPORT line is decided
  IniScan* scan;               // where each key stands, and the MAXPORT digit
  PortPara ports[kEditPorts];  // ports 1 to 4 as the lines that decide their keys set them
};

// A port that is read starts from its built-in values, but its speed,
// parity, data and stop bits from what the driver takes when their lines
// are missing.
PortPara FreshPort(const PortPara& built_in) {
  PortPara p = built_in;
  p.Speed = 2;  // 57600
  p.Parity = 0;
  p.CharLen = 8;
  p.Stop = 0;  // 1 stop bit
  return p;
}

KeyPlace* PlaceOf(IniScan* scan, const IniKey& key) {
  return IsMaxPort(key) ? &scan->maxport : &scan->keys[key.port - 1][key.key];
}

// The current line: when it is the first to begin with its key it
// decides, and what it sets is kept.
void TakeLine(IniPass* pass) {
  const LineReader& in = pass->lines;
  SettingLine s;
  if (!ParseLine(in.LineBuf, in.LineBuf + in.LineLen, &s)) return;
  KeyPlace* place = PlaceOf(pass->scan, s.key);
  const bool decides = place->line == 0;
  if (decides) {
    place->line = pass->line;
    place->set = s.eq != nullptr;
  }
  if (s.eq != nullptr) {
    if (place->set_line == 0) place->set_line = pass->line;
    pass->scan->last_setting_line = pass->line;
    if (!IsMaxPort(s.key)) pass->scan->last_port_line[s.key.port - 1] = pass->line;
  }
  if (!decides || s.eq == nullptr) return;
  if (IsMaxPort(s.key))
    pass->scan->max_port = MaxPortDigit(s.value);
  else
    ReadValue(s.key.key, s.value, &(pass->ports[s.key.port - 1].*kPortKeys[s.key.key].para));
}

void Pass(IniPass* pass, int handle) {
  *pass->scan = IniScan{};
  pass->scan->max_port = -1;
  pass->line = 0;
  for (int i = 0; i < kEditPorts; ++i) pass->ports[i] = FreshPort(kBuiltInPortPara[i]);
  StartLines(&pass->lines, handle, SharedIniStorage()->in);
  while (RdStrFmFile(&pass->lines)) {
    ++pass->line;
    TakeLine(pass);
    if (pass->maxport_only && pass->scan->maxport.line != 0) break;
  }
  pass->scan->error = pass->lines.RdError;
}

void CopyToRecord(int16_t max_port, const PortPara* ports, TalvIni* ini) {
  ini->MaxPort = max_port;
  for (int i = 0; i < kIniPorts; ++i) {
    const PortPara& p = i < kEditPorts && ports != nullptr ? ports[i] : kBuiltInPortPara[i];
    for (const PortKey& k : kPortKeys) (ini->*k.field)[i] = p.*k.para;
  }
}

}  // namespace

int FindMaxPort(int handle, int* error) {
  IniScan* scan = &SharedIniStorage()->scan;
  IniPass pass;
  pass.scan = scan;
  pass.maxport_only = true;
  Pass(&pass, handle);
  *error = scan->error;
  if (scan->error != 0) return kIniUnreadable;
  return scan->max_port >= 0 ? scan->max_port : kIniNoMaxPort;
}

bool HasValidMaxPort(int handle) {
  int error = 0;
  return FindMaxPort(handle, &error) >= 0;
}

int ReadTalvIni(int handle, TalvIni* ini, IniScan* scan) {
  IniPass pass;
  pass.scan = scan;
  pass.maxport_only = false;
  Pass(&pass, handle);
  const int16_t max_port = pass.scan->max_port;
  // Ports 1 to 4 are read whatever MAXPORT says: the file's own values are
  // what a save must keep.
  if (pass.scan->error == 0 && max_port >= 0) {
    CopyToRecord(max_port, pass.ports, ini);
    return max_port;
  }
  CopyToRecord(kEditPorts, nullptr, ini);
  return pass.scan->error != 0 ? kIniUnreadable : kIniNoMaxPort;
}

// The scan goes to the shared storage: the DOS program's stack is too
// small for it, and no read runs inside another.
int ReadTalvIni(int handle, TalvIni* ini) {
  return ReadTalvIni(handle, ini, &SharedIniStorage()->scan);
}

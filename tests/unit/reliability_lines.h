// An independent model of what a save does to TALVORN.INI, line by line,
// for the bad-input tests and the writer's fuzz target: the lines as the
// line reader takes them, which of them are setting lines of ports 1 to 4,
// and the text the writer gives each line. Also the reader in its
// rescanning form, a fresh scan of the lines for every key, for the
// reader's fuzz target and tests.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "config/talvini.h"

namespace inilines {

constexpr std::size_t kSeen = 251;  // characters of a line that the reader looks at
constexpr std::size_t kNone = std::string_view::npos;

// A line is a view into the text it was split from, which must outlive it.
struct Line {
  std::string_view text;
  std::string_view end;  // CR LF, LF CR, CR, LF, or nothing at the file's end
};

// Lines as the line reader takes them, each with its line end: CR LF and
// LF CR are one line end each, CR and LF alone too; a line may be of any
// length, and a last line without an end counts when it has at least one
// character.
inline std::vector<Line> SplitEnds(std::string_view text) {
  std::vector<Line> lines;
  lines.reserve(64);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    const char partner = c == '\r' ? '\n' : '\r';
    const std::size_t end_size = i + 1 < text.size() && text[i + 1] == partner ? 2 : 1;
    lines.push_back(Line{text.substr(start, i - start), text.substr(i, end_size)});
    i += end_size - 1;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(Line{text.substr(start), {}});
  return lines;
}

inline std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> lines;
  for (const Line& l : SplitEnds(text)) lines.push_back(l.text);
  return lines;
}

// What the reader and the writer compare: the first 251 characters, up to a
// NUL.
inline std::string_view Seen(std::string_view line) {
  const std::string_view s = line.substr(0, kSeen);
  return s.substr(0, s.find('\0'));
}

inline char Up(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Case-blind: does text begin with word (upper case)?
inline bool Begins(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Up(text[i]) != word[i]) return false;
  return true;
}

// Position of the "=" when text continues at pos with blanks or tabs and
// then "=", else kNone.
inline std::size_t EqualsAfter(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  return pos < text.size() && text[pos] == '=' ? pos : kNone;
}

// The nine key names in record field order.
inline constexpr std::string_view kKeys[9] = {"ADDR",   "TYPE",    "IRQ",     "LOCK", "SPEED",
                                              "PARITY", "CHARLEN", "STOPBIT", "FIFO"};
inline const std::vector<std::string_view> kWords[9] = {
    {},
    {"SERIAL", "VXPPI", "VXPARA", "VXSER"},
    {},
    {"FALSE", "TRUE"},
    {"19200", "38400", "57600", "115200", "1200", "2400", "4800", "9600"},
    {"NONE", "EVEN", "ODD"},
    {},
    {"1", "1.5", "2"},
    {"NOFIFO", "AUTO"},
};

inline int16_t Field(const TalvIni& r, int key, int index) {
  const int16_t* const fields[9] = {r.ComPort, r.UartType, r.Irq,  r.Lock, r.Speed,
                                    r.Parity,  r.CharLen,  r.Stop, r.Fifo};
  return fields[key][index];
}

struct Param {
  bool is = false;
  int port = 0;  // 1 to 4
  int key = 0;   // index into kKeys
  std::size_t eq = 0;
};

// A setting line of ports 1 to 4: "COM", a digit 1 to 4, a key name,
// blanks or tabs, "=", letters in any case.
inline Param ParseParam(std::string_view line) {
  Param p;
  const std::string_view s = Seen(line);
  if (!Begins(s, "COM") || s.size() < 4 || s[3] < '1' || s[3] > '4') return p;
  for (int k = 0; k < 9; ++k) {
    if (!Begins(s.substr(4), kKeys[k])) continue;
    const std::size_t eq = EqualsAfter(s, 4 + kKeys[k].size());
    if (eq == kNone) return p;
    p = Param{true, s[3] - '0', k, eq};
    return p;
  }
  return p;
}

// The value the writer gives a setting: hexadecimal without leading zeros
// (nothing for 0), decimal, or the keyword of the code.
inline std::string Value(const TalvIni& r, int port, int key) {
  const uint16_t v = static_cast<uint16_t>(Field(r, key, port - 1));
  char buf[16];
  switch (key) {
    case 0:
      if (v == 0) return "";
      std::snprintf(buf, sizeof buf, "%X", v);
      return buf;
    case 2:
    case 6:
      std::snprintf(buf, sizeof buf, "%u", v);
      return buf;
    default:
      return v < kWords[key].size() ? std::string(kWords[key][v]) : "";
  }
}

inline bool Separator(char c) {
  return c == ' ' || c == '\t' || c == ';';
}

// A line the reader takes a key from: MAXPORT or a setting of ports 1 to
// 4, with blanks and "=" after the key.
inline bool SettingLine(std::string_view line) {
  const std::string_view s = Seen(line);
  return ParseParam(line).is || (Begins(s, "MAXPORT") && EqualsAfter(s, 7) != kNone);
}

inline int RescanRead(std::string_view text, TalvIni* out);

// The whole file as a save that makes it read as target (ports 1 to 4)
// must leave it. The file has a valid MAXPORT line; what it reads as now
// is the rescanning reader's. Every line keeps every byte, with two
// exceptions. A setting line whose value must change gets the target's
// value in place of its old one: the text from the "=" to the first blank,
// tab or ";" (blanks right after the "=" count when a value follows them
// within the 251 characters read); the key as written and everything after
// the old value stay, and blanks before the "=" give way when the new
// value would end past those 251 characters. A setting that must change
// and has no line at all gets "COMnKEY=value" after the last setting line
// of its port (else after the file's last setting line, MAXPORT included),
// with the line end of that line, or the last one before it, or CR LF;
// that line gets the line end first when it has none.
inline std::string Saved(std::string_view text, const TalvIni& target) {
  const std::vector<Line> before = SplitEnds(text);
  TalvIni now{};
  RescanRead(text, &now);
  const auto changed = [&](int port, int key) {
    return Field(now, key, port - 1) != Field(target, key, port - 1);
  };
  bool has_line[4][9] = {};
  std::size_t anchor[4] = {kNone, kNone, kNone, kNone};
  std::size_t last_setting = kNone;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Param p = ParseParam(before[i].text);
    if (p.is) {
      has_line[p.port - 1][p.key] = true;
      anchor[p.port - 1] = i;
    }
    if (SettingLine(before[i].text)) last_setting = i;
  }
  for (std::size_t& a : anchor)
    if (a == kNone) a = last_setting;

  std::string out;
  out.reserve(text.size() + 256);
  std::string_view line_end = "\r\n";
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::string_view line = before[i].text;
    const Param p = ParseParam(line);
    if (!p.is || !changed(p.port, p.key)) {
      out.append(line);
    } else {
      const std::size_t seen_end = std::min(line.size(), kSeen);
      const std::size_t v = p.eq + 1;
      std::size_t old_end = v;
      while (old_end < seen_end && (line[old_end] == ' ' || line[old_end] == '\t')) ++old_end;
      if (old_end == seen_end || line[old_end] == ';') old_end = v;
      while (old_end < seen_end && !Separator(line[old_end])) ++old_end;
      if (old_end == seen_end)
        while (old_end < line.size() && !Separator(line[old_end])) ++old_end;
      std::string head(line.substr(0, v));
      head += Value(target, p.port, p.key);
      const std::size_t key_end = 4 + kKeys[p.key].size();
      if (head.size() > kSeen) {
        const std::size_t cut = std::min(head.size() - kSeen, p.eq - key_end);
        head.erase(p.eq - cut, cut);
      }
      out.append(head).append(line.substr(old_end));
    }
    out.append(before[i].end);
    if (!before[i].end.empty()) line_end = before[i].end;
    bool ended = !before[i].end.empty();
    for (int port = 1; port <= 4; ++port) {
      if (anchor[port - 1] != i) continue;
      for (int key = 0; key < 9; ++key) {
        if (has_line[port - 1][key] || !changed(port, key)) continue;
        if (!ended) out.append(line_end);
        ended = true;
        out +=
            "COM" + std::to_string(port) + std::string(kKeys[key]) + "=" + Value(target, port, key);
        out.append(line_end);
      }
    }
  }
  return out;
}

// The MAXPORT digit as the reader finds it (the first line beginning with
// MAXPORT decides), or -1.
inline int MaxPort(const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    const std::string_view s = Seen(l.text);
    if (!Begins(s, "MAXPORT")) continue;
    const std::size_t eq = EqualsAfter(s, 7);
    if (eq == kNone || eq + 1 >= s.size()) return -1;
    const char c = s[eq + 1];
    return c >= '0' && c <= '4' ? c - '0' : -1;
  }
  return -1;
}

// Which settings of ports 1 to 4 the reader takes from these lines: for
// each port and key, the first line beginning with "COMn<key>" decides, and
// the reader takes the setting when blanks and "=" follow.
struct Taken {
  bool takes[4][9] = {};
};

inline Taken ReaderTakes(const std::vector<Line>& lines) {
  Taken t;
  bool decided[4][9] = {};
  for (const Line& l : lines) {
    const std::string_view s = Seen(l.text);
    if (!Begins(s, "COM") || s.size() < 4 || s[3] < '1' || s[3] > '4') continue;
    const int port = s[3] - '1';
    for (int key = 0; key < 9; ++key) {
      if (decided[port][key] || !Begins(s.substr(4), kKeys[key])) continue;
      decided[port][key] = true;
      t.takes[port][key] = EqualsAfter(s, 4 + kKeys[key].size()) != kNone;
    }
  }
  return t;
}

// ---- the rescanning reader ----

// Looks key up by a scan of the lines from the first: the first line that
// begins with it decides; found when blanks and "=" follow, *value then
// being what follows the "=".
inline bool FindKey(const std::vector<Line>& lines, std::string_view key, std::string_view* value) {
  for (const Line& l : lines) {
    const std::string_view s = Seen(l.text);
    if (!Begins(s, key)) continue;
    const std::size_t eq = EqualsAfter(s, key.size());
    if (eq == kNone) return false;
    *value = s.substr(eq + 1);
    return true;
  }
  return false;
}

// The digits of base 10 or 16 that v begins with, the number kept in 16
// bits; *any tells whether there was one.
inline uint16_t Word16(std::string_view v, int base, bool* any) {
  uint16_t n = 0;
  *any = false;
  for (const char c : v) {
    int d = 99;
    if (c >= '0' && c <= '9') d = c - '0';
    if (Up(c) >= 'A' && Up(c) <= 'Z') d = Up(c) - 'A' + 10;
    if (d >= base) break;
    n = static_cast<uint16_t>(n * base + d);
    *any = true;
  }
  return n;
}

// The code of the longest keyword that v begins with, or -1.
inline int KeywordCode(std::string_view v, const std::vector<std::string_view>& words) {
  int code = -1;
  std::size_t best = 0;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (Begins(v, words[i]) && words[i].size() > best) {
      best = words[i].size();
      code = static_cast<int>(i);
    }
  return code;
}

// What the reader makes of text: MaxPort, or -1 when there is no valid
// MAXPORT line (every port then keeps its built-in values). Every key of
// ports 1 to 4 is looked up by a scan of its own; a port read starts from
// its built-in values with speed 57600, no parity, 8 data bits and 1 stop
// bit.
inline int RescanRead(std::string_view text, TalvIni* out) {
  const std::vector<Line> lines = SplitEnds(text);
  int16_t* const fields[9] = {out->ComPort, out->UartType, out->Irq,  out->Lock, out->Speed,
                              out->Parity,  out->CharLen,  out->Stop, out->Fifo};
  for (int i = 0; i < 8; ++i) {
    const PortPara& b = kBuiltInPortPara[i];
    const int16_t built_in[9] = {b.ComPort, b.UartType, b.Irq,  b.Lock, b.Speed,
                                 b.Parity,  b.CharLen,  b.Stop, b.Fifo};
    for (int k = 0; k < 9; ++k) fields[k][i] = built_in[k];
  }
  out->MaxPort = 4;
  std::string_view value;
  if (!FindKey(lines, "MAXPORT", &value) || value.empty() || value[0] < '0' || value[0] > '4')
    return -1;
  out->MaxPort = static_cast<int16_t>(value[0] - '0');
  for (int port = 1; port <= 4; ++port) {
    const int i = port - 1;
    out->Speed[i] = 2;
    out->Parity[i] = 0;
    out->CharLen[i] = 8;
    out->Stop[i] = 0;
    for (int k = 0; k < 9; ++k) {
      const std::string key = "COM" + std::to_string(port) + std::string(kKeys[k]);
      if (!FindKey(lines, key, &value)) continue;
      bool any = false;
      if (k == 0) {
        fields[k][i] = static_cast<int16_t>(Word16(value, 16, &any));
      } else if (k == 2 || k == 6) {
        uint16_t n = Word16(value, 10, &any);
        if (k == 6 && (!any || n < 5 || n > 8)) n = 8;
        fields[k][i] = static_cast<int16_t>(n);
      } else if (const int code = KeywordCode(value, kWords[k]); code >= 0) {
        fields[k][i] = static_cast<int16_t>(code);
      }
    }
  }
  return out->MaxPort;
}

}  // namespace inilines

// An independent model of what a save does to TALVORN.INI, line by line,
// for the bad-input tests and the writer's fuzz target: the lines as the
// line reader takes them, which of them are setting lines of ports 1 to 4,
// and the text the writer gives each line.
#pragma once
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/talvini.h"

namespace inilines {

constexpr std::size_t kSeen = 251;  // characters of a line that the reader looks at

struct Line {
  std::string text;
  std::string end;  // CR LF, LF CR, CR, LF, or nothing at the file's end
};

// Lines as the line reader takes them, each with its line end: CR LF and
// LF CR are one line end each, CR and LF alone too; a line may be of any
// length, and a last line without an end counts when it has at least one
// character.
inline std::vector<Line> SplitEnds(const std::string& text) {
  std::vector<Line> lines;
  Line cur;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      cur.end = c;
      const char partner = c == '\r' ? '\n' : '\r';
      if (i + 1 < text.size() && text[i + 1] == partner) cur.end += text[++i];
      lines.push_back(cur);
      cur = Line{};
      open = false;
      continue;
    }
    cur.text += c;
    open = true;
  }
  if (open) lines.push_back(cur);
  return lines;
}

inline std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  for (const Line& l : SplitEnds(text)) lines.push_back(l.text);
  return lines;
}

// What the reader and the writer compare: the first 251 characters, up to a
// NUL.
inline std::string Seen(const std::string& line) {
  std::string s = line.substr(0, kSeen);
  return s.substr(0, s.find('\0'));
}

inline char Up(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Case-blind: does text begin with word (upper case)?
inline bool Begins(const std::string& text, const std::string& word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Up(text[i]) != word[i]) return false;
  return true;
}

// Position of the "=" when text continues at pos with blanks or tabs and
// then "=", else npos.
inline std::size_t EqualsAfter(const std::string& text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  return pos < text.size() && text[pos] == '=' ? pos : std::string::npos;
}

// The nine key names in record field order.
inline const char* const kKeys[9] = {"ADDR",   "TYPE",    "IRQ",     "LOCK", "SPEED",
                                     "PARITY", "CHARLEN", "STOPBIT", "FIFO"};
inline const std::vector<std::string> kWords[9] = {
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
inline Param ParseParam(const std::string& line) {
  Param p;
  const std::string s = Seen(line);
  if (!Begins(s, "COM") || s.size() < 4 || s[3] < '1' || s[3] > '4') return p;
  for (int k = 0; k < 9; ++k) {
    if (!Begins(s.substr(4), kKeys[k])) continue;
    const std::size_t eq = EqualsAfter(s, 4 + std::string(kKeys[k]).size());
    if (eq == std::string::npos) return p;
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
      return v < kWords[key].size() ? kWords[key][v] : "";
  }
}

// Text without the blanks and tabs at its end.
inline std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// The whole file as a save of record r must leave it: every line in its
// place with its own line end; a setting line up to its "=" in upper case,
// then, when its value changed from as_read (always without as_read), the
// record's value and the remark (from ";") that followed the old value,
// otherwise its own text; the blanks at the end of a setting line shorter
// than 251 characters dropped. Every other line byte for byte.
inline std::string Saved(const std::string& before, const TalvIni& r,
                         const TalvIni* as_read = nullptr) {
  std::string out;
  for (const Line& l : SplitEnds(before)) {
    const std::string& line = l.text;
    const Param p = ParseParam(line);
    if (!p.is) {
      out += line + l.end;
      continue;
    }
    const bool whole = line.size() >= kSeen;  // read in pieces: kept as it stands
    std::string rewritten;
    for (std::size_t i = 0; i <= p.eq; ++i) rewritten += Up(line[i]);
    const bool changed =
        as_read == nullptr || Field(*as_read, p.key, p.port - 1) != Field(r, p.key, p.port - 1);
    if (!changed) {
      const std::string old = line.substr(p.eq + 1);
      out += rewritten + (whole ? old : TrimEnd(old)) + l.end;
      continue;
    }
    rewritten += Value(r, p.port, p.key);
    // Blanks before "=" give way so that the value stays within the
    // 251 characters the reader looks at.
    const std::size_t key_end = 4 + std::string(kKeys[p.key]).size();
    if (rewritten.size() > kSeen) {
      const std::size_t cut = std::min(rewritten.size() - kSeen, p.eq - key_end);
      rewritten.erase(p.eq - cut, cut);
    }
    const std::size_t seen_end = std::min(line.size(), kSeen);
    std::size_t semi = line.find(';', p.eq + 1);
    if (semi != std::string::npos && semi < seen_end) {
      while (semi > p.eq + 1 && (line[semi - 1] == ' ' || line[semi - 1] == '\t')) --semi;
      const std::string remark = line.substr(semi);
      rewritten += whole ? remark : TrimEnd(remark);
    }
    out += rewritten + l.end;
  }
  return out;
}

// The MAXPORT digit as the reader finds it (the first line beginning with
// MAXPORT decides), or -1.
inline int MaxPort(const std::string& text) {
  for (const std::string& line : Split(text)) {
    const std::string s = Seen(line);
    if (!Begins(s, "MAXPORT")) continue;
    const std::size_t eq = EqualsAfter(s, 7);
    if (eq == std::string::npos || eq + 1 >= s.size()) return -1;
    const char c = s[eq + 1];
    return c >= '0' && c <= '4' ? c - '0' : -1;
  }
  return -1;
}

// True when the reader takes port's key from this text: the first line
// beginning with "COMn<key>" is followed by blanks and "=".
inline bool ReaderTakes(const std::vector<std::string>& lines, int port, int key) {
  const std::string want = "COM" + std::to_string(port) + kKeys[key];
  for (const std::string& line : lines) {
    if (line.empty() || Up(line[0]) != 'C') continue;  // most lines, without a copy
    const std::string s = Seen(line);
    if (!Begins(s, want)) continue;
    return EqualsAfter(s, want.size()) != std::string::npos;
  }
  return false;
}

inline bool ReaderTakes(const std::string& text, int port, int key) {
  return ReaderTakes(Split(text), port, key);
}

}  // namespace inilines

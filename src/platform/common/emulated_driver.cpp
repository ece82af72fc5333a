// The emulated TALVORN driver: functions 1Bh, 1Fh and 22h of interrupt 14h
// answered from a state file (format in emulated_driver.h).
//
// Every call opens the file, checks it whole and answers from what it holds;
// a write goes back through a temporary file in the same directory that is
// renamed over the old one, so a reader never sees a half-written file.
// Parsing and copying use the same open handle, so the byte offsets found
// while parsing match the bytes that are copied.
#include "platform/common/emulated_driver.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fossil::emulated {
namespace {

constexpr int kPorts = 8;
constexpr int kIdMax = 80;
constexpr int kLineMax = 256;
constexpr int kPathMax = PATH_MAX;
constexpr int kSetWords = 9;
constexpr int kDefaultAnswers = 4;
constexpr const char* kDefaultId = "TALVORN emulated driver";

// Block of function 1Bh.
constexpr int kBlockSize = 19;
constexpr uint8_t kFossilLevel = 5;
constexpr uint8_t kDriverRevision = 1;
constexpr uint8_t kScreenWidth = 80;
constexpr uint8_t kScreenHeight = 25;

struct PortState {
  int line_no;  // 0: not named in the file
  bool open;
  uint16_t lines, inbuf, infree, outbuf, outfree, baud;
  // Where a new line-control word goes: the bytes of the lines= value, or an
  // empty range just after "open" when the line has no lines= field.
  long splice_from, splice_to;
  bool has_lines_field;
};

struct DriverState {
  char id[kIdMax + 1];
  int answers;
  int id_line, answers_line;
  PortState port[kPorts];
  bool ends_in_newline;  // an appended line needs no line break before it
  bool crlf;             // the file's last line break is CR LF
};

struct Parser {
  const char* path;  // as the user gave it
  char* err;
  std::size_t errlen;
  int line_no;
  long line_start;  // file offset of the current line
};

// Absolute, so the driver keeps its file across a change of directory.
char real_path[kPathMax];

// The driver's own memory: the far pointer of block bytes 4-7 names it.
char driver_id[kIdMax + 1];

// ---- parsing -------------------------------------------------------------

__attribute__((format(printf, 2, 3))) bool fail(Parser& p, const char* fmt, ...) {
  char what[kLineMax + 64];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(what, sizeof what, fmt, ap);
  va_end(ap);
  std::snprintf(p.err, p.errlen, "%s, line %d: %s", p.path, p.line_no, what);
  return false;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-blind comparison of [s, s+len) with a lower-case word.
bool same_word(const char* s, int len, const char* word) {
  int i = 0;
  for (; i < len; ++i)
    if (word[i] == '\0' || lower(s[i]) != word[i]) return false;
  return word[i] == '\0';
}

// A text piece of a line: [begin, begin + len).
struct Piece {
  const char* begin;
  int len;
};

Piece trimmed(const char* begin, const char* end) {
  while (begin < end && is_blank(*begin)) ++begin;
  while (end > begin && is_blank(end[-1])) --end;
  return {begin, static_cast<int>(end - begin)};
}

// Next blank-separated word of [*pos, end); false at the end.
bool next_word(const char** pos, const char* end, Piece* word) {
  const char* s = *pos;
  while (s < end && is_blank(*s)) ++s;
  if (s == end) return false;
  const char* w = s;
  while (s < end && !is_blank(*s)) ++s;
  *word = {w, static_cast<int>(s - w)};
  *pos = s;
  return true;
}

// Decimal, or hexadecimal after "0x". False when not a number or above max.
bool parse_number(Piece t, uint32_t max, uint32_t* out) {
  int i = 0;
  uint32_t base = 10;
  if (t.len > 2 && t.begin[0] == '0' && lower(t.begin[1]) == 'x') {
    base = 16;
    i = 2;
  }
  if (i == t.len) return false;
  uint32_t v = 0;
  for (; i < t.len; ++i) {
    char c = lower(t.begin[i]);
    uint32_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<uint32_t>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<uint32_t>(c - 'a' + 10);
    else
      return false;
    v = v * base + d;
    if (v > max) return false;
  }
  *out = v;
  return true;
}

// The fields of a portN line.
struct FieldRule {
  const char* name;
  uint32_t max;
  const char* range;
  uint16_t PortState::*member;
};

constexpr FieldRule kFields[] = {
    {"lines", 0xFFFF, "0x0000 to 0xFFFF", &PortState::lines},
    {"inbuf", 0xFFFF, "0 to 65535", &PortState::inbuf},
    {"infree", 0xFFFF, "0 to 65535", &PortState::infree},
    {"outbuf", 0xFFFF, "0 to 65535", &PortState::outbuf},
    {"outfree", 0xFFFF, "0 to 65535", &PortState::outfree},
    {"baud", 0xFF, "0 to 255", &PortState::baud},
};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];

bool parse_port(Parser& p, DriverState& st, int n, const char* line, Piece value) {
  PortState& ps = st.port[n];
  if (ps.line_no != 0) return fail(p, "port%d is already given on line %d", n, ps.line_no);
  const char* pos = value.begin;
  const char* end = value.begin + value.len;
  Piece word{};
  if (!next_word(&pos, end, &word) ||
      !(same_word(word.begin, word.len, "open") || same_word(word.begin, word.len, "closed")))
    return fail(p, "port%d must be 'closed' or 'open', then fields such as lines=0x0001", n);
  ps = PortState{};
  ps.line_no = p.line_no;
  ps.open = same_word(word.begin, word.len, "open");
  ps.splice_from = ps.splice_to = p.line_start + (pos - line);
  bool seen[kFieldCount] = {};
  while (next_word(&pos, end, &word)) {
    const char* eq = static_cast<const char*>(std::memchr(word.begin, '=', word.len));
    if (eq == nullptr)
      return fail(p, "malformed field '%.*s' in port%d (expected name=value)", word.len, word.begin,
                  n);
    const int name_len = static_cast<int>(eq - word.begin);
    const Piece number{eq + 1, word.len - name_len - 1};
    int f = 0;
    while (f < kFieldCount && !same_word(word.begin, name_len, kFields[f].name)) ++f;
    if (f == kFieldCount) return fail(p, "unknown field '%.*s' in port%d", name_len, word.begin, n);
    if (seen[f]) return fail(p, "field '%s' is given twice in port%d", kFields[f].name, n);
    seen[f] = true;
    uint32_t v = 0;
    if (!parse_number(number, kFields[f].max, &v))
      return fail(p, "malformed field '%.*s' in port%d (expected %s)", word.len, word.begin, n,
                  kFields[f].range);
    ps.*(kFields[f].member) = static_cast<uint16_t>(v);
    if (kFields[f].member == &PortState::lines) {
      ps.has_lines_field = true;
      ps.splice_from = p.line_start + (number.begin - line);
      ps.splice_to = ps.splice_from + number.len;
    }
  }
  return true;
}

bool parse_set(Parser& p, DriverState&, int n, const char*, Piece value) {
  const char* pos = value.begin;
  const char* end = value.begin + value.len;
  Piece word{};
  int count = 0;
  uint32_t v = 0;
  while (next_word(&pos, end, &word)) {
    if (!parse_number(word, 0xFFFF, &v)) break;
    ++count;
  }
  if (count != kSetWords || pos != end)
    return fail(p, "set%d must hold nine numbers 0 to 65535", n);
  return true;
}

bool parse_id(Parser& p, DriverState& st, int, const char*, Piece value) {
  if (st.id_line != 0) return fail(p, "id is already given on line %d", st.id_line);
  if (value.len > kIdMax) return fail(p, "id is longer than %d characters", kIdMax);
  st.id_line = p.line_no;
  std::memcpy(st.id, value.begin, static_cast<std::size_t>(value.len));
  st.id[value.len] = '\0';
  return true;
}

bool parse_answers(Parser& p, DriverState& st, int, const char*, Piece value) {
  if (st.answers_line != 0) return fail(p, "answers is already given on line %d", st.answers_line);
  uint32_t v = 0;
  if (!parse_number(value, kPorts, &v))
    return fail(p, "answers must be a number 0 to %d, not '%.*s'", kPorts, value.len, value.begin);
  st.answers_line = p.line_no;
  st.answers = static_cast<int>(v);
  return true;
}

// The keys. An indexed key is its prefix followed by one port digit 0 to 7.
struct KeyRule {
  const char* name;
  bool indexed;
  bool (*parse)(Parser&, DriverState&, int index, const char* line, Piece value);
};

constexpr KeyRule kKeys[] = {
    {"id", false, parse_id},
    {"answers", false, parse_answers},
    {"port", true, parse_port},
    {"set", true, parse_set},
};

bool parse_line(Parser& p, DriverState& st, const char* line, int len) {
  if (std::memchr(line, '\0', static_cast<std::size_t>(len)) != nullptr)
    return fail(p, "not a text line (it holds a NUL byte)");
  const char* end = line + len;
  if (len > 0 && end[-1] == '\r') --end;
  const Piece whole = trimmed(line, end);
  if (whole.len == 0 || whole.begin[0] == ';' || whole.begin[0] == '#') return true;
  const char* eq = static_cast<const char*>(std::memchr(whole.begin, '=', whole.len));
  const Piece key = trimmed(whole.begin, eq ? eq : whole.begin);
  bool key_is_word = key.len > 0;
  for (int i = 0; i < key.len; ++i)
    if (is_blank(key.begin[i])) key_is_word = false;
  if (eq == nullptr || !key_is_word)
    return fail(p, "not a 'key = value' line: '%.*s'", whole.len, whole.begin);
  const Piece value = trimmed(eq + 1, whole.begin + whole.len);
  for (const KeyRule& k : kKeys) {
    const int name_len = static_cast<int>(std::strlen(k.name));
    if (!k.indexed) {
      if (same_word(key.begin, key.len, k.name)) return k.parse(p, st, 0, line, value);
      continue;
    }
    if (key.len == name_len + 1 && same_word(key.begin, name_len, k.name) &&
        key.begin[name_len] >= '0' && key.begin[name_len] < '0' + kPorts)
      return k.parse(p, st, key.begin[name_len] - '0', line, value);
  }
  return fail(p, "unknown key '%.*s'", key.len, key.begin);
}

// Reads one line (without its LF) into buf. Returns the bytes consumed,
// 0 at the end of the file. *too_long when the line did not fit.
long read_line(std::FILE* f, char* buf, int cap, int* len, bool* too_long, bool* had_lf) {
  long consumed = 0;
  *len = 0;
  *too_long = false;
  *had_lf = false;
  int c;
  while ((c = std::getc(f)) != EOF) {
    ++consumed;
    if (c == '\n') {
      *had_lf = true;
      break;
    }
    if (*len < cap)
      buf[(*len)++] = static_cast<char>(c);
    else
      *too_long = true;
  }
  return consumed;
}

// Checks the whole file and fills st. On failure err holds the line.
bool load(std::FILE* f, const char* path, DriverState& st, char* err, std::size_t errlen) {
  st = DriverState{};
  std::snprintf(st.id, sizeof st.id, "%s", kDefaultId);
  st.answers = kDefaultAnswers;
  st.ends_in_newline = true;
  Parser p{path, err, errlen, 0, 0};
  char line[kLineMax];
  int len = 0;
  bool too_long = false, had_lf = false;
  std::rewind(f);
  for (;;) {
    const long consumed = read_line(f, line, kLineMax, &len, &too_long, &had_lf);
    if (consumed == 0) break;
    ++p.line_no;
    if (too_long) return fail(p, "line is longer than %d characters", kLineMax);
    if (!parse_line(p, st, line, len)) return false;
    st.ends_in_newline = had_lf;
    if (had_lf) st.crlf = len > 0 && line[len - 1] == '\r';
    p.line_start += consumed;
  }
  if (std::ferror(f)) {
    std::snprintf(err, errlen, "%s: cannot read the driver state file (%s)", path,
                  std::strerror(errno));
    return false;
  }
  return true;
}

// ---- writing back ----------------------------------------------------------

// Copies count bytes (all that is left when count < 0) from in to out.
bool copy_bytes(std::FILE* in, std::FILE* out, long count) {
  char buf[4096];
  while (count != 0) {
    const std::size_t want =
        (count < 0 || count > static_cast<long>(sizeof buf)) ? sizeof buf : std::size_t(count);
    const std::size_t got = std::fread(buf, 1, want, in);
    if (got == 0) return count < 0 && !std::ferror(in);
    if (std::fwrite(buf, 1, got, out) != got) return false;
    if (count > 0) count -= static_cast<long>(got);
  }
  return true;
}

// Writes the file anew with the bytes [from, to) replaced by text, through a
// temporary file in the same directory renamed over the old one.
bool splice(std::FILE* in, long from, long to, const char* text) {
  char temp[kPathMax + 8];
  if (std::snprintf(temp, sizeof temp, "%s.XXXXXX", real_path) >= static_cast<int>(sizeof temp))
    return false;
  const int fd = mkstemp(temp);
  if (fd < 0) return false;
  struct stat sb;
  if (fstat(fileno(in), &sb) == 0) fchmod(fd, sb.st_mode & 07777);
  std::FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    close(fd);
    unlink(temp);
    return false;
  }
  std::rewind(in);
  bool ok = copy_bytes(in, out, from) && std::fputs(text, out) >= 0 &&
            std::fseek(in, to, SEEK_SET) == 0 && copy_bytes(in, out, -1);
  ok = std::fflush(out) == 0 && ok;
  ok = fsync(fd) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  if (ok && std::rename(temp, real_path) == 0) return true;
  unlink(temp);
  return false;
}

// ---- the functions ---------------------------------------------------------

constexpr uint8_t kFnInfo = 0x1B;
constexpr uint8_t kFnLines = 0x1F;
constexpr uint8_t kFnSettings = 0x22;

uint8_t high(uint16_t w) {
  return static_cast<uint8_t>(w >> 8);
}
uint8_t low(uint16_t w) {
  return static_cast<uint8_t>(w & 0xFF);
}

// 1Bh: fills up to CX bytes of the information block at ES:DI and returns
// the number of bytes transferred in AX.
void driver_info(Regs& r, const DriverState& st) {
  if (r.dx >= st.answers) return;
  uint8_t* dest = static_cast<uint8_t*>(host_address(make_far(r.es, r.di)));
  if (dest == nullptr) return;
  const PortState& ps = st.port[r.dx];
  std::memcpy(driver_id, st.id, sizeof driver_id);
  const uint32_t id = far_address(driver_id);
  const uint8_t block[kBlockSize] = {
      low(kBlockSize),     high(kBlockSize),     kFossilLevel,         kDriverRevision,
      low(far_offset(id)), high(far_offset(id)), low(far_segment(id)), high(far_segment(id)),
      low(ps.inbuf),       high(ps.inbuf),       low(ps.infree),       high(ps.infree),
      low(ps.outbuf),      high(ps.outbuf),      low(ps.outfree),      high(ps.outfree),
      kScreenWidth,        kScreenHeight,        low(ps.baud)};
  const uint16_t count = r.cx < kBlockSize ? r.cx : kBlockSize;
  std::memcpy(dest, block, count);
  r.ax = count;
}

// 1Fh: AL 0 returns the line-control word in BX, AL 1 stores BX as the new
// one. A closed port does not answer.
void line_control(Regs& r, const DriverState& st, std::FILE* f) {
  if (r.dx >= kPorts || !st.port[r.dx].open) return;
  const PortState& ps = st.port[r.dx];
  switch (low(r.ax)) {
    case 0x00:
      r.bx = ps.lines;
      r.ax = 0;
      return;
    case 0x01: {
      if (r.bx != ps.lines) {
        char text[24];
        std::snprintf(text, sizeof text, "%s0x%04X", ps.has_lines_field ? "" : " lines=", r.bx);
        if (!splice(f, ps.splice_from, ps.splice_to, text)) return;
      }
      r.ax = 0;
      return;
    }
    default:
      return;
  }
}

// 22h: appends "setN = w0 ... w8" with the nine words at ES:DI.
void take_settings(Regs& r, const DriverState& st, std::FILE* f) {
  if (r.dx >= kPorts) return;
  const uint8_t* block = static_cast<const uint8_t*>(host_address(make_far(r.es, r.di)));
  if (block == nullptr) return;
  const char* eol = st.crlf ? "\r\n" : "\n";
  char text[kLineMax];
  int n = std::snprintf(text, sizeof text, "%sset%u =", st.ends_in_newline ? "" : eol, r.dx);
  for (int i = 0; i < kSetWords; ++i)
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " %u",
                       block[2 * i] | block[2 * i + 1] << 8);
  std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%s", eol);
  if (std::fseek(f, 0, SEEK_END) != 0) return;
  const long size = std::ftell(f);
  if (size < 0 || !splice(f, size, size, text)) return;
  r.ax = 0;
}

}  // namespace

bool select(const char* path, char* err, std::size_t errlen) {
  if (path[0] == '\0') {
    std::snprintf(err, errlen, "the emulated driver needs a state file: --driver=emulated:PATH");
    return false;
  }
  if (std::strlen(path) >= sizeof real_path) {
    std::snprintf(err, errlen, "%.60s...: the path of the state file is too long", path);
    return false;
  }
  char resolved[kPathMax];
  std::FILE* f = nullptr;
  if (realpath(path, resolved) == nullptr || (f = std::fopen(resolved, "rb")) == nullptr) {
    std::snprintf(err, errlen, "%s: cannot read the driver state file (%s)", path,
                  std::strerror(errno));
    return false;
  }
  DriverState st;
  const bool ok = load(f, path, st, err, errlen);
  std::fclose(f);
  if (!ok) return false;
  std::snprintf(real_path, sizeof real_path, "%s", resolved);
  return true;
}

void int14(Regs& r) {
  std::FILE* f = std::fopen(real_path, "rb");
  if (f == nullptr) return;
  DriverState st;
  char err[kLineMax + kPathMax];
  if (load(f, real_path, st, err, sizeof err) && st.answers > 0) {
    switch (high(r.ax)) {
      case kFnInfo:
        driver_info(r, st);
        break;
      case kFnLines:
        line_control(r, st, f);
        break;
      case kFnSettings:
        take_settings(r, st, f);
        break;
      default:
        break;
    }
  }
  std::fclose(f);
}

}  // namespace fossil::emulated

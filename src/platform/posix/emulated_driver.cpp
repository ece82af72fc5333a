// The emulated TALVORN driver: functions 1Bh, 1Fh and 22h of interrupt 14h
// answered from a state file (format in emulated_driver.h).
//
// Every call opens the file, locks it, reads and checks it whole and
// answers from what it holds; a write changes the file in place while the
// lock is held. The offsets found while parsing are offsets into the text
// read under that lock, so they match the bytes that are replaced.
#include "platform/posix/emulated_driver.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace fossil::emulated {
namespace {

constexpr int kPorts = 8;
constexpr int kIdMax = 80;
constexpr int kLineMax = 256;
// The most the file may hold: room for some thousand set lines.
constexpr int kFileMax = 1 << 20;
// How long a call waits for another program's lock on the file.
constexpr long kLockMs = 2000;
constexpr long kLockStepMs = 5;
constexpr int kPathMax = PATH_MAX;
constexpr int kSetWords = 9;
constexpr int kDefaultAnswers = 4;
constexpr const char* kDefaultId = "TALVORN emulated driver";

// Block of function 1Bh.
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
  std::snprintf(p.err, p.errlen, "%s:%d: %s", p.path, p.line_no, what);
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

// Checks the whole text and fills st. On failure err holds the line.
bool load(const char* text, long size, const char* path, DriverState& st, char* err,
          std::size_t errlen) {
  st = DriverState{};
  std::snprintf(st.id, sizeof st.id, "%s", kDefaultId);
  st.answers = kDefaultAnswers;
  st.ends_in_newline = true;
  Parser p{path, err, errlen, 0, 0};
  const char* end = text + size;
  for (const char* line = text; line < end;) {
    const char* lf = static_cast<const char*>(std::memchr(line, '\n', end - line));
    const bool had_lf = lf != nullptr;
    const long len = (had_lf ? lf : end) - line;
    ++p.line_no;
    if (len > kLineMax) return fail(p, "line is longer than %d characters", kLineMax);
    if (!parse_line(p, st, line, static_cast<int>(len))) return false;
    st.ends_in_newline = had_lf;
    if (had_lf) st.crlf = len > 0 && line[len - 1] == '\r';
    line += len + (had_lf ? 1 : 0);
    p.line_start = line - text;
  }
  return true;
}

// ---- the state file --------------------------------------------------------

// The file is opened like any file from outside: only a regular file is
// opened at all (a FIFO would block the open, a device could be anything),
// without blocking, within bounds, and under an advisory lock (flock) for
// the whole of one call, so that a change by another program that locks
// the file too is never undone.

struct StateFile {
  int fd;
  long size;
  mode_t mode;
  int no_write;  // errno of the refused open for writing, 0 when it was granted
};

// The file's text, with room for one line more than the bound so that a
// change that would push it past the bound is found before it is written.
char text_buf[kFileMax + kLineMax + 1];

// The last failure, for driver_last_error.
char error_text[kPathMax + kLineMax + 64];

__attribute__((format(printf, 2, 3))) bool fail_file(const char* path, const char* fmt, ...) {
  char what[kLineMax];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(what, sizeof what, fmt, ap);
  va_end(ap);
  std::snprintf(error_text, sizeof error_text, "%s: %s", path, what);
  return false;
}

void pause_ms(long ms) {
  const timespec step = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&step, nullptr);
}

// Waits up to kLockMs for the lock. Returns 0, or the errno value
// (EWOULDBLOCK when another holder keeps it).
int take_lock(int fd, int how) {
  for (long waited = 0;; waited += kLockStepMs) {
    if (flock(fd, how | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (waited >= kLockMs) return EWOULDBLOCK;
    pause_ms(kLockStepMs);
  }
}

// Opens PATH (NAME in messages), locks it (exclusively when the call may
// write) and reads it whole into text_buf.
bool open_state(const char* path, const char* name, bool writes, StateFile* sf) {
  // A file replaced meanwhile (another program's rename) is opened afresh.
  for (int round = 0; round < 8; ++round) {
    struct stat named;
    if (stat(path, &named) != 0)
      return fail_file(name, "cannot read the driver state file (%s)", std::strerror(errno));
    if (!S_ISREG(named.st_mode))
      return fail_file(name, "the driver state file is not a regular file");
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    sf->no_write = 0;
    int fd = open(path, (writes ? O_RDWR : O_RDONLY) | kFlags);
    if (fd < 0 && writes && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      sf->no_write = errno;
      fd = open(path, O_RDONLY | kFlags);
    }
    if (fd < 0)
      return fail_file(name, "cannot read the driver state file (%s)", std::strerror(errno));
    struct stat held;
    if (fstat(fd, &held) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      close(fd);
      continue;
    }
    if (const int err = take_lock(fd, writes ? LOCK_EX : LOCK_SH); err != 0) {
      close(fd);
      if (err == EWOULDBLOCK)
        return fail_file(name, "the driver state file stays locked by another program");
      return fail_file(name, "cannot lock the driver state file (%s)", std::strerror(err));
    }
    if (stat(path, &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      close(fd);
      continue;
    }
    long size = 0;
    for (;;) {
      const ssize_t got = pread(fd, text_buf + size, kFileMax + 1 - size, size);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        const int e = errno;
        close(fd);
        return fail_file(name, "cannot read the driver state file (%s)", std::strerror(e));
      }
      if (got == 0 || size + got > kFileMax) {
        size += got;
        break;
      }
      size += got;
    }
    if (size > kFileMax) {
      close(fd);
      return fail_file(name, "the driver state file is larger than %d bytes", kFileMax);
    }
    sf->fd = fd;
    sf->size = size;
    sf->mode = held.st_mode;
    return true;
  }
  return fail_file(name, "the driver state file keeps being replaced");
}

void close_state(StateFile& sf) {
  close(sf.fd);  // lets the lock go
}

// pwrite of all count bytes; false with errno set otherwise.
bool write_all(int fd, const char* bytes, long count, long at) {
  while (count > 0) {
    const ssize_t put = pwrite(fd, bytes, static_cast<std::size_t>(count), at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    bytes += put;
    count -= put;
    at += put;
  }
  return true;
}

// Replaces the bytes [from, to) of the file by text, in place under the
// lock, so that the file keeps its inode: mode, owner, group and hard links
// stay. When the file grows, the bytes past its old end are written first:
// a full disk then leaves it as it was.
bool splice(StateFile& sf, long from, long to, const char* text) {
  if (sf.no_write != 0)
    return fail_file(real_path, "cannot write the driver state file (%s)",
                     std::strerror(sf.no_write));
  if ((sf.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return fail_file(real_path, "cannot write the driver state file (it is read-only)");
  const long len = static_cast<long>(std::strlen(text));
  const long old_size = sf.size;
  const long new_size = old_size - (to - from) + len;
  if (new_size > kFileMax)
    return fail_file(real_path, "the driver state file would grow past %d bytes", kFileMax);
  std::memmove(text_buf + from + len, text_buf + to, static_cast<std::size_t>(old_size - to));
  std::memcpy(text_buf + from, text, static_cast<std::size_t>(len));
  bool ok;
  if (new_size > old_size) {
    if (!write_all(sf.fd, text_buf + old_size, new_size - old_size, old_size)) {
      const int e = errno;
      if (ftruncate(sf.fd, old_size) != 0) {
        // The bytes written past the end stay; the reader reports them.
      }
      errno = e;
      ok = false;
    } else {
      ok = write_all(sf.fd, text_buf + from, old_size - from, from);
    }
  } else {
    ok =
        write_all(sf.fd, text_buf + from, new_size - from, from) && ftruncate(sf.fd, new_size) == 0;
  }
  ok = ok && fsync(sf.fd) == 0;
  if (!ok)
    return fail_file(real_path, "cannot write the driver state file (%s)", std::strerror(errno));
  sf.size = new_size;
  return true;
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
  uint8_t block[kInfoSize];
  info_block({kFossilLevel, kDriverRevision, id, ps.inbuf, ps.infree, ps.outbuf, ps.outfree,
              kScreenWidth, kScreenHeight, low(ps.baud)},
             block);
  const uint16_t count = r.cx < kInfoSize ? r.cx : kInfoSize;
  std::memcpy(dest, block, count);
  r.ax = count;
}

// 1Fh: AL 0 returns the line-control word in BX, AL 1 stores BX as the new
// one. A closed port does not answer.
void line_control(Regs& r, const DriverState& st, StateFile& sf) {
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
        if (!splice(sf, ps.splice_from, ps.splice_to, text)) return;
      }
      r.ax = 0;
      return;
    }
    default:
      return;
  }
}

// 22h: appends "setN = w0 ... w8" with the nine words at ES:DI.
void take_settings(Regs& r, const DriverState& st, StateFile& sf) {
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
  if (!splice(sf, sf.size, sf.size, text)) return;
  r.ax = 0;
}

}  // namespace

bool select(const char* path, char* err, std::size_t errlen) {
  error_text[0] = '\0';
  if (path[0] == '\0') {
    std::snprintf(err, errlen, "the emulated driver needs a state file: --driver=emulated:PATH");
    return false;
  }
  if (std::strlen(path) >= sizeof real_path) {
    std::snprintf(err, errlen, "%.60s...: the path of the state file is too long", path);
    return false;
  }
  char resolved[kPathMax];
  if (realpath(path, resolved) == nullptr) {
    std::snprintf(err, errlen, "%s: cannot read the driver state file (%s)", path,
                  std::strerror(errno));
    return false;
  }
  StateFile sf;
  if (!open_state(resolved, path, false, &sf)) {
    std::snprintf(err, errlen, "%s", error_text);
    error_text[0] = '\0';
    return false;
  }
  DriverState st;
  const bool ok = load(text_buf, sf.size, path, st, err, errlen);
  close_state(sf);
  if (!ok) return false;
  std::snprintf(real_path, sizeof real_path, "%s", resolved);
  return true;
}

void int14(Regs& r) {
  error_text[0] = '\0';
  const bool writes = high(r.ax) == kFnSettings || (high(r.ax) == kFnLines && low(r.ax) == 0x01);
  StateFile sf;
  if (!open_state(real_path, real_path, writes, &sf)) return;
  DriverState st;
  if (load(text_buf, sf.size, real_path, st, error_text, sizeof error_text) && st.answers > 0) {
    switch (high(r.ax)) {
      case kFnInfo:
        driver_info(r, st);
        break;
      case kFnLines:
        line_control(r, st, sf);
        break;
      case kFnSettings:
        take_settings(r, st, sf);
        break;
      default:
        break;
    }
  }
  close_state(sf);
}

const char* last_error() {
  return error_text;
}

}  // namespace fossil::emulated

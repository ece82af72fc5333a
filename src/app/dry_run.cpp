// --set --dry-run: the writer rewrites TALVORN.INI into a scratch file, and
// the two texts are shown as a unified diff. The Linux program alone has
// it: the texts and their lines take more memory than a DOS program has.
#include "app/dry_run.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/dosfile.h"

namespace {

constexpr unsigned kTextMax = 1u << 20;   // bytes of a text the diff takes
constexpr unsigned kLinesMax = 1u << 16;  // lines of a text the diff takes
constexpr unsigned kContext = 3;          // unchanged lines around a change
constexpr int kStdOut = 1;                // standard output's handle

// A text cut into lines: line i is bytes starts[i] to starts[i + 1], its
// line end ("\n" or "\r\n") included; the last may have none.
struct Lines {
  const char* text;
  const uint32_t* starts;  // count + 1 entries
  unsigned count;
};

// How one step of the diff takes the lines: a line of both texts, a line
// of the old text only, a line of the new text only.
enum Op : uint8_t { kSame, kOld, kNew };

// What one diff works with; static, for its size.
struct DiffStore {
  uint32_t old_starts[kLinesMax + 1];
  uint32_t new_starts[kLinesMax + 1];
  Op ops[2 * kLinesMax];
};

DiffStore* Store() {
  static DiffStore store;
  return &store;
}

// Fills starts for text; false when it has more than kLinesMax lines.
bool Split(const char* text, unsigned size, uint32_t* starts, Lines* lines) {
  unsigned count = 0;
  for (unsigned at = 0; at < size; ++count) {
    if (count == kLinesMax) return false;
    starts[count] = at;
    const void* lf = std::memchr(text + at, '\n', size - at);
    at = lf != nullptr ? static_cast<unsigned>(static_cast<const char*>(lf) - text) + 1 : size;
  }
  starts[count] = size;
  *lines = Lines{text, starts, count};
  return true;
}

unsigned Length(const Lines& l, unsigned i) {
  return l.starts[i + 1] - l.starts[i];
}

bool Same(const Lines& a, unsigned i, const Lines& b, unsigned j) {
  return Length(a, i) == Length(b, j) &&
         std::memcmp(a.text + a.starts[i], b.text + b.starts[j], Length(a, i)) == 0;
}

// The steps from old to new. A save only rewrites lines in place and adds
// lines, so a line of the new text that differs is first looked for as
// added: when the old line turns up again within the lines that the new
// text has more, those before it are added; otherwise the old line gave
// way to the new. Whatever the texts, the steps turn old into new.
unsigned Steps(const Lines& o, const Lines& n, Op* ops) {
  unsigned count = 0;
  unsigned i = 0;
  unsigned j = 0;
  unsigned more = n.count > o.count ? n.count - o.count : 0;
  while (i < o.count && j < n.count) {
    if (Same(o, i, n, j)) {
      ops[count++] = kSame;
      ++i;
      ++j;
      continue;
    }
    unsigned added = 1;
    while (added <= more && j + added < n.count && !Same(o, i, n, j + added)) ++added;
    if (added <= more && j + added < n.count) {
      for (unsigned k = 0; k < added; ++k) ops[count++] = kNew;
      j += added;
      more -= added;
    } else {
      ops[count++] = kOld;
      ops[count++] = kNew;
      ++i;
      ++j;
    }
  }
  for (; i < o.count; ++i) ops[count++] = kOld;
  for (; j < n.count; ++j) ops[count++] = kNew;
  return count;
}

struct Out {
  DiffSink sink;
  void* context;
};

void Put(const Out& out, const char* text) {
  out.sink(out.context, text, static_cast<unsigned>(std::strlen(text)));
}

// One line with its mark (' ', '-' or '+').
void PutLine(const Out& out, char mark, const Lines& l, unsigned i) {
  out.sink(out.context, &mark, 1);
  const unsigned len = Length(l, i);
  out.sink(out.context, l.text + l.starts[i], len);
  if (len == 0 || l.text[l.starts[i] + len - 1] != '\n')
    Put(out, "\n\\ No newline at end of file\n");
}

// "-5,3" or "+5" (a count of 1 left out); an empty range is named by the
// line before it.
void PutRange(char* at, unsigned size, char mark, unsigned first, unsigned count) {
  if (count == 1)
    std::snprintf(at, size, "%c%u", mark, first + 1);
  else
    std::snprintf(at, size, "%c%u,%u", mark, count == 0 ? first : first + 1, count);
}

// The hunk of steps [from, to), which starts at old line i and new line j.
void PutHunk(const Out& out, const Lines& o, const Lines& n, const Op* ops, unsigned from,
             unsigned to, unsigned i, unsigned j) {
  unsigned old_count = 0;
  unsigned new_count = 0;
  for (unsigned k = from; k < to; ++k) {
    old_count += ops[k] != kNew;
    new_count += ops[k] != kOld;
  }
  char head[64];
  char range[2][28];
  PutRange(range[0], sizeof range[0], '-', i, old_count);
  PutRange(range[1], sizeof range[1], '+', j, new_count);
  std::snprintf(head, sizeof head, "@@ %s %s @@\n", range[0], range[1]);
  Put(out, head);
  for (unsigned k = from; k < to;) {
    if (ops[k] == kSame) {
      PutLine(out, ' ', o, i++);
      ++j;
      ++k;
      continue;
    }
    // A run of changes: its old lines, then its new lines.
    unsigned end = k;
    while (end < to && ops[end] != kSame) ++end;
    for (unsigned s = k; s < end; ++s)
      if (ops[s] == kOld) PutLine(out, '-', o, i++);
    for (unsigned s = k; s < end; ++s)
      if (ops[s] == kNew) PutLine(out, '+', n, j++);
    k = end;
  }
}

// The file's name in a header as patch reads it: in double quotes with C
// escapes when it holds a control character, a quote or a backslash; a
// name with blanks ends in a tab, without which patch ends it at the first
// blank.
void PutName(const Out& out, const char* name) {
  bool quoted = false;
  bool blank = false;
  for (const char* c = name; *c != '\0'; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    quoted = quoted || u < 0x20 || u == 0x7F || u == '"' || u == '\\';
    blank = blank || u == ' ';
  }
  if (!quoted) {
    Put(out, name);
    if (blank) Put(out, "\t");
    return;
  }
  Put(out, "\"");
  for (const char* c = name; *c != '\0'; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    char esc[8];
    if (u == '\n')
      std::snprintf(esc, sizeof esc, "\\n");
    else if (u == '\t')
      std::snprintf(esc, sizeof esc, "\\t");
    else if (u == '"' || u == '\\')
      std::snprintf(esc, sizeof esc, "\\%c", *c);
    else if (u < 0x20 || u == 0x7F)
      std::snprintf(esc, sizeof esc, "\\%03o", u);
    else
      std::snprintf(esc, sizeof esc, "%c", *c);
    Put(out, esc);
  }
  Put(out, "\"");
}

void PutDiff(const Out& out, const char* name, const Lines& o, const Lines& n, const Op* ops,
             unsigned count) {
  bool headed = false;
  unsigned k = 0;
  unsigned i = 0;     // old line at step k
  unsigned j = 0;     // new line at step k
  unsigned done = 0;  // steps already shown
  for (;;) {
    for (; k < count && ops[k] == kSame; ++k) {
      ++i;
      ++j;
    }
    if (k == count) return;
    if (!headed) {
      Put(out, "--- ");
      PutName(out, name);
      Put(out, "\n+++ ");
      PutName(out, name);
      Put(out, "\n");
      headed = true;
    }
    const unsigned before = k - done < kContext ? k - done : kContext;
    const unsigned from = k - before;
    // The hunk goes on while the unchanged lines between two changes are
    // few enough for both changes' context.
    unsigned last = k;  // the last change of the hunk
    for (unsigned s = k; s < count && s - last <= 2 * kContext + 1; ++s)
      if (ops[s] != kSame) last = s;
    const unsigned to = last + 1 + kContext < count ? last + 1 + kContext : count;
    PutHunk(out, o, n, ops, from, to, i - before, j - before);
    for (; k < to; ++k) {
      i += ops[k] != kNew;
      j += ops[k] != kOld;
    }
    done = to;
  }
}

// Writes to standard output; context: an int, the reason of the first
// write that failed (0 while none has).
void ToStdOut(void* context, const char* bytes, unsigned length) {
  int* error = static_cast<int*>(context);
  if (*error == 0 && dosfile::write(kStdOut, bytes, length) != static_cast<int>(length))
    *error = dosfile::last_error() != 0 ? dosfile::last_error() : EIO;
}

// Reads the whole file on handle into text (kTextMax + 1 bytes); returns
// its size, or -1 with the reason in *err.
long ReadWhole(int handle, char* text, int* err) {
  if (dosfile::rewind(handle) != 0) {
    *err = dosfile::last_error();
    return -1;
  }
  const int n = dosfile::read(handle, text, kTextMax + 1);
  if (n < 0) {
    *err = dosfile::last_error();
    return -1;
  }
  if (static_cast<unsigned>(n) > kTextMax) {
    *err = EFBIG;
    return -1;
  }
  return n;
}

}  // namespace

int UnifiedDiff(const char* name, const char* old_text, unsigned old_size, const char* new_text,
                unsigned new_size, DiffSink sink, void* context) {
  DiffStore* st = Store();
  Lines o;
  Lines n;
  if (!Split(old_text, old_size, st->old_starts, &o) ||
      !Split(new_text, new_size, st->new_starts, &n))
    return EFBIG;
  const unsigned count = Steps(o, n, st->ops);
  PutDiff(Out{sink, context}, name, o, n, st->ops, count);
  return 0;
}

int ShowDryRun(int handle, const char* shown, const TalvIni* ini, const TalvIni* as_read,
               const IniScan* scan) {
  static char old_text[kTextMax + 1];
  static char new_text[kTextMax + 1];
  int err = 0;
  const long old_size = ReadWhole(handle, old_text, &err);
  if (old_size < 0) return err;
  const int scratch = dosfile::create_scratch();
  if (scratch < 0) return dosfile::last_error();
  err = RewriteTalvIni(handle, scratch, ini, as_read, scan);
  const long new_size = err == 0 ? ReadWhole(scratch, new_text, &err) : -1;
  dosfile::close(scratch);
  if (new_size < 0) return err;
  int written = 0;
  err = UnifiedDiff(shown, old_text, static_cast<unsigned>(old_size), new_text,
                    static_cast<unsigned>(new_size), ToStdOut, &written);
  return err != 0 ? err : written;
}

// Saving TALVORN.INI in place: the file is copied beside it, then rewritten
// line by line from that copy. A setting line of ports 1 to 4 whose value
// the user changed gets the record's value; every other line, and the text
// behind the "=" of an unchanged setting, stays as it was, line ends
// included. The copy ends up as TALVORN.BAK. Also the other rewrite: the
// default text in place of a file without a valid MAXPORT line.
#include <cerrno>
#include <cstring>

#include "config/ini_grammar.h"
#include "config/line_reader.h"
#include "config/save_copy.h"
#include "config/talvini.h"
#include "config/talvini_read.h"
#include "platform/dosfile.h"

namespace {

// Where text ends once the blanks and tabs at its end are left out.
const char* TrimEnd(const char* from, const char* end) {
  while (end > from && IsBlank(end[-1])) --end;
  return end;
}

// The rest of the current physical line, as it stands.
bool CopyRest(Rewrite* rw) {
  char piece[256];
  while (rw->in->LineGoesOn) {
    int n = RdLineRest(rw->in, piece, sizeof piece);
    if (!WriteOut(rw, piece, n)) return false;
  }
  return true;
}

// Bytes built in place at the end of the block being written join it.
bool Built(Rewrite* rw, int length) {
  rw->out_len += static_cast<unsigned>(length);
  return true;
}

// A setting line: its text up to the "=" in upper case, then the value.
// Unchanged, the value keeps its text (blanks at its end dropped); changed,
// it gets the record's value, and a remark (from ";") that followed the
// old value follows the new one.
bool RewriteSetting(Rewrite* rw, const SettingLine& s) {
  LineReader* in = rw->in;
  const PortKey& k = kPortKeys[s.key.key];
  const int16_t value = (rw->ini->*k.field)[s.key.port - 1];
  const bool changed = rw->as_read == nullptr || (rw->as_read->*k.field)[s.key.port - 1] != value;

  // The line is built in place in the block being written, flushed first
  // when it has less room left than the longest line takes: a buffer of
  // its own would not fit the DOS program's stack.
  constexpr unsigned kLongest = 2 * kLineMax + 16;
  if (kWrBufSize - rw->out_len < kLongest && !FlushOut(rw)) return false;
  char* out = rw->out_buf + rw->out_len;
  int len = static_cast<int>(s.value - in->LineBuf);
  for (int i = 0; i < len; ++i) {
    char c = in->LineBuf[i];
    out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const char* line_end = in->LineBuf + in->LineLen;

  if (!changed) {
    const char* end = in->LineGoesOn ? line_end : TrimEnd(s.value, line_end);
    std::memcpy(out + len, s.value, static_cast<std::size_t>(end - s.value));
    return Built(rw, len + static_cast<int>(end - s.value)) && CopyRest(rw);
  }

  char* end = ValueText(s.key.key, value, out + len);
  // The reader sees only the first kLineMax characters of a line. Blanks
  // between the key name and "=" that would push the new value out of that
  // window give way, so the value written is the value read back.
  const int excess = static_cast<int>(end - out) - kLineMax;
  if (excess > 0) {
    const int key_end = StrLen(kPortPrefix) + 1 + StrLen(k.name);
    const int blanks = len - 1 - key_end;
    const int cut = excess < blanks ? excess : blanks;
    std::memmove(out + len - 1 - cut, out + len - 1,
                 static_cast<std::size_t>(end - (out + len - 1)));
    end -= cut;
  }

  if (s.remark == line_end) {
    RdSkipRest(in);
    return Built(rw, static_cast<int>(end - out));
  }
  // The remark with the blanks that stood before it.
  const char* remark_end = in->LineGoesOn ? line_end : TrimEnd(s.remark, line_end);
  std::memcpy(end, s.value_end, static_cast<std::size_t>(remark_end - s.value_end));
  end += remark_end - s.value_end;
  return Built(rw, static_cast<int>(end - out)) && CopyRest(rw);
}

// Copies the next line of the copy into the file, a setting line of ports
// 1 to 4 rewritten as above, and the line's own line end. Returns 1 when a
// line was written, 0 at the end of the copy or after a failed write
// (rw->error tells).
int CheckParaLine(Rewrite* rw) {
  LineReader* in = rw->in;
  if (!RdStrFmFile(in)) return 0;

  SettingLine s;
  const bool setting =
      ParseLine(in->LineBuf, in->LineBuf + in->LineLen, &s) && !IsMaxPort(s.key) && s.eq != nullptr;
  bool ok =
      setting ? RewriteSetting(rw, s) : WriteOut(rw, in->LineBuf, in->LineLen) && CopyRest(rw);
  return ok && WriteOut(rw, in->LineEnd, StrLen(in->LineEnd)) ? 1 : 0;
}

int RewriteLines(Rewrite* rw) {
  while (CheckParaLine(rw)) {
  }
  return rw->error;
}

int WriteDefaultText(Rewrite* rw) {
  return WriteOut(rw, kDefaultIni, static_cast<int>(kDefaultIniLen)) ? 0 : rw->error;
}

}  // namespace

int WriteTalvIni(int handle, const char* path, const TalvIni* ini, const TalvIni* as_read,
                 SaveReport* report) {
  Rewrite rw{};
  rw.ini = ini;
  rw.as_read = as_read;
  return SaveThroughCopy(handle, path, RewriteLines, &rw, KeepAs::Backup, report);
}

int ReplaceTalvIni(int handle, const char* path, SaveReport* report) {
  report->error = 0;
  report->text[0] = '\0';
  // Only a file read as far as its MAXPORT line, and found without a valid
  // one, is replaced: a read that failed on the way is no reason to.
  int err = 0;
  const int max_port = FindMaxPort(handle, &err);
  if (max_port >= 0) return 0;
  if (max_port == kIniUnreadable)
    return ReportFailure(report, err, "cannot read %s", path[0] != '\0' ? path : kIniName);
  Rewrite rw{};
  if (dosfile::size(handle) != 0)
    return SaveThroughCopy(handle, path, WriteDefaultText, &rw, KeepAs::Numbered, report);
  // An empty file has nothing to keep: it takes the text directly, and is
  // emptied again if that fails.
  rw.out = handle;
  rw.out_buf = SharedIniStorage()->out;
  err = dosfile::writable(handle) ? 0 : EACCES;
  if (err == 0 && dosfile::rewind(handle) != 0) err = dosfile::last_error();
  if (err == 0) err = WriteDefaultText(&rw);
  if (err == 0 && !FlushOut(&rw)) err = rw.error;
  if (err == 0 && (dosfile::truncate_here(handle) != 0 || dosfile::sync(handle) != 0))
    err = dosfile::last_error();
  if (err != 0 && dosfile::writable(handle) && dosfile::rewind(handle) == 0)
    dosfile::truncate_here(handle);
  report->error = err;
  return err;
}

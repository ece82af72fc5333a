// Saving TALVORN.INI in place: the file is copied beside it, then rewritten
// line by line from that copy. A setting line of ports 1 to 4 whose value
// the user changed gets the record's value; every other line, and the text
// behind the "=" of an unchanged setting, stays as it was, line ends
// included. The copy ends up as TALVORN.BAK.
#include <cstring>

#include "config/line_reader.h"
#include "config/save_copy.h"
#include "config/talvini.h"

namespace {

// Appends the hexadecimal digits of value, upper case, without leading
// zeros: 0 gives nothing at all.
char* htot(char* text, uint16_t value) {
  bool lead = true;
  for (int shift = 12; shift >= 0; shift -= 4) {
    int d = (value >> shift) & 0xF;
    if (lead && d == 0) continue;
    lead = false;
    *text++ = "0123456789ABCDEF"[d];
  }
  *text = '\0';
  return text;
}

char* DecimalText(char* text, uint16_t value) {
  char digits[6];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *text++ = digits[--n];
  *text = '\0';
  return text;
}

// The value of a setting in the file's form, appended at text.
char* ValueText(char* text, const PortKey& k, int16_t value) {
  switch (k.form) {
    case ValueForm::Hex:
      return htot(text, static_cast<uint16_t>(value));
    case ValueForm::Decimal:
      return DecimalText(text, static_cast<uint16_t>(value));
    case ValueForm::Keyword:
      // A code outside the table has no keyword; the value stays empty.
      if (value >= 0 && value < k.words.count) {
        std::size_t n = std::strlen(k.words.words[value]);
        std::memcpy(text, k.words.words[value], n);
        text += n;
      }
      break;
  }
  return text;
}

// The "=" of a setting line of ports 1 to 4 ("COM", the port digit, one of
// the nine key names, blanks, "="), with its port number and key; else
// nullptr.
const char* ParaLine(const char* line, int* port_no, int* key) {
  const char* p = Compare("COM", line);
  if (p == nullptr || *p < '1' || *p > '4') return nullptr;
  *port_no = *p - '0';
  ++p;
  for (int k = 0; k < 9; ++k) {
    const char* q = Compare(kPortKeys[k].name, p);
    if (q == nullptr) continue;
    q = SkipSpace(q);
    if (*q != '=') return nullptr;
    *key = k;
    return q;
  }
  return nullptr;
}

// Where text ends once the blanks and tabs at its end are left out.
const char* TrimEnd(const char* from, const char* end) {
  while (end > from && (end[-1] == ' ' || end[-1] == '\t')) --end;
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

// A setting line: its text up to the "=" in upper case, then the value.
// Unchanged, the value keeps its text (blanks at its end dropped); changed,
// it gets the record's value, and a remark (from ";") that followed the
// old value follows the new one.
bool RewriteSetting(Rewrite* rw, const char* eq, int port_no, int key) {
  LineReader* in = rw->in;
  const PortKey& k = kPortKeys[key];
  const int16_t value = (rw->ini->*k.field)[port_no - 1];
  const bool changed = rw->as_read == nullptr || (rw->as_read->*k.field)[port_no - 1] != value;

  char out[2 * kLineMax + 16];
  int len = static_cast<int>(eq - in->LineBuf) + 1;
  for (int i = 0; i < len; ++i) {
    char c = in->LineBuf[i];
    out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const char* old = eq + 1;
  const char* line_end = in->LineBuf + in->LineLen;

  if (!changed) {
    const char* end = in->LineGoesOn ? line_end : TrimEnd(old, line_end);
    std::memcpy(out + len, old, static_cast<std::size_t>(end - old));
    return WriteOut(rw, out, len + static_cast<int>(end - old)) && CopyRest(rw);
  }

  char* end = ValueText(out + len, k, value);
  // The reader sees only the first kLineMax characters of a line. Blanks
  // between the key name and "=" that would push the new value out of that
  // window give way, so the value written is the value read back.
  const int excess = static_cast<int>(end - out) - kLineMax;
  if (excess > 0) {
    const int key_end = 4 + static_cast<int>(std::strlen(k.name));
    const int blanks = len - 1 - key_end;
    const int cut = excess < blanks ? excess : blanks;
    std::memmove(out + len - 1 - cut, out + len - 1,
                 static_cast<std::size_t>(end - (out + len - 1)));
    end -= cut;
  }

  const char* remark = static_cast<const char*>(std::memchr(old, ';', line_end - old));
  if (remark == nullptr) {
    RdSkipRest(in);
    return WriteOut(rw, out, static_cast<int>(end - out));
  }
  while (remark > old && (remark[-1] == ' ' || remark[-1] == '\t')) --remark;
  const char* remark_end = in->LineGoesOn ? line_end : TrimEnd(remark, line_end);
  std::memcpy(end, remark, static_cast<std::size_t>(remark_end - remark));
  end += remark_end - remark;
  return WriteOut(rw, out, static_cast<int>(end - out)) && CopyRest(rw);
}

// Copies the next line of the copy into the file, a setting line rewritten
// as above, and the line's own line end. Returns 1 when a line was written,
// 0 at the end of the copy or after a failed write (rw->error tells).
int CheckParaLine(Rewrite* rw) {
  LineReader* in = rw->in;
  if (!RdStrFmFile(in)) return 0;

  int port_no = 0, key = 0;
  const char* eq = ParaLine(in->LineBuf, &port_no, &key);
  bool ok = eq != nullptr ? RewriteSetting(rw, eq, port_no, key)
                          : WriteOut(rw, in->LineBuf, in->LineLen) && CopyRest(rw);
  return ok && WriteOut(rw, in->LineEnd, StrLen(in->LineEnd)) ? 1 : 0;
}

int RewriteLines(Rewrite* rw) {
  while (CheckParaLine(rw)) {
  }
  return rw->error;
}

}  // namespace

int WriteTalvIni(int handle, const char* path, const TalvIni* ini, const TalvIni* as_read,
                 SaveReport* report) {
  Rewrite rw{};
  rw.ini = ini;
  rw.as_read = as_read;
  return SaveThroughCopy(handle, path, RewriteLines, &rw, KeepAs::Backup, report);
}

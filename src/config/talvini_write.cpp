// Saving TALVORN.INI in place: the file is copied to a new file beside it,
// then rewritten line by line from that copy, the setting lines of ports 1
// to 4 with the record's values, every other line unchanged. The copy ends
// up as TALVORN.BAK.
//
// At every moment the former contents exist complete somewhere: the copy
// reaches the disk before the rewrite begins, and a rewrite that fails is
// undone from the copy.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/inifile.h"
#include "platform/dosfile.h"

int WrHandle = -1;

namespace {

// Room for any path the system takes: directories typed on a DOS machine
// were short, here the current directory alone may be long.
constexpr unsigned kPathSize = 4096;

char CopyPath[kPathSize];  // directory of the copy, then the copy's path
char DirPath[kPathSize];   // directory of the copy
char BakPath[kPathSize];   // TALVORN.BAK beside the file
int16_t PortNo = 0;        // port of the setting line being rewritten
int WrError = 0;           // reason of the first failed write of a rewrite

int Reason() {
  return dosfile::last_error() ? dosfile::last_error() : EIO;
}

bool Join(char* out, const char* dir, const char* name) {
  std::size_t d = std::strlen(dir), n = std::strlen(name);
  if (d + n + 1 > kPathSize) return false;
  std::memcpy(out, dir, d);
  std::memcpy(out + d, name, n + 1);
  return true;
}

// True when DirPath is the directory that holds the file open on handle.
bool HoldsFile(int handle) {
  return Join(BakPath, DirPath, kIniName) && dosfile::same_file(handle, BakPath);
}

// Puts the directory of the file open on handle into DirPath, ending in
// "/": the directory part of path when it has one, otherwise the current
// directory. Whichever it is must hold the open file: the editor's path
// buffer may still name a file it opened earlier, and the backup belongs
// beside the file actually saved, so the current directory is the second
// choice and anywhere else is refused.
int ChkPath(const char* path, int handle) {
  const char* slash = std::strrchr(path, '/');
  if (slash != nullptr) {
    std::size_t len = static_cast<std::size_t>(slash - path) + 1;
    if (len < kPathSize) {
      std::memcpy(DirPath, path, len);
      DirPath[len] = '\0';
      if (HoldsFile(handle)) return 0;
    }
  }

  char cwd[kPathSize];
  if (dosfile::current_dir(dosfile::current_drive(), cwd, sizeof cwd) != 0) return Reason();
  // The system reports it without its leading "/"; the root is empty.
  int n = std::snprintf(DirPath, kPathSize, cwd[0] != '\0' ? "/%s/" : "/%s", cwd);
  if (n < 0 || n >= static_cast<int>(kPathSize)) return ENAMETOOLONG;
  if (HoldsFile(handle)) return 0;
  return dosfile::kErrNotFound;
}

// Copies a whole file block by block through RdBuf, from the start of
// `from` on (both handles already at offset 0).
int CopyBlocks(int from, int to) {
  for (;;) {
    int n = dosfile::read(from, RdBuf, kRdBufSize);
    if (n < 0) return Reason();
    if (n > 0 && dosfile::write(to, RdBuf, static_cast<unsigned>(n)) != n) return Reason();
    if (n < static_cast<int>(kRdBufSize)) return 0;
  }
}

// Puts the copy's contents back into the file and ends it there.
int Restore(int copy, int handle) {
  if (dosfile::rewind(copy) != 0 || dosfile::rewind(handle) != 0) return Reason();
  if (int err = CopyBlocks(copy, handle)) return err;
  if (dosfile::truncate_here(handle) != 0 || dosfile::sync(handle) != 0) return Reason();
  return 0;
}

bool WriteRaw(const char* data, int length) {
  if (WrError != 0) return false;
  if (length == 0) return true;
  if (dosfile::write(WrHandle, data, static_cast<unsigned>(length)) == length) return true;
  WrError = Reason();
  return false;
}

// Writes the line and CR LF in one write.
bool WriteFile(const char* line, int length) {
  char out[kLineMax + 16];
  std::memcpy(out, line, static_cast<std::size_t>(length));
  out[length] = '\r';
  out[length + 1] = '\n';
  return WriteRaw(out, length + 2);
}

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

// The "=" of a setting line of ports 1 to 4 ("COM", the port digit, one of
// the nine key names, blanks, "="), with PortNo and key set; else nullptr.
const char* ParaLine(const char* line, int* key) {
  const char* p = Compare("COM", line);
  if (p == nullptr || *p < '1' || *p > '4') return nullptr;
  PortNo = static_cast<int16_t>(*p - '0');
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

// Copies the next line of the copy into the file, a setting line rewritten
// with the record's value. Returns 1 when a line was written, 0 at the end
// of the copy or after a failed write (WrError tells).
int CheckParaLine(const TalvIni* ini) {
  if (!RdStrFmFile(LineBuf)) return 0;

  int key = 0;
  const char* eq = ParaLine(LineBuf, &key);
  if (eq == nullptr) {
    if (!LineGoesOn) return WriteFile(LineBuf, LineLen);
    // A line longer than the line buffer goes through whole, in pieces.
    if (!WriteRaw(LineBuf, LineLen)) return 0;
    char piece[256];
    while (LineGoesOn) {
      int n = RdLineRest(piece, sizeof piece);
      if (!WriteRaw(piece, n)) return 0;
    }
    return WriteRaw("\r\n", 2);
  }

  // The text up to the "=" in upper case, then the value; whatever stood
  // behind the "=" (old value, blanks, remarks) is dropped.
  char out[kLineMax + 16];
  int len = static_cast<int>(eq - LineBuf) + 1;
  for (int i = 0; i < len; ++i) {
    char c = LineBuf[i];
    out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const PortKey& k = kPortKeys[key];
  int16_t value = (ini->*k.field)[PortNo - 1];
  char* end = out + len;
  switch (k.form) {
    case ValueForm::Hex:
      end = htot(end, static_cast<uint16_t>(value));
      break;
    case ValueForm::Decimal:
      end = DecimalText(end, static_cast<uint16_t>(value));
      break;
    case ValueForm::Keyword:
      // A code outside the table has no keyword; the value stays empty.
      if (value >= 0 && value < k.words.count) {
        std::size_t n = std::strlen(k.words.words[value]);
        std::memcpy(end, k.words.words[value], n);
        end += n;
      }
      break;
  }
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
  return WriteFile(out, static_cast<int>(end - out));
}

int RewriteLines(const TalvIni* ini) {
  while (CheckParaLine(ini)) {
  }
  return WrError;
}

}  // namespace

int SaveThroughCopy(int handle, const char* path, Rewriter rewrite, const TalvIni* ini) {
  if (int err = ChkPath(path, handle)) return err;
  if (!Join(BakPath, DirPath, kBakName) || !Join(CopyPath, DirPath, "")) return ENAMETOOLONG;

  int copy = dosfile::create_temp(CopyPath, sizeof CopyPath);
  if (copy < 0) return Reason();

  // The copy, complete and on the disk, before the file is touched.
  RdHandle = handle;
  ResetRdBuffer();
  int err = RdError;
  if (err == 0) err = CopyBlocks(handle, copy);
  if (err == 0 && dosfile::sync(copy) != 0) err = Reason();
  if (err == 0 && dosfile::sync_dir(DirPath) != 0) err = Reason();
  if (err != 0) {
    dosfile::close(copy);
    dosfile::unlink(CopyPath);
    return err;
  }

  // Rewrite the file from the copy.
  ResetRdBuffer();
  err = RdError;
  if (err == 0) {
    RdHandle = copy;
    WrHandle = handle;
    WrError = 0;
    ResetRdBuffer();
    err = RdError ? RdError : rewrite(ini);
    if (err == 0 && RdError != 0) err = RdError;  // a copy that cannot be read to its end
  }
  if (err == 0 && dosfile::truncate_here(handle) != 0) err = Reason();
  if (err == 0 && dosfile::sync(handle) != 0) err = Reason();
  if (err == 0 && dosfile::rename(CopyPath, BakPath) != 0) err = Reason();
  if (err == 0) {
    dosfile::close(copy);
    dosfile::sync_dir(DirPath);
    return 0;
  }

  // Undo. When even that fails, the copy is the only complete record of the
  // former contents: keep it under the backup's name rather than lose it.
  if (Restore(copy, handle) == 0) {
    dosfile::close(copy);
    dosfile::unlink(CopyPath);
  } else {
    dosfile::close(copy);
    dosfile::rename(CopyPath, BakPath);
  }
  return err;
}

int WriteTalvIni(int handle, const char* path, const TalvIni* ini) {
  return SaveThroughCopy(handle, path, RewriteLines, ini);
}

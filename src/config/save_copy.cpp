// Saving through a copy. The copy is first written as TALVORN.$$0, made to
// reach the disk, and only then named TALVORN.$$$: a TALVORN.$$$ therefore
// always holds complete former contents, and finding one when the file is
// opened means that a save was interrupted while the file was being
// rewritten. A TALVORN.$$0 is never more than a copy cut short.
#include "config/save_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dosfile.h"

const char kCopyName[] = "TALVORN.$$$";

namespace {
constexpr char kPartName[] = "TALVORN.$$0";  // the copy while it is being written
}  // namespace

namespace {

using dosfile::kPathSize;

LineReader Copy;           // reads the copy; its buffer also carries block copies
char DirPath[kPathSize];   // directory of the file, ending in a separator; empty: current
char TempPath[kPathSize];  // the copy while it is being written
char CopyPath[kPathSize];  // the copy as TALVORN.$$$
char KeepPath[kPathSize];  // the copy's lasting name
char IniPath[kPathSize];   // TALVORN.INI as found in DirPath

int Reason() {
  return dosfile::last_error() ? dosfile::last_error() : EIO;
}

const char* DirText() {
  return DirPath[0] != '\0' ? DirPath : "the current directory";
}

// Fills the report: what failed (a format with one %s), the reason.
int Fail(SaveReport* report, int err, const char* what, const char* where) {
  if (report != nullptr) {
    char head[120];
    // A path too long for the report is cut, and the cut is marked.
    if (std::snprintf(head, sizeof head, what, where) >= static_cast<int>(sizeof head))
      std::memcpy(head + sizeof head - 4, "...", 4);
    report->error = err;
    std::snprintf(report->text, sizeof report->text, "%s: %s", head, dosfile::error_text(err));
  }
  return err;
}

// Copies a whole file block by block, from the start of `from` on (both
// handles already at offset 0).
int CopyBlocks(int from, int to) {
  for (;;) {
    int n = dosfile::read(from, Copy.RdBuf, kRdBufSize);
    if (n < 0) return Reason();
    if (n > 0 && dosfile::write(to, Copy.RdBuf, static_cast<unsigned>(n)) != n) return Reason();
    if (n < static_cast<int>(kRdBufSize)) return 0;
  }
}

// Puts the contents of `copy` into the file and ends it there.
int Restore(int copy, int handle) {
  if (dosfile::rewind(copy) != 0 || dosfile::rewind(handle) != 0) return Reason();
  if (int err = CopyBlocks(copy, handle)) return err;
  if (dosfile::truncate_here(handle) != 0 || dosfile::sync(handle) != 0) return Reason();
  return 0;
}

// The directory of path into DirPath, and the names of the file, its copy
// and its copy cut short beside it; false when they do not fit.
bool NameFilesBeside(const char* path) {
  return dosfile::dir_of(path, DirPath, sizeof DirPath) == 0 &&
         dosfile::join(DirPath, kIniName, IniPath, sizeof IniPath) == 0 &&
         dosfile::join(DirPath, kCopyName, CopyPath, sizeof CopyPath) == 0 &&
         dosfile::join(DirPath, kPartName, TempPath, sizeof TempPath) == 0;
}

// The directory of path into DirPath, and the names beside the file. The
// directory must hold the open file: a path that names another file (the
// file was moved or replaced since it was opened) is refused.
int Locate(int handle, const char* path, SaveReport* report) {
  if (!NameFilesBeside(path))
    return Fail(report, ENAMETOOLONG, "cannot name the files beside %s", path);
  if (!dosfile::same_file(handle, IniPath))
    return Fail(report, dosfile::kErrNotFound, "cannot save %s", path);
  return 0;
}

// The first free TALVORN.nnn, reserved by creating it empty.
int ReserveNumbered() {
  char name[16];
  for (int n = 1; n <= 999; ++n) {
    std::snprintf(name, sizeof name, "TALVORN.%03d", n);
    if (dosfile::join(DirPath, name, KeepPath, sizeof KeepPath) != 0) return ENAMETOOLONG;
    int h = dosfile::create_new(KeepPath, true);
    if (h >= 0) {
      dosfile::close(h);
      return 0;
    }
    if (dosfile::last_error() != EEXIST) return Reason();
  }
  return EEXIST;
}

// The copy of the file's contents, complete and on the disk, as TALVORN.$$$.
int MakeCopy(int handle, SaveReport* report, int* copy) {
  if (dosfile::exists(CopyPath))
    return Fail(report, EEXIST, "an interrupted save left %s", CopyPath);
  // What an interrupted copy left is of no use.
  dosfile::unlink(TempPath);
  *copy = dosfile::create_new(TempPath, true);
  if (*copy < 0) return Fail(report, Reason(), "cannot create a file in %s", DirText());
  // Readable by the file's owner alone until it carries the file's own
  // permissions, owner and group.
  dosfile::copy_attributes(handle, *copy);
  Copy.RdHandle = handle;
  ResetRdBuffer(&Copy);
  int err = Copy.RdError;
  if (err == 0) err = CopyBlocks(handle, *copy);
  if (err == 0 && dosfile::sync(*copy) != 0) err = Reason();
  if (err == 0 && dosfile::rename(TempPath, CopyPath) != 0) err = Reason();
  if (err == 0 && dosfile::sync_dir(DirPath) != 0) err = Reason();
  if (err == 0) return 0;
  dosfile::close(*copy);
  if (dosfile::unlink(CopyPath) != 0) dosfile::unlink(TempPath);
  return Fail(report, err, "cannot copy the file to %s", CopyPath);
}

}  // namespace

bool WriteOut(Rewrite* rw, const char* data, int length) {
  if (rw->error != 0) return false;
  if (length == 0) return true;
  if (dosfile::write(rw->out, data, static_cast<unsigned>(length)) == length) return true;
  rw->error = Reason();
  return false;
}

int SaveThroughCopy(int handle, const char* path, Rewriter rewrite, Rewrite* rw, KeepAs keep,
                    SaveReport* report) {
  if (report != nullptr) {
    report->error = 0;
    report->text[0] = '\0';
  }
  if (!dosfile::writable(handle)) return Fail(report, EACCES, "cannot write %s", path);
  if (int err = Locate(handle, path, report)) return err;

  int copy = -1;
  if (int err = MakeCopy(handle, report, &copy)) return err;

  // Rewrite the file from the copy.
  Copy.RdHandle = handle;
  ResetRdBuffer(&Copy);
  int err = Copy.RdError;
  const char* what = "cannot write %s";
  const char* where = path;
  bool reserved = false;
  if (err == 0) {
    Copy.RdHandle = copy;
    ResetRdBuffer(&Copy);
    rw->in = &Copy;
    rw->out = handle;
    rw->error = 0;
    err = Copy.RdError ? Copy.RdError : rewrite(rw);
    if (err == 0 && Copy.RdError != 0) err = Copy.RdError;  // a copy unreadable to its end
  }
  if (err == 0 && dosfile::truncate_here(handle) != 0) err = Reason();
  if (err == 0 && dosfile::sync(handle) != 0) err = Reason();
  if (err == 0) {
    what = "cannot rename the copy to %s";
    where = KeepPath;
    if (keep == KeepAs::Numbered) {
      err = ReserveNumbered();
      reserved = err == 0;
    } else if (dosfile::join(DirPath, kBakName, KeepPath, sizeof KeepPath) != 0) {
      err = ENAMETOOLONG;
    }
    if (err == 0 && dosfile::rename(CopyPath, KeepPath) != 0) err = Reason();
  }
  if (err == 0) {
    dosfile::close(copy);
    dosfile::sync_dir(DirPath);
    if (report != nullptr) std::snprintf(report->text, sizeof report->text, "%.159s", KeepPath);
    return 0;
  }
  Fail(report, err, what, where);
  if (reserved) dosfile::unlink(KeepPath);

  // Undo. When even that fails, the copy stays as TALVORN.$$$, the complete
  // record of the former contents, and the next opening puts it back.
  if (Restore(copy, handle) == 0) {
    dosfile::close(copy);
    dosfile::unlink(CopyPath);
    dosfile::sync_dir(DirPath);
  } else {
    dosfile::close(copy);
  }
  return err;
}

int RecoverTalvIni(int handle, const char* path, SaveReport* report) {
  report->error = 0;
  report->text[0] = '\0';
  if (!NameFilesBeside(path) || dosfile::join(DirPath, kBakName, KeepPath, sizeof KeepPath) != 0)
    return 0;
  // A copy cut short: the file itself was not touched yet.
  if (dosfile::exists(TempPath) && dosfile::writable(handle)) dosfile::unlink(TempPath);
  if (!dosfile::exists(CopyPath)) return 0;
  int copy = dosfile::open_read(CopyPath);
  if (copy < 0) {
    Fail(report, Reason(), "cannot read %s", CopyPath);
    return -1;
  }
  int err = dosfile::writable(handle) ? Restore(copy, handle) : EACCES;
  dosfile::close(copy);
  if (err == 0 && dosfile::rename(CopyPath, KeepPath) != 0) err = Reason();
  if (err != 0) {
    Fail(report, err, "cannot put back the copy %s", CopyPath);
    return -1;
  }
  dosfile::sync_dir(DirPath);
  std::snprintf(report->text, sizeof report->text, "%.159s", CopyPath);
  return 1;
}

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

// One save or recovery, made for each.
struct Save {
  IniStorage* store;   // the blocks, and the paths of the files beside TALVORN.INI
  LineReader copy;     // reads the file to copy it, then the copy to rewrite the file
  SaveReport* report;  // what failed and where; may be nullptr
};

void StartSave(Save* s, SaveReport* report) {
  s->store = SharedIniStorage();
  s->store->dir[0] = '\0';
  s->report = report;
  if (report != nullptr) {
    report->error = 0;
    report->text[0] = '\0';
  }
}

int Reason() {
  return dosfile::last_error() ? dosfile::last_error() : EIO;
}

const char* DirText(const Save* s) {
  return s->store->dir[0] != '\0' ? s->store->dir : "the current directory";
}

int Fail(Save* s, int err, const char* what, const char* where) {
  return ReportFailure(s->report, err, what, where);
}

// Copies a whole file block by block, from the start of `from` on (both
// handles already at offset 0).
int CopyBlocks(Save* s, int from, int to) {
  char* block = s->store->in;
  for (;;) {
    int n = dosfile::read(from, block, kRdBufSize);
    if (n < 0) return Reason();
    if (n > 0 && dosfile::write(to, block, static_cast<unsigned>(n)) != n) return Reason();
    if (n < static_cast<int>(kRdBufSize)) return 0;
  }
}

// Puts the contents of `copy` into the file and ends it there.
int Restore(Save* s, int copy, int handle) {
  if (dosfile::rewind(copy) != 0 || dosfile::rewind(handle) != 0) return Reason();
  if (int err = CopyBlocks(s, copy, handle)) return err;
  if (dosfile::truncate_here(handle) != 0 || dosfile::sync(handle) != 0) return Reason();
  return 0;
}

// The directory of path, and the names of the file, its copy and its copy
// cut short beside it; false when they do not fit.
bool NameFilesBeside(Save* s, const char* path) {
  IniStorage* st = s->store;
  return dosfile::dir_of(path, st->dir, sizeof st->dir) == 0 &&
         dosfile::join(st->dir, kIniName, st->ini, sizeof st->ini) == 0 &&
         dosfile::join(st->dir, kCopyName, st->copy, sizeof st->copy) == 0 &&
         dosfile::join(st->dir, kPartName, st->part, sizeof st->part) == 0;
}

// The directory of path, and the names beside the file. The directory must
// hold the open file: a path that names another file (the file was moved
// or replaced since it was opened) is refused.
int Locate(Save* s, int handle, const char* path) {
  if (!NameFilesBeside(s, path))
    return Fail(s, ENAMETOOLONG, "cannot name the files beside %s", path);
  if (!dosfile::same_file(handle, s->store->ini))
    return Fail(s, dosfile::kErrNotFound, "cannot save %s", path);
  return 0;
}

// The first free TALVORN.nnn, reserved by creating it empty, as the
// copy's lasting name.
int ReserveNumbered(Save* s) {
  IniStorage* st = s->store;
  char name[16];
  for (int n = 1; n <= 999; ++n) {
    std::snprintf(name, sizeof name, "TALVORN.%03d", n);
    if (dosfile::join(st->dir, name, st->keep, sizeof st->keep) != 0) return ENAMETOOLONG;
    int h = dosfile::create_new(st->keep, true);
    if (h >= 0) {
      dosfile::close(h);
      return 0;
    }
    if (dosfile::last_error() != EEXIST) return Reason();
  }
  return EEXIST;
}

// The copy of the file's contents, complete and on the disk, as TALVORN.$$$.
int MakeCopy(Save* s, int handle, int* copy) {
  IniStorage* st = s->store;
  if (dosfile::exists(st->copy)) return Fail(s, EEXIST, "an interrupted save left %s", st->copy);
  // What an interrupted copy left is of no use.
  dosfile::unlink(st->part);
  *copy = dosfile::create_new(st->part, true);
  if (*copy < 0) return Fail(s, Reason(), "cannot create a file in %s", DirText(s));
  // Readable by the file's owner alone until it carries the file's own
  // permissions, owner and group.
  dosfile::copy_attributes(handle, *copy);
  StartLines(&s->copy, handle, st->in);
  int err = s->copy.RdError;
  if (err == 0) err = CopyBlocks(s, handle, *copy);
  if (err == 0 && dosfile::sync(*copy) != 0) err = Reason();
  if (err == 0 && dosfile::rename(st->part, st->copy) != 0) err = Reason();
  if (err == 0 && dosfile::sync_dir(st->dir) != 0) err = Reason();
  if (err == 0) return 0;
  dosfile::close(*copy);
  if (dosfile::unlink(st->copy) != 0) dosfile::unlink(st->part);
  return Fail(s, err, "cannot copy the file to %s", st->copy);
}

}  // namespace

int ReportFailure(SaveReport* report, int err, const char* what, const char* where) {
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

bool WriteOut(Rewrite* rw, const char* data, int length) {
  unsigned left = static_cast<unsigned>(length);
  for (;;) {
    if (rw->error != 0) return false;
    const unsigned room = kWrBufSize - rw->out_len;
    const unsigned n = left < room ? left : room;
    std::memcpy(rw->out_buf + rw->out_len, data, n);
    rw->out_len += n;
    if (n == left) return true;
    data += n;
    left -= n;
    FlushOut(rw);
  }
}

bool FlushOut(Rewrite* rw) {
  if (rw->error != 0) return false;
  const unsigned n = rw->out_len;
  rw->out_len = 0;
  // Never a write of nothing: on DOS that ends the file where it stands.
  if (n != 0 && dosfile::write(rw->out, rw->out_buf, n) != static_cast<int>(n))
    rw->error = Reason();
  return rw->error == 0;
}

int SaveThroughCopy(int handle, const char* path, Rewriter rewrite, Rewrite* rw, KeepAs keep,
                    SaveReport* report) {
  Save save;
  Save* s = &save;
  StartSave(s, report);
  IniStorage* st = s->store;
  if (!dosfile::writable(handle)) return Fail(s, EACCES, "cannot write %s", path);
  if (int err = Locate(s, handle, path)) return err;

  int copy = -1;
  if (int err = MakeCopy(s, handle, &copy)) return err;

  // Rewrite the file from the copy, from the file's start.
  StartLines(&s->copy, handle, st->in);
  int err = s->copy.RdError;
  const char* what = "cannot write %s";
  const char* where = path;
  bool reserved = false;
  if (err == 0) {
    StartLines(&s->copy, copy, st->in);
    rw->in = &s->copy;
    rw->out = handle;
    rw->out_buf = st->out;
    rw->out_len = 0;
    rw->error = 0;
    err = s->copy.RdError ? s->copy.RdError : rewrite(rw);
    if (err == 0 && !FlushOut(rw)) err = rw->error;
    if (err == 0 && s->copy.RdError != 0) err = s->copy.RdError;  // a copy unreadable to its end
  }
  if (err == 0 && dosfile::truncate_here(handle) != 0) err = Reason();
  if (err == 0 && dosfile::sync(handle) != 0) err = Reason();
  if (err == 0) {
    what = "cannot rename the copy to %s";
    where = st->keep;
    if (keep == KeepAs::Numbered) {
      err = ReserveNumbered(s);
      reserved = err == 0;
    } else if (dosfile::join(st->dir, kBakName, st->keep, sizeof st->keep) != 0) {
      err = ENAMETOOLONG;
    }
    if (err == 0 && dosfile::rename(st->copy, st->keep) != 0) err = Reason();
  }
  if (err == 0) {
    dosfile::close(copy);
    dosfile::sync_dir(st->dir);
    if (report != nullptr) std::snprintf(report->text, sizeof report->text, "%.159s", st->keep);
    return 0;
  }
  Fail(s, err, what, where);
  if (reserved) dosfile::unlink(st->keep);

  // Undo. When even that fails, the copy stays as TALVORN.$$$, the complete
  // record of the former contents, and the next opening puts it back.
  if (Restore(s, copy, handle) == 0) {
    dosfile::close(copy);
    dosfile::unlink(st->copy);
    dosfile::sync_dir(st->dir);
  } else {
    dosfile::close(copy);
  }
  return err;
}

int RecoverTalvIni(int handle, const char* path, SaveReport* report) {
  Save save;
  Save* s = &save;
  StartSave(s, report);
  IniStorage* st = s->store;
  if (!NameFilesBeside(s, path) || dosfile::join(st->dir, kBakName, st->keep, sizeof st->keep) != 0)
    return 0;
  // A copy cut short: the file itself was not touched yet.
  if (dosfile::exists(st->part) && dosfile::writable(handle)) dosfile::unlink(st->part);
  if (!dosfile::exists(st->copy)) return 0;
  int copy = dosfile::open_read(st->copy);
  if (copy < 0) {
    Fail(s, Reason(), "cannot read %s", st->copy);
    return -1;
  }
  int err = dosfile::writable(handle) ? Restore(s, copy, handle) : EACCES;
  dosfile::close(copy);
  if (err == 0 && dosfile::rename(st->copy, st->keep) != 0) err = Reason();
  if (err != 0) {
    Fail(s, err, "cannot put back the copy %s", st->copy);
    return -1;
  }
  dosfile::sync_dir(st->dir);
  std::snprintf(report->text, sizeof report->text, "%.159s", st->copy);
  return 1;
}

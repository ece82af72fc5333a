// Saving through a copy. The copy is first written as TALVORN.$$0, made to
// reach the disk, and only then named TALVORN.$$$: a TALVORN.$$$ therefore
// always holds complete former contents, and finding one when the file is
// opened means that a save was interrupted while the file was being
// rewritten. A TALVORN.$$0 is never more than a copy cut short.
//
// Whoever else can write the directory can put files of these names there
// too: only a copy that dosfile::check_copy trusts is put back or removed.
// Anything else of those names is left alone, named, and stops every save
// until the user has looked at it and removed it.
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

// A failure told in the caller's own words: format with one %s, where.
int FailText(Save* s, int err, const char* format, const char* where) {
  if (s->report != nullptr) {
    s->report->error = err;
    std::snprintf(s->report->text, sizeof s->report->text, format, where);
  }
  return err;
}

// Into report->text: a copy found beside the file that is not trusted for
// the reason why ("TALVORN.$$$ is a symbolic link owned by nobody"), then
// what comes of it.
void DescribeDistrust(SaveReport* report, const char* path, int why, const char* outcome) {
  if (report == nullptr) return;
  char owner[40];
  dosfile::owner_name(path, owner, sizeof owner);
  const char* format = "%.80s: %s%s";
  const char* detail = dosfile::error_text(why);
  if (why == dosfile::kErrLink) {
    format = "%.80s is a symbolic link owned by %s%s";
    detail = owner;
  } else if (why == dosfile::kErrOwner) {
    format = "%.80s is owned by %s, neither the file's owner nor you%s";
    detail = owner;
  } else if (why == dosfile::kErrManyLinks) {
    format = "%.80s has more than one name (hard links)%.0s%s";
  }
  std::snprintf(report->text, sizeof report->text, format, path, detail, outcome);
}

// A copy beside the file that is not trusted stops the save: told with
// what to do.
int FailDistrusted(Save* s, const char* path, int why) {
  DescribeDistrust(s->report, path, why, ": check it and remove it");
  if (s->report != nullptr) s->report->error = EEXIST;
  return EEXIST;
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

// The directory of path, and the names of the file, its copy, its copy
// cut short and its backup beside it; false when they do not fit.
bool NameFilesBeside(Save* s, const char* path) {
  IniStorage* st = s->store;
  return dosfile::dir_of(path, st->dir, sizeof st->dir) == 0 &&
         dosfile::join(st->dir, kIniName, st->ini, sizeof st->ini) == 0 &&
         dosfile::join(st->dir, kCopyName, st->copy, sizeof st->copy) == 0 &&
         dosfile::join(st->dir, kPartName, st->part, sizeof st->part) == 0 &&
         dosfile::join(st->dir, kBakName, st->keep, sizeof st->keep) == 0;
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
  return FailText(s, EEXIST, "no name TALVORN.001 to TALVORN.999 is free in %.100s", DirText(s));
}

// The copy of the file's contents, complete and on the disk, as TALVORN.$$$.
int MakeCopy(Save* s, int handle, int* copy) {
  IniStorage* st = s->store;
  // The former contents of an interrupted save come first: the editor puts
  // them back when it opens the file.
  const int left = dosfile::check_copy(st->copy, handle);
  if (left == 0)
    return FailText(s, EEXIST,
                    "an interrupted save left %.80s: open the file in the editor to put it back",
                    st->copy);
  if (left != ENOENT) return FailDistrusted(s, st->copy, left);
  // What an interrupted copy left is of no use; anything else of its name
  // is not ours to remove.
  const int part = dosfile::check_copy(st->part, handle);
  if (part == 0) dosfile::unlink(st->part);
  if (part != 0 && part != ENOENT) return FailDistrusted(s, st->part, part);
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
  bool reported = false;
  if (err == 0) {
    what = "cannot rename the copy to %s";
    where = st->keep;
    if (keep == KeepAs::Numbered) {
      err = ReserveNumbered(s);
      reserved = err == 0;
      reported = err == EEXIST;
    }
    if (err == 0 && dosfile::rename(st->copy, st->keep) != 0) err = Reason();
  }
  if (err == 0) {
    dosfile::close(copy);
    dosfile::sync_dir(st->dir);
    if (report != nullptr) std::snprintf(report->text, sizeof report->text, "%.159s", st->keep);
    return 0;
  }
  if (!reported) Fail(s, err, what, where);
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

int FindLeftCopy(int handle, const char* path, SaveReport* report) {
  IniStorage* st = SharedIniStorage();
  if (report != nullptr) {
    report->error = 0;
    report->text[0] = '\0';
  }
  if (dosfile::dir_of(path, st->dir, sizeof st->dir) != 0 ||
      dosfile::join(st->dir, kCopyName, st->copy, sizeof st->copy) != 0 ||
      dosfile::join(st->dir, kPartName, st->part, sizeof st->part) != 0)
    return kRecoverNothing;
  const int copy = dosfile::check_copy(st->copy, handle);
  if (copy == 0) {
    if (report != nullptr)
      std::snprintf(report->text, sizeof report->text,
                    "a save was interrupted: %.70s holds the former contents, which the editor "
                    "will put back",
                    st->copy);
    return kRecovered;
  }
  const int part = dosfile::check_copy(st->part, handle);
  if (copy != ENOENT) {
    DescribeDistrust(report, st->copy, copy, ": check it and remove it");
    return kCopyDistrusted;
  }
  if (part != 0 && part != ENOENT) {
    DescribeDistrust(report, st->part, part, ": check it and remove it");
    return kCopyDistrusted;
  }
  return kRecoverNothing;
}

int RecoverTalvIni(int handle, const char* path, SaveReport* report) {
  Save save;
  Save* s = &save;
  StartSave(s, report);
  IniStorage* st = s->store;
  if (!NameFilesBeside(s, path)) return kRecoverNothing;
  // A copy cut short: the file itself was not touched yet.
  const int part = dosfile::check_copy(st->part, handle);
  if (part == 0 && dosfile::writable(handle)) dosfile::unlink(st->part);
  const int trust = dosfile::check_copy(st->copy, handle);
  if (trust == ENOENT) {
    if (part == 0 || part == ENOENT) return kRecoverNothing;
    DescribeDistrust(report, st->part, part, ": check it and remove it");
    return kCopyDistrusted;
  }
  if (trust != 0) {
    DescribeDistrust(report, st->copy, trust, "; nothing was put back: check it and remove it");
    return kCopyDistrusted;
  }
  int copy = dosfile::open_copy(st->copy, handle);
  if (copy < 0) {
    Fail(s, Reason(), "cannot read %s", st->copy);
    return kRecoverFailed;
  }
  int err = dosfile::writable(handle) ? Restore(s, copy, handle) : EACCES;
  dosfile::close(copy);
  if (err == 0 && dosfile::rename(st->copy, st->keep) != 0) err = Reason();
  if (err != 0) {
    Fail(s, err, "cannot put back the copy %s", st->copy);
    return kRecoverFailed;
  }
  dosfile::sync_dir(st->dir);
  std::snprintf(report->text, sizeof report->text, "%.159s", st->copy);
  return kRecovered;
}

const char* FileErrorText(int err, const char* path, char* buf, unsigned size) {
  if (err != dosfile::kErrLink && err != dosfile::kErrOwner) return dosfile::error_text(err);
  char owner[40];
  dosfile::owner_name(path, owner, sizeof owner);
  if (err == dosfile::kErrLink)
    std::snprintf(buf, size, "a symbolic link owned by %s, not followed", owner);
  else
    std::snprintf(buf, size, "owned by %s", owner);
  return buf;
}

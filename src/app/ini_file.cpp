// TALVORN.INI while the editor has it open: open, create, read, save, close.
#include "app/ini_file.h"

#include <cerrno>

int OpenIniFile(IniFile* file) {
  file->handle = dosfile::open_rw(file->path);
  if (file->handle >= 0) return 0;
  const int error = dosfile::last_error();
  // Only a refusal to write is retried for reading; ENOENT, for example, returns at once.
  if (error != EACCES && error != EPERM && error != EROFS) return error;
  file->handle = dosfile::open_read(file->path);
  // If reading fails too, the caller gets the error of the read-write attempt.
  return file->handle >= 0 ? 0 : error;
}

int CreateIniFile(IniFile* file) {
  file->handle = dosfile::create_new(file->path, false);
  if (file->handle < 0) return dosfile::last_error();
  if (InitTalvIni(file->handle) == static_cast<int>(kDefaultIniLen) &&
      dosfile::sync(file->handle) == 0)
    return 0;
  // A short write may set no error code, so ENOSPC keeps the result nonzero; read before the
  // cleanup calls can change it.
  const int error = dosfile::last_error() ? dosfile::last_error() : ENOSPC;
  CloseIniFile(file);
  dosfile::unlink(file->path);
  return error;
}

void ReadIniFile(IniFile* file) {
  ReadTalvIni(file->handle, &file->ini);
  file->as_read = file->ini;
}

int SaveIniFile(IniFile* file, const LockWaiter* waiter, SaveReport* report) {
  const int error = SaveTalvIni(file->handle, file->path, &file->ini,
                                ChangedSettings(file->ini, &file->as_read), report, waiter);
  // After a failed save as_read stays, so the next save still compares against the old record.
  if (error == 0) file->as_read = file->ini;
  return error;
}

void CloseIniFile(IniFile* file) {
  if (file->handle >= 0) dosfile::close(file->handle);
  // Makes a repeated close do nothing.
  file->handle = -1;
}

// TALVORN.INI while the editor has it open: the handle, the path it was
// opened under and the records of one visit, with the steps that open,
// create, read, save and close it.
#pragma once
#include "config/talvini.h"
#include "platform/dosfile.h"

struct IniFile {
  int handle = -1;                  // open for reading and writing, or reading alone; -1 closed
  char path[dosfile::kPathSize]{};  // the path it is opened under (the name's case may differ)
  TalvIni as_read{};  // the record as read: a setting still equal to it keeps its text
  TalvIni ini{};      // the record being edited
};

// Opens the file at file->path for editing, or for reading alone when the
// user may not write it or it has no write permission bit (a save then
// says so). Returns 0, or the reason with the file left closed (another
// user's symbolic link: dosfile::kErrLink).
int OpenIniFile(IniFile* file);

// Creates a new file at file->path, never through a symbolic link or over
// anything of that name, with the default text on the disk. Returns 0, or
// the reason with nothing left behind.
int CreateIniFile(IniFile* file);

// Reads the open file into the record and keeps it as read. The caller
// holds the file's lock.
void ReadIniFile(IniFile* file);

// Saves the settings changed since the file was read (record against
// record as read) on top of what the file holds now, waiting for its lock
// as waiter says; the former contents become TALVORN.BAK, and what is
// saved is then the record as read. Returns 0 (report->unread then counts
// changes that do not read back as saved), or an error code with report
// saying what failed, the file unchanged.
int SaveIniFile(IniFile* file, const LockWaiter* waiter, SaveReport* report);

void CloseIniFile(IniFile* file);

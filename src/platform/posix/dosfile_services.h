// The file services as a table, so that a test or a fuzz target can put
// other services in the system's place: a file system in memory, or the
// system's services with faults injected. The program itself always uses
// the system's.
//
// A test seam for saves that overlap: with TALV_TEST_PAUSE=DIR:N in the
// environment (DIR a directory of the user running the program), the
// program stops before the Nth call of these services that opens, reads,
// writes, renames, removes, locks or unlocks: it creates DIR/paused.PID,
// holding the number and the call's name, and goes on once that file is
// removed (or after a minute). Tests use it to run two real programs into
// each other at every step of a save.
#pragma once

#include "platform/dosfile.h"

namespace dosfile {

struct Services {
  int (*open_rw)(const char* path);
  int (*open_read)(const char* path);
  int (*create)(const char* path);
  int (*create_new)(const char* path, bool owner_only);
  int (*read)(int h, void* buf, unsigned n);
  int (*write)(int h, const void* buf, unsigned n);
  int (*rewind)(int h);
  int (*truncate_here)(int h);
  int (*sync)(int h);
  long (*size)(int h);
  int (*close)(int h);
  bool (*writable)(int h);
  int (*copy_attributes)(int from, int to);
  bool (*exists)(const char* path);
  int (*rename)(const char* oldpath, const char* newpath);
  int (*unlink)(const char* path);
  int (*sync_dir)(const char* dir);
  bool (*same_file)(int h, const char* path);
  int (*check_copy)(const char* path, int beside);
  int (*open_copy)(const char* path, int beside);
  int (*lock)(int h, bool exclusive);
  int (*unlock)(int h);
};

const Services& system_services();
void use_services(const Services* services);  // nullptr: the system's again
void set_last_error(int code);                // what last_error() reports

}  // namespace dosfile

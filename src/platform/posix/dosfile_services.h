// The file services as a table, so that a test or a fuzz target can put
// other services in the system's place: a file system in memory, or the
// system's services with faults injected. The program itself always uses
// the system's.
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
};

const Services& system_services();
void use_services(const Services* services);  // nullptr: the system's again
void set_last_error(int code);                // what last_error() reports

}  // namespace dosfile

// The static storage of reading, checking and saving TALVORN.INI.
#include "config/ini_storage.h"

IniStorage* SharedIniStorage() {
  static IniStorage storage;
  return &storage;
}

// Real files for the fuzz targets: a scratch directory of their own, on a
// memory file system when there is one (a save flushes its files, which on
// a disk would slow every run down), made the current directory.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzzfiles {

inline std::string g_dir;

inline std::vector<std::string> Names() {
  std::vector<std::string> names;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

inline void Empty() {
  for (const std::string& n : Names()) unlink(n.c_str());
}

inline void Leave() {
  Empty();
  if (chdir("/") == 0) rmdir(g_dir.c_str());
}

// Makes the scratch directory current (once) and empties it.
inline void Fresh() {
  if (g_dir.empty()) {
    char shm[] = "/dev/shm/talv-fuzz-XXXXXX";
    char tmp[] = "/tmp/talv-fuzz-XXXXXX";
    const char* dir = mkdtemp(shm);
    if (dir == nullptr) dir = mkdtemp(tmp);
    if (dir == nullptr || chdir(dir) != 0) {
      std::perror("talv-fuzz: scratch directory");
      std::abort();
    }
    g_dir = dir;
    std::atexit(Leave);
  }
  Empty();
}

inline void Write(const char* name, const uint8_t* data, size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))) std::abort();
  close(fd);
}

inline std::string Read(const char* name) {
  std::string s;
  const int fd = open(name, O_RDONLY);
  if (fd < 0) return "<missing>";
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}

// A finding: what was expected, then abort() for libFuzzer to report.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "talv-fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace fuzzfiles

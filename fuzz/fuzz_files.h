// Files for the fuzz targets: a file system in memory put in the place of
// the system's file services, so that a run costs no system call (the real
// files are the ordinary tests' business). Names are plain names in one
// directory, found in any letter case as the system's services find them.
#pragma once
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/dosfile_services.h"

namespace fuzzfiles {

struct File {
  std::string name;
  std::string data;
  bool live = false;
};
struct Handle {
  int file = -1;
  std::size_t pos = 0;
  bool writable = false;
};

inline std::vector<File> g_files;  // a file's index is its identity
inline std::vector<Handle> g_handles;

inline int Error(int err) {
  dosfile::set_last_error(err);
  return -1;
}

inline int Exact(const char* path) {
  for (std::size_t i = 0; i < g_files.size(); ++i)
    if (g_files[i].live && g_files[i].name == path) return static_cast<int>(i);
  return -1;
}

// Exactly the name, else the first name in byte order that differs only in
// letter case.
inline int Find(const char* path) {
  int f = Exact(path);
  if (f >= 0) return f;
  for (std::size_t i = 0; i < g_files.size(); ++i)
    if (g_files[i].live && strcasecmp(g_files[i].name.c_str(), path) == 0 &&
        (f < 0 || g_files[i].name < g_files[static_cast<std::size_t>(f)].name))
      f = static_cast<int>(i);
  return f;
}

inline int NewFile(const char* path) {
  g_files.push_back(File{path, "", true});
  return static_cast<int>(g_files.size() - 1);
}

inline int OpenOn(int file, bool writable) {
  g_handles.push_back(Handle{file, 0, writable});
  return static_cast<int>(g_handles.size() - 1) + 100;  // never 0, 1 or 2
}

inline Handle* H(int h) {
  const std::size_t i = static_cast<std::size_t>(h - 100);
  return h >= 100 && i < g_handles.size() && g_handles[i].file >= 0 ? &g_handles[i] : nullptr;
}

inline std::string& Data(Handle* h) {
  return g_files[static_cast<std::size_t>(h->file)].data;
}

inline const dosfile::Services kMemory = {
    [](const char* p) {
      const int f = Find(p);
      return f < 0 ? Error(ENOENT) : OpenOn(f, true);
    },
    [](const char* p) {
      const int f = Find(p);
      return f < 0 ? Error(ENOENT) : OpenOn(f, false);
    },
    [](const char* p) {
      int f = Exact(p);
      if (f < 0) f = NewFile(p);
      g_files[static_cast<std::size_t>(f)].data.clear();
      return OpenOn(f, true);
    },
    [](const char* p, bool) { return Exact(p) >= 0 ? Error(EEXIST) : OpenOn(NewFile(p), true); },
    [](int h, void* buf, unsigned n) {
      Handle* x = H(h);
      if (x == nullptr) return Error(EBADF);
      const std::string& d = Data(x);
      const std::size_t got = x->pos < d.size() ? std::min<std::size_t>(n, d.size() - x->pos) : 0;
      std::memcpy(buf, d.data() + x->pos, got);
      x->pos += got;
      return static_cast<int>(got);
    },
    [](int h, const void* buf, unsigned n) {
      Handle* x = H(h);
      if (x == nullptr || !x->writable) return Error(EBADF);
      std::string& d = Data(x);
      if (d.size() < x->pos + n) d.resize(x->pos + n);
      std::memcpy(&d[x->pos], buf, n);
      x->pos += n;
      return static_cast<int>(n);
    },
    [](int h) {
      Handle* x = H(h);
      if (x == nullptr) return Error(EBADF);
      x->pos = 0;
      return 0;
    },
    [](int h) {
      Handle* x = H(h);
      if (x == nullptr || !x->writable) return Error(EBADF);
      Data(x).resize(x->pos);
      return 0;
    },
    [](int h) { return H(h) != nullptr ? 0 : Error(EBADF); },
    [](int h) -> long {
      Handle* x = H(h);
      return x == nullptr ? Error(EBADF) : static_cast<long>(Data(x).size());
    },
    [](int h) {
      Handle* x = H(h);
      if (x == nullptr) return Error(EBADF);
      x->file = -1;
      return 0;
    },
    [](int h) {
      Handle* x = H(h);
      return x != nullptr && x->writable;
    },
    [](int, int) { return 0; },
    [](const char* p) { return Exact(p) >= 0; },
    [](const char* from, const char* to) {
      const int f = Exact(from);
      if (f < 0) return Error(ENOENT);
      const int old = Exact(to);
      if (old >= 0 && old != f) g_files[static_cast<std::size_t>(old)].live = false;
      g_files[static_cast<std::size_t>(f)].name = to;
      return 0;
    },
    [](const char* p) {
      const int f = Exact(p);
      if (f < 0) return Error(ENOENT);
      g_files[static_cast<std::size_t>(f)].live = false;
      return 0;
    },
    [](const char*) { return 0; },
    [](int h, const char* p) {
      Handle* x = H(h);
      return x != nullptr && Find(p) == x->file;
    },
    // No links and one user: a copy that is there is trusted.
    [](const char* p, int) { return Exact(p) >= 0 ? 0 : ENOENT; },
    [](const char* p, int) {
      const int f = Exact(p);
      return f < 0 ? Error(ENOENT) : OpenOn(f, false);
    },
    // One program at a time: every lock is granted.
    [](int, bool) { return 0; },
    [](int) { return 0; },
};

inline std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const File& f : g_files)
    if (f.live) names.push_back(f.name);
  return names;
}

// An empty file system in the system's place for one input. Its files are
// freed when the input is done, so that libFuzzer counts as many frees as
// allocations and has no reason to run the input again looking for a leak.
struct Session {
  Session() {
    Clear();
    dosfile::use_services(&kMemory);
  }
  ~Session() { Clear(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  static void Clear() {
    g_files.clear();
    g_handles.clear();
  }
};

inline void Write(const char* name, const uint8_t* data, size_t size) {
  int f = Exact(name);
  if (f < 0) f = NewFile(name);
  g_files[static_cast<std::size_t>(f)].data.assign(reinterpret_cast<const char*>(data), size);
}

inline const std::string& Read(const char* name) {
  static const std::string missing = "<missing>";
  const int f = Exact(name);
  return f < 0 ? missing : g_files[static_cast<std::size_t>(f)].data;
}

// A finding: what was expected, then abort() for libFuzzer to report.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "talv-fuzz finding: %s\n", what);
  std::abort();
}

}  // namespace fuzzfiles

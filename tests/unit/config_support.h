// Helpers for the configuration file tests: a fresh temporary directory
// that is also the current directory, and whole-file reads and writes.
#pragma once
#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/talvini.h"
#include "platform/dosfile.h"
#include "support/dosfile_faults.h"

namespace cfgtest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The directory's entries, sorted, without "." and "..".
inline std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string DefaultText() {
  return ReadAll(std::string(TALV_FIXTURES) + "/talvorn_default.ini");
}

// The record that the default text gives.
inline TalvIni DefaultRecord() {
  TalvIni r{};
  r.MaxPort = 4;
  const int16_t addr[8] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x2E8, 0x2E8, 0x2E8, 0x2E8};
  const int16_t irq[8] = {4, 3, 4, 3, 3, 3, 3, 3};
  for (int i = 0; i < 8; ++i) {
    bool read = i < 4;  // ports 5 to 8 keep the built-in values
    r.ComPort[i] = addr[i];
    r.UartType[i] = 0;
    r.Irq[i] = irq[i];
    r.Lock[i] = read ? (i == 0 ? 1 : 0) : 1;
    r.Speed[i] = read ? 2 : 0;
    r.Parity[i] = 0;
    r.CharLen[i] = 8;
    r.Stop[i] = 0;
    r.Fifo[i] = read ? 1 : 0;
  }
  return r;
}

// The record of the built-in values alone, as a read that finds no valid
// MAXPORT line gives it.
inline TalvIni BuiltInRecord() {
  TalvIni r{};
  r.MaxPort = 4;
  for (int i = 0; i < kIniPorts; ++i) {
    for (const PortKey& k : kPortKeys) (r.*k.field)[i] = kBuiltInPortPara[i].*k.para;
  }
  return r;
}

inline bool SameRecord(const TalvIni& a, const TalvIni& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each test runs in a directory of its own, which is also the current
// directory (the editor opens TALVORN.INI there).
class ConfigDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talvcfg.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_NE(::getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    dosfile::clear_faults();
  }
  void TearDown() override {
    dosfile::clear_faults();
    for (int h : handles_) dosfile::close(h);
    EXPECT_EQ(::chdir(old_cwd_), 0);
    ::nftw(
        dir_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes TALVORN.INI with data and opens it as the editor does.
  int Open(const std::string& data, const std::string& name = "TALVORN.INI") {
    WriteAll(Path(name), data);
    int h = dosfile::open_rw(Path(name).c_str());
    EXPECT_GE(h, 0) << dosfile::error_text(dosfile::last_error());
    handles_.push_back(h);
    return h;
  }

  std::string Ini() const { return ReadAll(Path("TALVORN.INI")); }

  std::string dir_;
  char old_cwd_[4096];
  std::vector<int> handles_;
};

}  // namespace cfgtest

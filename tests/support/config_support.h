// Helpers for the configuration file tests: a fresh temporary directory
// that is also the current directory, and the records of the fixture texts.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/talvini.h"
#include "platform/dosfile.h"
#include "support/dosfile_faults.h"
#include "support/files.h"

namespace cfgtest {

using testfiles::read_file;
using testfiles::write_file;

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The directory's entries, sorted, without "." and "..".
inline std::string DefaultText() {
  return read_file(std::string(TALV_FIXTURES) + "/talvorn_default.ini");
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
    ASSERT_FALSE(temp_.path().empty());
    dir_ = temp_.path();
    ASSERT_NE(::getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    dosfile::clear_faults();
  }
  void TearDown() override {
    dosfile::clear_faults();
    for (int h : handles_) dosfile::close(h);
    EXPECT_EQ(::chdir(old_cwd_), 0);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes TALVORN.INI with data and opens it as the editor does.
  int Open(const std::string& data, const std::string& name = "TALVORN.INI") {
    write_file(Path(name), data);
    int h = dosfile::open_rw(Path(name).c_str());
    EXPECT_GE(h, 0) << dosfile::error_text(dosfile::last_error());
    handles_.push_back(h);
    return h;
  }

  std::string Ini() const { return read_file(Path("TALVORN.INI")); }

  testfiles::TempDir temp_;  // removed after TearDown has left it
  std::string dir_;
  char old_cwd_[4096];
  std::vector<int> handles_;
};

}  // namespace cfgtest

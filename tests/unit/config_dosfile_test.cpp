// The file services: what open refuses, names in any letter case, the
// generated-name copy, and the current directory.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "config_support.h"

namespace {

using cfgtest::ConfigDir;

TEST_F(ConfigDir, OpenRefusesAnythingButARegularFile) {
  ASSERT_EQ(::mkdir(Path("adir").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(Path("adir").c_str(), Path("todir").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", Path("todev").c_str()), 0);
  struct Case {
    std::string path;
    int err;
  } cases[] = {
      {Path("adir"), EISDIR},
      {Path("todir"), EISDIR},
      {Path("fifo"), dosfile::kErrNotRegular},  // a FIFO without writer must not block us
      {Path("todev"), dosfile::kErrNotRegular},
      {Path("missing"), ENOENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dosfile::open_rw(c.path.c_str()), -1) << c.path;
    EXPECT_EQ(dosfile::last_error(), c.err) << c.path;
    int h = dosfile::create(c.path.c_str());
    EXPECT_EQ(h >= 0, c.err == ENOENT) << c.path;
    if (h >= 0) dosfile::close(h);
  }
  EXPECT_STREQ(dosfile::error_text(dosfile::kErrNotRegular), "Not a regular file");
  EXPECT_STREQ(dosfile::error_text(ENOSPC), "No space left on device");
}

TEST_F(ConfigDir, OpenFindsTheNameInAnyLetterCaseOnlyWhenTheExactOneIsMissing) {
  cfgtest::WriteAll(Path("Talvorn.Ini"), "mixed");
  cfgtest::WriteAll(Path("talvorn.ini"), "lower");
  char buf[8] = {};
  int h = dosfile::open_rw(Path("TALVORN.INI").c_str());
  ASSERT_GE(h, 0);
  ASSERT_EQ(dosfile::read(h, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "mixed");  // the first such name in byte order
  dosfile::close(h);

  cfgtest::WriteAll(Path("TALVORN.INI"), "exact");
  h = dosfile::open_rw("TALVORN.INI");  // relative to the current directory
  ASSERT_GE(h, 0);
  ASSERT_EQ(dosfile::read(h, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "exact");
  EXPECT_TRUE(dosfile::same_file(h, "talvorn.INI"));  // TALVORN.INI comes first in byte order
  EXPECT_FALSE(dosfile::same_file(h, "talvorn.ini"));
  dosfile::close(h);
}

TEST_F(ConfigDir, TheCopyGetsAFreshGeneratedNameInTheGivenDirectory) {
  char dir[64];
  std::snprintf(dir, sizeof dir, "%s/", dir_.c_str());
  std::size_t len = std::strlen(dir);
  char first[64], second[64];
  std::strcpy(first, dir);
  std::strcpy(second, dir);
  int a = dosfile::create_temp(first, sizeof first);
  int b = dosfile::create_temp(second, sizeof second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(std::strncmp(first, dir, len), 0);
  EXPECT_GT(std::strlen(first), len);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(dosfile::write(a, "abc", 3), 3);
  EXPECT_EQ(dosfile::rewind(a), 0);
  char buf[4] = {};
  EXPECT_EQ(dosfile::read(a, buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  dosfile::close(a);
  dosfile::close(b);
  EXPECT_EQ(cfgtest::Names(dir_).size(), 2u);

  char missing[64];
  std::snprintf(missing, sizeof missing, "%s/nowhere/", dir_.c_str());
  EXPECT_EQ(dosfile::create_temp(missing, sizeof missing), -1);
  EXPECT_EQ(dosfile::last_error(), ENOENT);
  EXPECT_EQ(std::strcmp(missing + std::strlen(missing) - 9, "/nowhere/"), 0);
}

TEST_F(ConfigDir, TheCurrentDirectoryComesWithoutItsLeadingSlash) {
  char buf[4096];
  ASSERT_EQ(dosfile::current_dir(dosfile::current_drive(), buf, sizeof buf), 0);
  EXPECT_EQ("/" + std::string(buf), dir_);
  char tiny[4];
  EXPECT_EQ(dosfile::current_dir(dosfile::current_drive(), tiny, sizeof tiny), -1);
  EXPECT_EQ(dosfile::last_error(), ERANGE);
}

TEST_F(ConfigDir, EndingTheFileHereCutsItAtTheHandlesPosition) {
  int h = Open("0123456789");
  char buf[4];
  ASSERT_EQ(dosfile::read(h, buf, 4), 4);
  ASSERT_EQ(dosfile::truncate_here(h), 0);
  EXPECT_EQ(dosfile::size(h), 4);
  EXPECT_EQ(Ini(), "0123");
}

}  // namespace

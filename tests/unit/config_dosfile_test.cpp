// The file services: what open refuses, names in any letter case, the
// generated-name copy, and the current directory.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "support/config_support.h"

namespace {

using cfgtest::ConfigDir;

// Drives the dosfile calls on real files in a temporary directory that belongs to one test, then
// checks return values, last_error() and what the files hold afterwards. Since that directory is
// also the current one, a bare name and a full path reach the same file. A handle is zero or more
// and -1 means failure. Tests close their handles themselves or leave them in handles_ for
// TearDown. Joining and splitting paths needs no files and is tested with small buffers.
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
    // create must refuse the same names as open_rw. It succeeds only for the missing one, where it
    // makes the file.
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
  // Eight zeroed bytes, so a read of five leaves a terminator for the string comparison.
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
  // No file is spelled talvorn.INI, so the search by letter case picks TALVORN.INI, the file
  // behind h. The next name exists exactly as written and is therefore another file.
  EXPECT_TRUE(dosfile::same_file(h, "talvorn.INI"));  // TALVORN.INI comes first in byte order
  EXPECT_FALSE(dosfile::same_file(h, "talvorn.ini"));
  dosfile::close(h);
}

TEST(DosFilePaths, JoinAndDirectoryStayWithinTheirBuffers) {
  const struct {
    const char* dir;
    const char* name;
    const char* want;  // nullptr: does not fit 16 bytes
  } joins[] = {
      {"", "TALVORN.INI", "TALVORN.INI"},        {"d", "TALVORN.INI", "d/TALVORN.INI"},
      {"d/", "TALVORN.INI", "d/TALVORN.INI"},    {"/", "x", "/x"},
      {"abcd", "TALVORN.INI", nullptr},  // 16 characters and the terminator
      {"abc", "TALVORN.INI", "abc/TALVORN.INI"},
  };
  for (const auto& c : joins) {
    // "abc/TALVORN.INI" has 15 characters and fills the 16 bytes with its terminator; "abcd" makes
    // it one too long.
    char out[16];
    const int rc = dosfile::join(c.dir, c.name, out, sizeof out);
    if (c.want == nullptr) {
      EXPECT_EQ(rc, -1) << c.dir;
      EXPECT_EQ(dosfile::last_error(), ENAMETOOLONG);
    } else {
      EXPECT_EQ(rc, 0) << c.dir;
      EXPECT_STREQ(out, c.want);
    }
  }
  const struct {
    const char* path;
    const char* want;
  } dirs[] = {{"TALVORN.INI", ""}, {"a/b/TALVORN.INI", "a/b/"}, {"/x", "/"}, {"a b/c", "a b/"}};
  for (const auto& c : dirs) {
    char out[16];
    ASSERT_EQ(dosfile::dir_of(c.path, out, sizeof out), 0) << c.path;
    EXPECT_STREQ(out, c.want);
  }
  char tiny[3];
  // The directory part "abc/" needs five bytes with its terminator, and tiny has three.
  EXPECT_EQ(dosfile::dir_of("abc/d", tiny, sizeof tiny), -1);
}

TEST_F(ConfigDir, ANewFileIsNeverCreatedThroughALinkOrOverAnything) {
  // The link's target does not exist, so a create that followed the link would make it. Hence the
  // later check that target is still absent.
  ASSERT_EQ(::symlink((dir_ + "/target").c_str(), Path("dangling").c_str()), 0);
  EXPECT_EQ(dosfile::create_new(Path("dangling").c_str(), false), -1);
  EXPECT_EQ(dosfile::last_error(), EEXIST);
  EXPECT_FALSE(cfgtest::Exists(Path("target")));
  cfgtest::WriteAll(Path("there"), "x");
  EXPECT_EQ(dosfile::create_new(Path("there").c_str(), false), -1);
  EXPECT_EQ(cfgtest::ReadAll(Path("there")), "x");

  const int h = dosfile::create_new(Path("private").c_str(), true);
  ASSERT_GE(h, 0);
  struct stat st;
  ASSERT_EQ(::fstat(h, &st), 0);
  // The true argument asks for a file that only its owner can read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(dosfile::writable(h));
  dosfile::close(h);
  const int r = dosfile::open_read(Path("there").c_str());
  ASSERT_GE(r, 0);
  EXPECT_FALSE(dosfile::writable(r));
  dosfile::close(r);
}

TEST_F(ConfigDir, EndingTheFileHereCutsItAtTheHandlesPosition) {
  int h = Open("0123456789");
  char buf[4];
  ASSERT_EQ(dosfile::read(h, buf, 4), 4);
  // The read left the position at 4, so "456789" is dropped.
  ASSERT_EQ(dosfile::truncate_here(h), 0);
  EXPECT_EQ(dosfile::size(h), 4);
  EXPECT_EQ(Ini(), "0123");
}

}  // namespace

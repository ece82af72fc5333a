// The file services on a system with users: whose symbolic links are
// followed, which copies left beside a file are trusted, read-only for
// root too, and the lock that holds across the process's other handles.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "unit/config_support.h"

namespace {

using cfgtest::ConfigDir;

constexpr uid_t kNobody = 65534;

class Files : public ConfigDir {
 protected:
  bool root() const { return ::geteuid() == 0; }
  // A symbolic link at name to target, owned by uid when the test may give
  // it away.
  void Link(const std::string& target, const std::string& name, uid_t uid) {
    ASSERT_EQ(::symlink(target.c_str(), Path(name).c_str()), 0);
    if (root()) {
      ASSERT_EQ(::lchown(Path(name).c_str(), uid, uid), 0);
    }
  }
};

TEST_F(Files, OnlyTheUsersOwnAndRootsLinksAreFollowed) {
  if (!root()) GTEST_SKIP() << "links of another user need root to make";
  cfgtest::WriteAll(Path("secret"), "no MAXPORT here\n");
  ASSERT_EQ(::chmod(Path("secret").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("adir").c_str(), 0755), 0);
  Link(Path("secret"), "theirs", kNobody);
  Link(Path("secret"), "mine", 0);
  Link(Path("adir"), "theirdir", kNobody);
  Link(Path("nothing"), "dangling", kNobody);

  for (const char* name : {"theirs", "dangling"}) {
    EXPECT_EQ(dosfile::open_rw(Path(name).c_str()), -1) << name;
    EXPECT_EQ(dosfile::last_error(), dosfile::kErrLink) << name;
    EXPECT_EQ(dosfile::open_read(Path(name).c_str()), -1) << name;
    EXPECT_EQ(dosfile::last_error(), dosfile::kErrLink) << name;
    char owner[40];
    dosfile::owner_name(Path(name).c_str(), owner, sizeof owner);
    EXPECT_STREQ(owner, "nobody");
  }
  // A directory behind another user's link is told as a directory: the
  // directories of a path are the user's business.
  EXPECT_EQ(dosfile::open_read(Path("theirdir").c_str()), -1);
  EXPECT_EQ(dosfile::last_error(), EISDIR);
  // Found in another letter case, it is still their link.
  EXPECT_EQ(dosfile::open_read(Path("THEIRS").c_str()), -1);
  EXPECT_EQ(dosfile::last_error(), dosfile::kErrLink);

  const int h = dosfile::open_read(Path("mine").c_str());
  ASSERT_GE(h, 0) << dosfile::error_text(dosfile::last_error());
  handles_.push_back(h);
  EXPECT_TRUE(dosfile::same_file(h, Path("secret").c_str()));
  EXPECT_TRUE(dosfile::same_file(h, Path("mine").c_str()));
  EXPECT_FALSE(dosfile::same_file(h, Path("theirs").c_str()));
  EXPECT_EQ(cfgtest::ReadAll(Path("secret")), "no MAXPORT here\n");
}

TEST_F(Files, ACopyBesideTheFileIsTrustedOnlyAsAPlainFileOfTheRightOwner) {
  const int ini = Open("MAXPORT=4\r\n");
  cfgtest::WriteAll(Path("plain"), "x");
  cfgtest::WriteAll(Path("twice"), "x");
  ASSERT_EQ(::link(Path("twice").c_str(), Path("twice2").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  Link(Path("plain"), "link", ::geteuid());
  struct Case {
    const char* name;
    int why;
  };
  std::vector<Case> cases = {
      {"missing", ENOENT},
      {"plain", 0},
      {"link", dosfile::kErrLink},  // even the user's own
      {"twice", dosfile::kErrManyLinks},
      {"fifo", dosfile::kErrNotRegular},
  };
  if (root()) {
    cfgtest::WriteAll(Path("theirs"), "x");
    ASSERT_EQ(::chown(Path("theirs").c_str(), kNobody, kNobody), 0);
    cases.push_back({"theirs", dosfile::kErrOwner});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(dosfile::check_copy(Path(c.name).c_str(), ini), c.why) << c.name;
    const int h = dosfile::open_copy(Path(c.name).c_str(), ini);
    EXPECT_EQ(h >= 0, c.why == 0) << c.name;
    if (h >= 0) {
      EXPECT_FALSE(dosfile::writable(h));
      dosfile::close(h);
    } else {
      EXPECT_EQ(dosfile::last_error(), c.why) << c.name;
    }
  }
  // A copy of the file's owner is trusted though the user is another.
  if (root()) {
    ASSERT_EQ(::fchown(ini, kNobody, kNobody), 0);
    EXPECT_EQ(dosfile::check_copy(Path("theirs").c_str(), ini), 0);
  }
}

TEST_F(Files, AFileWithoutAnyWriteBitIsReadOnlyForEverybody) {
  const int h = Open("MAXPORT=4\r\n");
  EXPECT_TRUE(dosfile::writable(h));
  ASSERT_EQ(::chmod(Path("TALVORN.INI").c_str(), 0444), 0);
  EXPECT_FALSE(dosfile::writable(h)) << "made read-only after it was opened";
  EXPECT_EQ(dosfile::open_rw(Path("TALVORN.INI").c_str()), -1);
  EXPECT_EQ(dosfile::last_error(), EACCES);
  const int r = dosfile::open_read(Path("TALVORN.INI").c_str());
  ASSERT_GE(r, 0);
  dosfile::close(r);
  // One write bit, of anybody, is enough for the system to decide.
  ASSERT_EQ(::chmod(Path("TALVORN.INI").c_str(), 0404 | 0020), 0);
  const int w = dosfile::open_rw(Path("TALVORN.INI").c_str());
  EXPECT_EQ(w >= 0, root()) << dosfile::error_text(dosfile::last_error());
  if (w >= 0) dosfile::close(w);
}

// Runs fn in a child process and gives its exit status.
int InChild(int (*fn)(const char* path), const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn(path.c_str()));
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0 when the file's exclusive lock could be taken, 1 when another held it.
int TryExclusive(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
}

TEST_F(Files, TheLockHoldsAcrossTheProcesssOtherHandlesAndNamesItsHolder) {
  const int h = Open("MAXPORT=4\r\n");
  const std::string path = Path("TALVORN.INI");
  ASSERT_EQ(dosfile::lock(h, true), 0);
  // Another handle of the same file opened and closed, as a save does: the
  // lock stays (a POSIX record lock would go).
  const int other = dosfile::open_read(path.c_str());
  ASSERT_GE(other, 0);
  EXPECT_EQ(dosfile::lock(other, false), -1) << "a second handle of this process";
  EXPECT_EQ(dosfile::last_error(), dosfile::kErrLocked);
  dosfile::close(other);
  EXPECT_EQ(InChild(TryExclusive, path), 1);
  ASSERT_EQ(dosfile::unlock(h), 0);
  EXPECT_EQ(InChild(TryExclusive, path), 0);

  // Held by another process, which is named.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    char c = ::flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) ::_exit(2);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(dosfile::lock(h, false), 0) << "readers share";
  dosfile::unlock(h);
  EXPECT_EQ(dosfile::lock(h, true), -1);
  EXPECT_EQ(dosfile::last_error(), dosfile::kErrLocked);
  char holder[80];
  dosfile::lock_holder(h, holder, sizeof holder);
  EXPECT_EQ(std::string(holder), "talv_unit (pid " + std::to_string(pid) + ")");
  ASSERT_EQ(::write(done[1], "x", 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(dosfile::lock(h, true), 0) << "let go when its holder ended";
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace

// Another program holding the lock of a file: a child process that takes
// the file's flock and keeps it until release() or the holder's end.
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testlock {

class LockHolder {
 public:
  // Returns once the child holds the lock (exclusive or shared).
  LockHolder(const std::string& path, bool exclusive) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char c = fd >= 0 && ::flock(fd, exclusive ? LOCK_EX : LOCK_SH) == 0 ? 'y' : 'n';
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
      // Until released, or until the test ends and the pipe closes.
      if (::read(release_[0], &c, 1) < 0) ::_exit(3);
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 'n';
    held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  pid_t pid() const { return pid_; }

  // Lets the lock go: the child ends.
  void release() {
    if (pid_ <= 0) return;
    if (::write(release_[1], "x", 1) != 1) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(release_[0]);
    ::close(release_[1]);
    pid_ = -1;
    held_ = false;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool held_ = false;
};

}  // namespace testlock

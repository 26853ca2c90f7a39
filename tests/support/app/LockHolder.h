#pragma once
// Another program holding a mailbox's lock: a forked child that takes the flock on the lock file
// of a store file and keeps it until the holder is let go (or the test process ends).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "storelib/src/StoreLock.h"

namespace orvane::test {

class OtherProgramHoldingLock {
 public:
  explicit OtherProgramHoldingLock(const std::string& storePath) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    std::fflush(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(release[1]);
      const int lock = ::open(orvane::storelib::StoreLockPathOf(storePath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      const bool held = lock >= 0 && ::flock(lock, LOCK_EX) == 0;
      [[maybe_unused]] ssize_t n = ::write(ready[1], held ? "y" : "n", 1);
      // Held until the test lets go or ends: the end of the pipe wakes the read.
      char c;
      [[maybe_unused]] ssize_t r = ::read(release[0], &c, 1);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 'n';
    held_ = child_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  ~OtherProgramHoldingLock() { LetGo(); }
  OtherProgramHoldingLock(const OtherProgramHoldingLock&) = delete;
  OtherProgramHoldingLock& operator=(const OtherProgramHoldingLock&) = delete;

  bool Held() const { return held_; }
  // Ends the child, and with it the lock.
  void LetGo() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (child_ > 0) {
      int status = 0;
      ::waitpid(child_, &status, 0);
    }
    child_ = -1;
    held_ = false;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace orvane::test

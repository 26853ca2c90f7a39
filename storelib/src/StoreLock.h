#pragma once
// The one lock of a mailbox: an exclusive flock on a file beside its index and mailbox files that
// nothing ever replaces or removes ("ovlck" n ".dat" for "ovtoc" n ".dat" and "ovmbx" n ".dat";
// path + ".lock" for a file of any other name). Every writer of either file holds it from the read
// its write depends on to its last write or rename, so two writers never work from the same old
// state. Readers do not take it.
//
// The lock is the process's: a hold met while the same process holds the lock already (a nested
// hold in this thread, the program's hold met by a plug-in's call of the shared library, or a
// caller that took the flock itself before calling the library) goes ahead without waiting, and
// the lock ends with the outer holder. Threads of one process that write one mailbox at once take
// turns themselves.
#include <chrono>
#include <string>

namespace orvane::storelib {

// How long a writer waits for the lock before it gives up and fails.
inline constexpr std::chrono::milliseconds kStoreLockWait{10000};

// The lock file of the mailbox the store file `path` belongs to.
std::string StoreLockPathOf(const std::string& path);

// Why a lock was not taken.
enum class StoreLockFailure {
  None,
  Busy,              // another process held it for the whole wait
  Unusable,          // the lock file is no plain file (a folder, a link) or cannot be opened
  FolderUnwritable,  // there is no lock file and its folder cannot be written, so none can be made
};
// The last lock that this thread could not take: its failure and its lock file.
struct StoreLockProblem {
  StoreLockFailure failure = StoreLockFailure::None;
  std::string lockPath;
};
// Gives the last such problem of this thread and forgets it.
StoreLockProblem TakeStoreLockProblem();

class StoreLock {
 public:
  // Takes the lock of the mailbox of `storePath`, waiting at most `wait` for another holder.
  explicit StoreLock(const std::string& storePath, std::chrono::milliseconds wait = kStoreLockWait);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  // False when the lock could not be taken in time (or its file not opened): write nothing.
  bool Held() const { return held_; }
  // Why it was not taken (None when held).
  StoreLockFailure Failure() const { return failure_; }
  const std::string& LockPath() const { return lockPath_; }

 private:
  void Fail(StoreLockFailure failure);
  std::string lockPath_;
  bool held_ = false;
  StoreLockFailure failure_ = StoreLockFailure::None;
};

}  // namespace orvane::storelib

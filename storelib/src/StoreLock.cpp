#include "storelib/src/StoreLock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace orvane::storelib {
namespace {

struct Hold {
  int fd = -1;
  int depth = 0;
};

// The locks this thread holds, by lock file.
std::unordered_map<std::string, Hold>& Holds() {
  thread_local std::unordered_map<std::string, Hold> holds;
  return holds;
}

bool StartsWith(const std::string& s, std::size_t at, const char* prefix) { return s.compare(at, 5, prefix) == 0; }

// True when this process holds the flock of the file open at `fd` through another open file (the
// caller's own hold, or another copy of this code: a plug-in's library beside the program), as
// the system's table of locks tells.
bool HeldByThisProcess(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  std::FILE* table = std::fopen("/proc/locks", "re");
  if (!table) return false;
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", unsigned(major(st.st_dev)), unsigned(minor(st.st_dev)),
                (unsigned long long)st.st_ino);
  const long self = long(::getpid());
  bool held = false;
  char line[512];
  while (!held && std::fgets(line, sizeof line, table)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the number.
    char kind[16], mode[16], access[16], file[64];
    long pid = 0;
    const char* colon = std::strchr(line, ':');
    if (!colon || std::strstr(line, "->")) continue;
    if (std::sscanf(colon + 1, "%15s %15s %15s %ld %63s", kind, mode, access, &pid, file) != 5) continue;
    held = std::strcmp(kind, "FLOCK") == 0 && std::strcmp(access, "WRITE") == 0 && pid == self &&
           std::strcmp(file, want) == 0;
  }
  std::fclose(table);
  return held;
}

StoreLockProblem& LastProblem() {
  thread_local StoreLockProblem problem;
  return problem;
}

}  // namespace

StoreLockProblem TakeStoreLockProblem() {
  StoreLockProblem taken = std::move(LastProblem());
  LastProblem() = StoreLockProblem{};
  return taken;
}

void StoreLock::Fail(StoreLockFailure failure) {
  failure_ = failure;
  LastProblem() = StoreLockProblem{failure, lockPath_};
}

std::string StoreLockPathOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  if (path.size() > name + 5 && (StartsWith(path, name, "ovtoc") || StartsWith(path, name, "ovmbx")))
    return path.substr(0, name) + "ovlck" + path.substr(name + 5);
  return path + ".lock";
}

StoreLock::StoreLock(const std::string& storePath, std::chrono::milliseconds wait)
    : lockPath_(StoreLockPathOf(storePath)) {
  auto& holds = Holds();
  if (auto it = holds.find(lockPath_); it != holds.end()) {
    ++it->second.depth;
    held_ = true;
    return;
  }
  // O_NONBLOCK: a FIFO in its place must not hang the caller; it is refused below.
  int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    fd = ::open(lockPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // No lock file, and none can be made: the folder cannot be written.
    if (fd < 0 && errno == ENOENT) {
      Fail(StoreLockFailure::FolderUnwritable);
      return;
    }
  }
  if (fd < 0) {
    Fail(StoreLockFailure::Unusable);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail(StoreLockFailure::Unusable);
    return;
  }
  // Short naps: a writer's hold is a few writes long, and a writer that stores one message after
  // another lets go only for a moment between them, which a waiter must not sleep through. Past
  // the first second the naps grow, as the holder is then rather one that holds it long.
  const auto until = std::chrono::steady_clock::now() + wait;
  const auto start = std::chrono::steady_clock::now();
  std::chrono::microseconds nap{50};
  bool checkedOwn = false;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      ::close(fd);
      Fail(StoreLockFailure::Unusable);
      return;
    }
    // Held by this process already: the hold goes on, and ends with its holder, not here.
    if (!checkedOwn && errno == EWOULDBLOCK) {
      checkedOwn = true;
      if (HeldByThisProcess(fd)) {
        ::close(fd);
        held_ = true;
        return;
      }
    }
    if (std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      Fail(StoreLockFailure::Busy);
      return;
    }
    std::this_thread::sleep_for(nap);
    if (nap < std::chrono::microseconds(100)) nap *= 2;
    else if (nap < std::chrono::milliseconds(2) && std::chrono::steady_clock::now() - start >= std::chrono::seconds(1))
      nap *= 2;
  }
  holds[lockPath_] = Hold{fd, 1};
  held_ = true;
}

StoreLock::~StoreLock() {
  if (!held_) return;
  // A hold found with its process's holder was never put in the thread's table.
  auto& holds = Holds();
  auto it = holds.find(lockPath_);
  if (it == holds.end() || --it->second.depth > 0) return;
  // Closing the only descriptor of the lock's open file ends the lock.
  ::close(it->second.fd);
  holds.erase(it);
}

}  // namespace orvane::storelib

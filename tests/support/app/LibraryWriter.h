#pragma once
// A second program that knows only the store library, writing to a mailbox beside the one under
// test: it adds a message the way the library's header documents (the mailbox's lock held from
// the text's append to its AddEmailInfo), or takes one out. Run in a forked process of its own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "core/OrvaneMsgIO.h"
#include "core/StoreLibrary.h"
#include "storelib/src/StoreLock.h"
#include "support/app/KilledChild.h"

namespace orvane::test {

// The other program's message i: its 16-character store id (also its unique id) and its text.
inline std::string OtherId(int i) {
  std::string id = "other" + std::to_string(i);
  return id + std::string(16 - id.size(), '-');
}
inline std::string OtherText(int i) {
  return "From: other@example.org\r\nSubject: other " + std::to_string(i) + "\r\n\r\nIts body\r\n";
}

// Holds the mailbox's lock as the library's header says a writer of the mailbox file does.
class LibraryWritersLock {
 public:
  explicit LibraryWritersLock(long mailbox)
      : fd_(::open(orvane::storelib::StoreLockPathOf(OrvaneMsgIO::MailboxFilePath(mailbox, 1)).c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
  }
  ~LibraryWritersLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  LibraryWritersLock(const LibraryWritersLock&) = delete;
  LibraryWritersLock& operator=(const LibraryWritersLock&) = delete;
  bool Held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Adds `text` as a message of `mailbox` with this store id and status, the documented way: the
// text appended, the record added, the lock let go.
inline bool AddTheLibrarysWay(long mailbox, const std::string& id, const std::string& subject, const std::string& text,
                              const std::string& status = "U", const std::string& from = "other@example.org") {
  const std::string indexPath = OrvaneMsgIO::MailboxFilePath(mailbox, 1), boxPath = OrvaneMsgIO::MailboxFilePath(mailbox, 2);
  LibraryWritersLock lock(mailbox);
  if (!lock.Held()) return false;
  const std::string record = "\x05" + id + "\x06" + text;
  int fd = ::open(boxPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && ::write(fd, record.data(), record.size()) == ssize_t(record.size());
  if (fd >= 0) ::close(fd);
  return ok && StoreLib::AddEmailInfo(indexPath.c_str(), subject.c_str(), 3, from.c_str(), "", "", status.c_str(),
                                      id.c_str(), id.c_str(), std::int32_t(text.size())) == 1;
}

// The other program's message i (OtherId, OtherText, subject "other i").
inline bool AddTheLibrarysWay(long mailbox, int i) {
  return AddTheLibrarysWay(mailbox, OtherId(i), "other " + std::to_string(i), OtherText(i));
}

// Takes record `number` and its text out of `mailbox` through the library, under the lock.
inline bool DeleteTheLibrarysWay(long mailbox, long number) {
  const std::string indexPath = OrvaneMsgIO::MailboxFilePath(mailbox, 1), boxPath = OrvaneMsgIO::MailboxFilePath(mailbox, 2);
  LibraryWritersLock lock(mailbox);
  if (!lock.Held()) return false;
  char id[256] = {};
  char* idPtr = id;
  std::int32_t length = 0;
  if (StoreLib::GetEmailInfo(indexPath.c_str(), std::uint32_t(number), nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, &idPtr, &length) != 1)
    return false;
  StoreLib::DeleteStoredEmail(boxPath.c_str(), id, std::uint32_t(length));
  return StoreLib::DeleteEmailInfo(indexPath.c_str(), std::uint32_t(number)) == 1;
}

// Every record of `mailbox` by subject, with its text as the mailbox file holds it ("<missing>"
// when it is not there).
inline std::multimap<std::string, std::string> TextsBySubject(long mailbox) {
  std::multimap<std::string, std::string> texts;
  const std::string path = OrvaneMsgIO::MailboxFilePath(mailbox, 2);
  std::string box;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) box.append(chunk, n);
    std::fclose(file);
  }
  for (const auto& r : OrvaneMsgIO::ReadIndexRecords(OrvaneMsgIO::MailboxFilePath(mailbox, 1))) {
    const std::size_t at = box.find("\x05" + r.StoreId + "\x06");
    texts.emplace(r.Subject, at == std::string::npos || r.Length < 0 ? std::string("<missing>")
                                                                    : box.substr(at + 18, std::size_t(r.Length)));
  }
  return texts;
}

// The other program's messages 0 to count - 1 that are not in `mailbox` once, whole.
inline int OthersLost(long mailbox, int count) {
  const auto texts = TextsBySubject(mailbox);
  int lost = 0;
  for (int i = 0; i < count; ++i) {
    auto [from, to] = texts.equal_range("other " + std::to_string(i));
    lost += std::distance(from, to) == 1 && from->second == OtherText(i) ? 0 : 1;
  }
  return lost;
}

// A forked process that runs `body` once it is told to go (at once with `now`); its exit code is
// what `body` returns.
class SecondProcess {
 public:
  explicit SecondProcess(std::function<int()> body, bool now = false) {
    if (::pipe(go_) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go_[1]);
      char byte = 0;
      const bool told = ::read(go_[0], &byte, 1) == 1;
      _exit(told ? body() : 125);
    }
    ::close(go_[0]);
    go_[0] = -1;
    if (now) Go();
  }
  ~SecondProcess() {
    if (go_[1] >= 0) ::close(go_[1]);
    if (pid_ > 0 && !exit_) Finish(std::chrono::seconds(5));
  }
  SecondProcess(const SecondProcess&) = delete;
  SecondProcess& operator=(const SecondProcess&) = delete;
  bool Started() const { return pid_ > 0; }
  void Go() {
    if (go_[1] < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(go_[1], &byte, 1);
    ::close(go_[1]);
    go_[1] = -1;
  }
  // True while the process has not ended.
  bool Running() {
    if (exit_ || pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  // Its exit code, or -1 when it did not end in time (it is killed then).
  int Finish(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    if (exit_) return *exit_;
    if (pid_ <= 0) return -1;
    Go();
    const std::optional<int> status = WaitForChild(pid_, limit);
    exit_ = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return *exit_;
  }

 private:
  pid_t pid_ = -1;
  int go_[2] = {-1, -1};
  std::optional<int> exit_;
};

}  // namespace orvane::test

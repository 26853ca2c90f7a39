// The store library beside itself: two processes writing one mailbox through it at once lose
// nothing of each other's, a writer that meets the lock waits for it (and gives up after a
// bound), and a caller that holds the lock itself can still call the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StoreTestSupport.h"
#include "storelib/include/OrvaneAPI.h"
#include "storelib/src/StoreLock.h"

namespace {

using orvane::storelib::StoreLock;
using orvane::storelib::StoreLockPathOf;

class StoreLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvane-storelock-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    index_ = dir_ + "/ovtoc1.dat";
    box_ = dir_ + "/ovmbx1.dat";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs each body in a child process of its own, all at once; each returns its exit code.
  static std::vector<int> RunTogether(const std::vector<std::function<int()>>& bodies) {
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (const auto& body : bodies) {
      const pid_t child = ::fork();
      if (child == 0) _exit(body());
      children.push_back(child);
    }
    std::vector<int> codes;
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 255);
    }
    return codes;
  }

  int32_t Add(const std::string& uidl, const std::string& storeId = "", int32_t length = 0) const {
    return AddEmailInfo(index_.c_str(), "subject", 1, "from", "date", "received", "U", uidl.c_str(), storeId.c_str(),
                        length);
  }

  // The unique ids of every record, in order; a record that does not read gives "<unread>".
  std::vector<std::string> Uidls() const {
    int32_t count = 0;
    std::vector<std::string> out;
    if (!GetEmailInfoCount(index_.c_str(), &count)) return out;
    for (int32_t i = 0; i < count; ++i) {
      char buffer[256] = {};
      char* uidl = buffer;
      out.push_back(GetEmailInfo(index_.c_str(), uint32_t(i), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &uidl, nullptr, nullptr)
                        ? std::string(buffer)
                        : "<unread>");
    }
    return out;
  }

  // A text appended to the mailbox file and its record added, the lock held throughout: the way
  // a program that writes texts itself is told to.
  bool AddWithText(const std::string& storeId, const std::string& text) const {
    const std::string lockPath = StoreLockPathOf(index_);
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return false;
    const std::string record = "\x05" + storeId + "\x06" + text;
    int fd = ::open(box_.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    bool ok = fd >= 0 && ::write(fd, record.data(), record.size()) == ssize_t(record.size());
    if (fd >= 0) ::close(fd);
    ok = ok && AddEmailInfo(index_.c_str(), "s", 0, "f", "d", "r", "U", storeId.c_str(), storeId.c_str(),
                            int32_t(text.size())) == 1;
    ::close(lock);
    return ok;
  }

  std::string dir_, index_, box_;
};

std::string Id(char side, int i) {
  std::string id = std::string(1, side) + std::to_string(i);
  return id + std::string(16 - id.size(), '-');
}

TEST_F(StoreLockTest, TheLockFileIsOneForBothFilesOfAMailbox) {
  EXPECT_EQ(StoreLockPathOf(dir_ + "/ovtoc12.dat"), dir_ + "/ovlck12.dat");
  EXPECT_EQ(StoreLockPathOf(dir_ + "/ovmbx12.dat"), dir_ + "/ovlck12.dat");
  EXPECT_EQ(StoreLockPathOf(dir_ + "/index.dat"), dir_ + "/index.dat.lock");
}

// Two processes add 500 records each at once: all 1,000 are there, each once.
TEST_F(StoreLockTest, TwoProcessesAddingAtOnceKeepEveryRecord) {
  ASSERT_EQ(Add("seed"), 1);
  auto adder = [this](char side) {
    return [this, side] {
      int failed = 0;
      for (int i = 0; i < 500; ++i) failed += Add(Id(side, i)) == 1 ? 0 : 1;
      return failed;
    };
  };
  EXPECT_EQ(RunTogether({adder('a'), adder('b')}), (std::vector<int>{0, 0}));
  const std::vector<std::string> uidls = Uidls();
  ASSERT_EQ(uidls.size(), 1001u);
  const std::set<std::string> distinct(uidls.begin(), uidls.end());
  EXPECT_EQ(distinct.size(), 1001u);
  for (int i = 0; i < 500; ++i) {
    EXPECT_TRUE(distinct.count(Id('a', i))) << i;
    EXPECT_TRUE(distinct.count(Id('b', i))) << i;
  }
}

// Updates that change a record's length and deletes, against adds and against each other.
TEST_F(StoreLockTest, UpdatesAndDeletesBesideAnAddLoseNoneOfItsRecords) {
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Add(Id('s', i)), 1);
  auto adds = [this] {
    int failed = 0;
    for (int i = 0; i < 300; ++i) failed += Add(Id('a', i)) == 1 ? 0 : 1;
    return failed;
  };
  // Record 0 is always a seed (only this process takes seeds out); record 100 is one as well.
  auto changes = [this] {
    int failed = 0;
    for (int i = 0; i < 100; ++i) {
      const std::string status = "status of a changed length " + std::to_string(i);
      failed += UpdateEmailInfo(index_.c_str(), 100, "changed", 1, "f", "d", "r", status.c_str(), "changed", "", 0) == 1
                    ? 0
                    : 1;
      failed += DeleteEmailInfo(index_.c_str(), 0) == 1 ? 0 : 1;
    }
    return failed;
  };
  EXPECT_EQ(RunTogether({adds, changes}), (std::vector<int>{0, 0}));
  const std::vector<std::string> uidls = Uidls();
  ASSERT_EQ(uidls.size(), 400u);
  const std::set<std::string> distinct(uidls.begin(), uidls.end());
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(distinct.count(Id('a', i))) << i;
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(distinct.count(Id('s', i))) << i;
  EXPECT_TRUE(distinct.count("changed"));
  EXPECT_EQ(std::count(uidls.begin(), uidls.end(), std::string("<unread>")), 0);
}

// Texts deleted from the mailbox file while another process appends texts and their records.
TEST_F(StoreLockTest, DeletingTextsBesideAWriterOfTextsKeepsEveryTextOfIt) {
  const std::string text = std::string(300, 'x') + "\r\n";
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(AddWithText(Id('s', i), text));
  auto writer = [&] {
    int failed = 0;
    for (int i = 0; i < 200; ++i) failed += AddWithText(Id('a', i), text) ? 0 : 1;
    return failed;
  };
  auto deleter = [&] {
    int failed = 0;
    for (int i = 0; i < 100; ++i) failed += DeleteStoredEmail(box_.c_str(), Id('s', i).c_str(), uint32_t(text.size())) ? 0 : 1;
    return failed;
  };
  EXPECT_EQ(RunTogether({writer, deleter}), (std::vector<int>{0, 0}));
  std::vector<char> buffer(text.size() + 1);
  char* out = buffer.data();
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(GetStoredEmail(box_.c_str(), Id('a', i).c_str(), uint32_t(text.size()), &out), 1) << i;
    EXPECT_EQ(std::string(buffer.data()), text);
  }
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(GetStoredEmail(box_.c_str(), Id('s', i).c_str(), uint32_t(text.size()), &out), 0) << i;
  EXPECT_EQ(Uidls().size(), 300u);
}

// A writer that meets the lock waits for it; past the bound it fails and writes nothing.
TEST_F(StoreLockTest, AWriterWaitsForTheLockAndGivesUpAfterItsBound) {
  ASSERT_EQ(Add("seed"), 1);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    int lock = ::open(StoreLockPathOf(index_).c_str(), O_RDWR | O_CREAT, 0600);
    ::flock(lock, LOCK_EX);
    [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    _exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  {
    StoreLock brief(index_, std::chrono::milliseconds(50));
    EXPECT_FALSE(brief.Held());
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Add("after the wait"), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(Uidls(), (std::vector<std::string>{"seed", "after the wait"}));
}

// The lock is the process's: a caller holding it (or code holding it around a call that calls
// the library again) goes on at once, and the lock holds until the outer holder lets it go.
TEST_F(StoreLockTest, TheProcessHoldingTheLockCanStillCallTheLibrary) {
  const std::string text = "text\r\n";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(AddWithText("OWNHOLDOWNHOLD01", text));
  {
    StoreLock outer(index_);
    ASSERT_TRUE(outer.Held());
    EXPECT_EQ(Add("inside"), 1);
    StoreLock inner(box_);
    EXPECT_TRUE(inner.Held());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(Uidls(), (std::vector<std::string>{"OWNHOLDOWNHOLD01", "inside"}));
  // Released: another process takes it at once.
  EXPECT_EQ(RunTogether({[this] { return StoreLock(index_, std::chrono::milliseconds(100)).Held() ? 0 : 1; }}),
            std::vector<int>{0});
}

// A lock that cannot be taken says why, and names its lock file: held by another process for
// the whole wait, a lock file that is a folder or a link, or no lock file in a folder the user
// cannot write (where an existing lock file the user may open still locks).
TEST_F(StoreLockTest, ALockThatCannotBeTakenSaysWhy) {
  using orvane::storelib::StoreLockFailure;
  using orvane::storelib::TakeStoreLockProblem;
  const std::string lockPath = StoreLockPathOf(index_);
  TakeStoreLockProblem();
  {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
      ::flock(lock, LOCK_EX);
      [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      _exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    StoreLock busy(index_, std::chrono::milliseconds(100));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_FALSE(busy.Held());
    EXPECT_EQ(busy.Failure(), StoreLockFailure::Busy);
    const auto problem = TakeStoreLockProblem();
    EXPECT_EQ(problem.failure, StoreLockFailure::Busy);
    EXPECT_EQ(problem.lockPath, lockPath);
    // Taken once: forgotten after.
    EXPECT_EQ(TakeStoreLockProblem().failure, StoreLockFailure::None);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ::unlink(lockPath.c_str());
  }
  const std::string elsewhere = dir_ + "/elsewhere";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> unusable = {
      {"folder", [&] { ASSERT_EQ(::mkdir(lockPath.c_str(), 0700), 0); }},
      {"link", [&] {
         ASSERT_EQ(::close(::open(elsewhere.c_str(), O_RDWR | O_CREAT, 0600)), 0);
         ASSERT_EQ(::symlink(elsewhere.c_str(), lockPath.c_str()), 0);
       }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(lockPath.c_str(), 0600), 0); }},
  };
  for (const Case& c : unusable) {
    SCOPED_TRACE(c.name);
    c.make();
    {
      StoreLock lock(index_, std::chrono::milliseconds(100));
      EXPECT_FALSE(lock.Held());
      EXPECT_EQ(lock.Failure(), StoreLockFailure::Unusable);
      EXPECT_EQ(lock.LockPath(), lockPath);
      EXPECT_EQ(TakeStoreLockProblem().failure, StoreLockFailure::Unusable);
    }
    std::filesystem::remove(lockPath);
  }
  // A folder the user cannot write: as another user when the tests run as root.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  const auto asUser = [&](bool lockFileThere) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(9);
      if (::access(dir_.c_str(), W_OK) == 0) _exit(8);
      StoreLock lock(index_, std::chrono::milliseconds(100));
      const auto problem = TakeStoreLockProblem();
      if (lockFileThere) _exit(lock.Held() && problem.failure == StoreLockFailure::None ? 0 : 1);
      _exit(!lock.Held() && lock.Failure() == StoreLockFailure::FolderUnwritable &&
                    problem.failure == StoreLockFailure::FolderUnwritable && problem.lockPath == lockPath
                ? 0
                : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  };
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  EXPECT_EQ(asUser(false), 0);
  EXPECT_FALSE(std::filesystem::exists(lockPath));
  // A lock file the user may open locks in the same folder.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(::close(::open(lockPath.c_str(), O_RDWR | O_CREAT, 0666)), 0);
  ASSERT_EQ(::chmod(lockPath.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  EXPECT_EQ(asUser(true), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
}

}  // namespace

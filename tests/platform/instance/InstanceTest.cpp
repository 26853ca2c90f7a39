// One program per folder: claiming a folder, handing a message to the process that holds it, a
// holder that does not answer, one that was killed or ended, and programs the holder starts.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>

#include "platform/instance/Instance.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace instance = platform::instance;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

bool IsSocket(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A child process (fork) running `body`; its exit status is the body's result.
template <class F>
pid_t Child(F&& body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// Runs the event loop until the child ends (at most `limit`); its exit status, or nullopt when it
// had to be killed.
std::optional<int> WaitServing(pid_t child, std::chrono::milliseconds limit = 10s) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

void Serve(std::chrono::milliseconds time) {
  const auto end = Clock::now() + time;
  while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A child that claims the folder, tells the parent, then never serves its socket (as a program
// stopped in a long disk sync does) until the parent kills it; or, with `endAfter`, ends then
// without letting go itself (the kernel does).
pid_t StubbornHolder(const std::string& folder, std::optional<std::chrono::milliseconds> endAfter = std::nullopt) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = Child([&] {
    ::close(ready[0]);
    if (instance::ClaimFolder(folder, "", 1s) != instance::ClaimResult::Claimed) return 3;
    char c = 'h';
    if (::write(ready[1], &c, 1) != 1) return 4;
    if (endAfter) {
      std::this_thread::sleep_for(*endAfter);
      return 0;
    }
    for (;;) ::pause();
  });
  ::close(ready[1]);
  char c = 0;
  ssize_t n = ::read(ready[0], &c, 1);
  ::close(ready[0]);
  if (n != 1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = orvane::test::MakeTempDir("files") + "/orvane"; }
  void TearDown() override { instance::ReleaseAll(); }

  // The messages this process takes, once a handler is set.
  void Collect() {
    instance::SetMessageHandler([this](const std::string& m) { received.push_back(m); });
  }

  std::string folder;
  std::vector<std::string> received;
};

TEST_F(InstanceTest, AFolderIsHeldOnceAndItsSocketGoesWithTheClaim) {
  ASSERT_EQ(instance::ClaimFolder(folder, "", 1s), instance::ClaimResult::Claimed);
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);  // made when missing, for the user alone
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(instance::HoldsFolder(folder));
  EXPECT_EQ(instance::ClaimFolder(folder, "", 1s), instance::ClaimResult::Claimed);  // held already

  // Any path to the folder names the same socket.
  const std::string socket = instance::SocketPath(folder);
  ASSERT_FALSE(socket.empty());
  EXPECT_TRUE(IsSocket(socket));
  const std::string link = orvane::test::MakeTempDir("link") + "/to-files";
  ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
  EXPECT_EQ(instance::SocketPath(link), socket);
  EXPECT_TRUE(instance::HoldsFolder(link + "/"));

  instance::ReleaseAll();
  EXPECT_FALSE(instance::HoldsFolder(folder));
  EXPECT_FALSE(IsSocket(socket));
}

// A forked child does not hold its parent's folder: it is another program, and hands over.
TEST_F(InstanceTest, ALaterStartHandsItsMessageOverAndMessagesWaitForTheHandler) {
  ASSERT_EQ(instance::ClaimFolder(folder, "", 1s), instance::ClaimResult::Claimed);
  const std::string second = std::string("mailto:a@example.net?body=x\r\ny\0z", 33);
  const std::vector<std::string> messages = {"mailto:friend@example.net", second, ""};
  for (const std::string& m : messages) {
    pid_t child = Child([&] {
      if (instance::HoldsFolder(folder)) return 5;
      return int(instance::ClaimFolder(folder, m, 5s));
    });
    EXPECT_EQ(WaitServing(child), int(instance::ClaimResult::HandedOver));
  }
  // Taken while there was no handler: they wait for one, and come in order.
  Serve(100ms);
  EXPECT_TRUE(received.empty());
  Collect();
  Serve(100ms);
  EXPECT_EQ(received, messages);
  EXPECT_TRUE(instance::HoldsFolder(folder));
}

TEST_F(InstanceTest, AHolderThatDoesNotAnswerIsReportedAndAKilledOneLeavesTheFolder) {
  pid_t holder = StubbornHolder(folder);
  ASSERT_GT(holder, 0);
  const std::string socket = instance::SocketPath(folder);
  EXPECT_TRUE(IsSocket(socket));

  const auto start = Clock::now();
  EXPECT_EQ(instance::ClaimFolder(folder, "mailto:x@example.net", 700ms), instance::ClaimResult::NotAnswering);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 650ms);
  EXPECT_LT(waited, 3s);
  EXPECT_FALSE(instance::HoldsFolder(folder));

  // Killed: its socket is left, its lock is not.
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(IsSocket(socket));
  EXPECT_EQ(instance::ClaimFolder(folder, "", 2s), instance::ClaimResult::Claimed);
  EXPECT_TRUE(IsSocket(socket));
  // The socket under the name is this process's now.
  Collect();
  pid_t later = Child([&] { return int(instance::ClaimFolder(folder, "after the kill", 5s)); });
  EXPECT_EQ(WaitServing(later), int(instance::ClaimResult::HandedOver));
  Serve(50ms);
  EXPECT_EQ(received, std::vector<std::string>{"after the kill"});
}

TEST_F(InstanceTest, AHolderThatEndsWhileAStartWaitsLeavesItTheFolder) {
  pid_t holder = StubbornHolder(folder, 300ms);
  ASSERT_GT(holder, 0);
  const auto start = Clock::now();
  EXPECT_EQ(instance::ClaimFolder(folder, "plain", 5s), instance::ClaimResult::Claimed);
  EXPECT_LT(Clock::now() - start, 4s);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(instance::HoldsFolder(folder));
}

// A program the holder started (an opener, a plug-in's helper) outlives it: the folder is free
// all the same once the holder was killed.
TEST_F(InstanceTest, ProgramsTheHolderStartsDoNotHoldTheFolder) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t holder = Child([&] {
    ::close(report[0]);
    if (instance::ClaimFolder(folder, "", 1s) != instance::ClaimResult::Claimed) return 3;
    pid_t sleeper = 0;
    char sleep[] = "sleep", seconds[] = "30";
    char* argv[] = {sleep, seconds, nullptr};
    if (posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ) != 0) return 4;
    if (::write(report[1], &sleeper, sizeof sleeper) != sizeof sleeper) return 5;
    for (;;) ::pause();
  });
  ::close(report[1]);
  pid_t sleeper = 0;
  ASSERT_EQ(::read(report[0], &sleeper, sizeof sleeper), ssize_t(sizeof sleeper));
  ::close(report[0]);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(::kill(sleeper, 0), 0);  // still running
  EXPECT_EQ(instance::ClaimFolder(folder, "", 500ms), instance::ClaimResult::Claimed);
  ::kill(sleeper, SIGKILL);
}

TEST_F(InstanceTest, AFolderThatCannotBeMadeIsNotLockable) {
  const std::string file = orvane::test::MakeTempDir("plain") + "/file";
  orvane::test::WriteFileBytes(file, "x");
  EXPECT_EQ(instance::ClaimFolder(file + "/orvane", "", 100ms), instance::ClaimResult::NotLockable);
  EXPECT_EQ(instance::ClaimFolder(file, "", 100ms), instance::ClaimResult::NotLockable);
}

}  // namespace

// One program per folder: claiming a folder, handing a message to the process that holds it, a
// holder that does not answer, one that was killed or ended, and programs the holder starts; the
// socket's folder and who may speak on the socket; a start that gave up is never carried out.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <ctime>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

constexpr uid_t kNobody = 65534;

// Sets an environment variable for its lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::string MakeFolder(const std::string& path, mode_t mode) {
  ::mkdir(path.c_str(), 0700);
  ::chmod(path.c_str(), mode);
  return path;
}

// A folder outside the test's private home, which other users can reach; removed at the end.
class OpenScratch {
 public:
  explicit OpenScratch(mode_t mode) {
    // The private home's parent: the temporary folder, on the same file system.
    const std::string home = orvane::test::PrivateHome();
    std::string pattern = home.substr(0, home.rfind('/', home.rfind('/') - 1)) + "/orvane-open-XXXXXX";
    if (::mkdtemp(pattern.data())) path = pattern;
    ::chmod(path.c_str(), mode);
  }
  ~OpenScratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// A listening socket at `path`, made by a process of the user nobody; -1 when it cannot be.
int NobodysSocket(const std::string& path) {
  OpenScratch scratch(01777);
  const std::string made = scratch.path + "/s";
  int ready[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ready) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(ready[0]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, made.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) _exit(2);
    // The listening socket goes to the parent, which keeps it as nobody's.
    char c = 'r';
    msghdr msg{};
    iovec iov{&c, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* cm = CMSG_FIRSTHDR(&msg);
    cm->cmsg_level = SOL_SOCKET;
    cm->cmsg_type = SCM_RIGHTS;
    cm->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(cm), &fd, sizeof fd);
    _exit(::sendmsg(ready[1], &msg, 0) == 1 ? 0 : 3);
  }
  ::close(ready[1]);
  char c = 0;
  msghdr msg{};
  iovec iov{&c, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  int fd = -1;
  if (::recvmsg(ready[0], &msg, 0) == 1 && CMSG_FIRSTHDR(&msg)) std::memcpy(&fd, CMSG_DATA(CMSG_FIRSTHDR(&msg)), sizeof fd);
  ::close(ready[0]);
  ::waitpid(pid, nullptr, 0);
  if (fd >= 0 && ::rename(made.c_str(), path.c_str()) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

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

namespace {

bool IsRoot() { return ::geteuid() == 0; }

std::int64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A later start's request as it goes over the socket, with its deadline `inMs` from now.
std::string Request(const std::string& message, std::int64_t inMs) {
  std::string frame = "OVI2";
  const auto deadline = std::uint64_t(MonotonicMs() + inMs);
  for (int i = 7; i >= 0; --i) frame += char(deadline >> (8 * i));
  for (int i = 3; i >= 0; --i) frame += char(message.size() >> (8 * i));
  return frame + message;
}

int ConnectTo(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

class SocketFolderTest : public InstanceTest {
 protected:
  void SetUp() override {
    InstanceTest::SetUp();
    tmp = MakeFolder(orvane::test::MakeTempDir("t"), 0700);
    tmpEnv.emplace("TMPDIR", tmp);
  }
  void TearDown() override {
    InstanceTest::TearDown();
    tmpEnv.reset();
  }
  std::string Fallback() const { return tmp + "/orvane-" + std::to_string(::geteuid()); }

  std::string tmp;
  std::optional<ScopedEnv> tmpEnv;
};

// The socket goes into $XDG_RUNTIME_DIR only when that is a folder of the user's own that no one
// else can write to, with room for the socket's name; else into a folder made for the user alone
// in the temporary folder. Either way later starts hand over, and another user's socket that
// took the name first in an open folder hears nothing.
TEST_F(SocketFolderTest, TheSocketGoesIntoAFolderOfTheUsersOwnAlone) {
  std::filesystem::create_directories(folder);
  const std::string base = orvane::test::MakeTempDir("r");
  const std::string own = MakeFolder(base + "/own", 0700);
  std::string name;
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", own);
    name = instance::SocketPath(folder);
    ASSERT_EQ(FolderOf(name), own);
    name = name.substr(own.size());
  }
  std::string longPath = base;
  while (longPath.size() < 100) longPath += "/a-long-folder-name";
  std::filesystem::create_directories(longPath);
  ::chmod(longPath.c_str(), 0700);
  ASSERT_EQ(::symlink(own.c_str(), (base + "/link").c_str()), 0);

  struct Case {
    const char* what;
    std::string runtime;
    bool used;
    bool asRoot;
  };
  const std::vector<Case> cases = {
      {"the user's own, for the user alone", own, true, false},
      {"the user's own, readable by others", MakeFolder(base + "/readable", 0755), true, false},
      {"open to everyone", MakeFolder(base + "/open", 0777), false, false},
      {"open to everyone with the sticky bit, another user's socket first", MakeFolder(base + "/sticky", 01777), false, true},
      {"writable by the group", MakeFolder(base + "/group", 0770), false, false},
      {"another user's", MakeFolder(base + "/other", 0700), false, true},
      {"a link to the user's own", base + "/link", false, false},
      {"too long a path for a socket's name", longPath, false, false},
      {"not an absolute path", "run", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asRoot && !IsRoot()) continue;
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    int squatter = -1;
    if (c.runtime == base + "/other") {
      ASSERT_EQ(::chown(c.runtime.c_str(), kNobody, kNobody), 0);
    }
    if (c.runtime == base + "/sticky") {
      ASSERT_GE(squatter = NobodysSocket(c.runtime + name), 0);
    }

    ASSERT_EQ(instance::ClaimFolder(folder, "", 1s), instance::ClaimResult::Claimed);
    const std::string socket = instance::SocketPath(folder);
    EXPECT_EQ(FolderOf(socket), c.used ? c.runtime : Fallback());
    EXPECT_TRUE(IsSocket(socket));
    struct stat st{};
    if (!c.used) {
      ASSERT_EQ(::lstat(Fallback().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    Collect();
    pid_t child = Child([&] { return int(instance::ClaimFolder(folder, "mailto:friend@example.net", 5s)); });
    EXPECT_EQ(WaitServing(child), int(instance::ClaimResult::HandedOver));
    Serve(50ms);
    EXPECT_EQ(received, std::vector<std::string>{"mailto:friend@example.net"});
    if (squatter >= 0) {
      ::fcntl(squatter, F_SETFL, O_NONBLOCK);
      EXPECT_LT(::accept(squatter, nullptr, nullptr), 0);  // no one came
      ::close(squatter);
    }
    received.clear();
    instance::ReleaseAll();
    if (c.runtime == base + "/other") ::chown(c.runtime.c_str(), 0, 0);
  }
}

// No folder will do: the holder hears why, and a later start says the same at once instead of
// waiting.
TEST_F(SocketFolderTest, WithoutAFolderForTheSocketBothSidesSayWhy) {
  const std::string base = orvane::test::MakeTempDir("r");
  std::string longPath = base;
  while (longPath.size() < 100) longPath += "/a-long-folder-name";
  struct Case {
    const char* what;
    std::string runtime;
    std::string tmp;
    mode_t fallbackMode;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"an open runtime folder, a fallback open to others", MakeFolder(base + "/open", 0777), tmp, 0755,
       "XDG_RUNTIME_DIR " + base + "/open can be written to by other users; " + Fallback() +
           " can be opened by other users"},
      {"both too long", longPath, longPath, 0700,
       "XDG_RUNTIME_DIR " + longPath + " is too long a path for a socket's name; " + longPath + "/orvane-" +
           std::to_string(::geteuid()) + " is too long a path for a socket's name"},
  };
  std::filesystem::create_directories(longPath);
  ::chmod(longPath.c_str(), 0700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    ScopedEnv temporary("TMPDIR", c.tmp);
    MakeFolder(c.tmp + "/orvane-" + std::to_string(::geteuid()), c.fallbackMode);
    const std::string says = "there is no folder for its socket that only you can use (" + c.says + ")";
    std::string why;
    ASSERT_EQ(instance::ClaimFolder(folder, "", 1s, &why), instance::ClaimResult::Claimed);
    EXPECT_EQ(why, says);
    EXPECT_EQ(instance::SocketPath(folder), "");

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const auto start = Clock::now();
    pid_t child = Child([&] {
      std::string childWhy;
      const auto r = instance::ClaimFolder(folder, "mailto:friend@example.net", 5s, &childWhy);
      (void)!::write(report[1], childWhy.data(), childWhy.size());
      return int(r);
    });
    ::close(report[1]);
    EXPECT_EQ(WaitServing(child), int(instance::ClaimResult::CannotHandOver));
    EXPECT_LT(Since(start), 1000ms);
    char buffer[1000];
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    ::close(report[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? std::size_t(n) : 0), says);
    instance::ReleaseAll();
  }
}

// The holder cannot make its socket (something else has the name): it says so, and a later start
// says that the holder takes no later starts after a moment instead of the whole wait.
TEST_F(InstanceTest, AHolderWithoutItsSocketSaysSoAndLaterStartsDoNotWait) {
  std::filesystem::create_directories(folder);
  const std::string path = instance::SocketPath(folder);
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  std::string why;
  ASSERT_EQ(instance::ClaimFolder(folder, "", 1s, &why), instance::ClaimResult::Claimed);
  EXPECT_EQ(why.rfind("its socket " + path + " cannot be made: ", 0), 0u) << why;

  const auto start = Clock::now();
  pid_t child = Child([&] { return int(instance::ClaimFolder(folder, "mailto:friend@example.net", 5s)); });
  EXPECT_EQ(WaitServing(child), int(instance::ClaimResult::CannotHandOver));
  EXPECT_LT(Since(start), 3000ms);
  instance::ReleaseAll();
  ::rmdir(path.c_str());
}

// A socket under the holder's name that another user serves hears nothing: the start names it.
TEST_F(InstanceTest, AnotherUsersSocketUnderTheNameHearsNothing) {
  if (!IsRoot()) GTEST_SKIP() << "needs another user";
  pid_t holder = StubbornHolder(folder);
  ASSERT_GT(holder, 0);
  struct KillAtEnd {
    pid_t pid;
    ~KillAtEnd() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } killAtEnd{holder};
  const std::string path = instance::SocketPath(folder);
  const int squatter = NobodysSocket(path);
  ASSERT_GE(squatter, 0);

  std::string why;
  const auto start = Clock::now();
  EXPECT_EQ(instance::ClaimFolder(folder, "mailto:friend@example.net?body=secret", 3s, &why),
            instance::ClaimResult::CannotHandOver);
  EXPECT_LT(Since(start), 1000ms);
  EXPECT_EQ(why, "its socket " + path + " is served by another user");
  const int came = ::accept(squatter, nullptr, nullptr);
  ASSERT_GE(came, 0);
  char c;
  EXPECT_EQ(::read(came, &c, 1), 0);  // not a byte
  ::close(came);
  ::close(squatter);
}

// Another user's process that reaches the socket is not heard.
TEST_F(InstanceTest, AnotherUsersStartIsNotHeard) {
  if (!IsRoot()) GTEST_SKIP() << "needs another user";
  OpenScratch scratch(0711);
  const std::string runtime = MakeFolder(scratch.path + "/run", 0700);
  ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
  ASSERT_EQ(instance::ClaimFolder(folder, "", 1s), instance::ClaimResult::Claimed);
  Collect();
  const std::string path = instance::SocketPath(folder);
  ASSERT_EQ(FolderOf(path), runtime);
  // Opened for the test: as a folder that changed hands would be.
  ASSERT_EQ(::chmod(runtime.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  pid_t child = Child([&] {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 10;
    const int fd = ConnectTo(path);
    if (fd < 0) return 11;
    const std::string request = Request("mailto:friend@example.net", 3000);
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return 0;  // cut off
    // Closed unread or reset: either way no answer came (a reset when the holder closed with
    // the request still unread).
    char answer = 0;
    return ::read(fd, &answer, 1) == 1 ? 12 : 0;
  });
  EXPECT_EQ(WaitServing(child), 0);
  Serve(50ms);
  EXPECT_TRUE(received.empty());
  instance::ReleaseAll();
}

// A start that gave up (it ended, or its deadline passed while the holder did not serve) is
// dropped when the holder goes on, and the next start is carried out.
TEST_F(InstanceTest, AStartThatGaveUpIsNeverCarriedOut) {
  ASSERT_EQ(instance::ClaimFolder(folder, "", 1s), instance::ClaimResult::Claimed);
  Collect();
  for (bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped past its deadline, still connected" : "ended");
    pid_t child = Child([&] { return int(instance::ClaimFolder(folder, "given up", 300ms)); });
    int status = 0;
    if (stopped) {
      std::this_thread::sleep_for(100ms);
      ::kill(child, SIGSTOP);
      std::this_thread::sleep_for(400ms);
      Serve(100ms);
      ::kill(child, SIGCONT);
      EXPECT_EQ(WaitServing(child), int(instance::ClaimResult::NotAnswering));
    } else {
      ::waitpid(child, &status, 0);  // this process serves nothing meanwhile
      EXPECT_EQ(WEXITSTATUS(status), int(instance::ClaimResult::NotAnswering));
    }
    Serve(100ms);
    EXPECT_TRUE(received.empty());
  }
  pid_t next = Child([&] { return int(instance::ClaimFolder(folder, "next", 5s)); });
  EXPECT_EQ(WaitServing(next), int(instance::ClaimResult::HandedOver));
  Serve(50ms);
  EXPECT_EQ(received, std::vector<std::string>{"next"});
}

// At the start's deadline: a go it sent in time is carried out even when the holder reads it only
// later; a go after the deadline fails at the start, and nothing is carried out.
TEST_F(InstanceTest, AGoInTimeIsCarriedOutAndALateOneFailsAtTheStart) {
  ASSERT_EQ(instance::ClaimFolder(folder, "", 1s), instance::ClaimResult::Claimed);
  Collect();
  const std::string path = instance::SocketPath(folder);
  for (bool late : {false, true}) {
    SCOPED_TRACE(late ? "late" : "in time");
    int report[2], proceed[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(proceed), 0);
    pid_t child = Child([&] {
      const int fd = ConnectTo(path);
      const std::string request = Request("mailto:friend@example.net", 600);
      if (fd < 0 || ::write(fd, request.data(), request.size()) != ssize_t(request.size())) return 10;
      char c = 0;
      if (::read(fd, &c, 1) != 1 || c != 'A') return 11;
      // Asked: the parent stops serving before the go.
      if (::write(report[1], "a", 1) != 1 || ::read(proceed[0], &c, 1) != 1) return 12;
      if (late) std::this_thread::sleep_for(800ms);
      const char go = 'G';
      const char sent = ::send(fd, &go, 1, MSG_NOSIGNAL) == 1 ? 'y' : 'n';
      return ::write(report[1], &sent, 1) == 1 ? 0 : 13;
    });
    ::close(report[1]);
    ::close(proceed[0]);
    const auto limit = Clock::now() + 5s;
    pollfd p{report[0], POLLIN, 0};
    while (::poll(&p, 1, 0) == 0 && Clock::now() < limit) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    char c = 0;
    ASSERT_EQ(::read(report[0], &c, 1), 1);
    ASSERT_EQ(::write(proceed[1], "g", 1), 1);
    char sent = 0;
    if (late) {
      // The holder serves on: at the deadline it lets the request go, and the go fails.
      EXPECT_EQ(WaitServing(child), 0);
      EXPECT_EQ(::read(report[0], &sent, 1), 1);
      EXPECT_EQ(sent, 'n');
      Serve(50ms);
      EXPECT_TRUE(received.empty());
    } else {
      // The go is sent in time, and the holder gets to it only when the deadline is well past.
      EXPECT_EQ(::read(report[0], &sent, 1), 1);
      EXPECT_EQ(sent, 'y');
      std::this_thread::sleep_for(800ms);
      EXPECT_EQ(WaitServing(child), 0);
      Serve(50ms);
      EXPECT_EQ(received, std::vector<std::string>{"mailto:friend@example.net"});
      received.clear();
    }
    ::close(report[0]);
    ::close(proceed[1]);
  }
}

}  // namespace

#include "platform/instance/Instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/files/Files.h"

namespace platform::instance {
namespace {

// A request on the socket: the mark; the start's deadline in milliseconds of the system's
// monotonic clock (eight bytes); the message's length (four bytes); the message. Numbers are most
// significant byte first. Once the holder has the whole request before the deadline it asks
// (kAsk); the start answers kGo while its deadline has not passed, and only a request that got
// its go is carried out. At the deadline the holder stops reading before it looks for the go one
// last time, so a go the start could send is always seen, and a later one fails at the start.
constexpr char kMark[4] = {'O', 'V', 'I', '2'};
constexpr std::size_t kHeadSize = 16;
constexpr char kAsk = 'A';
constexpr char kGo = 'G';
constexpr std::size_t kLargestMessage = 1 << 20;
// A start that connects and never finishes its request is dropped after this long.
constexpr std::int64_t kIncompleteRequestMs = 10000;
// No start waits for its go longer than this, whatever deadline it names.
constexpr std::int64_t kLongestWaitMs = 60000;
// A holder makes its socket right after it locks the folder, and removes it right before it lets
// go: a held folder with nothing listening for longer than this is served by no one.
constexpr std::int64_t kNoListenerMs = 1000;

std::int64_t NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int MillisecondsLeft(std::int64_t deadline) {
  return int(std::clamp<std::int64_t>(deadline - NowMs(), 0, kLongestWaitMs));
}

std::string ErrorText(int error) { return std::strerror(error); }

// Whether the process at the other end of the connected socket `fd` runs as this user.
bool SameUser(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred &&
         cred.uid == ::geteuid();
}

// One connection of a later start to the holder.
class Request : public QObject {
 public:
  explicit Request(int fd) : fd(fd) {}
  ~Request() override {
    if (fd >= 0) ::close(fd);
  }
  int fd;
  pid_t owner = ::getpid();
  QByteArray received;
  bool asked = false;
  std::int64_t deadline = 0;
  QSocketNotifier* notifier = nullptr;
  QTimer* timer = nullptr;
};

struct Held {
  dev_t device;
  ino_t inode;
  int fd;                 // the locked descriptor of the folder
  pid_t owner;            // the process that claimed it
  std::string problem;    // why later starts cannot reach this process; "" when they can
  int listener = -1;      // the listening socket
  std::string socketPath;
  ino_t socketInode = 0;  // the socket this process made, which alone it removes
  QSocketNotifier* notifier = nullptr;
};

std::vector<Held>& HeldFolders() {
  static std::vector<Held> held;
  return held;
}

std::vector<Request*>& Requests() {
  static std::vector<Request*> requests;
  return requests;
}

std::deque<std::string>& Waiting() {
  static std::deque<std::string> waiting;
  return waiting;
}

MessageHandler& Handler() {
  static MessageHandler handler;
  return handler;
}

bool g_deliveryPosted = false;
bool g_cleanupRegistered = false;

// Claims a child made by fork() found in its copy of the parent's memory are the parent's: the
// child closes its copies of the descriptors (the parent's lock and sockets stay) and leaves the
// parent's objects alone, unwatched.
void ForgetInherited() {
  auto& held = HeldFolders();
  for (auto it = held.begin(); it != held.end();) {
    if (it->owner == ::getpid()) {
      ++it;
      continue;
    }
    ::close(it->fd);
    if (it->notifier) it->notifier->setEnabled(false);
    if (it->listener >= 0) ::close(it->listener);
    it = held.erase(it);
  }
  auto& requests = Requests();
  for (auto it = requests.begin(); it != requests.end();) {
    if ((*it)->owner == ::getpid()) {
      ++it;
      continue;
    }
    (*it)->notifier->setEnabled(false);
    (*it)->timer->stop();
    ::close((*it)->fd);
    (*it)->fd = -1;
    it = requests.erase(it);
  }
}

// Why `folder` will not do for sockets: "" when it is a folder (not a link) of this user's to
// which no one else may do what `othersMask` names.
std::string Unfit(const std::string& folder, mode_t othersMask) {
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return "cannot be used: " + ErrorText(errno);
  if (!S_ISDIR(st.st_mode)) return S_ISLNK(st.st_mode) ? "is a link, not a folder" : "is not a folder";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if (st.st_mode & othersMask & 022) return "can be written to by other users";
  if (st.st_mode & othersMask) return "can be opened by other users";
  return "";
}

// The user's own folder for a socket whose name within it is `nameLength` long: $XDG_RUNTIME_DIR,
// else one made for the user alone in the temporary folder. "" and the reason in `why` when
// neither will do.
std::string SocketFolder(std::size_t nameLength, std::string* why) {
  constexpr std::size_t kRoom = sizeof(sockaddr_un{}.sun_path);  // with the closing zero byte
  const std::string tooLong = "is too long a path for a socket's name";
  std::vector<std::string> reasons;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0]) {
    const std::string folder = runtime;
    std::string unfit = folder[0] != '/' ? "is not an absolute path" : Unfit(folder, 022);
    if (unfit.empty() && folder.size() + nameLength >= kRoom) unfit = tooLong;
    if (unfit.empty()) return folder;
    reasons.push_back("XDG_RUNTIME_DIR " + folder + " " + unfit);
  }
  const std::string folder = QDir::tempPath().toStdString() + "/orvane-" + std::to_string(::geteuid());
  std::string unfit;
  if (folder.size() + nameLength >= kRoom)
    unfit = tooLong;
  else if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    unfit = "cannot be made: " + ErrorText(errno);
  else
    unfit = Unfit(folder, 077);
  if (unfit.empty()) return folder;
  reasons.push_back(folder + " " + unfit);
  if (why) {
    *why = "there is no folder for its socket that only you can use (";
    for (std::size_t i = 0; i < reasons.size(); ++i) *why += (i ? "; " : "") + reasons[i];
    *why += ")";
  }
  return "";
}

std::string SocketPathOf(const struct stat& st, std::string* why) {
  std::ostringstream name;
  name << "/orvane-" << std::hex << std::uint64_t(st.st_dev) << '-' << std::uint64_t(st.st_ino) << ".socket";
  const std::string folder = SocketFolder(name.str().size(), why);
  return folder.empty() ? folder : folder + name.str();
}

void Deliver() {
  g_deliveryPosted = false;
  while (!Waiting().empty() && Handler()) {
    std::string message = std::move(Waiting().front());
    Waiting().pop_front();
    // The handler may replace itself, or open a window with a loop of its own.
    MessageHandler handler = Handler();
    handler(message);
  }
}

// Messages reach the handler from the event loop, never from inside the socket's own event.
void PostDelivery() {
  if (g_deliveryPosted || !Handler() || Waiting().empty() || !QCoreApplication::instance()) return;
  g_deliveryPosted = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] { Deliver(); });
}

void Finish(Request* request) {
  auto& requests = Requests();
  requests.erase(std::remove(requests.begin(), requests.end(), request), requests.end());
  request->notifier->setEnabled(false);
  request->timer->stop();
  ::close(request->fd);
  request->fd = -1;
  request->deleteLater();
}

void CarryOut(Request* request) {
  Waiting().emplace_back(request->received.constData() + kHeadSize, request->received.size() - kHeadSize);
  Finish(request);
  PostDelivery();
}

std::uint64_t BigEndian(const char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

// With the whole request in, asks the start whether it still wants it. false: dropped.
bool AskWhenComplete(Request* request) {
  const QByteArray& r = request->received;
  if (r.size() < qsizetype(kHeadSize)) return true;
  if (std::memcmp(r.constData(), kMark, 4) != 0) return false;
  const std::uint64_t length = BigEndian(r.constData() + 12, 4);
  if (length > kLargestMessage || std::uint64_t(r.size()) > kHeadSize + length) return false;
  if (std::uint64_t(r.size()) < kHeadSize + length) return true;
  request->deadline = std::int64_t(BigEndian(r.constData() + 4, 8));
  // The start gave up already (this process was stopped, say).
  if (request->deadline <= NowMs()) return false;
  if (::send(request->fd, &kAsk, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return false;
  request->asked = true;
  // A little after the deadline: the start sends no go from then on.
  request->timer->start(MillisecondsLeft(request->deadline) + 20);
  return true;
}

void OnReadable(Request* request) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(request->fd, buffer, request->asked ? 1 : sizeof buffer, 0);
    if (n > 0 && request->asked) {
      if (buffer[0] == kGo)
        CarryOut(request);
      else
        Finish(request);
      return;
    }
    if (n > 0) {
      request->received.append(buffer, n);
      if (std::size_t(request->received.size()) > kHeadSize + kLargestMessage) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (request->asked || AskWhenComplete(request)) return;
    }
    // The start went away before its go (it gave up), or sent something else.
    break;
  }
  Finish(request);
}

// The start's deadline: reading stops first, so a go sent from now on fails at the start; one
// sent before is here.
void OnDeadline(Request* request) {
  if (!request->asked) {
    Finish(request);
    return;
  }
  ::shutdown(request->fd, SHUT_RD);
  char answer = 0;
  ssize_t n;
  do n = ::recv(request->fd, &answer, 1, MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n == 1 && answer == kGo)
    CarryOut(request);
  else
    Finish(request);
}

void Accept(int listener) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Nothing from another user's process is read.
    if (!SameUser(fd)) {
      ::close(fd);
      continue;
    }
    auto* request = new Request(fd);
    request->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, request);
    request->timer = new QTimer(request);
    request->timer->setSingleShot(true);
    request->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(request->notifier, &QSocketNotifier::activated, request, [request] { OnReadable(request); });
    QObject::connect(request->timer, &QTimer::timeout, request, [request] { OnDeadline(request); });
    request->timer->start(int(kIncompleteRequestMs));
    Requests().push_back(request);
  }
}

// Makes the socket on which `held` takes messages; says in `held.problem` why when it cannot.
void Listen(Held& held, const std::string& path, const std::string& noPath) {
  if (path.empty()) {
    held.problem = noPath;
    return;
  }
  if (!QCoreApplication::instance()) {
    held.problem = "this process has no event loop to take them";
    return;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    held.problem = "its socket cannot be made: " + ErrorText(errno);
    return;
  }
  // Whatever has the name now was left by a holder that died: this process holds the folder, and
  // the socket's folder is this user's alone.
  ::unlink(path.c_str());
  struct stat st{};
  std::string failed;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 64) != 0 || ::lstat(path.c_str(), &st) != 0)
    failed = ErrorText(errno);
  else if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
    failed = "another file took its name";
  if (!failed.empty()) {
    held.problem = "its socket " + path + " cannot be made: " + failed;
    ::close(fd);
    return;
  }
  held.listener = fd;
  held.socketPath = path;
  held.socketInode = st.st_ino;
  held.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(held.notifier, &QSocketNotifier::activated, held.notifier, [fd] { Accept(fd); });
  if (!g_cleanupRegistered) {
    g_cleanupRegistered = true;
    // Sockets go before the application object does, also in programs that never call ReleaseAll.
    qAddPostRoutine([] { ReleaseAll(); });
  }
}

enum class Offered {
  Taken,       // the holder asked and got its go
  NoAnswer,    // connected, but no question from the holder by the deadline
  NoListener,  // nothing listens on the socket
  Gone,        // the holder closed the connection: it is ending
  Busy,        // its queue of starts is full: it takes none now
  Refused,     // this start cannot hand over there: `why` says why
};

bool WaitFor(int fd, short events, std::int64_t deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, MillisecondsLeft(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // the next call says what went wrong
  }
}

Offered Talk(int fd, const std::string& message, std::int64_t deadline) {
  const std::size_t n = message.size();
  std::string frame(kMark, 4);
  for (int i = 7; i >= 0; --i) frame += char(std::uint64_t(deadline) >> (8 * i));
  for (int i = 3; i >= 0; --i) frame += char(n >> (8 * i));
  frame += message;
  for (std::size_t sent = 0; sent < frame.size();) {
    const ssize_t w = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (w > 0) {
      sent += std::size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return Offered::NoAnswer;
      continue;
    }
    return Offered::Gone;
  }
  char question = 0;
  for (;;) {
    const ssize_t r = ::recv(fd, &question, 1, 0);
    if (r == 1) break;
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLIN, deadline)) return Offered::NoAnswer;
      continue;
    }
    return Offered::Gone;
  }
  if (question != kAsk) return Offered::Gone;
  // Too late: the holder drops the request when it finds no go.
  if (NowMs() >= deadline) return Offered::NoAnswer;
  ssize_t w;
  do w = ::send(fd, &kGo, 1, MSG_NOSIGNAL);
  while (w < 0 && errno == EINTR);
  // A go the holder no longer reads fails here: it has dropped the request.
  return w == 1 ? Offered::Taken : Offered::NoAnswer;
}

// One attempt to hand `message` over on `path` by `deadline`.
Offered Offer(const std::string& path, const std::string& message, std::int64_t deadline, std::string& why) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    why = "no socket can be made: " + ErrorText(errno);
    return Offered::Refused;
  }
  Offered offered;
  int r;
  do r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) {
      offered = Offered::NoListener;
    } else if (errno == EAGAIN) {
      offered = Offered::Busy;
    } else {
      why = "its socket " + path + " cannot be reached: " + ErrorText(errno);
      offered = Offered::Refused;
    }
  } else if (!SameUser(fd)) {
    // Not a word to another user's process.
    why = "its socket " + path + " is served by another user";
    offered = Offered::Refused;
  } else {
    offered = Talk(fd, message, deadline);
  }
  ::close(fd);
  return offered;
}

enum class Sent { Taken, NotAnswering, CannotHandOver };

// Offers `message` on `path` until it is taken, `deadline` passes or `stillHeld` says the holder
// let go (then NotAnswering: the caller claims the folder). A socket with nothing listening is
// waited for only with `holderMayStart` (no claim is made, so the holder may be starting).
template <class StillHeld>
Sent Send(const std::string& path, const std::string& noPath, const std::string& message, std::int64_t deadline,
          StillHeld&& stillHeld, bool holderMayStart, std::string& why) {
  if (path.empty()) {
    why = noPath;
    return Sent::CannotHandOver;
  }
  std::int64_t noListenerSince = -1;
  for (;;) {
    const Offered offered = Offer(path, message, deadline, why);
    if (offered == Offered::Taken) return Sent::Taken;
    if (offered == Offered::Refused) return Sent::CannotHandOver;
    if (offered != Offered::NoListener) noListenerSince = -1;
    if (offered == Offered::NoListener && noListenerSince < 0) noListenerSince = NowMs();
    if (noListenerSince >= 0 && !holderMayStart && (NowMs() - noListenerSince >= kNoListenerMs || NowMs() >= deadline)) {
      if (!stillHeld()) return Sent::NotAnswering;
      why = "it takes no later starts (nothing listens on " + path + ")";
      return Sent::CannotHandOver;
    }
    if (NowMs() >= deadline || !stillHeld()) return Sent::NotAnswering;
    // The holder is still starting, or ending: try again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, MillisecondsLeft(deadline))));
  }
}

bool StatFolder(const std::string& folder, struct stat& st) {
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ClaimResult ClaimFolder(const std::string& folder, const std::string& message, std::chrono::milliseconds wait,
                        std::string* why) {
  std::string reason;
  const auto result = [&](ClaimResult r) {
    if (why) *why = reason;
    return r;
  };
  ForgetInherited();
  files::CreateFolderPath(folder);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return result(ClaimResult::NotLockable);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return result(ClaimResult::NotLockable);
  }
  for (const Held& held : HeldFolders()) {
    if (held.device == st.st_dev && held.inode == st.st_ino) {
      ::close(fd);
      reason = held.problem;
      return result(ClaimResult::Claimed);
    }
  }
  std::string noPath;
  const std::string path = SocketPathOf(st, &noPath);
  const std::int64_t deadline = NowMs() + std::int64_t(wait.count());
  const auto lock = [&] {
    for (;;) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  };
  for (;;) {
    const int locked = lock();
    if (locked == 0) {
      HeldFolders().push_back(Held{st.st_dev, st.st_ino, fd, ::getpid(), "", -1, "", 0, nullptr});
      Listen(HeldFolders().back(), path, noPath);
      reason = HeldFolders().back().problem;
      return result(ClaimResult::Claimed);
    }
    if (locked != EWOULDBLOCK) {
      ::close(fd);
      return result(ClaimResult::NotLockable);
    }
    // Whether the holder still holds the folder; when it let go, this process keeps the lock.
    const auto stillHeld = [&] { return lock() != 0; };
    const Sent sent = Send(path, noPath, message, deadline, stillHeld, false, reason);
    if (sent == Sent::NotAnswering && !stillHeld()) continue;
    ::close(fd);
    switch (sent) {
      case Sent::Taken:
        return result(ClaimResult::HandedOver);
      case Sent::CannotHandOver:
        return result(ClaimResult::CannotHandOver);
      case Sent::NotAnswering:
        break;
    }
    reason.clear();
    return result(ClaimResult::NotAnswering);
  }
}

bool HoldsFolder(const std::string& folder) {
  struct stat st{};
  if (!StatFolder(folder, st)) return false;
  for (const Held& held : HeldFolders())
    if (held.owner == ::getpid() && held.device == st.st_dev && held.inode == st.st_ino) return true;
  return false;
}

bool SendToHolder(const std::string& folder, const std::string& message, std::chrono::milliseconds wait) {
  std::string noPath, why;
  const std::string path = SocketPath(folder, &noPath);
  const std::int64_t deadline = NowMs() + std::int64_t(wait.count());
  return Send(path, noPath, message, deadline, [] { return true; }, true, why) == Sent::Taken;
}

std::string SocketPath(const std::string& folder, std::string* why) {
  struct stat st{};
  if (!StatFolder(folder, st)) {
    if (why) *why = folder + " cannot be found";
    return "";
  }
  return SocketPathOf(st, why);
}

void SetMessageHandler(MessageHandler handler) {
  Handler() = std::move(handler);
  PostDelivery();
}

void ReleaseAll() {
  ForgetInherited();
  for (Request* request : Requests()) delete request;
  Requests().clear();
  for (Held& held : HeldFolders()) {
    delete held.notifier;
    if (held.listener >= 0) {
      ::close(held.listener);
      // Removed only while it is still the one this process made.
      struct stat st{};
      if (::lstat(held.socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == held.socketInode)
        ::unlink(held.socketPath.c_str());
    }
    ::flock(held.fd, LOCK_UN);
    ::close(held.fd);
  }
  HeldFolders().clear();
  Waiting().clear();
  Handler() = nullptr;
  g_deliveryPosted = false;
}

}  // namespace platform::instance

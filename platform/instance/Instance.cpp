#include "platform/instance/Instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "platform/files/Files.h"

namespace platform::instance {
namespace {

using Clock = std::chrono::steady_clock;

// A message on the socket: the mark, its length in four bytes (most significant first), its
// bytes. The holder answers with one byte once it has the whole message.
constexpr char kMark[4] = {'O', 'V', 'I', '1'};
constexpr char kTaken = 'K';
constexpr std::size_t kLargestMessage = 1 << 20;
// A start that connects and never finishes its message is dropped after this long.
constexpr int kIncompleteMessageMs = 10000;

struct Held {
  dev_t device;
  ino_t inode;
  int fd;                  // the locked descriptor of the folder
  pid_t owner;             // the process that claimed it
  QLocalServer* server;    // nullptr when the socket could not be made
};

std::vector<Held>& HeldFolders() {
  static std::vector<Held> held;
  return held;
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
// child closes its copies of the descriptors (the parent's lock stays) and leaves the sockets,
// which the parent still serves, alone.
void ForgetInherited() {
  auto& held = HeldFolders();
  for (auto it = held.begin(); it != held.end();) {
    if (it->owner == ::getpid()) {
      ++it;
      continue;
    }
    ::close(it->fd);
    it = held.erase(it);
  }
}

// The user's own folder for sockets: $XDG_RUNTIME_DIR, else one made for the user in the
// temporary folder, which must be a folder of the user's alone. "" when there is none.
std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && files::FolderExists(runtime)) return runtime;
  std::string folder = QDir::tempPath().toStdString() + "/orvane-" + std::to_string(::geteuid());
  ::mkdir(folder.c_str(), 0700);
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    return "";
  return folder;
}

std::string SocketPathOf(const struct stat& st) {
  std::string runtime = RuntimeFolder();
  if (runtime.empty()) return "";
  std::ostringstream name;
  name << runtime << "/orvane-" << std::hex << std::uint64_t(st.st_dev) << '-' << std::uint64_t(st.st_ino) << ".socket";
  if (name.str().size() >= sizeof(sockaddr_un{}.sun_path)) return "";
  return name.str();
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

void Serve(QLocalServer* server) {
  while (QLocalSocket* socket = server->nextPendingConnection()) {
    auto received = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, received] {
      received->append(socket->readAll());
      if (received->size() < 8) return;
      if (std::memcmp(received->constData(), kMark, 4) != 0) {
        socket->abort();
        return;
      }
      const auto* b = reinterpret_cast<const unsigned char*>(received->constData() + 4);
      const std::size_t length = std::size_t(b[0]) << 24 | std::size_t(b[1]) << 16 | std::size_t(b[2]) << 8 | b[3];
      if (length > kLargestMessage) {
        socket->abort();
        return;
      }
      if (std::size_t(received->size()) < 8 + length) return;
      Waiting().emplace_back(received->constData() + 8, length);
      received->clear();
      socket->write(&kTaken, 1);
      socket->flush();
      socket->disconnectFromServer();
      PostDelivery();
    });
    QTimer::singleShot(kIncompleteMessageMs, socket, [socket] { socket->abort(); });
  }
}

void Listen(Held& held, const std::string& path) {
  if (path.empty() || !QCoreApplication::instance()) return;
  auto* server = new QLocalServer;
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // Whatever has the name now was left by a holder that died: this process holds the folder.
  QLocalServer::removeServer(QString::fromStdString(path));
  if (!server->listen(QString::fromStdString(path))) {
    std::fprintf(stderr, "orvane: cannot take messages on %s: %s\n", path.c_str(),
                 server->errorString().toLocal8Bit().constData());
    delete server;
    return;
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server] { Serve(server); });
  held.server = server;
  if (!g_cleanupRegistered) {
    g_cleanupRegistered = true;
    // Sockets go before the application object does, also in programs that never call ReleaseAll.
    qAddPostRoutine([] { ReleaseAll(); });
  }
}

enum class Offered { Taken, NoAnswer, NoHolder };

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : int(left);
}

// One attempt to hand `message` over on `path`. NoHolder: nobody listens there, or the holder went
// away before answering; NoAnswer: the holder is there but did not take it by the deadline.
Offered Offer(const std::string& path, const std::string& message, Clock::time_point deadline) {
  if (path.empty()) return Offered::NoHolder;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(std::min(MillisecondsLeft(deadline), 1000))) return Offered::NoHolder;
  QByteArray frame(kMark, 4);
  const std::size_t n = message.size();
  const char length[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  frame.append(length, 4);
  frame.append(message.data(), qsizetype(n));
  socket.write(frame);
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(MillisecondsLeft(deadline)))
      return socket.state() == QLocalSocket::ConnectedState ? Offered::NoAnswer : Offered::NoHolder;
  }
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(MillisecondsLeft(deadline))) {
      if (socket.bytesAvailable() > 0) break;
      return socket.state() == QLocalSocket::ConnectedState ? Offered::NoAnswer : Offered::NoHolder;
    }
  }
  char answer = 0;
  socket.read(&answer, 1);
  return answer == kTaken ? Offered::Taken : Offered::NoHolder;
}

bool StatFolder(const std::string& folder, struct stat& st) {
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ClaimResult ClaimFolder(const std::string& folder, const std::string& message, std::chrono::milliseconds wait) {
  ForgetInherited();
  files::CreateFolderPath(folder);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ClaimResult::NotLockable;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return ClaimResult::NotLockable;
  }
  for (const Held& held : HeldFolders()) {
    if (held.device == st.st_dev && held.inode == st.st_ino) {
      ::close(fd);
      return ClaimResult::Claimed;
    }
  }
  const std::string path = SocketPathOf(st);
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      HeldFolders().push_back(Held{st.st_dev, st.st_ino, fd, ::getpid(), nullptr});
      Listen(HeldFolders().back(), path);
      return ClaimResult::Claimed;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      ::close(fd);
      return ClaimResult::NotLockable;
    }
    const Offered offered = Offer(path, message, deadline);
    if (offered != Offered::NoHolder || Clock::now() >= deadline) {
      ::close(fd);
      return offered == Offered::Taken ? ClaimResult::HandedOver : ClaimResult::NotAnswering;
    }
    // The holder is still starting, or ending: try again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, MillisecondsLeft(deadline))));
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
  const std::string path = SocketPath(folder);
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    const Offered offered = Offer(path, message, deadline);
    if (offered != Offered::NoHolder) return offered == Offered::Taken;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, MillisecondsLeft(deadline))));
  }
}

std::string SocketPath(const std::string& folder) {
  struct stat st{};
  return StatFolder(folder, st) ? SocketPathOf(st) : std::string();
}

void SetMessageHandler(MessageHandler handler) {
  Handler() = std::move(handler);
  PostDelivery();
}

void ReleaseAll() {
  ForgetInherited();
  for (Held& held : HeldFolders()) {
    if (held.server) {
      held.server->close();  // removes the socket
      delete held.server;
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

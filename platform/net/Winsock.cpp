#include "platform/net/Winsock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkInterface>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

// The connection itself is a non-blocking socket watched by QSocketNotifier rather than a
// QTcpSocket: QTcpSocket reports a reset by the peer as an orderly close, and the engine must be
// able to tell "the server hung up" from "the connection broke". Name resolution is Qt's
// (QHostInfo), which runs in Qt's lookup threads.

namespace platform::net {

namespace {

// Reading stops while this much is waiting unread (a handler busy with a modal question); TCP
// flow control then holds the peer back. Reading resumes at the next GetData.
constexpr size_t kMaxUnread = 8 * 1024 * 1024;

std::string Trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Names under ".invalid" never resolve (RFC 6761), so no name server is asked about them.
bool IsInvalidDomain(const std::string& host) {
  std::string h = host;
  if (!h.empty() && h.back() == '.') h.pop_back();
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
  return h == "invalid" || (h.size() > 8 && h.compare(h.size() - 8, 8, ".invalid") == 0);
}

// True when some interface other than loopback is up with an address: the computer is on a
// network, so a failed lookup is that name's failure rather than no network at all.
bool AnyNetworkUp() {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto flags = i.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    if (!i.addressEntries().isEmpty()) return true;
  }
  return false;
}

}  // namespace

struct Winsock::Impl {
  enum class Kind { Connect, Data, SendComplete, PeerClose, Error };
  struct Pending {
    Kind kind;
    unsigned long long generation;
    int state;  // what State() reads from the moment this event is delivered
    int number = 0;
    std::string description;
  };
  struct Outgoing {
    std::string bytes;
    size_t sent = 0;
  };

  explicit Impl(Winsock* owner) : q(owner) {
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, &context, [this] { ConnectTimedOut(); });
  }
  ~Impl() {
    *alive = false;
    Reset();
  }

  Winsock* q;
  QObject context;  // receiver of lookups and queued calls; they die with it
  std::string remoteHost;
  long remotePort = 0;
  long localPort = 0;
  int state = WinsockState::Closed;     // the connection as it is now
  int reported = WinsockState::Closed;  // State(): as of the last event delivered
  int connectTimeoutMs = 30000;

  unsigned long long generation = 0;  // one per Connect; events carry the one they belong to
  int fd = -1;
  std::unique_ptr<QSocketNotifier> readNotifier;
  std::unique_ptr<QSocketNotifier> writeNotifier;
  QTimer connectTimer;
  int lookupId = -1;
  QList<QHostAddress> addresses;
  qsizetype nextAddress = 0;
  int lastErrno = 0;

  std::string inbox;
  std::deque<Outgoing> outbox;
  std::deque<Pending> events;
  bool dataEventQueued = false;
  bool dispatchPosted = false;
  bool holdPosting = false;  // events queued now are delivered by the caller, not by a posted call
  std::vector<unsigned long long> busy;  // generations whose handler is running
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  // ---- connection lifetime -------------------------------------------------------------------

  // Notifiers are often dropped from inside their own activated signal, so they go later.
  static void DropNotifier(std::unique_ptr<QSocketNotifier>& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    QObject::disconnect(notifier.get(), nullptr, nullptr, nullptr);
    notifier.release()->deleteLater();
  }

  void CloseSocket() {
    DropNotifier(readNotifier);
    DropNotifier(writeNotifier);
    connectTimer.stop();
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }

  // Back to a fresh closed socket: nothing waiting, nothing buffered.
  void Reset() {
    if (lookupId != -1) {
      QHostInfo::abortHostLookup(lookupId);
      lookupId = -1;
    }
    CloseSocket();
    addresses.clear();
    nextAddress = 0;
    inbox.clear();
    outbox.clear();
    events.clear();
    dataEventQueued = false;
    state = reported = WinsockState::Closed;
    ++generation;
  }

  // A step of connecting that no event announces (resolving, connecting): State() shows it at
  // once. Connected, peer closing and error are shown when their events are delivered.
  void SetProgressState(int s) { state = reported = s; }

  int StartConnect() {
    using namespace WinsockState;
    if (state != Closed && state != PeerClosing && state != WinsockState::Error) return SocketError::WrongState;
    Reset();
    const unsigned long long gen = generation;
    lastErrno = 0;
    reported = WinsockState::ResolvingHost;
    const std::string host = Trimmed(remoteHost);
    if (host.empty()) {
      Fail(SocketError::HostNotFound, "No host name was given");
      return 0;
    }
    if (remotePort < 1 || remotePort > 65535) {
      Fail(SocketError::AddressNotAvailable,
           "The remote port " + std::to_string(remotePort) + " is not valid");
      return 0;
    }
    if (localPort < 0 || localPort > 65535) {
      Fail(SocketError::AddressNotAvailable,
           "The local port " + std::to_string(localPort) + " is not valid");
      return 0;
    }
    QHostAddress literal;
    if (literal.setAddress(QString::fromStdString(host))) {
      addresses = {literal};
      SetProgressState(Connecting);
      TryNextAddress();
      return 0;
    }
    SetProgressState(ResolvingHost);
    if (IsInvalidDomain(host)) {
      QTimer::singleShot(0, &context, [this, gen] {
        if (gen != generation || state != WinsockState::ResolvingHost) return;
        Fail(SocketError::HostNotFound, SocketErrorDescription(SocketError::HostNotFound));
      });
      return 0;
    }
    lookupId = QHostInfo::lookupHost(QString::fromUtf8(host.data(), qsizetype(host.size())),
                                     &context, [this, gen](const QHostInfo& info) {
                                       if (gen != generation) return;
                                       lookupId = -1;
                                       HostLookedUp(info);
                                     });
    return 0;
  }

  void HostLookedUp(const QHostInfo& info) {
    if (state != WinsockState::ResolvingHost) return;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
      if (!AnyNetworkUp())
        Fail(SocketError::NotConnectedToNetwork, SocketErrorDescription(SocketError::NotConnectedToNetwork));
      else if (info.error() == QHostInfo::NoError || info.error() == QHostInfo::HostNotFound)
        Fail(SocketError::HostNotFound, SocketErrorDescription(SocketError::HostNotFound));
      else
        Fail(SocketError::TryAgain, SocketErrorDescription(SocketError::TryAgain));
      return;
    }
    addresses = info.addresses();
    SetProgressState(WinsockState::Connecting);  // HostResolved (5) lasts no longer than this call
    TryNextAddress();
  }

  // Tries the remaining addresses one after the other; the error of the last one is reported.
  void TryNextAddress() {
    while (nextAddress < addresses.size()) {
      const QHostAddress address = addresses[nextAddress++];
      sockaddr_storage storage{};
      socklen_t length = 0;
      int family = AF_INET;
      if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        family = AF_INET6;
        auto* sa = reinterpret_cast<sockaddr_in6*>(&storage);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(static_cast<uint16_t>(remotePort));
        Q_IPV6ADDR raw = address.toIPv6Address();
        std::memcpy(&sa->sin6_addr, &raw, sizeof raw);
        const QString scope = address.scopeId();
        bool numeric = false;
        uint scopeIndex = scope.toUInt(&numeric);
        if (!numeric && !scope.isEmpty()) scopeIndex = QNetworkInterface::interfaceIndexFromName(scope);
        sa->sin6_scope_id = scopeIndex;
        length = sizeof(sockaddr_in6);
      } else if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* sa = reinterpret_cast<sockaddr_in*>(&storage);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(static_cast<uint16_t>(remotePort));
        sa->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
      } else {
        lastErrno = EAFNOSUPPORT;
        continue;
      }
      fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        lastErrno = errno;
        continue;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      if (localPort != 0 && !BindLocalPort(family)) {
        // The same port is taken for every address: report it now.
        const int error = errno;
        CloseSocket();
        FailErrno(error);
        return;
      }
      int rc;
      do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length);
      } while (rc < 0 && errno == EINTR);
      if (rc == 0) {
        Connected();
        return;
      }
      if (errno == EINPROGRESS) {
        writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        QObject::connect(writeNotifier.get(), &QSocketNotifier::activated, &context,
                         [this] { Writable(); });
        connectTimer.start(connectTimeoutMs);
        return;
      }
      lastErrno = errno;
      CloseSocket();
    }
    FailErrno(lastErrno ? lastErrno : ECONNREFUSED);
  }

  bool BindLocalPort(int family) {
    sockaddr_storage storage{};
    socklen_t length;
    if (family == AF_INET6) {
      auto* sa = reinterpret_cast<sockaddr_in6*>(&storage);
      sa->sin6_family = AF_INET6;
      sa->sin6_port = htons(static_cast<uint16_t>(localPort));
      sa->sin6_addr = in6addr_any;
      length = sizeof(sockaddr_in6);
    } else {
      auto* sa = reinterpret_cast<sockaddr_in*>(&storage);
      sa->sin_family = AF_INET;
      sa->sin_port = htons(static_cast<uint16_t>(localPort));
      sa->sin_addr.s_addr = htonl(INADDR_ANY);
      length = sizeof(sockaddr_in);
    }
    return ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
  }

  void ConnectTimedOut() {
    if (state != WinsockState::Connecting) return;
    lastErrno = ETIMEDOUT;
    CloseSocket();
    TryNextAddress();
  }

  void Connected() {
    connectTimer.stop();
    DropNotifier(writeNotifier);
    state = WinsockState::Connected;
    readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(readNotifier.get(), &QSocketNotifier::activated, &context,
                     [this] { ReadableFromLoop(); });
    Queue(Kind::Connect);
  }

  void Fail(int number, const std::string& description) {
    CloseSocket();
    outbox.clear();
    state = WinsockState::Error;
    Queue(Kind::Error, number, description);
  }

  void FailErrno(int error) {
    const int number = SocketErrorFromErrno(error);
    std::string description = SocketErrorDescription(number);
    if (number == SocketError::ConnectionAborted && error != ECONNABORTED)
      description += std::string(" (") + std::strerror(error) + ")";
    Fail(number, description);
  }

  // ---- data ------------------------------------------------------------------------------------

  void Writable() {
    if (state == WinsockState::Connecting) {
      int error = 0;
      socklen_t len = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
      if (error == 0) {
        Connected();
        return;
      }
      lastErrno = error;
      CloseSocket();
      TryNextAddress();
      return;
    }
    if (state == WinsockState::Connected) Flush();
  }

  void Flush() {
    while (!outbox.empty()) {
      Outgoing& front = outbox.front();
      while (front.sent < front.bytes.size()) {
        ssize_t n = ::send(fd, front.bytes.data() + front.sent, front.bytes.size() - front.sent,
                           MSG_NOSIGNAL);
        if (n > 0) {
          front.sent += static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          if (!writeNotifier) {
            writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            QObject::connect(writeNotifier.get(), &QSocketNotifier::activated, &context,
                             [this] { Writable(); });
          }
          writeNotifier->setEnabled(true);
          return;
        }
        FailErrno(n < 0 ? errno : EPIPE);
        return;
      }
      outbox.pop_front();
      Queue(Kind::SendComplete);
    }
    if (writeNotifier) writeNotifier->setEnabled(false);
  }

  // The loop found the socket readable: what was read is delivered at once, in this pass, when
  // no handler of this connection is running (inside one, it waits for the handler's end as
  // always).
  void ReadableFromLoop() {
    holdPosting = true;
    Readable();
    holdPosting = false;
    if (dispatchPosted || events.empty()) return;
    if (IsBusy(events.front().generation)) {
      ScheduleDispatch();
      return;
    }
    DispatchOne();
  }

  void Readable() {
    if (state != WinsockState::Connected) return;
    bool received = false;
    char buffer[65536];
    for (;;) {
      if (inbox.size() >= kMaxUnread) {
        readNotifier->setEnabled(false);
        break;
      }
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        inbox.append(buffer, static_cast<size_t>(n));
        received = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      const int error = n < 0 ? errno : 0;
      if (received) QueueData();
      if (n == 0) {
        PeerClosed();
      } else {
        FailErrno(error);
      }
      return;
    }
    if (received) QueueData();
  }

  void PeerClosed() {
    CloseSocket();
    outbox.clear();
    state = WinsockState::PeerClosing;
    Queue(Kind::PeerClose);
  }

  // ---- events ----------------------------------------------------------------------------------

  void Queue(Kind kind, int number = 0, std::string description = {}) {
    events.push_back(Pending{kind, generation, state, number, std::move(description)});
    ScheduleDispatch();
  }

  // Data that arrives while an arrival event is still waiting joins that event.
  void QueueData() {
    if (dataEventQueued) return;
    dataEventQueued = true;
    Queue(Kind::Data);
  }

  void ScheduleDispatch() {
    if (dispatchPosted || holdPosting || events.empty()) return;
    dispatchPosted = true;
    QMetaObject::invokeMethod(
        &context,
        [this] {
          dispatchPosted = false;
          DispatchOne();
        },
        Qt::QueuedConnection);
  }

  bool IsBusy(unsigned long long gen) const {
    return std::find(busy.begin(), busy.end(), gen) != busy.end();
  }

  // Delivers the waiting events, a few per pass of the loop: the events that a handler causes
  // (its SendComplete, data that came meanwhile) follow it at once instead of each waiting for
  // a pass of its own, and the loop still gets to run between runs of them.
  void DispatchOne() {
    constexpr int kEventsPerPass = 8;
    for (int delivered = 0; delivered < kEventsPerPass; ++delivered) {
      if (events.empty()) return;
      // Held until the running handler of this connection returns; it reschedules.
      if (IsBusy(events.front().generation)) return;
      if (!DeliverFront()) return;
    }
    ScheduleDispatch();
  }

  // Delivers the first waiting event; false when the socket is gone.
  bool DeliverFront() {
    Pending event = std::move(events.front());
    events.pop_front();
    if (event.generation != generation) return true;
    long bytes = 0;
    if (event.kind == Kind::Data) {
      dataEventQueued = false;
      bytes = static_cast<long>(std::min<size_t>(inbox.size(), 0x7fffffff));
      if (bytes == 0) return true;  // already read by an earlier handler
    }
    // Connected, peer closing and error become visible with their events; data and send
    // completions leave the state as the last of those made it.
    if (event.kind == Kind::Connect || event.kind == Kind::PeerClose || event.kind == Kind::Error)
      reported = event.state;
    std::shared_ptr<bool> stillAlive = alive;
    busy.push_back(event.generation);
    // Copies: the handler may replace itself or destroy the socket.
    try {
      switch (event.kind) {
        case Kind::Connect: {
          auto handler = q->ConnectEvent;
          if (handler) handler();
          break;
        }
        case Kind::Data: {
          auto handler = q->DataArrival;
          if (handler) handler(bytes);
          break;
        }
        case Kind::SendComplete: {
          auto handler = q->SendComplete;
          if (handler) handler();
          break;
        }
        case Kind::PeerClose: {
          auto handler = q->CloseEvent;
          if (handler) handler();
          break;
        }
        case Kind::Error: {
          auto handler = q->Error;
          if (handler) handler(event.number, event.description);
          break;
        }
      }
    } catch (...) {
      if (*stillAlive) qWarning("Winsock %s: an event handler threw", q->Name.c_str());
    }
    if (!*stillAlive) return false;
    busy.erase(std::find(busy.begin(), busy.end(), event.generation));
    return true;
  }
};

Winsock::Winsock() : d_(std::make_unique<Impl>(this)) {}
Winsock::~Winsock() = default;

std::string Winsock::RemoteHost() const { return d_->remoteHost; }
void Winsock::SetRemoteHost(const std::string& host) { d_->remoteHost = host; }
long Winsock::RemotePort() const { return d_->remotePort; }
void Winsock::SetRemotePort(long port) { d_->remotePort = port; }
long Winsock::LocalPort() const { return d_->localPort; }
void Winsock::SetLocalPort(long port) { d_->localPort = port; }
std::string Winsock::LocalHostName() const { return QHostInfo::localHostName().toStdString(); }
int Winsock::State() const { return d_->reported; }
unsigned long long Winsock::ConnectionId() const { return d_->generation; }
int Winsock::ConnectTimeout() const { return d_->connectTimeoutMs; }
void Winsock::SetConnectTimeout(int milliseconds) {
  d_->connectTimeoutMs = std::max(1, milliseconds);
}

int Winsock::Connect() { return d_->StartConnect(); }

int Winsock::Connect(const std::string& host, long port) {
  using namespace WinsockState;
  const int s = d_->state;
  if (s != Closed && s != PeerClosing && s != WinsockState::Error) return SocketError::WrongState;
  d_->remoteHost = host;
  d_->remotePort = port;
  return d_->StartConnect();
}

int Winsock::Close() {
  d_->Reset();
  return 0;
}

int Winsock::SendData(const std::string& bytes) {
  if (d_->state != WinsockState::Connected) return SocketError::WrongState;
  d_->outbox.push_back(Impl::Outgoing{bytes, 0});
  if (d_->outbox.size() == 1) d_->Flush();
  return 0;
}

int Winsock::GetData(std::string& out) {
  using namespace WinsockState;
  const int s = d_->state;
  if (s != Connected && s != PeerClosing && s != WinsockState::Error) return SocketError::WrongState;
  out.swap(d_->inbox);
  d_->inbox.clear();
  if (s == Connected && d_->readNotifier && !d_->readNotifier->isEnabled()) {
    d_->readNotifier->setEnabled(true);
    d_->Readable();
  }
  return 0;
}

}  // namespace platform::net

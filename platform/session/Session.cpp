#include "platform/session/Session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QString>
#include <QThread>

// After the toolkit's headers: the X headers define Bool and Status.
#include <X11/ICE/ICElib.h>

namespace platform::session {

namespace {

int g_pipe[2] = {-1, -1};

EndHandler& Handler() {
  static EndHandler handler;
  return handler;
}

struct Watch {
  QMetaObject::Connection manager;
  QSocketNotifier* notifier = nullptr;
  struct sigaction oldTerm{}, oldHup{};
  bool hup = false;
};

std::optional<Watch>& Watching() {
  static std::optional<Watch> watch;
  return watch;
}

// Only what is safe in a signal: one byte into the pipe, errno kept.
void OnSignal(int) {
  const int saved = errno;
  char c = 1;
  ssize_t ignored = ::write(g_pipe[1], &c, 1);
  (void)ignored;
  errno = saved;
}

// The session manager's request. Interaction is asked for once, and given back when done.
class ManagerRequest : public EndRequest {
 public:
  explicit ManagerRequest(QSessionManager& manager) : manager_(manager) {}
  ~ManagerRequest() override {
    if (allowed_ && *allowed_) manager_.release();
  }
  bool MayAsk() override {
    if (!allowed_) allowed_ = manager_.allowsInteraction();
    return *allowed_;
  }
  void Cancel() override { manager_.cancel(); }

 private:
  QSessionManager& manager_;
  std::optional<bool> allowed_;
};

void Deliver(EndRequest& request) {
  // A copy: the handler may end the watch.
  EndHandler handler = Handler();
  if (handler) handler(request);
}

void Stop() {
  auto& watch = Watching();
  if (!watch) return;
  QObject::disconnect(watch->manager);
  ::sigaction(SIGTERM, &watch->oldTerm, nullptr);
  if (watch->hup) ::sigaction(SIGHUP, &watch->oldHup, nullptr);
  // Not deleted at once: Stop may run inside the notifier's own signal.
  if (watch->notifier) {
    watch->notifier->setEnabled(false);
    watch->notifier->deleteLater();
  }
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  watch.reset();
}

std::function<void()>& Keeper() {
  static auto* keep = new std::function<void()>;
  return *keep;
}

QtMessageHandler g_earlierMessages = nullptr;

[[noreturn]] void EndOnLostConnection() {
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true) && Keeper()) {
    try {
      Keeper()();
    } catch (...) {
    }
  }
  ::_exit(1);
}

void OnIceIOError(IceConn) { EndOnLostConnection(); }

// The toolkit's only word of a broken display connection comes just before its exit(). The
// windows are read only on their own thread.
void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_earlierMessages) g_earlierMessages(type, context, text);
  if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) &&
      QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
    EndOnLostConnection();
}

}  // namespace

void WatchLostConnections(std::function<void()> keep) {
  Keeper() = std::move(keep);
  IceSetIOErrorHandler(OnIceIOError);
  QtMessageHandler earlier = qInstallMessageHandler(OnMessage);
  if (earlier != OnMessage) g_earlierMessages = earlier;
}

void WatchSessionEnd(EndHandler handler) {
  Stop();
  Handler() = std::move(handler);
  if (!Handler() || !qApp) return;
  Watch watch;
  if (auto* app = qobject_cast<QGuiApplication*>(qApp)) {
    watch.manager = QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager& manager) {
      ManagerRequest request(manager);
      Deliver(request);
    });
  }
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &watch.oldTerm);
    struct sigaction hup{};
    ::sigaction(SIGHUP, nullptr, &hup);
    if (hup.sa_handler != SIG_IGN) {
      ::sigaction(SIGHUP, &sa, &watch.oldHup);
      watch.hup = true;
    }
    watch.notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(watch.notifier, &QSocketNotifier::activated, [] {
      char buffer[16];
      bool any = false;
      while (::read(g_pipe[0], buffer, sizeof buffer) > 0) any = true;
      if (!any) return;
      SignalRequest request;
      Deliver(request);
    });
  }
  Watching() = std::move(watch);
}

}  // namespace platform::session

#include "accessories/TimeService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>

namespace {

QString SystemBusAddress() {
  QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
  return address.isEmpty() ? QStringLiteral("unix:path=/run/dbus/system_bus_socket") : address;
}

}  // namespace

void AdjustSystemClock(std::int64_t seconds, std::function<void(bool, const std::string&)> done) {
  // A connection of its own for each request: nothing of it outlives the answer.
  static int counter = 0;
  const QString name = QStringLiteral("orvane-timedate-%1").arg(++counter);
  QDBusConnection bus = QDBusConnection::connectToBus(SystemBusAddress(), name);
  if (!bus.isConnected()) {
    std::string reason = bus.lastError().message().toStdString();
    QDBusConnection::disconnectFromBus(name);
    done(false, reason.empty() ? "the system bus cannot be reached" : reason);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
      QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTime"));
  // Relative: the service adds the microseconds to the clock as it is when it acts. Interactive:
  // the service may ask the user for authorisation.
  call << qlonglong(seconds * 1000000) << true << true;
  call.setInteractiveAuthorizationAllowed(true);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 120000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, name, done](QDBusPendingCallWatcher*) {
    QDBusPendingReply<> reply = *watcher;
    const bool moved = !reply.isError();
    const std::string reason = moved ? std::string() : reply.error().message().toStdString();
    watcher->deleteLater();
    QDBusConnection::disconnectFromBus(name);
    done(moved, reason.empty() && !moved ? "the time service refused" : reason);
  });
}

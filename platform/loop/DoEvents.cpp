#include "platform/loop/DoEvents.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace platform::loop {

void DoEvents() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForEvents(int maxMilliseconds) {
  if (!QCoreApplication::instance()) return;
  if (maxMilliseconds <= 0) {
    DoEvents();
    return;
  }
  // The timer's own event ends the wait when nothing else comes first.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(maxMilliseconds);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool DoEventsUntil(const std::function<bool()>& condition, int maxMilliseconds) {
  if (!QCoreApplication::instance()) return condition();
  QDeadlineTimer deadline(maxMilliseconds < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(maxMilliseconds));
  while (!condition()) {
    if (deadline.hasExpired()) return condition();
    // Waits are sliced so a condition changed by something that wakes no loop is still seen.
    qint64 left = deadline.isForever() ? 1000 : deadline.remainingTime();
    WaitForEvents(int(std::clamp<qint64>(left, 1, 1000)));
  }
  return true;
}

}  // namespace platform::loop

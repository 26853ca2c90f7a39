#include "platform/loop/DoEvents.h"

#include <QCoreApplication>

namespace platform::loop {

void DoEvents() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace platform::loop

#include "platform/loop/Timer.h"

#include <QTimer>
#include <QtGlobal>

namespace platform::loop {

struct Timer::Impl {
  QTimer timer;
  long interval = 0;
  bool enabled = true;

  void Apply() {
    if (enabled && interval > 0)
      timer.start(static_cast<int>(interval));
    else
      timer.stop();
  }
};

Timer::Timer() : d_(std::make_unique<Impl>()) {
  d_->timer.setTimerType(Qt::PreciseTimer);
  d_->timer.callOnTimeout([this] {
    // Copy the handler: it may destroy this timer (a form closing itself on a tick).
    auto handler = TimerEvent;
    if (!handler) return;
    const std::string name = Name;  // for the warning, should the handler have destroyed us
    try {
      handler();
    } catch (...) {
      qWarning("Timer %s: a tick handler threw; the tick is dropped", name.c_str());
    }
  });
}

Timer::~Timer() = default;

long Timer::Interval() const { return d_->interval; }

void Timer::SetInterval(long milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds > 0x7fffffffL) milliseconds = 0x7fffffffL;
  d_->interval = milliseconds;
  d_->Apply();
}

bool Timer::Enabled() const { return d_->enabled; }

void Timer::SetEnabled(bool enabled) {
  if (enabled == d_->enabled) return;
  d_->enabled = enabled;
  d_->Apply();
}

}  // namespace platform::loop

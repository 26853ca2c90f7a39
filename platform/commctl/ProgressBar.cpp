#include "platform/commctl/ProgressBar.h"

#include <cmath>

#include <QProgressBar>
#include <QTimer>

namespace platform::commctl {

ProgressBar::ProgressBar(platform::ui::Container& container)
    : Control(container, new QProgressBar), bar_(static_cast<QProgressBar*>(Widget())) {
  bar_->setTextVisible(false);
  Apply();
}

// Qt's bar counts in whole steps: map Min..Max onto 0..10000.
void ProgressBar::Apply() {
  double span = max_ - min_;
  int steps = span > 0 ? int(std::lround((value_ - min_) / span * 10000.0)) : 0;
  if (bar_->minimum() == 0 && bar_->maximum() == 10000 && bar_->value() == steps) return;
  // QProgressBar paints itself at once on every change, and a transfer changes it many times
  // per message: the bar takes the value at once, but its painting is held and done at most
  // every kPaintInterval, which is as often as anyone can see it move.
  if (!holding_) {
    if (!bar_->updatesEnabled()) {
      bar_->setRange(0, 10000);
      bar_->setValue(steps);
      return;
    }
    holding_ = true;
    bar_->setUpdatesEnabled(false);
    const qint64 since = painted_.isValid() ? painted_.elapsed() : kPaintInterval;
    QTimer::singleShot(int(since >= kPaintInterval ? 0 : kPaintInterval - since), bar_, [this] {
      holding_ = false;
      painted_.start();
      bar_->setUpdatesEnabled(true);  // paints the bar with the window's next paint
    });
  }
  bar_->setRange(0, 10000);
  bar_->setValue(steps);
}

void ProgressBar::SetMin(double value) {
  if (value >= max_) return;
  min_ = value;
  if (value_ < min_) value_ = min_;
  Apply();
}

void ProgressBar::SetMax(double value) {
  if (value <= min_) return;
  max_ = value;
  if (value_ > max_) value_ = max_;
  Apply();
}

bool ProgressBar::SetValue(double value) {
  if (!(value >= min_ && value <= max_)) return false;
  value_ = value;
  Apply();
  return true;
}

}  // namespace platform::commctl

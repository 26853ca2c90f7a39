#include "platform/commctl/ProgressBar.h"

#include <cmath>

#include <QProgressBar>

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
  // QProgressBar paints itself at once on every change; a transfer changes it many times per
  // message, so the change is painted with the window's next paint instead (one paint for a
  // run of changes).
  const bool updates = bar_->updatesEnabled();
  bar_->setUpdatesEnabled(false);
  bar_->setRange(0, 10000);
  bar_->setValue(steps);
  bar_->setUpdatesEnabled(updates);
  if (updates) bar_->update();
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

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
  bar_->setRange(0, 10000);
  double span = max_ - min_;
  bar_->setValue(span > 0 ? int(std::lround((value_ - min_) / span * 10000.0)) : 0);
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

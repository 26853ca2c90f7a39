#pragma once
// Progress bar: Min, Max (0 and 100 unless set) and Value. A value outside Min..Max is refused
// and the bar keeps the value it had.
#include <QElapsedTimer>

#include "platform/ui/Control.h"

class QProgressBar;

namespace platform::commctl {

class ProgressBar : public platform::ui::Control {
 public:
  explicit ProgressBar(platform::ui::Container& container);
  double Min() const { return min_; }
  void SetMin(double value);
  double Max() const { return max_; }
  void SetMax(double value);
  double Value() const { return value_; }
  // Returns false (and changes nothing) for a value outside Min..Max.
  bool SetValue(double value);

 private:
  void Apply();
  QProgressBar* bar_;
  double min_ = 0, max_ = 100, value_ = 0;
  static constexpr qint64 kPaintInterval = 40;  // milliseconds
  bool holding_ = false;  // painting held until the timer lets it go
  QElapsedTimer painted_;
};

}  // namespace platform::commctl

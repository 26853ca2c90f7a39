#pragma once
// The Timer control: raises its Timer event every Interval milliseconds while Enabled. An
// interval of 0 means stopped. Ticks come from the one event loop, so they also arrive while a
// modal dialog runs its own loop. Setting Interval, or enabling a stopped timer, starts the
// count again from zero. The tick event is TimerEvent: a member may not share the class's name.
#include <memory>
#include <string>

#include "platform/loop/Event.h"

namespace platform::loop {

class Timer {
 public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  std::string Name;
  int Index = -1;  // position in a control array, -1 when not in one
  std::string Tag;

  long Interval() const;  // milliseconds; 0 = stopped
  void SetInterval(long milliseconds);
  bool Enabled() const;  // true unless switched off, as a new timer is
  void SetEnabled(bool enabled);

  Event<> TimerEvent;  // the Timer event (one tick)

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace platform::loop

#pragma once
// A plain shown window the controls under test sit in.
#include <chrono>
#include <functional>

#include <QApplication>
#include <QWidget>

#include "platform/ui/Control.h"

namespace orvane::test {

struct Host : platform::ui::Container {
  Host() {
    window.resize(640, 480);
    window.show();
  }
  QWidget* ContainerWidget() const override { return const_cast<QWidget*>(&window); }
  QWidget window;
};

// Processes events until `done` holds, for at most `ms` milliseconds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace orvane::test

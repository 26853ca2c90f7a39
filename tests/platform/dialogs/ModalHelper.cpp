/*
 * Polls from a timer that keeps firing inside a dialog's nested event loop, runs the test's action
 * once on the first modal widget, then watches that widget until it closes or five seconds have
 * passed since the call.
 */
#include "ModalHelper.h"

#include <chrono>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace orvane::test {

void WhenModalAppears(std::function<void(QWidget*)> act) {
  struct State {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool acted = false;
    QPointer<QWidget> target;
  };
  // Owned by the application, so a timer whose deletion never came is freed at the end.
  auto* timer = new QTimer(QCoreApplication::instance());
  auto state = std::make_shared<State>();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, state, act] {
    auto finish = [timer] {
      timer->stop();
      timer->deleteLater();
    };
    QWidget* modal = QApplication::activeModalWidget();
    if (!state->acted) {
      if (modal) {
        // Set before the action runs: the action may spin an event loop of its own, and a tick
        // arriving there must not run it again.
        state->acted = true;
        state->target = modal;
        act(modal);
        return;
      }
    } else if (!state->target || !state->target->isVisible()) {
      finish();
      return;
    }
    if (std::chrono::steady_clock::now() - state->started > std::chrono::seconds(5)) {
      finish();
      ADD_FAILURE() << (state->acted ? "A dialog was left open" : "No dialog appeared");
      if (auto* d = qobject_cast<QDialog*>(state->target ? state->target.data() : modal)) d->reject();
    }
  });
  timer->start();
}

}  // namespace orvane::test

/*
 * Keeps the flashing mark as a property of the top-level window, so a child widget reads and sets
 * the same state, and raises the hint through a replaceable alerter.
 */
#include "platform/tray/FlashWindow.h"

#include <QApplication>
#include <QVariant>

namespace platform::tray {
namespace {

const char kFlashingProperty[] = "orvaneFlashing";

Alerter& CurrentAlerter() {
  static Alerter alerter;
  return alerter;
}

}  // namespace

bool FlashWindow(QWidget* window, bool invert) {
  if (!window) return false;
  QWidget* top = window->window();
  bool was = top->property(kFlashingProperty).toBool();
  top->setProperty(kFlashingProperty, invert);
  if (invert) {
    // Without an alerter or a QApplication no hint is raised, but the mark has already changed.
    if (CurrentAlerter()) CurrentAlerter()(top, kFlashMilliseconds);
    else if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::alert(top, kFlashMilliseconds);
  }
  return was;
}

bool IsFlashing(QWidget* window) {
  return window && window->window()->property(kFlashingProperty).toBool();
}

Alerter SetAlerter(Alerter alerter) {
  Alerter previous = std::move(CurrentAlerter());
  CurrentAlerter() = std::move(alerter);
  return previous;
}

}  // namespace platform::tray

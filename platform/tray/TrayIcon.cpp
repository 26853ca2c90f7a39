/*
 * Keeps the picture, the tip and the added state itself and mirrors them to a QSystemTrayIcon
 * where there is a desktop. The return values follow the added state, not what the tray shows, so
 * the calls behave the same in a headless run. Activations come back through HandleActivation,
 * which turns each known one into a button press and release for MouseMessage.
 */
#include "platform/tray/TrayIcon.h"

#include <QGuiApplication>

#include "platform/text/Text.h"

namespace platform::tray {

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() {
  delete native_;  // hides it
}

std::string TrayIcon::CutTip(const std::string& tip) {
  if (tip.size() <= kMaxTipLength) return tip;
  // The limit counts bytes. tip[end] is the first byte to drop; if it continues a character, the
  // cut moves back to that character's first byte and the whole character goes. Text that is not
  // UTF-8 is cut right at the limit.
  std::size_t end = kMaxTipLength;
  // Back off over UTF-8 continuation bytes so no character is cut in two.
  if (platform::text::IsValidUtf8(tip)) {
    while (end > 0 && (static_cast<unsigned char>(tip[end]) & 0xC0) == 0x80) --end;
  }
  return tip.substr(0, end);
}

// Platforms without any desktop (tests, headless runs) have no tray to ask.
static bool HeadlessPlatform() {
  const QString name = QGuiApplication::platformName();
  return name == "offscreen" || name == "minimal";
}

// Empty means that the desktop is asked.
static std::optional<bool>& TrayAvailableOverride() {
  static std::optional<bool> available;
  return available;
}

std::optional<bool> TrayIcon::SetTrayAvailableForTesting(std::optional<bool> available) {
  std::optional<bool> previous = TrayAvailableOverride();
  TrayAvailableOverride() = available;
  return previous;
}

bool TrayIcon::TrayAvailable() {
  // The override comes first, so it also works without an application. Below, the desktop is asked
  // only once a QGuiApplication exists.
  if (TrayAvailableOverride()) return *TrayAvailableOverride();
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && !HeadlessPlatform() &&
         QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon* TrayIcon::Native() {
  // Made on first need, so a TrayIcon may be constructed before the application. The result can be
  // null, which callers must check.
  if (!native_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && !HeadlessPlatform()) {
    native_ = new QSystemTrayIcon();
    // With native_ as the context, deleting it ends the connection. The lambda holds this, so the
    // TrayIcon must stay at its address.
    QObject::connect(native_, &QSystemTrayIcon::activated, native_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       HandleActivation(reason, QGuiApplication::queryKeyboardModifiers());
                     });
  }
  return native_;
}

bool TrayIcon::Add(const QIcon& icon, const std::string& tip) {
  // A second Add replaces picture and tip but returns false.
  bool wasAdded = added_;
  icon_ = icon;
  tip_ = CutTip(tip);
  added_ = true;
  if (QSystemTrayIcon* n = Native()) {
    n->setIcon(icon_);
    n->setToolTip(platform::text::ToQString(tip_));
    if (!icon_.isNull()) n->show();  // a tray icon without a picture cannot be shown
  }
  return !wasAdded;
}

bool TrayIcon::ModifyTip(const std::string& tip) {
  tip_ = CutTip(tip);
  if (!added_) return false;
  if (QSystemTrayIcon* n = Native()) n->setToolTip(platform::text::ToQString(tip_));
  return true;
}

bool TrayIcon::ModifyIcon(const QIcon& icon) {
  icon_ = icon;
  if (!added_) return false;
  if (QSystemTrayIcon* n = Native()) {
    n->setIcon(icon_);
    // Shows an icon that was added without a picture and therefore stayed hidden.
    if (!icon_.isNull() && !n->isVisible()) n->show();
  }
  return true;
}

bool TrayIcon::Remove() {
  if (!added_) return false;
  added_ = false;
  // Uses native_ rather than Native(), so removing never creates an icon; the hidden one is kept
  // for the next Add.
  if (native_) native_->hide();
  return true;
}

void TrayIcon::HandleActivation(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers) {
  if (!added_) return;  // a late event for an icon already taken away
  int shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= kShiftMask;
  if (modifiers & Qt::ControlModifier) shift |= kCtrlMask;
  if (modifiers & Qt::AltModifier) shift |= kAltMask;
  int first = 0, second = 0;
  // A double click with Ctrl held raises kLeftButtonDoubleClick and then kLeftButtonUp, both with
  // kCtrlMask. Other reasons raise nothing.
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      first = kLeftButtonDown, second = kLeftButtonUp;
      break;
    case QSystemTrayIcon::DoubleClick:
      first = kLeftButtonDoubleClick, second = kLeftButtonUp;
      break;
    case QSystemTrayIcon::Context:
      first = kRightButtonDown, second = kRightButtonUp;
      break;
    case QSystemTrayIcon::MiddleClick:
      first = kMiddleButtonDown, second = kMiddleButtonUp;
      break;
    default:
      return;
  }
  platform::ui::Raise(MouseMessage, first, shift);
  // The handler may have removed the icon; the button still comes up, as on the desktop.
  platform::ui::Raise(MouseMessage, second, shift);
}

}  // namespace platform::tray

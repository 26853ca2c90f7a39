#pragma once
// The program's icon in the desktop's notification area. It keeps its state (added, tip, icon)
// whether or not the desktop has a tray, so a desktop without one (or the offscreen platform)
// changes nothing for the program. Mouse actions on the icon reach the owner as the mouse
// message codes of the tray callback, with the Shift/Ctrl/Alt state of that moment.
#include <optional>
#include <string>

#include <QIcon>
#include <QSystemTrayIcon>

#include "platform/ui/Control.h"

namespace platform::tray {

// Mouse message codes delivered through TrayIcon::MouseMessage.
enum TrayMessage : int {
  kMouseMove = 0x0200,
  kLeftButtonDown = 0x0201,
  kLeftButtonUp = 0x0202,
  kLeftButtonDoubleClick = 0x0203,
  kRightButtonDown = 0x0204,
  kRightButtonUp = 0x0205,
  kRightButtonDoubleClick = 0x0206,
  kMiddleButtonDown = 0x0207,
  kMiddleButtonUp = 0x0208,
};

// Bits of the shift argument, as mouse events carry them.
constexpr int kShiftMask = 1;
constexpr int kCtrlMask = 2;
constexpr int kAltMask = 4;

// The longest tip shown, in bytes; a longer one is cut (never inside a UTF-8 character).
constexpr std::size_t kMaxTipLength = 63;

class TrayIcon {
 public:
  TrayIcon();
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // (message, shift): one call per mouse message, in the order the desktop's tray would send
  // them: a click gives button down then up; a double click then gives double click and up.
  platform::ui::Event<int, int> MouseMessage;

  // Shows the icon with its tip. False when it was already added (tip and icon still change).
  bool Add(const QIcon& icon, const std::string& tip);
  // Change the tip or picture. The new value is kept even when the icon is not shown; false
  // then, as nothing visible changed.
  bool ModifyTip(const std::string& tip);
  bool ModifyIcon(const QIcon& icon);
  // Takes the icon away; false (and harmless) when it is not there.
  bool Remove();

  bool IsAdded() const { return added_; }
  const std::string& Tip() const { return tip_; }  // as shown (cut)
  QIcon Icon() const { return icon_; }
  // Whether the desktop has a notification area at all (offscreen and minimal platforms have
  // none). Where it has none, a window hidden "to the tray" could not be reached again.
  static bool TrayAvailable();
  // Tests stand in for the desktop: true a tray is there, false there is none, nullopt asks
  // the desktop again. Returns the setting it replaces, for the test to put back.
  static std::optional<bool> SetTrayAvailableForTesting(std::optional<bool> available);
  static std::string CutTip(const std::string& tip);

  // Turns one activation of the desktop's icon into mouse messages. Called for the icon's
  // activations; tests call it to stand in for a click.
  void HandleActivation(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers);

 private:
  QSystemTrayIcon* Native();

  QSystemTrayIcon* native_ = nullptr;
  bool added_ = false;
  std::string tip_;
  QIcon icon_;
};

// For tests: the desktop has a tray (or none) while the object lives, then as before.
class TrayAvailableForTesting {
 public:
  explicit TrayAvailableForTesting(bool available)
      : previous_(TrayIcon::SetTrayAvailableForTesting(available)) {}
  ~TrayAvailableForTesting() { TrayIcon::SetTrayAvailableForTesting(previous_); }
  TrayAvailableForTesting(const TrayAvailableForTesting&) = delete;
  TrayAvailableForTesting& operator=(const TrayAvailableForTesting&) = delete;

 private:
  std::optional<bool> previous_;
};

}  // namespace platform::tray

/*
 * Drives a single tray icon and records its last tip and picture in TrayIconData, from which
 * SetTrayIcon shows the picture.
 */
#include "core/Tray.h"

#include "mainwindow/frmMain.h"

TrayIconRecord TrayIconData;
int TrayIconIndex = 13;

platform::tray::TrayIcon& TrayIconObject() {
  static platform::tray::TrayIcon* icon = new platform::tray::TrayIcon();
  return *icon;
}

void AddTrayIcon(const std::string& tip, const QIcon& icon) {
  TrayIconData.Tip = platform::tray::TrayIcon::CutTip(tip);
  TrayIconData.Icon = icon;
  TrayIconIndex = 13;
  TrayIconObject().Add(icon, tip);
}

void SetTrayTip(const std::string& tip) {
  TrayIconData.Tip = platform::tray::TrayIcon::CutTip(tip);
  TrayIconObject().ModifyTip(tip);
}

void SetTrayIcon(int imageNumber) {
  if (platform::ui::IsSingleInstanceLoaded<frmMain>()) {
    auto& images = platform::ui::SingleInstance<frmMain>().imlToolbar;
    // Picture numbers start at 1. With 0 or a number past Count the former picture is shown again,
    // yet TrayIconIndex still takes the new number.
    if (imageNumber >= 1 && imageNumber <= images.Count()) TrayIconData.Icon = images.PictureAt(imageNumber);
  }
  TrayIconObject().ModifyIcon(TrayIconData.Icon);
  TrayIconIndex = imageNumber;
}

void RemoveTrayIcon() { TrayIconObject().Remove(); }

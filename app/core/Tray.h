#pragma once
// The program's one tray icon: its pictures are images of the main window's imlToolbar, and its
// mouse messages go to the handler the main window assigns to TrayIconObject().MouseMessage.
#include <string>

#include <QIcon>

#include "platform/tray/TrayIcon.h"

// The tray icon's state as last sent: tip, picture and whether it is shown.
struct TrayIconRecord {
  std::string Tip;
  QIcon Icon;
};
// The record as it stands.
extern TrayIconRecord TrayIconData;
// The imlToolbar image number shown in the tray (13 none unread, 12 unread, 9 new mail).
extern int TrayIconIndex;

// The platform icon behind the routines.
platform::tray::TrayIcon& TrayIconObject();

// Adds the icon with that tip and picture; TrayIconIndex becomes 13.
void AddTrayIcon(const std::string& tip, const QIcon& icon);
// Changes the tip (at most 63 characters are shown).
void SetTrayTip(const std::string& tip);
// Shows image `imageNumber` of frmMain's imlToolbar.
void SetTrayIcon(int imageNumber);
// Takes the icon away; a second call does nothing.
void RemoveTrayIcon();

#pragma once
// The main window's two plug-in menus ("&Plugins" start items, "&Current Server Type" check
// plug-ins) and the program-wide class tables behind them, rebuilt from the plug-in table. The
// main window's activation and the plug-in manager's Done both rebuild them this way.
class frmMain;

void RebuildPluginMenus(frmMain& f);

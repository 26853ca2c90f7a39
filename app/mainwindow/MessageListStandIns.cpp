// Message-list commands the menus and the toolbar call; the message list's own files carry them
// out. Until they are merged, each call is only noted.
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"

void frmMain::mnuDelete_Click() { RecordStandInCall("mnuDelete_Click"); }
void frmMain::mnuView_Click() { RecordStandInCall("mnuView_Click"); }
void frmMain::mnuAct_Click() { RecordStandInCall("mnuAct_Click"); }

// The accounts side of the main window: the account loader behind List1.
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"

void frmMain::List1_Click() { RecordStandInCall("List1_Click"); }

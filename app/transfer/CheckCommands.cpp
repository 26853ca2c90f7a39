// Check Mail and Check All Accounts: the transfer engine's commands on the main window.
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"

void frmMain::cmdCheckMail_Click() { RecordStandInCall("cmdCheckMail_Click"); }

void frmMain::mnuCheckAll_Click() { RecordStandInCall("mnuCheckAll_Click"); }

void frmMain::mnuQueue_Click() { RecordStandInCall("mnuQueue_Click"); }

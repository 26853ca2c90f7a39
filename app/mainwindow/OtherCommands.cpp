// The main window's commands that open the program's other windows. Those windows are not all
// built yet: until they are, a command only notes that it was asked for.
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"

void frmMain::mnuAddrBk_Click() { RecordStandInCall("mnuAddrBk_Click"); }
void frmMain::mnuSig_Click() { RecordStandInCall("mnuSig_Click"); }
void frmMain::mnuFilters_Click() { RecordStandInCall("mnuFilters_Click"); }
void frmMain::mnuOptions_Click() { RecordStandInCall("mnuOptions_Click"); }
void frmMain::mnuSearch_Click() { RecordStandInCall("mnuSearch_Click"); }
void frmMain::mnuTime_Click() { RecordStandInCall("mnuTime_Click"); }
void frmMain::mnuUpdate_Click() { RecordStandInCall("mnuUpdate_Click"); }
void frmMain::mnuSticky_Click() { RecordStandInCall("mnuSticky_Click"); }
void frmMain::mnuProtect_Click() { RecordStandInCall("mnuProtect_Click"); }
void frmMain::mnuCPass_Click() { RecordStandInCall("mnuCPass_Click"); }
void frmMain::mnuPSetup_Click() { RecordStandInCall("mnuPSetup_Click"); }
void frmMain::mnuAbout_Click() { RecordStandInCall("mnuAbout_Click"); }
void frmMain::cmdAbout_Click() { RecordStandInCall("cmdAbout_Click"); }
void frmMain::mnuSendSuggestion_Click() { RecordStandInCall("mnuSendSuggestion_Click"); }
void frmMain::mnuSendLog_Click() { RecordStandInCall("mnuSendLog_Click"); }
void frmMain::mnuZazaVav_Click() { RecordStandInCall("mnuZazaVav_Click"); }
void frmMain::mnuMove_Click() { RecordStandInCall("mnuMove_Click"); }

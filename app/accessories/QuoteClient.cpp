// The quote-of-the-day client on the main window's socket sckQuote.
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"

void frmMain::mnuGetQuote_Click() { RecordStandInCall("mnuGetQuote_Click"); }
void frmMain::mnuViewQuote_Click() { RecordStandInCall("mnuViewQuote_Click"); }

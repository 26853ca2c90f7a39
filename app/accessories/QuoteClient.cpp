// The quote-of-the-day client on the main window's socket sckQuote.
#include "accessories/QuoteClient.h"

#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"

std::string QuoteText;

void frmMain::mnuGetQuote_Click() { RecordStandInCall("mnuGetQuote_Click"); }
void frmMain::mnuViewQuote_Click() { RecordStandInCall("mnuViewQuote_Click"); }

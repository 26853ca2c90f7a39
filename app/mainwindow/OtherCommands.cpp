// The main window's commands that open the program's other windows. Each also notes that it was
// asked for (StandInCalls), which the menus' dispatch tests watch.
#include "accessories/NetworkAccessories.h"
#include "accessories/frmAbout.h"
#include "accessories/frmOptions.h"
#include "accessories/frmPassChange.h"
#include "accessories/frmStickies.h"
#include "composer/frmAddressBook.h"
#include "composer/frmSend.h"
#include "filters/frmFilters.h"
#include "filters/frmPlugins.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "viewer/frmSearch.h"

namespace ui = platform::ui;

void frmMain::mnuAddrBk_Click() { ShowAddressBookAnew(); }
// The filter and plug-in windows still note that they were asked for, as the menus' tests watch.
void frmMain::mnuFilters_Click() {
  RecordStandInCall("mnuFilters_Click");
  auto& filters = ui::SingleInstance<frmFilters>();
  filters.Show(ui::vbModeless);
  filters.SetFocus();
}
void frmMain::mnuOptions_Click() { RecordStandInCall("mnuOptions_Click"); ShowOptionsWindow(); }
void frmMain::mnuSearch_Click() {
  auto& search = ui::SingleInstance<frmSearch>();
  search.Show(ui::vbModeless);
  search.SetFocus();
}
void frmMain::mnuTime_Click() { RecordStandInCall("mnuTime_Click"); ShowTimeWindow(); }
void frmMain::mnuUpdate_Click() { RecordStandInCall("mnuUpdate_Click"); ShowUpdateWindow(); }
void frmMain::mnuSticky_Click() { RecordStandInCall("mnuSticky_Click"); NewSticky(); }
void frmMain::mnuCPass_Click() { RecordStandInCall("mnuCPass_Click"); ShowPasswordChanger(*this); }
void frmMain::mnuPSetup_Click() {
  RecordStandInCall("mnuPSetup_Click");
  ui::SingleInstance<frmPlugins>().Show(ui::vbModeless);
}
void frmMain::mnuAbout_Click() { RecordStandInCall("mnuAbout_Click"); ShowAboutBox(); }
void frmMain::cmdAbout_Click() { RecordStandInCall("cmdAbout_Click"); ShowAboutBox(); }

// The lock dialog works on the account selected in List1 and blocks the window until it closes.
void frmMain::mnuProtect_Click() { ui::SingleInstance<frmPassChange>().Show(ui::vbModal); }

void frmMain::mnuSendSuggestion_Click() {
  auto& compose = ui::NewForm<frmSend>();
  std::string body = "I want to submit the following suggestion/comment/bug:\r\n";
  compose.txtRecv.SetText(body);
  compose.txtTo.SetText(SuggestionAddress);
  compose.txtSubject.SetText("Orvane Suggestion");
  compose.Show(ui::vbModeless);
  compose.txtRecv.SetSelStart(long(compose.txtRecv.Text().size()));
  compose.txtRecv.SetSelLength(0);
  compose.txtRecv.SetFocus();
  compose.SetFocus();
  compose.Tag = std::to_string(List1.ListIndex());
}

// The program keeps no error log.
void frmMain::mnuSendLog_Click() {
  platform::dialogs::MsgBox("No logged errors have occured.", platform::dialogs::vbOKOnly);
}

void frmMain::mnuZazaVav_Click() {}
// Opening the submenu does nothing by itself; its items copy messages.
void frmMain::mnuMove_Click() {}

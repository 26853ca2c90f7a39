// The main window's menus and toolbar: what each item and button runs, the activation step that
// rebuilds the menus built from stored data (signatures, plug-ins, server types, the Send Mail
// nicknames), Help, and the plug-ins' start items.
#include "composer/AddressBookFile.h"
#include "composer/frmSend.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "filters/PluginMenus.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/plugins/Plugins.h"

namespace cc = platform::commctl;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

// Runs one part of a longer job and swallows whatever it throws, so a failure in one part doesn't
// keep the later ones from running. A return inside the lambda leaves only that part, not the
// method that called Step.
template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// A count read from a setting or table value; "" and anything that is not a number count as 0.
long CountOf(const std::string& text, long most) {
  auto v = WholeNumberInRange(text, 0, most);
  return v ? long(*v) : 0;
}

// Unloads every element of a menu array but the first.
void UnloadAllButFirst(ui::MenuArray& items) {
  for (int k : items.Indexes())
    if (k != items.LBound()) items.Unload(k);
}

}  // namespace

void frmMain::WireAccountsAndMenus() {
  WireAccounts();

  // Pairs a menu with the member function its click runs. It holds the menu by reference, so the
  // assignment in the loop below reaches the form's own menu.
  struct Item {
    ui::Menu& menu;
    void (frmMain::*handler)();
  };
  const Item items[] = {
      {mnuAddrBk, &frmMain::mnuAddrBk_Click},
      {mnuSig, &frmMain::mnuSig_Click},
      {mnuFilters, &frmMain::mnuFilters_Click},
      {mnuViewQuote, &frmMain::mnuViewQuote_Click},
      {mnuStart, &frmMain::mnuStart_Click},
      {mnuAMax, &frmMain::mnuAMax_Click},
      {mnuDEC, &frmMain::mnuDEC_Click},
      {mnuANo, &frmMain::mnuANo_Click},
      {mnuOptions, &frmMain::mnuOptions_Click},
      {mnuAct, &frmMain::mnuAct_Click},
      {mnuSendLog, &frmMain::mnuSendLog_Click},
      {mnuSendSuggestion, &frmMain::mnuSendSuggestion_Click},
      {mnuUpdate, &frmMain::mnuUpdate_Click},
      {mnuZazaVav, &frmMain::mnuZazaVav_Click},
      {mnuTime, &frmMain::mnuTime_Click},
      {mnuSticky, &frmMain::mnuSticky_Click},
      {mnuProtect, &frmMain::mnuProtect_Click},
      {mnuCPass, &frmMain::mnuCPass_Click},
      {mnuSearch, &frmMain::mnuSearch_Click},
      {mnuDelete, &frmMain::mnuDelete_Click},
      {mnuView, &frmMain::mnuView_Click},
      {mnuMove, &frmMain::mnuMove_Click},
      {mnuPSetup, &frmMain::mnuPSetup_Click},
      {mnuHelp, &frmMain::mnuHelp_Click},
      {mnuHelpOnOrvane, &frmMain::mnuHelpOnOrvane_Click},
      {mnuAbout, &frmMain::mnuAbout_Click},
  };
  for (const Item& item : items) {
    // The pointer is copied so that the lambda holds it by value: the items table is gone by the
    // time a click arrives.
    auto handler = item.handler;
    item.menu.Click = [this, handler] { (this->*handler)(); };
  }
  mnuPSep.Click = [this](int k) { mnuPSep_Click(k); };
  cmdAbout.Click = [this] { cmdAbout_Click(); };
  tlbMain.ButtonMenuClick = [this](cc::ButtonMenu& entry) { tlbMain_ButtonMenuClick(entry); };
}

// --- activation

void frmMain::Form_GotFocus() { MainWindowActive = true; }
// The flag lets lstEmails_MouseMove pull the focus to the list only while this window is active.
void frmMain::Form_LostFocus() { MainWindowActive = false; }

// Rebuilds the stored-data menus in separate Steps, so one that fails leaves the others to be
// done. The order matters in the signature part: the settings are repaired first, then read to
// fill the menu.
void frmMain::ActivationStep() {
  MainWindowActive = true;
  const int n = List1.ListIndex();
  const std::string defSigName = n >= 0 ? "DefSig" + std::to_string(n) : std::string();

  // The default-signature menu, from the signature editor's names.
  Step([&] { UnloadAllButFirst(mnuDefSigSep); });
  // A default of "False" would match no signature number below, so it becomes "0", the first
  // signature.
  Step([&] {
    if (n >= 0 && GetRegSetting(defSigName) == "False") SaveRegSetting(defSigName, "0");
  });
  Step([&] {
    std::string sig0 = GetRegSetting("Sig0"), nsig = GetRegSetting("NSig");
    // When either the first name or the count is missing, both are reset together, leaving one
    // signature called Standard as the selected account's default.
    if (sig0.empty() || sig0 == "False" || nsig.empty() || nsig == "False") {
      SaveRegSetting("Sig0", "Standard");
      SaveRegSetting("NSig", "1");
      if (n >= 0) SaveRegSetting(defSigName, "0");
    }
  });
  Step([&] {
    // Menu element k shows signature k - 1, because element 0 is the one kept by the unload. With
    // NSig "2", elements 1 and 2 take the captions in Sig0 and Sig1, and a default of "1" checks
    // element 2.
    const long count = CountOf(GetRegSetting("NSig"), 10000);
    const std::string defSig = n >= 0 ? GetRegSetting(defSigName) : std::string();
    for (long k = 1; k <= count; ++k) {
      ui::Menu& item = mnuDefSigSep.Load(int(k));
      item.SetCaption(GetRegSetting("Sig" + std::to_string(k - 1)));
      item.SetChecked(n >= 0 && defSig == std::to_string(k - 1));
    }
  });

  // The plug-in menus, from the plug-in table.
  Step([&] { RebuildPluginMenus(*this); });
  ActivatedOnce = true;
  // Without a selected account the step ends here: the server type marks and the nicknames keep
  // their last state.
  if (n < 0) return;

  // The selected account's server type.
  Step([&] {
    const std::string type = GetRegSetting("T" + std::to_string(n));
    mnuSSep[0].SetChecked(false);
    bool matched = false;
    for (int k : mnuSSep.Indexes()) {
      if (k == 0) continue;
      // Element k stands for CheckPluginClasses[k - 1], and the size test covers elements beyond
      // the table. Only the first match is checked, even if a class is listed twice.
      if (!matched && std::size_t(k - 1) < CheckPluginClasses.size() && CheckPluginClasses[k - 1] == type) {
        mnuSSep[k].SetChecked(true);
        matched = true;
      } else {
        mnuSSep[k].SetChecked(false);
      }
    }
    // Element 0 is the fallback, checked when the stored type matches no listed class.
    if (!matched) mnuSSep[0].SetChecked(true);
  });

  // The nicknames of the address book on the Send Mail button.
  Step([&] {
    cc::ToolbarButton* send = tlbMain.Buttons().Find("Send Mail");
    if (!send) return;
    // Cleared first, since this runs at each activation and would otherwise add the nicknames
    // again. Positions and keys count from 1: the first nickname gets position 1 and key "TB1".
    send->ButtonMenus().Clear();
    std::vector<std::string> nicknames = AddressBookNicknames();
    for (std::size_t k = 0; k < nicknames.size(); ++k)
      send->ButtonMenus().Add(int(k + 1), "TB" + std::to_string(k + 1), nicknames[k]);
  });
}

// --- toolbar

void frmMain::tlbMain_ButtonClick(cc::ToolbarButton& button) {
  try {
    // Buttons are told apart by key, so a key renamed on the toolbar must be renamed here too; an
    // unknown key does nothing.
    const std::string& key = button.Key();
    if (key == "Delete") mnuDelete_Click();
    else if (key == "Check Mail") cmdCheckMail_Click();
    else if (key == "Help") mnuHelpOnOrvane_Click();
    else if (key == "Save") mnuSave_Click();
    else if (key == "Send Mail") cmdSend_Click();
    else if (key == "Play Sound") cmdMMPlay_Click();
    else if (key == "Options") mnuOptions_Click();
    else if (key == "Sticky") mnuSticky_Click();
    else if (key == "IE") ShellOpen(ProductPageAddress);
    else if (key == "About") mnuAbout_Click();
    else if (key == "Hide") {
      // The button follows cmdHide's enabled state, so it can't hide the window while that command
      // is disabled.
      if (cmdHide.Enabled()) cmdHide_Click();
    }
  } catch (...) {
  }
}

void frmMain::tlbMain_ButtonMenuClick(cc::ButtonMenu& entry) {
  Step([&] {
    auto& compose = ui::NewForm<frmSend>();
    // The entry's text is the nickname itself, and it goes into To as it stands.
    compose.txtTo.SetText(entry.Text());
    compose.Show(ui::vbModeless);
  });
}

// --- Help

void frmMain::mnuHelpOnOrvane_Click() {
  Step([&] {
    // Joined without a separator, so HelpFolder has to end with one.
    const std::string file = HelpFolder + "Orvane Mail.chm";
    if (platform::files::FileExists(file)) {
      ShellOpen(file);
      return;
    }
    const std::string question = std::string("Help is not currently available. Preliminary help files will be posted on the web at ") +
                                 HelpWebAddress + ". Would you like to go there now?";
    if (dlg::MsgBox(question, dlg::vbYesNo | dlg::vbQuestion) == dlg::vbYes) ShellOpen(HelpWebAddress);
  });
}

void frmMain::mnuHelp_Click() { mnuHelpOnOrvane_Click(); }

// --- the Plug-ins menu's start items

void frmMain::mnuPSep_Click(int index) {
  // Element 0 has no plug-in behind it; index 1 is the first entry of StartPluginClasses.
  if (index <= 0) return;
  try {
    std::string progId;
    if (std::size_t(index - 1) < StartPluginClasses.size()) progId = StartPluginClasses[std::size_t(index - 1)];
    auto object = platform::plugins::CreateObject(progId);
    object->Invoke("start");
  } catch (...) {
    // A failure to create the object and a failure in its start call both end here. The user
    // clicked the item, so the error is shown rather than swallowed as in Step.
    dlg::MsgBox("There was an error activating the plugin. Make sure the plugin is still on your system.",
                dlg::vbOKOnly);
  }
}

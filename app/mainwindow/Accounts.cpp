// The accounts side of the main window: the account list, the loader that fills the selected
// account's fields, Add, Rename, Remove and Save, the account menus, the new-mail sound and the
// check interval, and the status-bar hints of the account controls.
#include <vector>

#include "composer/frmSend.h"
#include "core/Encr.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/StringTable.h"
#include "filters/frmFilters.h"
#include "mainwindow/AccountRemoval.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "transfer/SendQueue.h"
#include "viewer/frmDisp.h"
#include "viewer/frmSearch.h"

namespace dlg = platform::dialogs;
namespace ui = platform::ui;
namespace files = platform::files;

// An account is known only by its number n, which is both its row in List1 and the suffix of its
// settings ("E2", "P2" and so on belong to row 2). List1_Click copies those settings into the
// controls and mnuSave_Click writes the controls back, so edits in between live only in the
// window. AccountSoundFile carries the sound path between the two. AccountLoaded and
// LastAccountIndex say whose values the controls hold, and code that changes the numbering must
// clear AccountLoaded. Removal is the one action here that shifts numbers, so it also corrects the
// queue records and open windows that name an account.
std::string AccountSoundFile;

namespace {

constexpr const char* kRemoveWhileTransfer =
    "Mail is being checked or sent right now. Wait until it has finished, then remove the account.";
constexpr const char* kMailboxUnreadable =
    "The account's mailbox file could not be read, so its lock could not be checked. Nothing has been removed.";

// The word "False" counts as no value, just as an empty text does, so callers can fall back to a
// default in either case.
bool IsSet(const std::string& v) { return !v.empty() && v != "False"; }

// Swallows any exception, so one failing step does not keep the later ones from running. What the
// step did before it threw stays done.
template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

std::string Numbered(const char* name, long n) { return name + std::to_string(n); }

}  // namespace

void frmMain::ShowHint(const std::string& text) {
  Step([&] { StatusBar1.Panels()(3).SetText(text); });
}

// The handlers capture this window, so they must not be called after it is gone. The two menu
// arrays pass on the index of the clicked entry.
void frmMain::WireAccounts() {
  cmdAdd.Click = [this] { cmdAdd_Click(); };
  cmdRename.Click = [this] { cmdRename_Click(); };
  cmdRemove.Click = [this] { cmdRemove_Click(); };
  cmdSave.Click = [this] { cmdSave_Click(); };
  mnuSave.Click = [this] { mnuSave_Click(); };
  List1.DblClick = [this] { List1_DblClick(); };
  mnuSSep.Click = [this](int k) { mnuSSep_Click(k); };
  mnuSet.Click = [this] { mnuSet_Click(); };
  mnuDefSigSep.Click = [this](int k) { mnuDefSigSep_Click(k); };
  cmdMMBrowse.Click = [this] { cmdMMBrowse_Click(); };
  cmdMMNone.Click = [this] { cmdMMNone_Click(); };
  cmdMMPlay.Click = [this] { cmdMMPlay_Click(); };
  txtPass.GotFocus = [this] { txtPass_GotFocus(); };
  in.Click = [this] { in_Click(); };

  struct Hint {
    platform::ui::Control& control;
    std::string text;
  };
  const Hint hints[] = {
      {cmdAbout, "Bring up information about Orvane Mail"},
      {cmdAdd, "Click to add a new email box to the list"},
      {cmdHide, "Click to hide Orvane to the system tray"},
      {cmdMMBrowse, "Browse for sound file to be played when new mail arrives"},
      {cmdMMNone, "Click to remove the new mail sound and have no sound played when new mail arrives"},
      {cmdMMPlay, "Click to have the new mail sound played"},
      {cmdRemove, "Click to remove the selected email box"},
      {cmdRename, "Click to rename the selected email box"},
      {cmdSave, "Save the current email account settings"},
      {cmdSend, "Click to bring up a blank email you can fill in and send"},
      {List1, "Holds list of email boxes, click to select the current box"},
      {Text2, std::string("Your incoming mail server address, usually something like ") + PlaceholderPopHost},
      {txtName, "Name you want emails to appear as being sent from"},
      {txtPass, "Your password for retrieving email, shows up as *s when you type for security"},
      {txtReplyTo, "Email address you want messages to appear as being sent from, usually your email address"},
      {txtUser, "Your username for retrieving email, usually the part before the @ in an email address"},
  };
  for (const Hint& h : hints) {
    // The hints array ends with this method while the handlers run later, so each handler captures
    // its own copy of the text.
    std::string text = h.text;
    h.control.MouseMove = [this, text](int, int, float, float) { ShowHint(text); };
  }
  HScroll1.GotFocus = [this] { ShowHint("Use to set the interval between Orvane automatically checking mail"); };
}

// --- the account list

void frmMain::RebuildAccountList() {
  List1.Clear();
  // What was loaded belonged to a number that may now be another account.
  AccountLoaded = false;
  // The first unset name ends the list, which keeps row and account number equal. With "E0", "E1"
  // and "E3" set, only two rows appear, and "E3" stays out until "E2" exists.
  for (long i = 0;; ++i) {
    std::string name = GetRegSetting(Numbered("E", i));
    if (!IsSet(name)) break;
    // The leading space belongs to the row text only, not to the stored name; cmdRename_Click
    // takes it off again.
    List1.AddItem(" " + name);
  }
}

void frmMain::List1_Click() {
  const int selected = List1.ListIndex();
  if (selected < 0) return;
  const long n = selected;
  // A second click on the loaded account must not read the settings again, since that would
  // overwrite edits not yet saved.
  if (AccountLoaded && n == LastAccountIndex) return;
  // Set before the steps below, so a click for the same row raised while they run would return at
  // the test above.
  LastAccountIndex = n;
  AccountLoaded = true;

  Step([&] {
    std::string type = GetRegSetting(Numbered("T", n));
    mnuSSep[0].SetChecked(false);
    if (!ActivatedOnce) ActivationStep();
    bool matched = false;
    for (int k : mnuSSep.Indexes()) {
      if (k == 0) continue;
      // Menu entry k stands for CheckPluginClasses[k - 1], and entry 0 for no matching plug-in. A
      // type equal to CheckPluginClasses[1] therefore checks entry 2. The size test covers menu
      // entries that have no class behind them.
      bool same = std::size_t(k - 1) < CheckPluginClasses.size() && CheckPluginClasses[k - 1] == type;
      // Only the first match is checked, even if the same class is listed twice.
      mnuSSep[k].SetChecked(same && !matched);
      matched = matched || same;
    }
    if (!matched) mnuSSep[0].SetChecked(true);
  });
  // Emptied first because most steps below write only when a setting exists. Without this, the
  // previous account's user name, password or sound would stay and be saved under this account's
  // number.
  Step([&] {
    txtUser.SetText("");
    txtPass.SetText("");
    txtName.SetText("");
    Text2.SetText("");
    AccountSoundFile.clear();
  });
  Step([&] {
    std::string name = GetRegSetting(Numbered("N", n));
    // An account without its own name shows the general "Name" setting; the reply address below
    // falls back to "email" in the same way. A later Save stores the value shown as the account's
    // own.
    if (!IsSet(name)) name = GetRegSetting("Name");
    txtName.SetText(IsSet(name) ? name : std::string());
  });
  Step([&] {
    std::string reply = GetRegSetting(Numbered("R", n));
    if (!IsSet(reply)) reply = GetRegSetting("email");
    txtReplyTo.SetText(IsSet(reply) ? reply : std::string());
  });
  Step([&] {
    std::string user = GetRegSetting(Numbered("U", n));
    if (IsSet(user)) txtUser.SetText(user);
  });
  Step([&] {
    std::string stored = GetRegSetting(Numbered("P", n));
    if (IsSet(stored)) txtPass.SetText(DecodePassword(stored, false));
  });
  Step([&] {
    std::string interval = GetRegSetting(Numbered("I", n));
    // Anything but a whole number from 0 to 60 is shown as 0, so a stored "75" sets the bar to 0.
    auto minutes = IsSet(interval) ? WholeNumberInRange(interval, 0, 60) : std::nullopt;
    HScroll1.SetValue(minutes ? int(*minutes) : 0);
  });
  Step([&] {
    std::string server = GetRegSetting(Numbered("A", n));
    if (IsSet(server)) Text2.SetText(server);
  });
  Step([&] {
    std::string sound = GetRegSetting(Numbered("S", n));
    if (IsSet(sound)) AccountSoundFile = sound;
  });
  Step([&] {
    std::string def = GetRegSetting("Def");
    auto number = IsSet(def) ? WholeNumberInRange(def, 0, 2147483647) : std::nullopt;
    mnuSet.SetChecked(number && *number == n);
  });
  Step([&] { HScroll1_Change(); });
  Step([&] {
    bool found = false;
    std::string defSig = GetRegSetting(Numbered("DefSig", n), &found);
    // Loading an account that has no signature choice also writes one: "0", which is menu entry 1.
    if (!found) {
      defSig = "0";
      SaveRegSetting(Numbered("DefSig", n), defSig);
    }
    // The stored number is one less than the menu index: "2" checks entry 3. mnuDefSigSep_Click
    // stores it by the same rule.
    for (int k : mnuDefSigSep.Indexes())
      if (k > 0) mnuDefSigSep[k].SetChecked(std::to_string(k - 1) == defSig);
  });
  Step([&] {
    // The Outbox is recognised by its row text, leading space included, and has no server to
    // check. The disabled txtUser also tells List1_DblClick not to start a check.
    bool outbox = List1.List(int(n)) == LoadInterfaceText(20);
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{&Text2, &txtUser, &txtPass, &cmdCheckMail})
      c->SetEnabled(!outbox);
    mnuCheckMail.SetEnabled(!outbox);
  });
  Step([&] { RefreshMessageList(); });
}

void frmMain::List1_DblClick() {
  if (txtUser.Enabled()) cmdCheckMail_Click();
}

// --- Add, Rename, Remove

void frmMain::cmdAdd_Click() {
  std::string name = dlg::InputBox("Name of new entry?", "Add User", "");
  if (name.empty()) return;
  // Accounts are numbered without gaps from 0, so the row count is the next free number: with
  // three rows the new account is 3.
  const long n = List1.ListCount();
  SaveRegSetting(Numbered("E", n), name);
  SaveRegSetting(Numbered("T", n), "0");
  List1.AddItem(" " + name);
  List1.SetListIndex(int(n));
}

void frmMain::cmdRename_Click() {
  const int selected = List1.ListIndex();
  if (selected < 0) return;
  std::string current = List1.List(selected);
  if (!current.empty() && current[0] == ' ') current.erase(0, 1);
  std::string name = dlg::InputBox("Rename to what?", "Rename User", current);
  if (name.empty()) return;
  SaveRegSetting(Numbered("E", selected), name);
  // Rebuilding also clears AccountLoaded, so the next click on a row loads its fields afresh.
  RebuildAccountList();
  List1.SetListIndex(List1.ListCount() - 1);
}

// Works in three stages: checks that may refuse, the change of files and settings in
// AccountRemoval::Remove, then the correction of whatever in memory still uses the old numbers.
// Nothing in memory is renumbered for this removal unless the outcome is Removed.
void frmMain::cmdRemove_Click() {
  const int selected = List1.ListIndex();
  if (selected < 0) return;
  // Taken once: the boxes below run the event loop, and the selection may change meanwhile.
  const long n = selected;
  // A Send, Queue or send plug-in of a compose window holds its account's number meanwhile, and
  // so does a check through a plug-in until its messages are stored.
  auto transferRuns = [this] {
    return Transfer.ExchangeRunning() || Transfer.PluginCheckRunning() || frmSend::AnyWindowSending();
  };
  if (transferRuns()) {
    dlg::MsgBox(kRemoveWhileTransfer, dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }
  const std::string mailbox = MailboxFilePath(n, 2);
  // An account without a mailbox file has no lock to check and goes straight to the question.
  if (files::FileExists(mailbox)) {
    auto bytes = files::ReadWholeFile(mailbox);
    if (!bytes) {
      dlg::MsgBox(kMailboxUnreadable, dlg::vbOKOnly | dlg::vbExclamation);
      return;
    }
    if (!CheckMailboxLock(n, *bytes)) return;
  }
  if (dlg::MsgBox("Delete selected user and all their emails?", dlg::vbOKCancel) != dlg::vbOK) return;
  // An automatic check may have started while the question was open.
  if (transferRuns()) {
    dlg::MsgBox(kRemoveWhileTransfer, dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }
  // Counted only after the boxes, because the list may have changed while they were open; the next
  // line gives up if row n no longer exists.
  const long last = List1.ListCount() - 1;
  if (n > last) return;
  // Stores not yet forced to the disk, or cut short by a crash, are settled first: what notes
  // them names the files by their numbers, which change below.
  bool settled = OrvaneMsgIO::FlushStoredMessages();
  // Accounts below n keep their numbers and need no settling. For n = 1 and last = 3 this covers
  // 1, 2 and 3, and the first failure ends the loop and the removal.
  for (long i = n; settled && i <= last; ++i) settled = OrvaneMsgIO::RecoverInterruptedStores(i);
  if (!settled) {
    dlg::MsgBox("The mail files could not be written, so the account has not been removed.",
                dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }

  // Files and settings change together, or not at all: a removal cut off by a kill is taken
  // back or finished at the next start.
  AccountRemoval::Result removal = AccountRemoval::Remove(n, last);
  // An earlier removal finished first renumbered copies that records in memory may name.
  if (!removal.earlierCopyIds.empty()) Step([&] { FollowRenumberedCopies(removal.earlierCopyIds); });
  // Handled apart from the other failures because its text describes what the earlier removal
  // left, not what went wrong with this one.
  if (removal.outcome == AccountRemoval::Outcome::EarlierRemovalUnfinished) {
    dlg::MsgBox("An earlier account removal is not finished, so this account has not been removed. " +
                    AccountRemoval::UnfinishedText(removal.unfinished),
                dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }
  if (removal.outcome != AccountRemoval::Outcome::Removed) {
    std::string text;
    switch (removal.outcome) {
      case AccountRemoval::Outcome::FileNotMoved:
        text = "The mail file \"" + removal.failedFile + "\" could not be renumbered" +
               (removal.lockProblem.empty() ? std::string() : " (" + removal.lockProblem + ")") +
               ", so the account has not been removed.";
        break;
      case AccountRemoval::Outcome::FolderNotSynced:
        text = "The mail files could not be written to the disk, so the account has not been removed.";
        break;
      case AccountRemoval::Outcome::FilterFileNotRead:
        text = "The filter file could not be read, so the account has not been removed.";
        break;
      // Covers SettingsNotWritten, the one outcome left at this point.
      default:
        text = "The settings could not be written, so the account has not been removed.";
        break;
    }
    if (!removal.putBack)
      text += " Some of the mail files could not be given their old names back; check the data folder. Orvane "
              "tries again when it next starts.";
    dlg::MsgBox(text, dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }

  // The messages shown may belong to the removed account or to one whose number has changed.
  Step([&] { lstEmails.ListItems().Clear(); });
  AccountLoaded = false;
  if (n == last) {
    RebuildAccountList();
  } else {
    // Taking the row out moves the later rows up by one, which matches their new numbers: after
    // removing 1, the former account 2 is row 1.
    List1.RemoveItem(int(n));
    // Cleared again in case taking the row out raised a click that loaded an account.
    AccountLoaded = false;
  }
  // What waits to be sent in memory follows its account's new number, as the copies did.
  Step([&] { RenumberQueuedRecords(n, removal.newCopyIds); });
  // So do the open windows that name an account (one may have been opened for the removed
  // account while the question was open): a compose window or viewer of the removed account
  // goes out through none.
  for (ui::Form* form : ui::Form::LoadedForms()) {
    if (auto* compose = dynamic_cast<frmSend*>(form))
      compose->Tag = frmSend::TagAfterRemoval(compose->Tag, n);
    else if (auto* viewer = dynamic_cast<frmDisp*>(form))
      viewer->Tag = frmSend::TagAfterRemoval(viewer->Tag, n);
  }
  // With no account left this is -1, which selects nothing.
  List1.SetListIndex(List1.ListCount() - 1);
  if (ui::IsSingleInstanceLoaded<frmFilters>()) Step([&] { ui::SingleInstance<frmFilters>().FollowAccountRemoval(n); });
  if (ui::IsSingleInstanceLoaded<frmSearch>()) Step([&] { ui::SingleInstance<frmSearch>().FollowAccountRemoval(n); });
  if (!removal.filtersLostTarget.empty()) {
    dlg::MsgBox("The account has been removed. " + AccountRemoval::LostTargetText(removal.filtersLostTarget),
                dlg::vbOKOnly | dlg::vbExclamation);
    // Called only after the box is closed, so a kill while it is open leaves the note and the user
    // can still be told at the next start.
    AccountRemoval::LostTargetsShown();
  }
  if (removal.unfinished.Any())
    dlg::MsgBox("The account has been removed, but not everything is done yet. " +
                    AccountRemoval::UnfinishedText(removal.unfinished),
                dlg::vbOKOnly | dlg::vbExclamation);
}

// --- Save and the account menus

void frmMain::mnuSave_Click() {
  // Saves under the selected row's number, so the controls must hold that row's values, as
  // List1_Click leaves them.
  const int selected = List1.ListIndex();
  if (selected < 0) return;
  const long n = selected;
  SaveRegSetting(Numbered("U", n), txtUser.Text());
  Step([&] {
    std::string password = txtPass.Text();
    // An emptied field deliberately clears the stored password, unlike a failed encoding below,
    // which leaves it alone.
    if (password.empty()) {
      SaveRegSetting(Numbered("P", n), "");
      return;
    }
    bool failed = false;
    std::string stored = EncodePassword(password, &failed);
    // A password that could not be protected keeps the one stored before (the user was told).
    if (!failed && !stored.empty()) SaveRegSetting(Numbered("P", n), stored);
  });
  SaveRegSetting(Numbered("I", n), std::to_string(HScroll1.Value()));
  SaveRegSetting(Numbered("A", n), Text2.Text());
  SaveRegSetting(Numbered("S", n), AccountSoundFile);
  SaveRegSetting(Numbered("R", n), txtReplyTo.Text());
  SaveRegSetting(Numbered("N", n), txtName.Text());
  // Stays "False" when entry 0 is checked. On loading, that matches no plug-in class, so entry 0
  // is checked again.
  std::string type = "False";
  for (int k : mnuSSep.Indexes()) {
    if (k > 0 && mnuSSep[k].Checked() && std::size_t(k - 1) < CheckPluginClasses.size()) {
      type = CheckPluginClasses[k - 1];
      break;
    }
  }
  SaveRegSetting(Numbered("T", n), type);
}

void frmMain::cmdSave_Click() { mnuSave_Click(); }

// Makes the entries exclusive but stores nothing; the choice reaches the "T" setting only with
// Save. The default account and the default signature are stored at once.
void frmMain::mnuSSep_Click(int index) {
  if (!mnuSSep.Exists(index)) return;
  for (int k : mnuSSep.Indexes()) mnuSSep[k].SetChecked(false);
  mnuSSep[index].SetChecked(true);
}

void frmMain::mnuSet_Click() {
  const int selected = List1.ListIndex();
  if (selected < 0) return;
  SaveRegSetting("Def", std::to_string(selected));
  mnuSet.SetChecked(true);
}

void frmMain::mnuDefSigSep_Click(int index) {
  if (index <= 0 || !mnuDefSigSep.Exists(index)) return;
  if (mnuDefSigSep[index].Checked()) return;
  for (int k : mnuDefSigSep.Indexes())
    if (k > 0) mnuDefSigSep[k].SetChecked(false);
  mnuDefSigSep[index].SetChecked(true);
  const int selected = List1.ListIndex();
  // Entry 3 is stored as "2", the reverse of the loader's rule. Without a selected account only
  // the check mark moves.
  if (selected >= 0) SaveRegSetting(Numbered("DefSig", selected), std::to_string(index - 1));
}

// --- the new-mail sound

void frmMain::cmdMMBrowse_Click() {
  Comm.Flags = platform::dialogs::cdlOFNHideReadOnly;
  Comm.Filter = "All Files (*.*)|*.*|Sound Files (*.wav)|*.wav";
  // Filters are counted from 1, so 2 offers the *.wav files first.
  Comm.FilterIndex = 2;
  Comm.FileName = AccountSoundFile;
  // Cancelling keeps the sound chosen before. A new choice is held in memory until Save and is
  // lost if another account is loaded first.
  if (Comm.ShowOpen() && !Comm.FileName.empty()) AccountSoundFile = Comm.FileName;
}

void frmMain::cmdMMNone_Click() { AccountSoundFile.clear(); }

void frmMain::cmdMMPlay_Click() {
  // Plays the sound currently chosen, saved or not.
  if (!AccountSoundFile.empty()) PlaySoundFile(AccountSoundFile);
}

void frmMain::txtPass_GotFocus() {
  // Selects the whole password, so that typing replaces it instead of adding to it.
  txtPass.SetSelStart(0);
  txtPass.SetSelLength(int(txtPass.Text().size()));
}

void frmMain::in_Click() {
  const int selected = List1.ListIndex();
  // Uses the same row-text test as the loader, so the entry shows only while the Outbox is
  // selected; with no selection it is hidden.
  mnuQueue.SetVisible(selected >= 0 && List1.List(selected) == LoadInterfaceText(20));
}

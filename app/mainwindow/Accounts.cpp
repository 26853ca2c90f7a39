// The accounts side of the main window: the account list, the loader that fills the selected
// account's fields, Add, Rename, Remove and Save, the account menus, the new-mail sound and the
// check interval, and the status-bar hints of the account controls.
#include <vector>

#include "core/Encr.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/StringTable.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "transfer/SendQueue.h"

namespace dlg = platform::dialogs;
namespace files = platform::files;

std::string AccountSoundFile;

namespace {

// The per-account values that move with an account when the ones before it are removed, and the
// order in which a removed account's values go.
const char* const kMovedValues[] = {"E", "A", "P", "I", "S", "U", "R", "T", "N", "DefSig"};
const char* const kRemovedValues[] = {"N", "E", "A", "P", "U", "S", "I", "R", "T", "DefSig"};

constexpr const char* kRemoveWhileTransfer =
    "Mail is being checked or sent right now. Wait until it has finished, then remove the account.";
constexpr const char* kMailboxUnreadable =
    "The account's mailbox file could not be read, so its lock could not be checked. Nothing has been removed.";

bool IsSet(const std::string& v) { return !v.empty() && v != "False"; }

template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

std::string Numbered(const char* name, long n) { return name + std::to_string(n); }

RegistryRoot SettingsRootKey() { return PerUserSettings ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

void RemoveAccountValues(long n) {
  for (const char* v : kRemovedValues) RegRemoveValue(SettingsRootKey(), kSettingsKey, Numbered(v, n));
}

std::string FileName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renames that can be taken back: a removal renumbers every store file first, and puts them all
// back when one of them cannot be moved.
class FileMoves {
 public:
  bool Move(const std::string& from, const std::string& to) {
    if (!files::RenameNoReplace(from, to)) {
      failed_ = FileName(from);
      return false;
    }
    done_.emplace_back(from, to);
    return true;
  }
  // Puts every moved file back, the last first; false when one cannot go back.
  bool Undo() {
    bool ok = true;
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) ok = files::RenameNoReplace(it->second, it->first) && ok;
    done_.clear();
    return ok;
  }
  const std::string& Failed() const { return failed_; }

 private:
  std::vector<std::pair<std::string, std::string>> done_;
  std::string failed_;
};

// A name next to `path` that nothing has yet.
std::string AsideName(const std::string& path) {
  std::string aside = path + ".removed";
  for (int k = 2; files::FileExists(aside) || files::FolderExists(aside); ++k) aside = path + ".removed" + std::to_string(k);
  return aside;
}

}  // namespace

void frmMain::ShowHint(const std::string& text) {
  Step([&] { StatusBar1.Panels()(3).SetText(text); });
}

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
  for (long i = 0;; ++i) {
    std::string name = GetRegSetting(Numbered("E", i));
    if (!IsSet(name)) break;
    List1.AddItem(" " + name);
  }
}

void frmMain::List1_Click() {
  const int selected = List1.ListIndex();
  if (selected < 0) return;
  const long n = selected;
  if (AccountLoaded && n == LastAccountIndex) return;
  LastAccountIndex = n;
  AccountLoaded = true;

  Step([&] {
    std::string type = GetRegSetting(Numbered("T", n));
    mnuSSep[0].SetChecked(false);
    if (!ActivatedOnce) ActivationStep();
    bool matched = false;
    for (int k : mnuSSep.Indexes()) {
      if (k == 0) continue;
      bool same = std::size_t(k - 1) < CheckPluginClasses.size() && CheckPluginClasses[k - 1] == type;
      mnuSSep[k].SetChecked(same && !matched);
      matched = matched || same;
    }
    if (!matched) mnuSSep[0].SetChecked(true);
  });
  Step([&] {
    txtUser.SetText("");
    txtPass.SetText("");
    txtName.SetText("");
    Text2.SetText("");
    AccountSoundFile.clear();
  });
  Step([&] {
    std::string name = GetRegSetting(Numbered("N", n));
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
    if (!found) {
      defSig = "0";
      SaveRegSetting(Numbered("DefSig", n), defSig);
    }
    for (int k : mnuDefSigSep.Indexes())
      if (k > 0) mnuDefSigSep[k].SetChecked(std::to_string(k - 1) == defSig);
  });
  Step([&] {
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
  RebuildAccountList();
  List1.SetListIndex(List1.ListCount() - 1);
}

void frmMain::cmdRemove_Click() {
  const int selected = List1.ListIndex();
  if (selected < 0) return;
  // Taken once: the boxes below run the event loop, and the selection may change meanwhile.
  const long n = selected;
  auto transferRuns = [this] { return Transfer.ExchangeRunning(); };
  if (transferRuns()) {
    dlg::MsgBox(kRemoveWhileTransfer, dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }
  const std::string mailbox = MailboxFilePath(n, 2);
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
  const long last = List1.ListCount() - 1;
  if (n > last) return;
  // Stores not yet forced to the disk, or cut short by a crash, are settled first: what notes
  // them names the files by their numbers, which change below.
  bool settled = OrvaneMsgIO::FlushStoredMessages();
  for (long i = n; settled && i <= last; ++i) settled = OrvaneMsgIO::RecoverInterruptedStores(i);
  if (!settled) {
    dlg::MsgBox("The mail files could not be written, so the account has not been removed.",
                dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }

  // The store files first, every one moved without replacing anything: the removed account's
  // files aside, then each later account's down by one. Until all of them have moved, nothing
  // else has changed, so a failure puts the files back and leaves the account as it was.
  FileMoves moves;
  std::vector<std::string> aside;
  bool moved = true;
  for (int kind : {2, 1}) {
    std::string path = MailboxFilePath(n, kind);
    if (!files::FileExists(path)) continue;
    std::string to = AsideName(path);
    if (!moves.Move(path, to)) {
      moved = false;
      break;
    }
    aside.push_back(to);
  }
  for (long i = n; moved && i < last; ++i) {
    for (int kind : {2, 1}) {
      std::string from = MailboxFilePath(i + 1, kind);
      if (!files::FileExists(from)) continue;
      if (!moves.Move(from, MailboxFilePath(i, kind))) {
        moved = false;
        break;
      }
    }
  }
  // The new names reach the disk before the settings that go with them: after a power cut the
  // settings and the files must not disagree.
  if (moved && !files::SyncFolder(UserDataDir)) {
    bool back = moves.Undo();
    files::SyncFolder(UserDataDir);
    std::string text = "The mail files could not be written to the disk, so the account has not been removed.";
    if (!back) text += " Some of the mail files could not be given their old names back; check the data folder.";
    dlg::MsgBox(text, dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }
  if (!moved) {
    bool back = moves.Undo();
    std::string text = "The mail file \"" + moves.Failed() +
                       "\" could not be renumbered, so the account has not been removed.";
    if (!back) text += " Some of the other mail files could not be given their old names back; check the data folder.";
    dlg::MsgBox(text, dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }
  for (const std::string& path : aside) files::DeleteFile(path);

  // Then the settings, in step with the files.
  RemoveAccountValues(n);
  for (long i = n; i <= last; ++i) {
    for (const char* v : kMovedValues) {
      bool found = false;
      std::string value = GetRegSetting(Numbered(v, i + 1), &found);
      if (found) SaveRegSetting(Numbered(v, i), value);
      else RegRemoveValue(SettingsRootKey(), kSettingsKey, Numbered(v, i));
    }
  }
  RemoveAccountValues(last);
  // The default account stays the same account.
  Step([&] {
    bool found = false;
    std::string def = GetRegSetting("Def", &found);
    auto d = found ? WholeNumberInRange(def, 0, 2147483647) : std::nullopt;
    if (d && *d > n) SaveRegSetting("Def", std::to_string(*d - 1));
    else if (d && *d == n) RegRemoveValue(SettingsRootKey(), kSettingsKey, "Def");
  });

  Step([&] { lstEmails.ListItems().Clear(); });
  AccountLoaded = false;
  if (n == last) {
    RebuildAccountList();
  } else {
    List1.RemoveItem(int(n));
    AccountLoaded = false;
  }
  // What waits to be sent follows its account's new number (the list matches the files again).
  Step([&] { RenumberQueuedAccounts(n); });
  List1.SetListIndex(List1.ListCount() - 1);
}

// --- Save and the account menus

void frmMain::mnuSave_Click() {
  const int selected = List1.ListIndex();
  if (selected < 0) return;
  const long n = selected;
  SaveRegSetting(Numbered("U", n), txtUser.Text());
  Step([&] {
    std::string password = txtPass.Text();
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
  if (selected >= 0) SaveRegSetting(Numbered("DefSig", selected), std::to_string(index - 1));
}

// --- the new-mail sound

void frmMain::cmdMMBrowse_Click() {
  Comm.Flags = platform::dialogs::cdlOFNHideReadOnly;
  Comm.Filter = "All Files (*.*)|*.*|Sound Files (*.wav)|*.wav";
  Comm.FilterIndex = 2;
  Comm.FileName = AccountSoundFile;
  if (Comm.ShowOpen() && !Comm.FileName.empty()) AccountSoundFile = Comm.FileName;
}

void frmMain::cmdMMNone_Click() { AccountSoundFile.clear(); }

void frmMain::cmdMMPlay_Click() {
  if (!AccountSoundFile.empty()) PlaySoundFile(AccountSoundFile);
}

void frmMain::txtPass_GotFocus() {
  txtPass.SetSelStart(0);
  txtPass.SetSelLength(int(txtPass.Text().size()));
}

void frmMain::in_Click() {
  const int selected = List1.ListIndex();
  mnuQueue.SetVisible(selected >= 0 && List1.List(selected) == LoadInterfaceText(20));
}

// The accounts side of the main window: the loader, Add, Rename, Remove, Save, the account menus,
// the new-mail sound, the interval and the hints.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "accessories/frmPassword.h"
#include "core/Encr.h"
#include "mainwindow/AccountsFixture.h"

using orvane::test::AccountsTest;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;
namespace dlg = platform::dialogs;
namespace files = platform::files;

namespace {

// Drives the main window's account commands against a private settings store and data folder, then
// compares stored values, store files and visible fields. Most tests store accounts, rebuild the
// list, select an entry and queue the expected dialog answers before the click that asks for them.
// Settings are named by a prefix plus the account number, so a removal has to move both values and
// files down by one. The helpers give each account different content, so a value that lands under
// the wrong number is noticed.
const char* const kAccountLetters[] = {"E", "T", "N", "R", "U", "P", "I", "A", "S", "DefSig"};

// Distinct values and store files for account i, so any mix-up shows.
void StoreFullAccount(int i, const std::string& name) {
  std::string n = std::to_string(i);
  SaveRegSetting("E" + n, name);
  SaveRegSetting("T" + n, i == 2 ? "" : "False");  // an empty value moves too
  SaveRegSetting("N" + n, "Name " + n);
  SaveRegSetting("R" + n, "box" + n + "@example.com");
  SaveRegSetting("U" + n, "user" + n);
  // The NE prefix marks a password stored as plain text; the window shows it without the prefix,
  // so account 2 shows "pass2".
  SaveRegSetting("P" + n, "NEpass" + n);
  SaveRegSetting("I" + n, std::to_string(10 + i));
  SaveRegSetting("A" + n, "pop" + n + ".example.com");
  SaveRegSetting("S" + n, "/sounds/" + n + ".wav");
  SaveRegSetting("DefSig" + n, std::to_string(i));
  // The explicit length keeps the zero byte from ending the string. Control bytes, a line break
  // and 0xff would expose a move that treats the file as text.
  const std::string odd("\x05\x06\r\n\x00\xff", 6);
  // The last byte also differs by account: 'A' for 0, 'B' for 1, 'C' for 2. The index file ends in
  // three bytes of value i instead.
  WriteFileBytes(MailboxFilePath(i, 2), "mailbox of " + name + odd + std::string(1, char('A' + i)));
  WriteFileBytes(MailboxFilePath(i, 1), "index of " + name + std::string(3, char(i)));
}

// Keys carry no account number, so the values of account 2 before a removal can be compared
// directly with those of account 1 after it. A missing value gets no entry while an empty one
// does, which keeps the two cases apart.
std::map<std::string, std::string> AccountValues(int i) {
  std::map<std::string, std::string> out;
  for (const char* v : kAccountLetters) {
    bool found = false;
    std::string value = GetRegSetting(v + std::to_string(i), &found);
    if (found) out[v] = value;
  }
  return out;
}

}  // namespace

TEST_F(AccountsTest, RemovingTheMiddleAccountMovesTheLastOneDownByteForByte) {
  for (int i = 0; i < 3; ++i) StoreFullAccount(i, i == 0 ? "Outbox" : i == 1 ? "Home" : "Work");
  // The default names account 2, which becomes number 1, so the stored number has to drop from 2
  // to 1 as well.
  SaveRegSetting("Def", "2");
  // Captured before the removal, because afterwards number 2 no longer exists to compare with.
  const auto lastValues = AccountValues(2);
  const std::string lastMailbox = ReadFileBytes(MailboxFilePath(2, 2));
  const std::string lastIndex = ReadFileBytes(MailboxFilePath(2, 1));
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  f.cmdRemove_Click();

  EXPECT_EQ(AccountValues(1), lastValues);
  EXPECT_TRUE(AccountValues(2).empty());
  EXPECT_EQ(ReadFileBytes(MailboxFilePath(1, 2)), lastMailbox);
  EXPECT_EQ(ReadFileBytes(MailboxFilePath(1, 1)), lastIndex);
  EXPECT_FALSE(files::FileExists(MailboxFilePath(2, 2)));
  EXPECT_FALSE(files::FileExists(MailboxFilePath(2, 1)));
  // Nothing of the removed account is left, and account 0 is untouched.
  auto left = DataFiles();
  // Two accounts remain with a mailbox and an index each, which makes four; any leftover or
  // temporary file would raise the count.
  EXPECT_EQ(left.size(), 4u);
  EXPECT_EQ(AccountValues(0).at("U"), "user0");
  // The default stays with the account it named.
  EXPECT_EQ(GetRegSetting("Def"), "1");

  ASSERT_EQ(f.List1.ListCount(), 2);
  // The list puts a space before each name, though the stored name has none.
  EXPECT_EQ(f.List1.List(1), " Work");
  EXPECT_EQ(f.List1.ListIndex(), 1);
  EXPECT_EQ(f.txtUser.Text(), "user2");
  EXPECT_EQ(f.txtPass.Text(), "pass2");
  EXPECT_EQ(f.Text2.Text(), "pop2.example.com");
}

// Removing 1 of four accounts moves 2 to 1 and 3 to 2. Account 2 lacks its server value and its
// index file, and both gaps must move with it: neither the removed account's old data nor account
// 3's may show up under number 1.
TEST_F(AccountsTest, AMissingValueOfALaterAccountIsNotFilledFromAnother) {
  for (int i = 0; i < 4; ++i) StoreFullAccount(i, "Box" + std::to_string(i));
  RegRemoveValue(HKEY_LOCAL_MACHINE, kSettingsKey, "A2");
  files::DeleteFile(MailboxFilePath(2, 1));
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  // Starts as true so that the check passes only if the lookup itself reports the value missing.
  bool found = true;
  GetRegSetting("A1", &found);
  EXPECT_FALSE(found);
  EXPECT_FALSE(files::FileExists(MailboxFilePath(1, 1)));
  // The text and the three bytes of value 3 show that this index came from account 3, although
  // account 2 had none to make way for it.
  EXPECT_EQ(ReadFileBytes(MailboxFilePath(2, 1)), "index of Box3" + std::string(3, char(3)));
  EXPECT_EQ(GetRegSetting("A2"), "pop3.example.com");
  // Three accounts are left, and the last of them, formerly number 3, is selected and loaded.
  EXPECT_EQ(f.List1.ListIndex(), 2);
  EXPECT_EQ(f.txtUser.Text(), "user3");
}

// One way to make the renumbering fail. A null failOnFrom installs no hook, so the planted folder
// alone has to cause the failure.
struct FailedRenameCase {
  const char* what;
  bool plantFolder;        // an index file name of the removed account taken by a folder
  const char* failOnFrom;  // the rename made to fail through the file layer
};

class FailedRemoveTest : public AccountsTest, public ::testing::WithParamInterface<FailedRenameCase> {};

// A removal that fails partway must leave no trace: settings, file names, file bytes, selection
// and unsaved typing are all compared with the state before the click.
TEST_P(FailedRemoveTest, LeavesSettingsAndFilesAsTheyWere) {
  const auto& c = GetParam();
  for (int i = 0; i < 3; ++i) StoreFullAccount(i, "Box" + std::to_string(i));
  if (c.plantFolder) {
    // The index file has to go first, since mkdir fails on a name that is already taken.
    files::DeleteFile(MailboxFilePath(1, 1));
    ASSERT_EQ(mkdir(MailboxFilePath(1, 1).c_str(), 0700), 0);
  }
  if (c.failOnFrom) {
    std::string failing = UserDataDir + c.failOnFrom;
    // Refuses only the rename whose source is this one path; others go through, so the failure can
    // come after some files have already moved. The path is captured by value because the hook
    // outlives this block.
    files::SetRenameHook([failing](const std::string& from, const std::string&) { return from != failing; });
  }
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  // Text that was never saved would be lost if the failed removal reloaded the account, so it
  // shows that the fields were left alone.
  f.txtUser.SetText("typed, not saved");
  const auto settings = AllSettings();
  const auto before = DataFiles();
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  // The second box is the failure message; its wording is checked after the click.
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_NE(prompter.Prompts().back().Text.find("could not be renumbered"), std::string::npos) << c.what;
  EXPECT_EQ(AllSettings(), settings) << c.what;
  // The snapshot lists a folder as "<folder>", so in the first case the planted folder must still
  // be in place too.
  EXPECT_EQ(DataFiles(), before) << c.what;
  EXPECT_EQ(f.List1.ListCount(), 3);
  EXPECT_EQ(f.List1.ListIndex(), 1);
  EXPECT_EQ(f.txtUser.Text(), "typed, not saved");
}

// The cases cover a blocked name, both files of the account that moves from 2 to 1, and the index
// of the account being removed.
INSTANTIATE_TEST_SUITE_P(Cases, FailedRemoveTest,
                         ::testing::Values(FailedRenameCase{"target exists", true, nullptr},
                                           FailedRenameCase{"second account's mailbox", false, "ovmbx2.dat"},
                                           FailedRenameCase{"second account's index", false, "ovtoc2.dat"},
                                           FailedRenameCase{"removed account's index", false, "ovtoc1.dat"}),
                         orvane::test::CaseNumber());

// With no later account there is nothing to renumber. Removing 1 of two selects account 0, and the
// second click then removes that one without a new selection.
TEST_F(AccountsTest, RemovingTheLastAndTheOnlyAccount) {
  for (int i = 0; i < 2; ++i) StoreFullAccount(i, "Box" + std::to_string(i));
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_TRUE(AccountValues(1).empty());
  EXPECT_FALSE(files::FileExists(MailboxFilePath(1, 2)));
  EXPECT_FALSE(files::FileExists(MailboxFilePath(1, 1)));
  ASSERT_EQ(f.List1.ListCount(), 1);
  EXPECT_EQ(f.List1.ListIndex(), 0);
  EXPECT_EQ(f.txtUser.Text(), "user0");

  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_EQ(f.List1.ListCount(), 0);
  // An empty list has no selection, which is -1 and not 0.
  EXPECT_EQ(f.List1.ListIndex(), -1);
  EXPECT_TRUE(DataFiles().empty());
}

TEST_F(AccountsTest, RemoveIsRefusedWhileATransferRunsAndCancelRemovesNothing) {
  for (int i = 0; i < 2; ++i) StoreFullAccount(i, "Box" + std::to_string(i));
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  const auto settings = AllSettings();
  const auto before = DataFiles();
  // Marks a transfer as running until ExchangeEnded. Only one box is queued for this click, so the
  // refusal has to come before the delete question.
  f.Transfer.BeginExchange();
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_NE(prompter.Prompts().back().Text.find("Mail is being checked or sent"), std::string::npos);
  f.Transfer.ExchangeEnded();
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbCancel);
  f.cmdRemove_Click();
  EXPECT_EQ(AllSettings(), settings);
  EXPECT_EQ(DataFiles(), before);
  EXPECT_EQ(f.List1.ListCount(), 2);
}

TEST_F(AccountsTest, ALockedAccountAsksUntilTheRightPasswordOrCancel) {
  for (int i = 0; i < 2; ++i) StoreFullAccount(i, "Box" + std::to_string(i));
  // The lock is put in front of the mail in the same file, so the mailbox file itself tells that
  // the account is locked.
  WriteFileBytes(MailboxFilePath(1, 2), MakeMailboxLock("open sesame", 1000) + "mail");
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  // Queues an answer for the next modal form. The password and the choice are captured by value
  // because the handler runs later, during the click; the cast throws if some other form is shown.
  auto answer = [this](const std::string& password, bool ok) {
    prompter.ExpectModal([password, ok](platform::ui::Form& form) {
      auto& dialog = dynamic_cast<frmPassword&>(form);
      dialog.txtPass.SetText(password);
      (ok ? dialog.cmdOK : dialog.cmdCancel).Press();
    });
  };
  // Both answers are used by one click: a wrong password asks again, and Cancel ends the removal
  // before the delete question.
  answer("wrong", true);
  answer("", false);
  f.cmdRemove_Click();
  EXPECT_EQ(f.List1.ListCount(), 2);
  EXPECT_TRUE(files::FileExists(MailboxFilePath(1, 2)));

  // The right password leads on to the question. Cancelling there keeps the account, but the
  // password has been remembered already.
  answer("open sesame", true);
  prompter.ExpectMsgBox(dlg::vbCancel);
  f.cmdRemove_Click();
  EXPECT_EQ(MailboxPassword, "open sesame");
  // The password stays known for the run: the next try asks only the question.
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_EQ(f.List1.ListCount(), 1);
  EXPECT_FALSE(files::FileExists(MailboxFilePath(1, 2)));
}

TEST_F(AccountsTest, AddWritesNameAndTypeAndShowsTheNewAccount) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  SaveRegSetting("Name", "Ann Example");
  SaveRegSetting("email", "ann@example.com");
  f.List1.SetListIndex(1);
  // An empty name counts as giving up: the list keeps two entries and no name is stored.
  prompter.ExpectInputBox("Name of new entry?", "");
  f.cmdAdd_Click();
  EXPECT_EQ(f.List1.ListCount(), 2);
  // GetRegSetting answers "False" for a name that is not in the store, so this means nothing was
  // written.
  EXPECT_EQ(GetRegSetting("E2"), "False");

  prompter.ExpectInputBox("Name of new entry?", "Work");
  f.cmdAdd_Click();
  EXPECT_EQ(prompter.Prompts().back().Title, "Add User");
  EXPECT_EQ(GetRegSetting("E2"), "Work");
  // Add stores only the name and the type; the values checked next stay unset until the user
  // saves.
  EXPECT_EQ(GetRegSetting("T2"), "0");
  for (const char* v : {"N2", "R2", "U2", "P2", "I2", "A2", "S2"}) EXPECT_EQ(GetRegSetting(v), "False") << v;
  EXPECT_EQ(f.List1.List(2), " Work");
  EXPECT_EQ(f.List1.ListIndex(), 2);
  // With no name or reply address of its own, the new account shows the general Name and email
  // settings. The missing user name shows as empty text, not as "False".
  EXPECT_EQ(f.txtName.Text(), "Ann Example");
  EXPECT_EQ(f.txtReplyTo.Text(), "ann@example.com");
  EXPECT_EQ(f.txtUser.Text(), "");
  EXPECT_EQ(f.Label3.Caption(), "Disabled");
  EXPECT_TRUE(f.mnuSSep[0].Checked());
}

TEST_F(AccountsTest, RenameWritesTheNameAndSelectsTheLastAccount) {
  frmMain& f = WithAccounts({"Outbox", "Home", "Work"});
  f.List1.SetListIndex(1);
  // An empty answer leaves the stored name and the selection as they are.
  prompter.ExpectInputBox("Rename to what?", "");
  f.cmdRename_Click();
  // The suggested text is the name without the leading space that the list shows.
  EXPECT_EQ(prompter.Prompts().back().DefaultText, "Home");
  EXPECT_EQ(GetRegSetting("E1"), "Home");
  EXPECT_EQ(f.List1.ListIndex(), 1);

  prompter.ExpectInputBox("Rename to what?", "Family");
  f.cmdRename_Click();
  EXPECT_EQ(prompter.Prompts().back().Title, "Rename User");
  EXPECT_EQ(GetRegSetting("E1"), "Family");
  ASSERT_EQ(f.List1.ListCount(), 3);
  EXPECT_EQ(f.List1.List(1), " Family");
  // After a real rename the list is rebuilt and its last entry is selected, here Work at 2 and not
  // the renamed account at 1.
  EXPECT_EQ(f.List1.ListIndex(), 2);
  EXPECT_EQ(f.LastAccountIndex, 2);
}

TEST_F(AccountsTest, TheLoadedAccountIsNotReloadedUntilTheListIsRebuilt) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  SaveRegSetting("U1", "stored");
  f.List1.SetListIndex(1);
  f.txtUser.SetText("typed");
  // A second click on the account already loaded must not read the store again, or unsaved typing
  // would be lost. Rebuilding the list ends that, so the same selection then loads "stored".
  f.List1_Click();
  EXPECT_EQ(f.txtUser.Text(), "typed");
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  EXPECT_EQ(f.txtUser.Text(), "stored");
}

// A stored value, the text the field must show, and whether loading brings up a message. The word
// "protected" in stored is a marker that the test replaces with a freshly encoded password.
struct PasswordCase {
  std::string stored;
  std::string shown;
  bool message;
};

class LoaderPasswordTest : public AccountsTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(LoaderPasswordTest, ShowsThePasswordOfEachStoredForm) {
  const auto& c = GetParam();
  frmMain& f = WithAccounts({"Outbox", "Home"});
  // The protected form is made under this test's own key.
  SaveRegSetting("P1", c.stored == "protected" ? EncodePassword("s3cret") : c.stored);
  // Must be queued before the selection, because selecting the account is what loads the password
  // and raises the message.
  if (c.message) prompter.ExpectMsgBox(dlg::vbOK);
  f.List1.SetListIndex(1);
  EXPECT_EQ(f.txtPass.Text(), c.shown);
}

// The first three rows are different stored forms of one password. An empty value gives an empty
// field silently, while the last row, which cannot be read, gives an empty field and a message.
INSTANTIATE_TEST_SUITE_P(Cases, LoaderPasswordTest,
                         ::testing::Values(PasswordCase{"protected", "s3cret", false},
                                           PasswordCase{"NEs3cret", "s3cret", false},
                                           PasswordCase{"1380741221371241390403204175223", "s3cret", false},
                                           PasswordCase{"", "", false},
                                           PasswordCase{"$P1$AAAA", "", true}),
                         orvane::test::CaseNumber());

TEST_F(AccountsTest, LoaderOnAnOutboxAndOnAnOrdinaryAccount) {
  frmMain& f = WithAccounts({"Home", "Outbox", "outbox"});
  // Makes entry 1, the Outbox, the default account, so its menu item is checked and that of Home
  // is not.
  SaveRegSetting("Def", "1");
  SaveRegSetting("I0", "15");
  SaveRegSetting("A0", "pop.example.com");
  SaveRegSetting("S0", "/home/ann/ding.wav");
  // Stored but empty: the general Name must step in here just as it does for a missing value.
  SaveRegSetting("N0", "");
  SaveRegSetting("Name", "Fallback Name");
  SaveRegSetting("R0", "home@example.com");
  auto serverControls = [&f] {
    return std::vector<platform::ui::Control*>{&f.Text2, &f.txtUser, &f.txtPass, &f.cmdCheckMail};
  };
  f.List1.SetListIndex(1);
  for (platform::ui::Control* c : serverControls()) EXPECT_FALSE(c->Enabled()) << c->Name;
  EXPECT_FALSE(f.mnuCheckMail.Enabled());
  EXPECT_TRUE(f.mnuSet.Checked());
  // A value never stored would read "False", so this 0 is in the store by the time the account is
  // shown.
  EXPECT_EQ(GetRegSetting("DefSig1"), "0");

  f.List1.SetListIndex(0);
  for (platform::ui::Control* c : serverControls()) EXPECT_TRUE(c->Enabled()) << c->Name;
  EXPECT_TRUE(f.mnuCheckMail.Enabled());
  EXPECT_FALSE(f.mnuSet.Checked());
  EXPECT_EQ(f.HScroll1.Value(), 15);
  EXPECT_EQ(f.Label3.Caption(), "15 minutes");
  EXPECT_EQ(f.Text2.Text(), "pop.example.com");
  EXPECT_EQ(f.txtName.Text(), "Fallback Name");
  EXPECT_EQ(f.txtReplyTo.Text(), "home@example.com");
  EXPECT_EQ(AccountSoundFile, "/home/ann/ding.wav");

  // Letter case counts for the Outbox.
  f.List1.SetListIndex(2);
  // The entry "outbox" is an ordinary account, so its server fields stay enabled.
  EXPECT_TRUE(f.txtUser.Enabled());
}

TEST_F(AccountsTest, SaveWritesTheFieldsAndTheServerType) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  f.mnuSave_Click();  // nothing selected: nothing written
  EXPECT_EQ(GetRegSetting("U1"), "False");
  f.List1.SetListIndex(1);
  f.txtUser.SetText("ann");
  f.txtPass.SetText("p@ss word");
  f.HScroll1.SetValue(25);
  f.Text2.SetText("pop.example.org");
  AccountSoundFile = "/s/new.wav";
  f.txtReplyTo.SetText("ann@example.org");
  f.txtName.SetText("Ann");
  // Taken after the selection, so the difference holds only what Save adds and not what loading
  // may have written.
  const auto before = SettingNames();
  f.cmdSave_Click();
  std::vector<std::string> added;
  for (const std::string& name : SettingNames())
    if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
  // The exact list also catches a setting that Save should not touch. T1 is among them although
  // its value is "False", the same text a missing setting gives.
  EXPECT_EQ(added, (std::vector<std::string>{"U1", "P1", "I1", "A1", "S1", "R1", "N1", "T1"}));
  // Compared after decoding, since the stored text need not be the password itself.
  EXPECT_EQ(DecodePassword(GetRegSetting("P1"), true), "p@ss word");
  EXPECT_EQ(GetRegSetting("I1"), "25");
  EXPECT_EQ(GetRegSetting("T1"), "False");
  EXPECT_EQ(GetRegSetting("S1"), "/s/new.wav");

  f.txtPass.SetText("");
  // Menu item 2 stands for entry 1 of this list, so choosing it and saving stores "Fetch.Plugin"
  // as the type.
  CheckPluginClasses = {"", "Fetch.Plugin"};
  f.mnuSSep.Load(2).SetCaption("Fetcher");
  f.mnuSSep_Click(2);
  EXPECT_FALSE(f.mnuSSep[0].Checked());
  f.mnuSave_Click();
  // A cleared password is stored as empty text, replacing the earlier one.
  EXPECT_EQ(GetRegSetting("P1"), "");
  EXPECT_EQ(GetRegSetting("T1"), "Fetch.Plugin");
}

TEST_F(AccountsTest, DefaultAccountAndDefaultSignatureAreWrittenAtOnce) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  // The signatures must be stored before an account is selected and the signature menu is used;
  // three of them give an item numbered 3.
  SaveRegSetting("NSig", "3");
  for (int k = 0; k < 3; ++k) SaveRegSetting("Sig" + std::to_string(k), "Sig " + std::to_string(k));
  f.List1.SetListIndex(0);
  f.mnuSet_Click();
  EXPECT_EQ(GetRegSetting("Def"), "0");
  EXPECT_TRUE(f.mnuSet.Checked());
  f.List1.SetListIndex(1);
  EXPECT_FALSE(f.mnuSet.Checked());
  // Going away and back shows that the check follows the stored default and not the last click.
  f.List1.SetListIndex(0);
  EXPECT_TRUE(f.mnuSet.Checked());

  ASSERT_TRUE(f.mnuDefSigSep.Exists(3));
  f.mnuDefSigSep_Click(3);
  // Menu item 3 stands for signature 2, as the items are numbered one higher than the signatures.
  EXPECT_EQ(GetRegSetting("DefSig0"), "2");
  EXPECT_TRUE(f.mnuDefSigSep[3].Checked());
  EXPECT_FALSE(f.mnuDefSigSep[1].Checked());
  // A second write would replace this text with "2", so its survival proves that the click stored
  // nothing.
  SaveRegSetting("DefSig0", "marker");
  f.mnuDefSigSep_Click(3);  // already checked: nothing written
  EXPECT_EQ(GetRegSetting("DefSig0"), "marker");
}

TEST_F(AccountsTest, SoundButtons) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  f.List1.SetListIndex(1);
  // No sound is chosen yet, so Play must not reach the recorded player.
  f.cmdMMPlay_Click();
  EXPECT_TRUE(played.empty());
  dlg::DialogAnswer chosen;
  chosen.FileName = "/sounds/bell.wav";
  prompter.ExpectDialog(dlg::Prompter::DialogKind::Open, chosen);
  f.cmdMMBrowse_Click();
  const auto& asked = prompter.Prompts().back();
  EXPECT_EQ(asked.Filter, "All Files (*.*)|*.*|Sound Files (*.wav)|*.wav");
  EXPECT_EQ(asked.FilterIndex, 2);
  EXPECT_EQ(asked.Text, "Select Sound File");
  EXPECT_TRUE(asked.Flags & dlg::cdlOFNHideReadOnly);
  EXPECT_EQ(AccountSoundFile, "/sounds/bell.wav");
  // Cancel keeps the earlier choice, and the dialog opens with that file already filled in.
  prompter.ExpectDialogCancel(dlg::Prompter::DialogKind::Open);
  f.cmdMMBrowse_Click();
  EXPECT_EQ(prompter.Prompts().back().FileName, "/sounds/bell.wav");
  EXPECT_EQ(AccountSoundFile, "/sounds/bell.wav");
  f.cmdMMPlay_Click();
  EXPECT_EQ(played, (std::vector<std::string>{"/sounds/bell.wav"}));
  f.cmdMMNone_Click();
  EXPECT_EQ(AccountSoundFile, "");
  EXPECT_EQ(GetRegSetting("S1"), "False");  // only Save stores it
}

TEST_F(AccountsTest, HintsAndTheSendQueuedItem) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  // The hint appears in the third panel of the status bar; the mouse sets it for these controls,
  // and focus does so for the scroll bar.
  f.txtPass.MouseMove(0, 0, 10, 10);
  EXPECT_EQ(f.StatusBar1.Panels()(3).Text(),
            "Your password for retrieving email, shows up as *s when you type for security");
  f.cmdRemove.MouseMove(0, 0, 10, 10);
  EXPECT_EQ(f.StatusBar1.Panels()(3).Text(), "Click to remove the selected email box");
  f.HScroll1.GotFocus();
  EXPECT_EQ(f.StatusBar1.Panels()(3).Text(), "Use to set the interval between Orvane automatically checking mail");

  f.List1.SetListIndex(0);
  f.in.Click();
  // Shown with the Outbox selected and hidden again for Home.
  EXPECT_TRUE(f.mnuQueue.Visible());
  f.List1.SetListIndex(1);
  f.in.Click();
  EXPECT_FALSE(f.mnuQueue.Visible());

  f.txtPass.SetText("secret");
  f.txtPass.GotFocus();
  EXPECT_EQ(f.txtPass.SelStart(), 0);
  // Focus selects the whole text, six characters for "secret", so typing replaces it.
  EXPECT_EQ(f.txtPass.SelLength(), 6);
}

TEST_F(AccountsTest, DoubleClickChecksMailOnlyForAnAccountWithAServer) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  f.List1.SetListIndex(0);
  f.List1.DblClick();
  // The fixture empties the call record before each test, so zero here means the Outbox double
  // click never reached the mail check.
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 0);
  f.List1.SetListIndex(1);
  f.List1.DblClick();
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 1);
}

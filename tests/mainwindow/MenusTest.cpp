// The main window's menus, toolbar, activation step, Help and Hide/Restore.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "composer/frmAddressBook.h"
#include "composer/frmSend.h"
#include "composer/frmSignature.h"
#include "mainwindow/AccountsFixture.h"
#include "mainwindow/BuildConfig.h"
#include "platform/dialogs/Boxes.h"
#include "viewer/frmSearch.h"

using orvane::test::AccountsTest;
using orvane::test::WriteFileBytes;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;
namespace cc = platform::commctl;

namespace {

// Turns a menu array into text such as "1:Standard*", where the star marks a checked item. It
// walks the indexes that exist, so gaps in the numbering stay visible in the comparison.
std::vector<std::string> Captions(ui::MenuArray& items) {
  std::vector<std::string> out;
  for (int k : items.Indexes()) out.push_back(std::to_string(k) + ":" + items[k].Caption() + (items[k].Checked() ? "*" : ""));
  return out;
}

std::vector<frmSend*> ComposeWindows() {
  std::vector<frmSend*> out;
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* s = dynamic_cast<frmSend*>(form)) out.push_back(s);
  return out;
}

// Gives each drop-down entry as key and text, for example "TB1=ann". The collection counts from 1,
// unlike the menu arrays.
std::vector<std::string> Nicknames(frmMain& f) {
  std::vector<std::string> out;
  auto& menus = f.tlbMain.Buttons()("Send Mail").ButtonMenus();
  for (int i = 1; i <= menus.Count(); ++i) out.push_back(menus(i).Key() + "=" + menus(i).Text());
  return out;
}

}  // namespace

TEST_F(AccountsTest, AFirstActivationWritesTheStandardSignature) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  // The test doesn't call ActivationStep itself: once an account is selected, the step has already
  // run, written the signature and filled the menu.
  f.List1.SetListIndex(1);
  EXPECT_EQ(GetRegSetting("Sig0"), "Standard");
  EXPECT_EQ(GetRegSetting("NSig"), "1");
  // The setting holds a signature number counted from 0, while menu item 0 is the separator.
  // Signature 0 therefore appears as item 1 and carries the check mark.
  EXPECT_EQ(GetRegSetting("DefSig1"), "0");
  EXPECT_EQ(Captions(f.mnuDefSigSep), (std::vector<std::string>{"0:-", "1:Standard*"}));
  EXPECT_TRUE(f.ActivatedOnce);
  EXPECT_TRUE(MainWindowActive);
}

TEST_F(AccountsTest, TheDefaultSignatureMenuFollowsTheSignatureNames) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  SaveRegSetting("NSig", "3");
  for (const char* n : {"Sig0", "Sig1", "Sig2"}) SaveRegSetting(n, std::string("Name of ") + n);
  // Signature 2 is menu item 3, one further because of the separator.
  SaveRegSetting("DefSig1", "2");
  f.List1.SetListIndex(1);
  f.ActivationStep();
  EXPECT_EQ(Captions(f.mnuDefSigSep),
            (std::vector<std::string>{"0:-", "1:Name of Sig0", "2:Name of Sig1", "3:Name of Sig2*"}));
  // With one signature left, items 2 and 3 must be removed. The stored default still says 2, which
  // no item stands for now, so nothing is checked.
  SaveRegSetting("NSig", "1");
  f.ActivationStep();
  EXPECT_EQ(Captions(f.mnuDefSigSep), (std::vector<std::string>{"0:-", "1:Name of Sig0"}));
}

TEST_F(AccountsTest, PluginMenusFollowTheTableAndTheAccountsServerType) {
  // The three entries cover the combinations that matter: a plug-in that can be started, one that
  // can do both, and one that can check mail.
  WriteFileBytes(ProgramDataDir + "ovtocplg.ini",
                 "[TOC]\r\nlen=3\r\n"
                 "[Plug0]\r\nclass=Only.Start\r\nname=Starter\r\nstart=1\r\ncheck=0\r\n"
                 "[Plug1]\r\nclass=Both.Kinds\r\nname=Both\r\nstart=1\r\ncheck=1\r\n"
                 "[Plug2]\r\nclass=Only.Check\r\nname=Checker\r\nstart=0\r\ncheck=1\r\n");
  frmMain& f = WithAccounts({"Outbox", "Home"});
  SaveRegSetting("T1", "Only.Check");
  f.List1.SetListIndex(1);
  // An item's index is the plug-in's number plus 1, whatever was left out before it. Plug2 becomes
  // item 3 of the server menu, and item 1 is missing there because Plug0 can't check mail. The
  // check mark goes to the class stored in `T1`.
  EXPECT_EQ(Captions(f.mnuPSep), (std::vector<std::string>{"0:-", "1:Starter", "2:Both"}));
  EXPECT_EQ(Captions(f.mnuSSep), (std::vector<std::string>{"0:&POP3/Hotmail", "2:Both", "3:Checker*"}));
  // The class tables are indexed by the plug-in's number, and an entry that lacks the ability
  // stays empty. This keeps the step from menu item to class a plain subtraction of 1.
  EXPECT_EQ(StartPluginClasses, (std::vector<std::string>{"Only.Start", "Both.Kinds", "", ""}));
  EXPECT_EQ(CheckPluginClasses, (std::vector<std::string>{"", "Both.Kinds", "Only.Check", ""}));

  // A plug-in taken out of the table has no item at the next activation.
  WriteFileBytes(ProgramDataDir + "ovtocplg.ini",
                 "[TOC]\r\nlen=1\r\n[Plug0]\r\nclass=Only.Start\r\nname=Starter\r\nstart=1\r\ncheck=0\r\n");
  f.ActivationStep();
  EXPECT_EQ(Captions(f.mnuPSep), (std::vector<std::string>{"0:-", "1:Starter"}));
  // The account still names Only.Check, which is no longer in the table, so the mark falls back to
  // the built-in server type in item 0.
  EXPECT_EQ(Captions(f.mnuSSep), (std::vector<std::string>{"0:&POP3/Hotmail*"}));
}

TEST_F(AccountsTest, TheSendMailDropDownHoldsTheNicknames) {
  const std::string book = UserDataDir + "mlsadd.ini";
  // Nick2 is missing on purpose. Reading stops at the first gap in the numbering, so Nick3 never
  // reaches the list.
  WriteFileBytes(book, "[Index]\r\nNick0=ann\r\nNick1=bob\r\nNick3=hidden\r\n");
  frmMain& f = WithAccounts({"Outbox", "Home"});
  f.ActivationStep();  // nothing selected: the list is not touched
  EXPECT_TRUE(Nicknames(f).empty());
  f.List1.SetListIndex(1);
  // Repeated activations must rebuild the list and not add to it, otherwise each would leave
  // another copy of both names.
  for (int i = 0; i < 5; ++i) f.ActivationStep();
  EXPECT_EQ(Nicknames(f), (std::vector<std::string>{"TB1=ann", "TB2=bob"}));
  // The change is made in the file alone, so the new name can appear only if the step reads the
  // address book again.
  WriteFileBytes(book, "[Index]\r\nNick0=ann\r\nNick1=robert\r\n");
  f.ActivationStep();
  EXPECT_EQ(Nicknames(f), (std::vector<std::string>{"TB1=ann", "TB2=robert"}));

  // Choosing one opens a compose window addressed to it, with no account of its own.
  auto& entry = f.tlbMain.Buttons()("Send Mail").ButtonMenus()("TB2");
  f.tlbMain.ButtonMenuClick(entry);
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->txtTo.Text(), "robert");
  EXPECT_EQ(windows[0]->Tag, "");
}

TEST_F(AccountsTest, WithNoAccountSelectedTheServerTypeIsNotTouched) {
  frmMain& f = WithAccounts({"Outbox"});
  // The mark is cleared first so that a step which wrongly treated "no selection" as an account
  // with the built-in type would set it again.
  f.mnuSSep[0].SetChecked(false);
  f.ActivationStep();
  EXPECT_FALSE(f.mnuSSep[0].Checked());
  // With nothing selected the list index is -1, which would give this setting name. Reading False
  // shows that the step wrote no default signature under it.
  EXPECT_EQ(GetRegSetting("DefSig-1"), "False");
}

// A command that is built shows that it ran by what it does; one whose window is not built yet
// by its noted call.
struct MenuDispatchCase {
  // A pointer to member, so the table can name a menu before any window exists. The test applies
  // it to the window it has created.
  ui::Menu frmMain::*menu;
  const char* handler;
  void (*arrange)(dlg::ScriptedPrompter&) = nullptr;  // the prompts the command brings
  bool (*ran)() = nullptr;                             // nullptr: the call is noted
};

class MenuDispatchTest : public AccountsTest, public ::testing::WithParamInterface<MenuDispatchCase> {};

// The prompts are scripted before the item is chosen, since a command can open its box or modal
// window inside the click. After that either the case's own check or the noted call decides.
TEST_P(MenuDispatchTest, EveryItemReachesItsCommand) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  ui::Menu& item = f.*(GetParam().menu);
  if (GetParam().arrange) GetParam().arrange(prompter);
  // A hidden item is reached only by its Click (Send Error Log never shows).
  if (item.Visible()) ui::ChooseMenuItem(item);
  else item.Click();
  if (GetParam().ran) EXPECT_TRUE(GetParam().ran()) << GetParam().handler;
  else EXPECT_EQ(StandInCallCount(GetParam().handler), 1) << GetParam().handler;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuDispatchTest,
    ::testing::Values(MenuDispatchCase{&frmMain::mnuAddrBk, "mnuAddrBk_Click", nullptr,
                                       [] {
                                         // The loaded check has to come first: SingleInstance
                                         // creates the form when there is none, so asking it alone
                                         // would bring about the very window the test looks for.
                                         return ui::IsSingleInstanceLoaded<frmAddressBook>() &&
                                                ui::SingleInstance<frmAddressBook>().Visible();
                                       }},
                      MenuDispatchCase{&frmMain::mnuSig, "mnuSig_Click", nullptr,
                                       [] {
                                         return ui::IsSingleInstanceLoaded<frmSignature>() &&
                                                ui::SingleInstance<frmSignature>().Visible();
                                       }},
                      MenuDispatchCase{&frmMain::mnuFilters, "mnuFilters_Click"},
                      MenuDispatchCase{&frmMain::mnuGetQuote, "mnuGetQuote_Click"},
                      MenuDispatchCase{&frmMain::mnuViewQuote, "mnuViewQuote_Click"},
                      MenuDispatchCase{&frmMain::mnuOptions, "mnuOptions_Click"},
                      MenuDispatchCase{&frmMain::mnuSendLog, "mnuSendLog_Click",
                                       [](dlg::ScriptedPrompter& p) { p.ExpectMsgBox(dlg::vbOK); },
                                       [] { return true; }},
                      MenuDispatchCase{&frmMain::mnuSendSuggestion, "mnuSendSuggestion_Click", nullptr,
                                       [] {
                                         // Comparing the size first protects the access to element
                                         // 0 and also fails if the command opened more than one
                                         // window.
                                         auto w = ComposeWindows();
                                         return w.size() == 1 && w[0]->txtTo.Text() == SuggestionAddress;
                                       }},
                      MenuDispatchCase{&frmMain::mnuUpdate, "mnuUpdate_Click"},
                      MenuDispatchCase{&frmMain::mnuTime, "mnuTime_Click"},
                      MenuDispatchCase{&frmMain::mnuSticky, "mnuSticky_Click"},
                      MenuDispatchCase{&frmMain::mnuProtect, "mnuProtect_Click",
                                       [](dlg::ScriptedPrompter& p) {
                                         // Closes the modal window as its close box would, so the
                                         // command returns without a change being entered. The
                                         // case then has no result to look at beyond having got
                                         // through that prompt.
                                         p.ExpectModal([](ui::Form& form) { form.Unload(ui::vbFormControlMenu); });
                                       },
                                       [] { return true; }},
                      MenuDispatchCase{&frmMain::mnuCPass, "mnuCPass_Click"},
                      MenuDispatchCase{&frmMain::mnuSearch, "mnuSearch_Click", nullptr,
                                       [] {
                                         return ui::IsSingleInstanceLoaded<frmSearch>() &&
                                                ui::SingleInstance<frmSearch>().Visible();
                                       }},
                      MenuDispatchCase{&frmMain::mnuCheckMail, "cmdCheckMail_Click"},
                      MenuDispatchCase{&frmMain::mnuCheckAll, "mnuCheckAll_Click"},
                      MenuDispatchCase{&frmMain::mnuDelete, "mnuDelete_Click",
                                       [](dlg::ScriptedPrompter& p) { p.ExpectMsgBox(dlg::vbCancel); },
                                       [] { return true; }},
                      MenuDispatchCase{&frmMain::mnuPSetup, "mnuPSetup_Click"},
                      MenuDispatchCase{&frmMain::mnuAbout, "mnuAbout_Click"},
                      MenuDispatchCase{&frmMain::mnuQueue, "mnuQueue_Click"}),
    orvane::test::CaseNumber());

TEST_F(AccountsTest, MenuTitlesThatRunACommandWhenTheyOpen) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  f.mnuAct.Click();
  f.mnuMove.Click();
  // Opening Actions lists every account as a copy and a move target.
  EXPECT_EQ(f.mnuSep2.Count(), 3);
  EXPECT_EQ(f.mnuSep3.Count(), 3);
  // Opening Copy Selected does nothing by itself: its items copy.
  prompter.ExpectMsgBox(dlg::vbNo);
  // Opening the Help title runs the help command. There is no help file in this test, so it asks
  // about the web pages, and the No scripted above keeps it from launching anything.
  f.mnuHelp.Click();
}

// One toolbar key and the command it must reach. A key whose command has no noted call needs an
// arranged prompt instead.
struct ToolbarCase {
  const char* key;
  const char* handler;  // the command noted, or nullptr when checked by its prompt
  void (*arrange)(dlg::ScriptedPrompter&) = nullptr;
};

class ToolbarDispatchTest : public AccountsTest, public ::testing::WithParamInterface<ToolbarCase> {};

TEST_P(ToolbarDispatchTest, EachKeyRunsItsCommand) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  if (GetParam().arrange) GetParam().arrange(prompter);
  f.tlbMain.ButtonClick(f.tlbMain.Buttons()(GetParam().key));
  // A case without a handler ends here, its evidence being the prompt it was given.
  if (!GetParam().handler) return;
  EXPECT_EQ(StandInCallCount(GetParam().handler), 1) << GetParam().key;
  // The total is compared too, so a key that ran its own command and then fell through to another
  // one would fail.
  EXPECT_EQ(StandInCalls().size(), 1u) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolbarDispatchTest,
                         ::testing::Values(ToolbarCase{"Delete", nullptr,
                                                       [](dlg::ScriptedPrompter& p) { p.ExpectMsgBox(dlg::vbCancel); }},
                                           ToolbarCase{"Check Mail", "cmdCheckMail_Click"},
                                           ToolbarCase{"Options", "mnuOptions_Click"},
                                           ToolbarCase{"Sticky", "mnuSticky_Click"},
                                           ToolbarCase{"About", "mnuAbout_Click"}),
                         orvane::test::CaseNumber());

TEST_F(AccountsTest, ToolbarKeysOfTheWindowsOwnCommands) {
  frmMain& f = WithAccounts({"Outbox", "Home"});
  f.List1.SetListIndex(1);
  // Looks the button up by key on each press, so the test depends on the keys and not on the
  // buttons' positions.
  auto press = [&f](const char* key) { f.tlbMain.ButtonClick(f.tlbMain.Buttons()(key)); };

  f.txtUser.SetText("saved by the toolbar");
  press("Save");
  // The selected account is number 1, which is why the user name lands in `U1`.
  EXPECT_EQ(GetRegSetting("U1"), "saved by the toolbar");

  AccountSoundFile = "/s/ding.wav";
  press("Play Sound");
  EXPECT_EQ(played, (std::vector<std::string>{"/s/ding.wav"}));

  press("Send Mail");
  ASSERT_EQ(ComposeWindows().size(), 1u);
  // The Send Mail button itself gives the compose window the selected account, whereas an entry of
  // its drop-down leaves the tag empty.
  EXPECT_EQ(ComposeWindows()[0]->Tag, "1");

  press("IE");
  EXPECT_EQ(launched, (std::vector<std::string>{std::string("xdg-open ") + ProductPageAddress}));

  prompter.ExpectMsgBox(dlg::vbNo);
  press("Help");

  platform::tray::TrayAvailableForTesting tray(true);  // with a tray, Hide hides the window
  f.Show(ui::vbModeless);
  // The toolbar's Hide follows the state of the window's own Hide button. While that is disabled
  // the press must change nothing, so the window is shown first and must still be visible.
  f.cmdHide.SetEnabled(false);
  press("Hide");
  EXPECT_TRUE(f.Visible());
  f.cmdHide.SetEnabled(true);
  press("Hide");
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(f.mnuHide.Caption(), "Re&store");
  // No noted call may be left at the end: every key pressed in this test leads to a command that
  // does its own work.
  EXPECT_TRUE(StandInCalls().empty());
}

TEST_F(AccountsTest, HelpOpensTheFileOrOffersTheWebPages) {
  frmMain& f = WithAccounts({"Outbox"});
  const std::string question = std::string("Help is not currently available. Preliminary help files will be posted on the web at ") +
                               HelpWebAddress + ". Would you like to go there now?";
  prompter.ExpectMsgBox(question, dlg::vbNo);
  f.mnuHelpOnOrvane_Click();
  // The style also carries an icon and a default button, so the buttons are taken out of it before
  // the comparison.
  EXPECT_EQ(dlg::MsgBoxButtons(prompter.Prompts().back().Style), dlg::vbYesNo);
  EXPECT_TRUE(launched.empty());
  prompter.ExpectMsgBox(question, dlg::vbYes);
  f.mnuHelpOnOrvane_Click();
  EXPECT_EQ(launched, (std::vector<std::string>{std::string("xdg-open ") + HelpWebAddress}));

  launched.clear();
  // Four bytes are enough, because the program passes the file's path to the desktop's opener and
  // doesn't read it. No box is scripted for the third call, as the file's presence replaces the
  // question.
  WriteFileBytes(HelpFolder + "Orvane Mail.chm", "ITSF");
  f.mnuHelpOnOrvane_Click();
  EXPECT_EQ(launched, (std::vector<std::string>{"xdg-open " + HelpFolder + "Orvane Mail.chm"}));
}

TEST_F(AccountsTest, HideThenRestoreAsksForTheMailboxPasswordAgain) {
  platform::tray::TrayAvailableForTesting tray(true);  // with a tray, Hide hides the window
  frmMain& f = WithAccounts({"Outbox", "Home"});
  // The lock stands in front of the mail in the mailbox file. The same password and number are
  // used for the lock checks below, so they describe the same mailbox.
  WriteFileBytes(MailboxFilePath(1, 2), MakeMailboxLock("pw", 1000) + "mail");
  MailboxPassword = "pw";
  // While the password is held in memory, the lock opens without a prompt. This is the state that
  // hiding has to end.
  EXPECT_TRUE(CheckMailboxLock(1, MakeMailboxLock("pw", 1000)));
  f.Show(ui::vbModeless);
  f.mnuHide_Click();
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(MailboxPassword, "");
  f.mnuHide_Click();
  // Restoring brings the window back but not the password, which was cleared on hiding.
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.mnuHide.Caption(), "&Hide");
  // The next access to the locked mailbox asks again.
  prompter.ExpectModal([](ui::Form& form) { form.Hide(); });
  EXPECT_FALSE(CheckMailboxLock(1, MakeMailboxLock("pw", 1000)));
}

namespace {

// Gives the test a view into the plug-in's own log. Opening the same library twice in one process
// yields the same loaded copy, so calls that the program makes are visible through this handle.
struct TestPluginLog {
  TestPluginLog() {
    handle = dlopen(TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    // If the library can't be opened, the function pointers stay null. The test asserts all three
    // members before it uses them, and the destructor checks them again.
    if (!handle) return;
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "orvane_test_plugin_log"));
    clear = reinterpret_cast<void (*)()>(dlsym(handle, "orvane_test_plugin_clear"));
  }
  ~TestPluginLog() {
    // The log is cleared while the library is still held, since the function lives in it. The
    // handle is released after that.
    if (clear) clear();
    if (handle) dlclose(handle);
  }
  void* handle = nullptr;
  const char* (*log)() = nullptr;
  void (*clear)() = nullptr;
};

}  // namespace

TEST_F(AccountsTest, APluginsStartItemCallsStartAndAMissingOneSaysSo) {
  TestPluginLog plugin;
  ASSERT_TRUE(plugin.handle && plugin.log && plugin.clear);
  std::string folder = orvane::test::MakeTempDir("plugins");
  platform::plugins::SetPluginFolders({folder});
  // The file is named after the plug-in's class and says which library holds it. No such file is
  // written for No.Such.Class, which is what makes its start fail.
  WriteFileBytes(folder + "/OrvaneTest.Recorder.plugin", std::string("Library=") + TEST_PLUGIN_PATH + "\n");
  WriteFileBytes(ProgramDataDir + "ovtocplg.ini",
                 "[TOC]\r\nlen=2\r\n"
                 "[Plug0]\r\nclass=No.Such.Class\r\nname=Gone\r\nstart=1\r\n"
                 "[Plug1]\r\nclass=OrvaneTest.Recorder\r\nname=Recorder\r\nstart=1\r\n");
  frmMain& f = WithAccounts({"Outbox"});
  f.ActivationStep();
  // Removes whatever was logged while the menus were being built, so a "start()" found below must
  // come from choosing the item.
  plugin.clear();
  // Item 2 is Plug1, the recorder, and item 1 is Plug0, the class that can't be found. The missing
  // one is in the table all the same, so it keeps its menu item and the failure shows when it is
  // chosen.
  ui::ChooseMenuItem(f.mnuPSep[2]);
  EXPECT_NE(std::string(plugin.log()).find("start()"), std::string::npos) << plugin.log();
  prompter.ExpectMsgBox("There was an error activating the plugin. Make sure the plugin is still on your system.",
                        dlg::vbOK);
  ui::ChooseMenuItem(f.mnuPSep[1]);
}

// The main window's commands that open other windows: new and suggestion messages, the lock
// dialog, the error-log box, and the windows still asked for by name.
#include <gtest/gtest.h>

#include <functional>

#include "accessories/frmPassChange.h"
#include "composer/frmSend.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/MainWindowFixture.h"
#include "viewer/frmSearch.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;

namespace {

// The list of noted calls is shared by the whole program, so it is emptied before and after each
// test; a leftover note would spoil the exact counts.
class OtherCommandsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StandInCalls().clear();
  }
  void TearDown() override {
    StandInCalls().clear();
    MainWindowTest::TearDown();
  }
  // A main window with three accounts, one of them selected.
  frmMain& Started(int selected = 1) {
    // The data folders as the start settles them: the windows opened here write their files there.
    SettleProgramDataDir();
    // The stored accounts and the list rows must keep the same order, because the row number
    // serves as the account number. The rows are filled in by hand with a leading space.
    StoreAccounts({"Outbox", "Work", "Home"});
    frmMain& f = Main();
    f.List1.Clear();
    for (const char* name : {" Outbox", " Work", " Home"}) f.List1.AddItem(name);
    f.List1.SetListIndex(selected);
    StandInCalls().clear();  // the account loader's note
    return f;
  }
  // Finds the windows by their type among all loaded forms, hidden ones included, and keeps the
  // order of that list.
  static std::vector<frmSend*> ComposeWindows() {
    std::vector<frmSend*> out;
    for (ui::Form* f : ui::Form::LoadedForms())
      if (auto* s = dynamic_cast<frmSend*>(f)) out.push_back(s);
    return out;
  }
};

TEST_F(OtherCommandsTest, EveryCommandNotesThatItWasAskedFor) {
  frmMain& f = Started();
  const std::vector<std::pair<std::function<void()>, const char*>> commands = {
      {[&] { f.mnuFilters_Click(); }, "mnuFilters_Click"}, {[&] { f.mnuOptions_Click(); }, "mnuOptions_Click"},
      {[&] { f.mnuTime_Click(); }, "mnuTime_Click"},
      {[&] { f.mnuUpdate_Click(); }, "mnuUpdate_Click"}, {[&] { f.mnuSticky_Click(); }, "mnuSticky_Click"},
      {[&] { f.mnuCPass_Click(); }, "mnuCPass_Click"}, {[&] { f.mnuPSetup_Click(); }, "mnuPSetup_Click"},
      {[&] { f.mnuAbout_Click(); }, "mnuAbout_Click"}, {[&] { f.cmdAbout_Click(); }, "cmdAbout_Click"},
  };
  // Each name must be noted once and the total must equal the number of commands. Together this
  // shows that no command noted anything besides its own name.
  for (const auto& [run, name] : commands) {
    run();
    EXPECT_EQ(StandInCallCount(name), 1) << name;
  }
  EXPECT_EQ(StandInCalls().size(), commands.size());
  EXPECT_TRUE(prompter.Prompts().empty());
  // The filter editor's first show writes the filter file: in the data folder, not wherever the
  // program was started.
  EXPECT_FALSE(UserDataDir.empty());
  EXPECT_TRUE(platform::files::FileExists(UserDataDir + "ovfilt.ini"));
  EXPECT_FALSE(platform::files::FileExists(platform::files::CurrentFolder() + "/ovfilt.ini"));
}

TEST_F(OtherCommandsTest, FindInEmailsShowsTheOneSearchWindow) {
  frmMain& f = Started(2);
  f.mnuSearch_Click();
  // This has to come first, since asking for the single instance creates the window when there is
  // none, and the test would then pass without the command.
  ASSERT_TRUE(ui::IsSingleInstanceLoaded<frmSearch>());
  frmSearch& search = ui::SingleInstance<frmSearch>();
  EXPECT_TRUE(search.Visible());
  EXPECT_EQ(search.cboUser.ListIndex(), 2);
  f.mnuSearch_Click();
  int windows = 0;
  // Each comparison adds 0 or 1. Counting the forms shows that the second command reused the
  // window.
  for (ui::Form* form : ui::Form::LoadedForms()) windows += dynamic_cast<frmSearch*>(form) != nullptr;
  EXPECT_EQ(windows, 1);
  EXPECT_TRUE(StandInCalls().empty());
}

TEST_F(OtherCommandsTest, NewMessageBelongsToTheSelectedAccountTheOutboxIncluded) {
  frmMain& f = Started(2);
  f.cmdSend_Click();
  f.List1.SetListIndex(0);
  // The first message comes from the button's handler, this one through the menu item's action, so
  // the link between item and handler is tested too.
  f.mnuSend.Action()->trigger();
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 2u);
  // The tag carries the account number as text. The windows are expected in the order they were
  // opened, account 2 before the Outbox at 0.
  EXPECT_EQ(windows[0]->Tag, "2");
  EXPECT_EQ(windows[1]->Tag, "0");
  for (frmSend* w : windows) {
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->txtTo.Text(), "");
    EXPECT_EQ(w->txtRecv.Text(), "");
  }
}

TEST_F(OtherCommandsTest, TheSuggestionMessageIsAddressedAndTheCaretWaitsOnItsSecondLine) {
  frmMain& f = Started(1);
  f.mnuSendSuggestion_Click();
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  frmSend& s = *windows[0];
  EXPECT_EQ(s.txtTo.Text(), SuggestionAddress);
  EXPECT_EQ(std::string(SuggestionAddress).substr(std::string(SuggestionAddress).find('@')), "@example.org");
  EXPECT_EQ(s.txtSubject.Text(), "Orvane Suggestion");
  std::string body = "I want to submit the following suggestion/comment/bug:\r\n";
  EXPECT_EQ(s.txtRecv.Text(), body);
  // The body ends with a line break, so a caret at its full length stands at the start of the
  // empty second line.
  EXPECT_EQ(s.txtRecv.SelStart(), long(body.size()));
  EXPECT_EQ(s.txtRecv.SelLength(), 0);
  EXPECT_EQ(s.Tag, "1");
  EXPECT_EQ(s.Caption(), "Orvane Suggestion, " + std::string(SuggestionAddress));
}

TEST_F(OtherCommandsTest, ProtectMailboxShowsTheLockDialogModally) {
  frmMain& f = Started();
  const ui::Form* shown = nullptr;
  // The callback runs while the dialog is open, and pressing Cancel is what lets the command
  // return. It has to be set up before the click.
  prompter.ExpectModal([&](ui::Form& form) {
    shown = &form;
    EXPECT_NE(dynamic_cast<frmPassChange*>(&form), nullptr);
    dynamic_cast<frmPassChange&>(form).cmdCancel.Press();
  });
  f.mnuProtect_Click();
  // The pointer is only compared with null. The dialog has been unloaded by now, so it must not be
  // used to reach the form.
  EXPECT_NE(shown, nullptr);
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmPassChange>());
}

TEST_F(OtherCommandsTest, TheErrorLogCommandOnlySaysThereIsNone) {
  frmMain& f = Started();
  prompter.ExpectMsgBox("No logged errors have occured.", platform::dialogs::vbOK);
  f.mnuSendLog_Click();
  // An assertion, because the next lines read the first prompt and there must be one.
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_EQ(prompter.Prompts()[0].Style, platform::dialogs::vbOKOnly);
  EXPECT_EQ(prompter.Prompts()[0].Title, "Orvane Mail");
  // The two items that do nothing.
  f.mnuZazaVav_Click();
  f.mnuMove_Click();
  // The count is still 1, so neither of the two items brought up a box of its own.
  EXPECT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_TRUE(StandInCalls().empty());
  EXPECT_TRUE(ComposeWindows().empty());
}

}  // namespace

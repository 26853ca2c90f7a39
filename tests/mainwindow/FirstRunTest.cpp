// The main window's first run, load step, layout and close request.
#include <gtest/gtest.h>

#include <utility>

#include "accessories/OptionSettings.h"
#include "core/Tray.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/MainWindowFixture.h"
#include "viewer/frmPreview.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;

namespace {

// A list of pairs rather than a map, because the order is part of the expectation: the names are
// compared position by position with what the settings store reports. A default added to the
// program needs a row here at the same place. Rows with an empty value count too, since those
// settings must exist.
const std::vector<std::pair<std::string, std::string>> kFirstRunDefaults = {
    {"QuoteServer", DefaultQuoteServer},
    {"dsodr", "01"},
    {"FontColor", "16777215"},
    {"BackColor", "4227072"},
    {"E0", "Outbox"},
    {"I0", ""},
    {"Splash", "8000"},
    {"A0", ""},
    {"U0", ""},
    {"P0", ""},
    {"S0", ""},
    {"E1", "MyEmails"},
    {"I1", ""},
    {"A1", PlaceholderPopHost},
    {"U1", "yourusername"},
    {"P1", ""},
    {"S1", ""},
    {"Ver", "0.9.9"},
    {"Opt", "1000001011"},
    {"Ex", "7470"},
    {"PMask", "*"},
    {"Def", "1"},
    {"R1", DefaultReturnAddress},
    {"R0", DefaultReturnAddress},
    {"email", DefaultReturnAddress},
    {"FontName", "Arial"},
    {"FontSize", "8"},
    {"smtp", DefaultSmtpHost},
    {"mlOC", "1"},
    {"mlHover", "1"},
    {"mlGridlines", "1"},
    {"mlHigh", "1"},
};

}  // namespace

TEST_F(MainWindowTest, FirstRunWritesExactlyTheDefaultsInOrderThenShowsTheWizard) {
  std::vector<std::string> namesWhenWizardOpened;
  // This handler runs inside Main(), while the wizard is still open, so the names it captures show
  // that the defaults were stored before the wizard appeared. It has to be registered before
  // Main() is called.
  prompter.ExpectModal([&](ui::Form& form) {
    namesWhenWizardOpened = SettingNames();
    dynamic_cast<frmSetup&>(form).Command1.Press();  // Finish on the welcome page writes nothing
  });
  frmMain& f = Main();

  std::vector<std::string> expectedNames;
  for (auto& [name, value] : kFirstRunDefaults) expectedNames.push_back(name);
  EXPECT_EQ(namesWhenWizardOpened, expectedNames);
  // The same list once the wizard has closed: finishing at once neither adds nor removes a
  // setting.
  EXPECT_EQ(SettingNames(), expectedNames);
  for (auto& [name, value] : kFirstRunDefaults) {
    // The found flag tells a setting stored as empty, such as "I0", from one that was not written
    // at all.
    bool found = false;
    EXPECT_EQ(GetRegSetting(name, &found), value) << name;
    EXPECT_TRUE(found) << name;
  }
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_EQ(prompter.Prompts()[0].Text, "Orvane Mail Setup");
  EXPECT_TRUE(f.lstEmails.GridLines());
  EXPECT_TRUE(f.lstEmails.FullRowSelect());
  EXPECT_TRUE(f.lstEmails.HoverSelection());
}

// The defaults exist in two places, the first-run code and the option catalogue; this keeps them
// in step. Catalogue entries without a FirstRun value are passed over.
TEST_F(MainWindowTest, FirstRunValuesAgreeWithTheOptionCatalogue) {
  ExpectWizardFinishedAtOnce();
  Main();
  for (const auto& s : OptionSettings::Catalogue()) {
    if (s.FirstRun) {
      EXPECT_EQ(Setting(s.Name), *s.FirstRun) << s.Name;
    }
  }
}

// The presence of "E0" decides whether this is a first run, not its content. An empty one is
// enough to keep the wizard away, and no default is added beside it.
TEST_F(MainWindowTest, AnEmptyE0IsNoFirstRun) {
  Store("E0", "");
  Main();
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_EQ(SettingNames(), std::vector<std::string>{"E0"});
}

// The stored size lies above the layout's minimum of 3735 by 6000, so it comes back unclamped.
// InitMainWindow is not called here, which is why StartupDone is still false at the end.
TEST_F(MainWindowTest, LoadStepRestoresSizeStateSortAndQuoteChoice) {
  StoreAccounts({"Outbox", "Work"});
  Store("PosH", "6600");
  Store("PosW", "9000");
  Store("LVSK", "3");
  Store("LVSO", "1");
  Store("LVS", "True");
  Store("AutoQuote", "0");
  Store("mlGridlines", "0");
  Store("mlHover", "1");
  frmMain& f = Main();
  EXPECT_EQ(f.Height(), 6600);
  EXPECT_EQ(f.Width(), 9000);
  EXPECT_EQ(f.lstEmails.SortKey(), 3);
  EXPECT_EQ(f.lstEmails.SortOrder(), 1);
  EXPECT_TRUE(f.lstEmails.Sorted());
  // The stored "0" is what clears this item; without the setting it starts checked, as the toggle
  // test below relies on.
  EXPECT_FALSE(f.mnuGetQuoteStart.Checked());
  EXPECT_FALSE(f.lstEmails.GridLines());
  EXPECT_TRUE(f.lstEmails.HoverSelection());
  EXPECT_FALSE(f.lstEmails.FullRowSelect());  // missing: off
  EXPECT_EQ(f.Label7.Caption(), "Welcome to Orvane Mail");
  EXPECT_EQ(f.Label3.Caption(), "Disabled");
  EXPECT_EQ(f.Timer1.Interval(), 50);
  EXPECT_FALSE(StartupDone);
}

// "False" is a non-empty text, so the sort flag has to be read as a word and not by whether
// something is stored.
TEST_F(MainWindowTest, LoadStepLeavesAStoredFalseUnsortedAndKeepsTheQuoteItemChecked) {
  StoreAccounts({"Outbox"});
  Store("LVS", "False");
  Store("WND", "2");
  Store("AutoQuote", "1");
  frmMain& f = Main();
  EXPECT_FALSE(f.lstEmails.Sorted());
  EXPECT_TRUE(f.mnuGetQuoteStart.Checked());
  EXPECT_EQ(f.WindowState(), ui::vbMaximized);
}

TEST_F(MainWindowTest, PreviewWindowFollowsItsSetting) {
  StoreAccounts({"Outbox"});
  Store("PreviewWindow", "1");
  Main();
  // Checked before SingleInstance is used, because asking for the single instance can itself load
  // the form and would hide a preview that had not been opened.
  ASSERT_TRUE(ui::IsSingleInstanceLoaded<frmPreview>());
  EXPECT_TRUE(ui::SingleInstance<frmPreview>().Visible());
}

// Each dimension is raised on its own: 3000 becomes 3735 and 5000 becomes 6000. At that least
// width the account list gives up its place.
TEST_F(MainWindowTest, LayoutKeepsTheMinimumSizeAndHidesTheAccountListWhenNarrow) {
  StoreAccounts({"Outbox"});
  frmMain& f = Main();
  f.SetWidth(3000);
  f.SetHeight(5000);
  EXPECT_EQ(f.Width(), 3735);
  EXPECT_EQ(f.Height(), 6000);
  EXPECT_FALSE(f.List1.Visible());
}

// The fixed columns are set before Move, since the move is what runs the layout. The list is 7470
// - 340 = 7130 wide. Taking off 600 + 1500 + 700 and a further 300 leaves 4030, shared 60 to 40:
// 2418 for Subject and 1612 for From.
TEST_F(MainWindowTest, LayoutAtTheFirstRunWidthSizesListsBarAndColumns) {
  StoreAccounts({"Outbox"});
  frmMain& f = Main();
  auto& cols = f.lstEmails.ColumnHeaders();
  cols("Flags").SetWidth(600);
  cols("Date").SetWidth(1500);
  cols("Size").SetWidth(700);
  f.Move(1005, 1200, 7470, 7455);
  EXPECT_TRUE(f.List1.Visible());
  EXPECT_EQ(f.List1.Width(), 3590);
  EXPECT_EQ(f.lstEmails.Width(), 7130);
  EXPECT_EQ(f.Bar.Width(), 7090);
  EXPECT_EQ(f.Bar.Top(), 7455 - 1215);
  EXPECT_EQ(f.lstEmails.Height(), 7455 - 5160);
  EXPECT_NEAR(cols("Subject").Width(), 2418, 0.5);
  EXPECT_NEAR(cols("From").Width(), 1612, 0.5);
  // Account buttons re-centred under the list.
  int c = f.List1.Left() + f.List1.Width() / 2;
  // The left edge of Add lies 10 before the list's centre, while the right edge of Rename falls
  // exactly on it.
  EXPECT_EQ(f.cmdAdd.Left(), c - 10);
  EXPECT_EQ(f.cmdRename.Left(), c - f.cmdRename.Width());
}

// A fixed column of 5000 in a window of 3735 leaves a negative remainder, which must end as zero
// and not as a negative width.
TEST_F(MainWindowTest, FixedColumnsWiderThanTheListLeaveTheSharedColumnsAtZero) {
  StoreAccounts({"Outbox"});
  frmMain& f = Main();
  auto& cols = f.lstEmails.ColumnHeaders();
  cols("Flags").SetWidth(5000);
  f.Move(1005, 1200, 3735, 6000);
  EXPECT_EQ(cols("Subject").Width(), 0);
  EXPECT_EQ(cols("From").Width(), 0);
}

// The close box is refused at first: Unload returns false and the form stays loaded, with only the
// icon gone and QuitRequested set. The program ends in the timer's next tick.
TEST_F(MainWindowTest, CloseBoxRemovesTheTrayIconAndQuitsOnTheNextTick) {
  StoreAccounts({"Outbox", "Work"});
  frmMain& f = Main();
  InitMainWindow();
  ASSERT_TRUE(TrayIconObject().IsAdded());
  EXPECT_FALSE(f.Unload(ui::vbFormControlMenu));
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_FALSE(TrayIconObject().IsAdded());
  EXPECT_TRUE(f.QuitRequested);
  EXPECT_EQ(programEnds, 0);
  Tick(f);
  EXPECT_EQ(programEnds, 1);
  EXPECT_NE(Setting("PosL"), "False");
}

// Unlike the close box, a session end cannot wait for a tick, so the quit happens inside the
// query, which still answers true. The second mode meets a program that has already quit and must
// not end it again.
TEST_F(MainWindowTest, SessionEndQuitsAtOnce) {
  StoreAccounts({"Outbox"});
  frmMain& f = Main();
  InitMainWindow();
  f.Move(1500, 1800, 8000, 7000);
  for (int mode : {ui::vbAppWindows, ui::vbAppTaskManager}) {
    EXPECT_TRUE(ui::Form::QueryUnloadAll(mode));
  }
  EXPECT_EQ(programEnds, 1);  // Quit runs once
  EXPECT_EQ(Setting("PosL"), "1500");
  EXPECT_EQ(Setting("PosW"), "8000");
  EXPECT_FALSE(TrayIconObject().IsAdded());
}

TEST_F(MainWindowTest, TheTimerWaitsForTheWizardToClose) {
  // Starts as true so that the test also fails if the wizard never opens and the handler never
  // runs.
  bool timerRanDuringWizard = true;
  prompter.ExpectModal([&](ui::Form& form) {
    timerRanDuringWizard = ui::SingleInstance<frmMain>().Timer1.Enabled();
    dynamic_cast<frmSetup&>(form).Command1.Press();
  });
  frmMain& f = ui::SingleInstance<frmMain>();
  EXPECT_FALSE(timerRanDuringWizard);
  EXPECT_TRUE(f.Timer1.Enabled());
  EXPECT_EQ(f.Timer1.Interval(), 50);
  // Switched off so that no tick fires once the test is over.
  f.Timer1.SetEnabled(false);
}

TEST_F(MainWindowTest, GetQuoteOnStartupTogglesAndStoresItsChoice) {
  StoreAccounts({"Outbox"});
  frmMain& f = Main();
  ASSERT_TRUE(f.mnuGetQuoteStart.Checked());
  ui::ChooseMenuItem(f.mnuGetQuoteStart);
  EXPECT_FALSE(f.mnuGetQuoteStart.Checked());
  EXPECT_EQ(Setting("AutoQuote"), "0");
  ui::ChooseMenuItem(f.mnuGetQuoteStart);
  EXPECT_TRUE(f.mnuGetQuoteStart.Checked());
  EXPECT_EQ(Setting("AutoQuote"), "1");
}

TEST_F(MainWindowTest, MenusToolbarAndButtonsReachTheirCommands) {
  StoreAccounts({"Outbox", "Work"});
  frmMain& f = Main();
  ui::ChooseMenuItem(f.mnuCheckMail);
  f.cmdCheckMail.Press();
  f.tlbMain_ButtonClick(f.tlbMain.Buttons()("Check Mail"));
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 3);
  ui::ChooseMenuItem(f.mnuCheckAll);
  EXPECT_EQ(StandInCallCount("mnuCheckAll_Click"), 1);
  ui::ChooseMenuItem(f.mnuGetQuote);
  EXPECT_EQ(StandInCallCount("mnuGetQuote_Click"), 1);
  // Toolbar "Hide" does nothing while the Hide button is disabled.
  platform::tray::TrayAvailableForTesting tray(true);  // with a tray, Hide hides the window
  // The window has to be visible first, or the check that a disabled Hide leaves it alone would
  // prove nothing.
  f.Show(ui::vbModeless);
  f.cmdHide.SetEnabled(false);
  f.tlbMain_ButtonClick(f.tlbMain.Buttons()("Hide"));
  EXPECT_TRUE(f.Visible());
  f.cmdHide.SetEnabled(true);
  f.tlbMain_ButtonClick(f.tlbMain.Buttons()("Hide"));
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(f.mnuHide.Caption(), "Re&store");
  // One menu item serves both directions; its caption says which comes next.
  ui::ChooseMenuItem(f.mnuHide);
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.mnuHide.Caption(), "&Hide");
}

TEST_F(MainWindowTest, TheWindowHasItsDesignedMenusToolbarAndPictures) {
  StoreAccounts({"Outbox"});
  frmMain& f = Main();
  // Positions count from 1, so 16 is the last picture and button 11 the last button. Code that
  // picks a picture by number depends on this order: InitMainWindow leaves TrayIconIndex at 13,
  // the place of "Nomail".
  ASSERT_EQ(f.imlToolbar.Count(), 16);
  EXPECT_EQ(f.imlToolbar.Item(9).Key(), "New");
  EXPECT_EQ(f.imlToolbar.Item(12).Key(), "Mail");
  EXPECT_EQ(f.imlToolbar.Item(13).Key(), "Nomail");
  ASSERT_EQ(f.tlbMain.Buttons().Count(), 11);
  EXPECT_EQ(f.tlbMain.Buttons()(1).Key(), "Delete");
  EXPECT_EQ(f.tlbMain.Buttons()(11).ToolTipText(), "Minimize to the System Tray");
  EXPECT_EQ(f.StatusBar1.Panels().Count(), 3);
  EXPECT_EQ(f.mnuQuit.Shortcut(), "Ctrl+F4");
  EXPECT_TRUE(f.mnuANo.Checked());
  EXPECT_TRUE(f.mnuSSep[0].Checked());
  EXPECT_FALSE(f.mnuSendLog.Visible());
  EXPECT_FALSE(f.in.Visible());
  EXPECT_EQ(f.lstEmails.ColumnHeaders().Count(), 5);
  EXPECT_EQ(f.lstEmails.ColumnHeaders()(4).Key(), "Date");
  EXPECT_FALSE(f.tr.Visible());
}

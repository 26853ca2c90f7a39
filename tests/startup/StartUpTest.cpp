// The start-up routine: the order of the start, the settings root, the default positions and
// which of the splash and tips windows appear.
#include <gtest/gtest.h>

#include "accessories/frmSplash.h"
#include "accessories/frmTip.h"
#include "core/StartUp.h"
#include "core/Tray.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/files/Files.h"
#include "viewer/frmSearch.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;

// Runs StartUp on prepared settings and checks which windows it leaves open, where they stand and
// what it writes back. A test first stores its settings, or announces the wizard for a first run,
// because StartUp reads them as it goes. Those that look at the main window then fetch it through
// MainWindow(), which also stops its timer so that it cannot fire during the checks. Positions and
// sizes are in twips.
class StartUpTest : public MainWindowTest {
 protected:
  frmMain& MainWindow() {
    frmMain& f = ui::SingleInstance<frmMain>();
    f.Timer1.SetEnabled(false);
    return f;
  }
  static bool TipsShown() {
    // The question whether the tips are loaded comes first, so that a check for their absence does
    // not reach for the window itself.
    return ui::IsSingleInstanceLoaded<frmTip>() && ui::SingleInstance<frmTip>().Visible();
  }
};

TEST_F(StartUpTest, FirstRunShowsTheWizardThenTheMainWindowAndTheSplashCentredOnIt) {
  // Set beforehand so that the check after the start shows that StartUp clears it.
  SearchHitPending = true;
  ExpectWizardFinishedAtOnce();
  StartUp();
  frmMain& f = MainWindow();
  EXPECT_FALSE(SearchHitPending);
  // The one prompt is the wizard; a second one would mean that the start asked something
  // unexpected.
  EXPECT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_TRUE(f.Visible());
  ASSERT_EQ(f.List1.ListCount(), 2);
  EXPECT_EQ(f.List1.ListIndex(), 1);
  EXPECT_TRUE(TrayIconObject().IsAdded());

  EXPECT_EQ(Setting("PosL"), std::to_string(f.Left()));
  EXPECT_EQ(Setting("PosT"), std::to_string(f.Top()));
  // No width was stored, so the default of 7965 is written.
  EXPECT_EQ(Setting("PosW"), "7965");
  EXPECT_EQ(Setting("HelpPath"), HelpFolder);
  EXPECT_EQ(HelpFolder.back(), '/');
  EXPECT_EQ(HelpFolder, ShippedDataFolder());

  frmSplash* splash = frmSplash::Current();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->Visible());
  EXPECT_EQ(splash->Timer1.Interval(), 8000);
  // The splash is 3000 wide and 4290 high in this sum: half the main window's size less half its
  // own puts the two centres on one point.
  EXPECT_EQ(splash->Left(), f.Left() + f.Width() / 2 - 3000 / 2);
  EXPECT_EQ(splash->Top(), f.Top() + f.Height() / 2 - 4290 / 2);
  // The tips come when the splash has had its time, from the shipped tips file.
  EXPECT_FALSE(TipsShown());
  // Calls the timer's handler directly instead of waiting out the 8 seconds.
  splash->Timer1_Timer();
  ASSERT_TRUE(TipsShown());
  frmTip& tip = ui::SingleInstance<frmTip>();
  EXPECT_FALSE(tip.TipLines.empty());
  // rfind with position 0 matches only at the very start, so npos means that the tip does not
  // begin with "That the ".
  EXPECT_EQ(tip.lblTipText.Caption().rfind("That the ", 0), std::string::npos) << tip.lblTipText.Caption();
  EXPECT_EQ(tip.Left(), f.Left() + 500);
  EXPECT_EQ(tip.Top(), f.Top() + 1000);
}

TEST_F(StartUpTest, ALaterRunWithSplashAndTipsOffShowsOnlyTheMainWindow) {
  StoreAccounts({"Outbox", "Work"});
  Store("Splash", "0");
  Store("ShowTips", "0");
  // Stored without a slash at the end: HelpFolder gets one in memory, while the stored text stays
  // as it was.
  Store("HelpPath", "/somewhere/help");
  StartUp();
  frmMain& f = MainWindow();
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(frmSplash::Current(), nullptr);
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmTip>());
  EXPECT_EQ(HelpFolder, "/somewhere/help/");
  EXPECT_EQ(Setting("HelpPath"), "/somewhere/help");
}

TEST_F(StartUpTest, WithoutTheSplashTheTipsComeAtOnceBesideTheMainWindow) {
  StoreAccounts({"Outbox", "Work"});
  Store("Splash", "0");
  Store("PosL", "2000");
  Store("PosT", "1500");
  StartUp();
  frmMain& f = MainWindow();
  EXPECT_EQ(frmSplash::Current(), nullptr);
  ASSERT_TRUE(TipsShown());
  frmTip& tip = ui::SingleInstance<frmTip>();
  // The tips stand 500 to the right of and 1000 below the main window: 2000 + 500 and 1500 + 1000
  // both come to 2500.
  EXPECT_EQ(tip.Left(), 2500);
  EXPECT_EQ(tip.Top(), 2500);
  EXPECT_EQ(f.Left(), 2000);
  // The test never stores ShowTips, so the tips are on unless a setting turns them off.
  EXPECT_EQ(Setting("ShowTips"), "1");
}

TEST_F(StartUpTest, MinusMKeepsTheMainWindowHiddenButStillShowsTheSplash) {
  platform::tray::TrayAvailableForTesting tray(true);  // with a tray, "-m" starts in it
  StoreAccounts({"Outbox", "Work"});
  // The splash is not turned off here, so "-m" has to hide the main window alone.
  SetCommandLine({"-m"});
  StartUp();
  frmMain& f = MainWindow();
  EXPECT_FALSE(f.Visible());
  EXPECT_TRUE(TrayIconObject().IsAdded());
  ASSERT_NE(frmSplash::Current(), nullptr);
  EXPECT_TRUE(frmSplash::Current()->Visible());
}

TEST_F(StartUpTest, ANegativeStoredLeftIsReplacedButTheSplashIsCentredOnIt) {
  StoreAccounts({"Outbox", "Work"});
  Store("PosL", "-200");
  Store("PosT", "300");
  // Text that is no number counts like a missing width and gives way to 7965; a number such as
  // 9000 is kept, as the next test shows.
  Store("PosW", "abc");
  StartUp();
  frmMain& f = MainWindow();
  EXPECT_EQ(f.Left(), 100);  // pulled back on screen
  EXPECT_EQ(Setting("PosL"), "100");
  EXPECT_EQ(Setting("PosT"), "300");
  EXPECT_EQ(Setting("PosW"), "7965");
  frmSplash* splash = frmSplash::Current();
  ASSERT_NE(splash, nullptr);
  // The splash is placed from the stored -200, not from the corrected 100: with a main window 7965
  // wide, its left edge is -200 + 3982 - 1500 = 2282.
  EXPECT_EQ(splash->Left(), -200 + f.Width() / 2 - 1500);
  EXPECT_EQ(splash->Top(), 300 + f.Height() / 2 - 2145);
}

TEST_F(StartUpTest, AStoredWidthThatIsANumberStays) {
  StoreAccounts({"Outbox"});
  Store("PosW", "9000");
  StartUp();
  EXPECT_EQ(Setting("PosW"), "9000");
}

TEST_F(StartUpTest, UserRootInTheCurrentUserSelectsPerUserSettingsAndFolder) {
  // The switch is read from the current user's root, before it is settled which root holds the
  // other settings.
  RegSetString(HKEY_CURRENT_USER, kSettingsKey, "UserRoot", "1");
  ExpectWizardFinishedAtOnce();
  StartUp();
  EXPECT_TRUE(PerUserSettings);
  // The account that the wizard made lands under the user's root; the machine's root reads "False"
  // instead of a name.
  EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, kSettingsKey, "E0"), "Outbox");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kSettingsKey, "E0"), "False");
  EXPECT_EQ(UserDataDir, platform::files::DataHome() + "/Orvane/");
  EXPECT_TRUE(platform::files::FolderExists(UserDataDir));
  EXPECT_EQ(ProgramDataDir, platform::files::DataHome() + "/Orvane/");
}

TEST_F(StartUpTest, UserRootOtherThanOneKeepsTheMachineRoot) {
  // The leading space makes the text differ from "1", and it is not read as a number, so the
  // machine's root stays in use.
  RegSetString(HKEY_CURRENT_USER, kSettingsKey, "UserRoot", " 1");
  // An account under the machine's root stands for an earlier run. That no wizard appears shows
  // that the start really looked there.
  RegSetString(HKEY_LOCAL_MACHINE, kSettingsKey, "E0", "Outbox");
  StartUp();
  EXPECT_FALSE(PerUserSettings);
  EXPECT_TRUE(prompter.Prompts().empty());
}

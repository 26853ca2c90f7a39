// The splash window: its display time, the main window's set-up inside its load step, and the
// tips window when it closes.
#include <gtest/gtest.h>

#include "accessories/frmSplash.h"
#include "accessories/frmTip.h"
#include "mainwindow/MainWindowFixture.h"
#include "support/TestEnvironment.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;

// Follows the splash window from creation to closing, over a main window with two stored accounts.
// The first frmSplash::Create initialises the main window and leaves the splash unloaded again, so
// tests that need a splash on screen call Create twice. Closing that second one by timer or click
// opens the tips window, unless ShowTips is "0". The fixture supplies a one-line tips file to give
// the tip a known text.
class SplashTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    HelpFolder = orvane::test::MakeTempDir("help") + "/";
    orvane::test::WriteFileBytes(HelpFolder + "Orvane.tips", "A tip\r\n");
    StoreAccounts({"Outbox", "Work"});
  }
};

TEST_F(SplashTest, VersionReadsAsTheSplashShowsIt) {
  EXPECT_EQ(frmSplash::VersionCaption(), "v0.99b2");
}

// A stored "Splash" value and the timer interval it must give. 65535 is still accepted while 70000
// falls back to 8000, and "0" is kept as a valid value.
struct TimeCase {
  const char* splash;  // nullptr: missing
  long interval;
};

class SplashTimeTest : public SplashTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(SplashTimeTest, DisplayTimeFromTheSetting) {
  if (GetParam().splash) Store("Splash", GetParam().splash);
  Main();
  frmSplash& s = frmSplash::Create();
  EXPECT_EQ(s.Timer1.Interval(), GetParam().interval);
  ui::Unload(s);
}

// A missing or unusable time would keep the splash up until clicked: it closes after the first
// run's display time instead.
INSTANTIATE_TEST_SUITE_P(Cases, SplashTimeTest,
                         ::testing::Values(TimeCase{"3000", 3000}, TimeCase{"65535", 65535},
                                           TimeCase{nullptr, 8000}, TimeCase{"", 8000},
                                           TimeCase{"70000", 8000}, TimeCase{"soon", 8000},
                                           TimeCase{"0", 0}),
                         orvane::test::CaseNumber());

TEST_F(SplashTest, LoadRunsTheInitialisationWhichClosesItWithoutTips) {
  frmMain& f = Main();
  frmSplash& s = frmSplash::Create();
  // Two entries for the two accounts of the fixture show that the main window was filled during
  // Create.
  EXPECT_EQ(f.List1.ListCount(), 2);
  EXPECT_EQ(s.lblVersion.Caption(), "v0.99b2");
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_EQ(frmSplash::Current(), nullptr);
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmTip>());
}

TEST_F(SplashTest, ClosingAfterItsTimeShowsTheTipsBesideTheMainWindow) {
  frmMain& f = Main();
  frmSplash::Create();  // the first load initialises the main window
  f.Move(2000, 1500, 8000, 7000);
  frmSplash& s = frmSplash::Create();
  s.Show(ui::vbModeless);
  EXPECT_EQ(frmSplash::Current(), &s);
  // The handler is called directly, so the test need not wait for the interval to pass.
  s.Timer1_Timer();
  EXPECT_FALSE(s.IsLoaded());
  ASSERT_TRUE(ui::IsSingleInstanceLoaded<frmTip>());
  frmTip& tip = ui::SingleInstance<frmTip>();
  EXPECT_TRUE(tip.Visible());
  // The tip sits 500 to the right of the main window and 1000 below its top: 2000 + 500 and 1500 +
  // 1000.
  EXPECT_EQ(tip.Left(), 2500);
  EXPECT_EQ(tip.Top(), 2500);
  EXPECT_EQ(tip.lblTipText.Caption(), "A tip");
}

TEST_F(SplashTest, AClickClosesItAndShowTipsZeroOpensNothing) {
  Store("ShowTips", "0");
  Main();
  frmSplash::Create();
  frmSplash& s = frmSplash::Create();
  s.Show(ui::vbModeless);
  s.imgSplash.Click();
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmTip>());
}

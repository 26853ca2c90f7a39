// The tips window and the tips file.
#include <gtest/gtest.h>

#include <set>

#include "accessories/frmTip.h"
#include "mainwindow/MainWindowFixture.h"
#include "support/TestEnvironment.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;

// The raw bytes of a tips file and the tips expected from them, in file order.
struct SplitCase {
  std::string bytes;
  std::vector<std::string> tips;
};

class TipsFileTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TipsFileTest, LinesEndAtCrLfOrALoneCr) {
  EXPECT_EQ(frmTip::SplitTips(GetParam().bytes), GetParam().tips);
}

// CR LF counts as one line end, and one at the very end adds no empty tip. An empty line in
// between does count as a tip, so "\r\n" alone gives one empty tip while no bytes at all give
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, TipsFileTest,
    ::testing::Values(SplitCase{"one\r\ntwo\r\nthree", {"one", "two", "three"}},
                      SplitCase{"one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
                      SplitCase{"one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},  // LF alone ends nothing
                      SplitCase{"one\rtwo", {"one", "two"}},
                      SplitCase{"one\r\n\r\ntwo\r\n", {"one", "", "two"}},
                      SplitCase{"\r\n", {""}},
                      SplitCase{"", {}}),
    orvane::test::CaseNumber());

class TipWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The closing slash matters because file names are appended directly. The new folder holds no
    // tips file until a test writes one, which must happen before the window loads.
    HelpFolder = orvane::test::MakeTempDir("help") + "/";
  }
  void WriteTips(const std::string& bytes) { orvane::test::WriteFileBytes(HelpFolder + "Orvane.tips", bytes); }
};

TEST_F(TipWindowTest, ShowsOneTipAndNextTipReachesEveryTip) {
  WriteTips("Tip one\r\nTip two\r\nTip three\r\n");
  frmTip& tip = ui::SingleInstance<frmTip>();
  EXPECT_EQ(tip.Caption(), "Tip of the Day");
  EXPECT_EQ(tip.Label1.Caption(), "Did you know...");
  ASSERT_EQ(tip.TipLines.size(), 3u);
  std::set<std::string> seen{tip.lblTipText.Caption()};
  bool repeated = false;
  // The next tip is picked at random, so the test presses often enough that missing one of three
  // tips, or never seeing a repeat, is practically impossible. TipIndex counts from 1, hence the
  // range 1 to 3.
  for (int i = 0; i < 200; ++i) {
    std::string before = tip.lblTipText.Caption();
    tip.cmdNextTip.Press();
    repeated = repeated || tip.lblTipText.Caption() == before;
    seen.insert(tip.lblTipText.Caption());
    ASSERT_GE(tip.TipIndex, 1);
    ASSERT_LE(tip.TipIndex, 3);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"Tip one", "Tip two", "Tip three"}));
  EXPECT_TRUE(repeated);  // the tip shown last may come again
}

TEST_F(TipWindowTest, LoadingTicksTheBoxWhichStoresShowTips) {
  WriteTips("Only tip");
  frmTip& tip = ui::SingleInstance<frmTip>();
  EXPECT_EQ(tip.chkLoadTipsAtStartup.Value(), ui::vbChecked);
  // Loading the window already stores the setting; no click is needed. Later changes to the box
  // are stored at once, not when OK is pressed.
  EXPECT_EQ(Setting("ShowTips"), "1");
  tip.chkLoadTipsAtStartup.SetValue(ui::vbUnchecked);
  EXPECT_EQ(Setting("ShowTips"), "0");
  tip.chkLoadTipsAtStartup.SetValue(ui::vbChecked);
  EXPECT_EQ(Setting("ShowTips"), "1");
  tip.cmdOK.Press();
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmTip>());
  EXPECT_EQ(Setting("ShowTips"), "1");
}

TEST_F(TipWindowTest, AMissingFileSaysSoAndNextTipChangesNothing) {
  frmTip& tip = ui::SingleInstance<frmTip>();
  // The notice is worded to follow on from the "Did you know..." label above it.
  std::string text = "That the " + HelpFolder + "Orvane.tips file was not found?";
  EXPECT_EQ(tip.lblTipText.Caption(), text);
  tip.cmdNextTip.Press();
  EXPECT_EQ(tip.lblTipText.Caption(), text);
}

TEST_F(TipWindowTest, AnEmptyFileShowsNoTip) {
  // An existing file without tips leaves the text blank, unlike a missing file, which shows the
  // notice.
  WriteTips("");
  frmTip& tip = ui::SingleInstance<frmTip>();
  EXPECT_EQ(tip.lblTipText.Caption(), "");
  tip.cmdNextTip.Press();
  EXPECT_EQ(tip.lblTipText.Caption(), "");
}

TEST_F(TipWindowTest, ShownBesideTheMainWindowUnlessSwitchedOff) {
  WriteTips("A tip");
  StoreAccounts({"Outbox"});
  frmMain& f = Main();
  f.Move(2000, 1500, 8000, 7000);
  ShowTipsWindow();
  // Asked before SingleInstance, which would itself create the window and hide a failure to show
  // it.
  ASSERT_TRUE(ui::IsSingleInstanceLoaded<frmTip>());
  frmTip& tip = ui::SingleInstance<frmTip>();
  EXPECT_TRUE(tip.Visible());
  // Placed relative to the main window: 2000 + 500 from the left and 1500 + 1000 from the top.
  EXPECT_EQ(tip.Left(), 2500);
  EXPECT_EQ(tip.Top(), 2500);
}

TEST_F(TipWindowTest, ShowTipsZeroShowsNothing) {
  Store("ShowTips", "0");
  StoreAccounts({"Outbox"});
  Main();
  ShowTipsWindow();
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmTip>());
  // Loading the tips window would have stored "1", so an unchanged "0" confirms that it was never
  // loaded.
  EXPECT_EQ(Setting("ShowTips"), "0");
}

TEST(ShippedTipsFile, HoldsTipsOneALine) {
  std::string bytes = orvane::test::ReadFileBytes(std::string(ORVANE_SOURCE_DIR) + "/data/Orvane.tips");
  auto tips = frmTip::SplitTips(bytes);
  // A file saved with LF line ends would come out as a single tip and fail here; a stray LF among
  // proper line ends is caught in the loop.
  EXPECT_GE(tips.size(), 5u);
  for (const auto& t : tips) {
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(t.find('\n'), std::string::npos) << t;
  }
}

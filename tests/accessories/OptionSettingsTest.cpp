// The reader rules of the option settings, above all of the flag string "Opt".
#include <gtest/gtest.h>

#include "accessories/OptionSettings.h"

using namespace OptionSettings;

// The string "False" is how a setting that was never stored reads back, so each reader has to
// choose its answer for it.
TEST(OptionSettings, AMissingOptTurnsEveryFlagOff) {
  const std::string missing = "False";
  EXPECT_FALSE(ComposeSignatureOn(missing));
  EXPECT_FALSE(ComposeRichTextOn(missing));
  EXPECT_FALSE(LeaveMailOnServer(missing));
  EXPECT_FALSE(HideBackgroundPicture(missing));
  // Position 9 lies beyond the five letters of "False", and a missing ninth flag lets the window
  // show.
  EXPECT_TRUE(ShowProgressWindow(missing));
  EXPECT_EQ(AppearanceStyle(missing, OptBold), std::nullopt);  // bold keeps its design
  EXPECT_EQ(AppearanceStyle(missing, OptItalic), false);
  EXPECT_EQ(AppearanceStyle(missing, OptUnderline), false);
  // Positions count from 1. The letters of "False" must not be taken for flags: position 2 would
  // tick otherwise, as it does for "0x" below.
  for (int k = 1; k <= kOptLength; ++k) EXPECT_FALSE(OptionsWindowTicks(missing, k));
}

TEST(OptionSettings, TheFirstRunFlags) {
  const std::string opt = kFirstRunOpt;
  EXPECT_TRUE(ComposeSignatureOn(opt));
  EXPECT_TRUE(ComposeRichTextOn(opt));
  EXPECT_FALSE(LeaveMailOnServer(opt));
  EXPECT_FALSE(HideBackgroundPicture(opt));
  EXPECT_FALSE(ShowProgressWindow(opt));
  EXPECT_EQ(AppearanceStyle(opt, OptBold), false);
  // Rebuilding the string from the ticks also proves that the first-run value has exactly
  // kOptLength characters, each "0" or "1".
  std::string ticks;
  for (int k = 1; k <= kOptLength; ++k) ticks += OptionsWindowTicks(opt, k) ? '1' : '0';
  EXPECT_EQ(ticks, opt);
}

TEST(OptionSettings, AShortOptIsReadPositionByPosition) {
  const std::string opt = "0011011";
  EXPECT_TRUE(HideBackgroundPicture(opt));
  EXPECT_TRUE(ComposeSignatureOn(opt));
  EXPECT_FALSE(LeaveMailOnServer(opt));  // fewer than 8 characters
  EXPECT_FALSE(ComposeRichTextOn(opt));
  EXPECT_TRUE(ShowProgressWindow(opt));  // fewer than 9 characters
  EXPECT_TRUE(OptionsWindowTicks(opt, 4));
  EXPECT_FALSE(OptionsWindowTicks(opt, 8));
  EXPECT_TRUE(OptionsWindowTicks("0x", 2));  // no digit at all ticks the box
  EXPECT_FALSE(HideBackgroundPicture("00000"));
}

TEST(OptionSettings, WizardOptHoldsItsFourBoxes) {
  // The arguments land in order at positions 7 to 10, behind a fixed "100000": true, false, true,
  // true gives "1011".
  EXPECT_EQ(WizardOpt(true, false, true, true), "1000001011");
  EXPECT_EQ(WizardOpt(false, true, false, false), "1000000100");
}

TEST(OptionSettings, OtherReaders) {
  EXPECT_TRUE(TipsWanted("False"));
  EXPECT_TRUE(TipsWanted(""));
  EXPECT_FALSE(TipsWanted("0"));
  EXPECT_TRUE(OpenOnSingleClick("False"));
  EXPECT_FALSE(OpenOnSingleClick("0"));
  EXPECT_TRUE(ShowDateSent("False", false));
  EXPECT_TRUE(ShowDateSent("False", true));
  // The flag chooses the character: false reads the first of "01", true reads the second.
  EXPECT_FALSE(ShowDateSent("01", false));
  EXPECT_TRUE(ShowDateSent("01", true));
  EXPECT_TRUE(ShowDateSent("0", true));  // shorter than two: "01"
  EXPECT_FALSE(ShowDateSent("", false));
  EXPECT_EQ(PriorityColour("False", kHighPriorityColour), 255);
  EXPECT_EQ(PriorityColour("16711680", kHighPriorityColour), 16711680);
  EXPECT_EQ(SplashMilliseconds("3000"), 3000);
  EXPECT_EQ(SplashMilliseconds("0"), 0);
  // Too large by one for 16 bits. It must give no value, not wrap to 0, which is a valid duration.
  EXPECT_EQ(SplashMilliseconds("65536"), std::nullopt);
  EXPECT_EQ(SplashMilliseconds("False"), std::nullopt);
}

TEST(OptionSettings, CatalogueFindsNamesWithoutRegardToCase) {
  ASSERT_NE(Find("showtips"), nullptr);
  EXPECT_STREQ(Find("showtips")->Name, "ShowTips");
  EXPECT_FALSE(Find("ShowTips")->FirstRun.has_value());
  EXPECT_EQ(*Find("Opt")->FirstRun, kFirstRunOpt);
  EXPECT_EQ(Find("E0"), nullptr);
}

// The main window's one-time initialisation.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "core/TextRoutines.h"
#include "core/Tray.h"
#include "mainwindow/AutoStart.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/plugins/Plugins.h"
#include "platform/ui/Screen.h"
#include "support/TestEnvironment.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;

// Accounts are read from "E0" upwards until a number is missing. Here "E2" is absent, so "E3" is
// never reached and the list ends with two entries.
TEST_F(MainWindowTest, AccountListStopsAtTheFirstMissingNumber) {
  Store("E0", "Outbox");
  Store("E1", "Home");
  Store("E3", "Lost");
  frmMain& f = Main();
  InitMainWindow();
  ASSERT_EQ(f.List1.ListCount(), 2);
  // Each entry carries a leading space before the stored name, so code that compares list text
  // with a setting must allow for it.
  EXPECT_EQ(f.List1.List(0), " Outbox");
  EXPECT_EQ(f.List1.List(1), " Home");
}

// A missing number ends the list, but an empty name does not: the entry is just the leading space.
TEST_F(MainWindowTest, AnEmptyAccountNameStillAddsAnEntry) {
  Store("E0", "");
  frmMain& f = Main();
  InitMainWindow();
  ASSERT_EQ(f.List1.ListCount(), 1);
  EXPECT_EQ(f.List1.List(0), " ");
}

TEST_F(MainWindowTest, TheFirstStartInstallsTheSpokenCountSounds) {
  Store("E0", "Outbox");
  Main();
  InitMainWindow();
  // Stops the test here, since an empty folder would turn the paths below into relative ones.
  ASSERT_FALSE(ProgramDataDir.empty());
  const std::string shipped = ShippedDataFolder() + "sounds/";
  const std::vector<std::string> names = platform::files::ListFiles(shipped + "*.wav");
  // One for "you have", twenty for 0 to 19, nine for the tens from 20 to 100 and two for the
  // message words make 32. The count also keeps an empty listing from passing the loop below
  // without a single comparison.
  EXPECT_EQ(names.size(), 32u);  // you have, 0 to 19, the tens to 100, new message(s)
  for (const std::string& name : names)
    EXPECT_EQ(orvane::test::ReadFileBytes(ProgramDataDir + "sounds/" + name),
              orvane::test::ReadFileBytes(shipped + name))
        << name;
}

// One row: the stored default and the number of accounts go in, the selected index (-1 for none)
// and the state of the menu check come out.
struct DefaultAccountCase {
  const char* def;  // nullptr: missing
  int accounts;
  int selected;
  bool checked;
};

class DefaultAccountTest : public MainWindowTest, public ::testing::WithParamInterface<DefaultAccountCase> {};

// The accounts are numbered without a gap, so all of them reach the list. The menu check is set
// only when the stored default names an existing account, not when the selection merely falls back
// to the first one.
TEST_P(DefaultAccountTest, SelectsTheDefaultAccountWhenItExists) {
  const auto& c = GetParam();
  for (int i = 0; i < c.accounts; ++i) Store("E" + std::to_string(i), "Box" + std::to_string(i));
  if (c.def) Store("Def", c.def);
  frmMain& f = Main();
  InitMainWindow();
  EXPECT_EQ(f.List1.ListIndex(), c.selected);
  EXPECT_EQ(f.mnuSet.Checked(), c.checked);
  // Selecting runs the account loader.
  EXPECT_EQ(f.AccountLoaded, c.selected >= 0);
  // With no selection the loader has not run, so there is no last index to compare.
  if (c.selected >= 0) EXPECT_EQ(f.LastAccountIndex, c.selected);
}

// "5" and "-1" lie outside three accounts and "two" is no number, so each falls back to index 0,
// unchecked. A missing default does the same with three accounts, but with a single account
// nothing is selected.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultAccountTest,
                         ::testing::Values(DefaultAccountCase{"1", 2, 1, true}, DefaultAccountCase{"0", 2, 0, true},
                                           DefaultAccountCase{"5", 3, 0, false},
                                           DefaultAccountCase{"-1", 3, 0, false},
                                           DefaultAccountCase{nullptr, 1, -1, false},
                                           DefaultAccountCase{nullptr, 3, 0, false},
                                           DefaultAccountCase{"two", 3, 0, false}),
                         orvane::test::CaseNumber());

// The settings start empty, so Main() runs the first-run wizard, which has to be expected
// beforehand.
TEST_F(MainWindowTest, ASecondCallDoesNothingEvenWithNoAccounts) {
  ExpectWizardFinishedAtOnce();
  frmMain& f = Main();
  // The first run wrote two accounts; remove them to see the guard hold with an empty list.
  RegRemoveValue(HKEY_LOCAL_MACHINE, kSettingsKey, "E0");
  RegRemoveValue(HKEY_LOCAL_MACHINE, kSettingsKey, "E1");
  InitMainWindow();
  EXPECT_EQ(f.List1.ListCount(), 0);
  // Now there is an account to list and a position to restore. A guard that looked at whether the
  // list was empty would let the second call pick up both; the entry count and the left edge show
  // that it did not.
  Store("E0", "Outbox");
  Store("PosL", "2222");
  InitMainWindow();
  EXPECT_EQ(f.List1.ListCount(), 0);
  EXPECT_NE(f.Left(), 2222);
}

// The tray tip and the status bar share one version text. "FOpt" arrives as the number in
// FlashOnNewMail, and the window is shown because no "-m" was given.
TEST_F(MainWindowTest, AddsTheTrayIconWithTheVersionAndSetsTheTickCounter) {
  StoreAccounts({"Outbox"});
  Store("FOpt", "1");
  frmMain& f = Main();
  InitMainWindow();
  EXPECT_TRUE(TrayIconObject().IsAdded());
  EXPECT_EQ(TrayIconObject().Tip(), "Orvane Mail v0.9.9b2");
  EXPECT_EQ(TrayIconIndex, 13);
  EXPECT_EQ(f.StatusBar1.ToolTipText(), "Orvane Mail v0.9.9b2");
  EXPECT_EQ(TickCounter, 1);
  EXPECT_EQ(FlashOnNewMail, 1);
  EXPECT_EQ(NewLine, "\r\n");
  EXPECT_FALSE(f.mnuZazaVav.Enabled());
  EXPECT_TRUE(f.Visible());
}

// The position is given as stored text; the expected result is in the window's own units.
struct PlacementCase {
  const char* posL;
  const char* posT;
  int left;
  int top;
};

class PlacementTest : public MainWindowTest, public ::testing::WithParamInterface<PlacementCase> {};

// Left and top are corrected separately, so a bad value on one side leaves the other as stored.
TEST_P(PlacementTest, StoredPositionIsPulledBackOnScreen) {
  const auto& c = GetParam();
  StoreAccounts({"Outbox"});
  Store("PosL", c.posL);
  Store("PosT", c.posT);
  frmMain& f = Main();
  InitMainWindow();
  EXPECT_EQ(f.Left(), c.left);
  EXPECT_EQ(f.Top(), c.top);
}

// 20000 lies beyond the screen and a negative value before it; both become 100. Zero is still on
// the screen and is kept, so the lower limit is 0 and not 100.
INSTANTIATE_TEST_SUITE_P(Cases, PlacementTest,
                         ::testing::Values(PlacementCase{"2000", "1500", 2000, 1500},
                                           PlacementCase{"20000", "1500", 100, 1500},
                                           PlacementCase{"2000", "20000", 2000, 100},
                                           PlacementCase{"-500", "-30", 100, 100},
                                           PlacementCase{"0", "0", 0, 0}),
                         orvane::test::CaseNumber());

// "PosW" and "Ex" are both stored with different widths to show which one is left standing after
// initialisation.
TEST_F(MainWindowTest, WidthBarPictureAndPasswordCharacterFromTheSettings) {
  StoreAccounts({"Outbox"});
  Store("PosW", "9000");
  Store("Ex", "7470");
  Store("Bar", "5000");
  Store("Opt", "1000011011");
  Store("PMask", "#");
  // Started into the tray, never shown: shown, even minimised, the window's layout would size
  // the bar again.
  platform::tray::TrayAvailableForTesting tray(true);
  // Set before InitMainWindow, which decides there whether to show the window.
  SetCommandLine({"-m"});
  frmMain& f = Main();
  InitMainWindow();
  EXPECT_EQ(f.Width(), 7470);  // "Ex" wins over "PosW"
  EXPECT_NE(f.StatusBar1.Panels()(3).Text().find("--==| Orvane Mail v0.9.9b2"), std::string::npos);
  // Only the start and the last six characters of the banner are fixed here; the text between them
  // is left open.
  EXPECT_EQ(f.StatusBar1.Panels()(3).Text().substr(f.StatusBar1.Panels()(3).Text().size() - 6), " |==--");
  EXPECT_EQ(f.Bar.Width(), 5000);
  EXPECT_FALSE(f.Image1[0].Visible());
  EXPECT_EQ(f.txtPass.PasswordChar(), "#");
}

// The width is noted between Main() and InitMainWindow, so the comparison covers the
// initialisation alone. The missing "PMask" gives "*".
TEST_F(MainWindowTest, WithoutExTheWidthAndBannerStayAsDesigned) {
  StoreAccounts({"Outbox"});
  Store("Opt", "10000");
  frmMain& f = Main();
  int width = f.Width();
  InitMainWindow();
  EXPECT_EQ(f.Width(), width);
  EXPECT_EQ(f.StatusBar1.Panels()(3).Text(), "");
  EXPECT_TRUE(f.Image1[0].Visible());
  EXPECT_EQ(f.txtPass.PasswordChar(), "*");
}

// The arguments as the program would receive them, and whether the window is visible afterwards.
struct CommandLineCase {
  std::vector<std::string> args;
  bool visible;
};

class HiddenStartTest : public MainWindowTest, public ::testing::WithParamInterface<CommandLineCase> {};

// The tray icon is added in every case, so a window that starts hidden can still be reached.
TEST_P(HiddenStartTest, OnlyMinusMKeepsTheWindowHidden) {
  platform::tray::TrayAvailableForTesting tray(true);  // with a tray, "-m" starts in it
  StoreAccounts({"Outbox"});
  SetCommandLine(GetParam().args);
  frmMain& f = Main();
  InitMainWindow();
  EXPECT_EQ(f.Visible(), GetParam().visible);
  EXPECT_TRUE(TrayIconObject().IsAdded());
}

// The command line counts as a whole: blanks around "-m" are ignored, but a capital letter or a
// further argument makes it something else and the window is shown.
INSTANTIATE_TEST_SUITE_P(Cases, HiddenStartTest,
                         ::testing::Values(CommandLineCase{{"-m"}, false}, CommandLineCase{{"  -m  "}, false},
                                           CommandLineCase{{"-M"}, true}, CommandLineCase{{}, true},
                                           CommandLineCase{{"-m", "x"}, true}),
                         orvane::test::CaseNumber());

// An empty optional means that no Run value is stored at all, which is different from a value that
// names another program.
struct AutoStartCase {
  std::optional<std::string> run;
  bool minimized, normal, none;
};

class AutoStartMarksTest : public MainWindowTest, public ::testing::WithParamInterface<AutoStartCase> {};

// The three checks act as one choice: in each row exactly one of them is set.
TEST_P(AutoStartMarksTest, MenuChecksFollowTheRunValue) {
  const auto& c = GetParam();
  StoreAccounts({"Outbox"});
  if (c.run) RegSetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, *c.run);
  frmMain& f = Main();
  InitMainWindow();
  EXPECT_EQ(f.mnuStart.Checked(), c.minimized);
  EXPECT_EQ(f.mnuAMax.Checked(), c.normal);
  EXPECT_EQ(f.mnuANo.Checked(), c.none);
}

// The first argument of AutoStartCommand decides between the two start items; the second changes
// nothing in the marks, so both forms must be recognised. A command for another path counts as no
// auto-start, just like a missing value.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoStartMarksTest,
    ::testing::Values(AutoStartCase{AutoStartCommand(true, true), true, false, false},
                      AutoStartCase{AutoStartCommand(true, false), true, false, false},
                      AutoStartCase{AutoStartCommand(false, true), false, true, false},
                      AutoStartCase{AutoStartCommand(false, false), false, true, false},
                      AutoStartCase{std::string("\"/elsewhere/Orvane\""), false, false, true},
                      AutoStartCase{std::nullopt, false, false, true}),
                         orvane::test::CaseNumber());

// The empty value name addresses the key's default value, where the handler command is kept.
TEST_F(MainWindowTest, DefaultMailClientCheckFollowsTheHandlerCommand) {
  StoreAccounts({"Outbox"});
  RegSetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "", MailtoHandlerCommand());
  frmMain& f = Main();
  InitMainWindow();
  EXPECT_TRUE(f.mnuDEC.Checked());
  // The quotes keep a program path with spaces together as one word; the %1 stays outside them.
  EXPECT_EQ(MailtoHandlerCommand(), "\"" + platform::files::ExecutablePath() + "\" %1");
}

// A handler being registered is not enough: its command must be this program's own.
TEST_F(MainWindowTest, DefaultMailClientUncheckedForAnotherHandler) {
  StoreAccounts({"Outbox"});
  RegSetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "", "\"/usr/bin/other\" %1");
  frmMain& f = Main();
  InitMainWindow();
  EXPECT_FALSE(f.mnuDEC.Checked());
}

namespace {

// Opens the library the plug-in table below also leads to. The dynamic loader keeps one copy of a
// library per process, so the log read here is the one the program's plug-in instances write.
struct TestPluginLog {
  TestPluginLog() {
    handle = dlopen(TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    // On failure all three pointers stay null, which the test asserts against before it calls
    // through them.
    if (!handle) return;
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "orvane_test_plugin_log"));
    clear = reinterpret_cast<void (*)()>(dlsym(handle, "orvane_test_plugin_clear"));
  }
  void* handle = nullptr;
  const char* (*log)() = nullptr;
  void (*clear)() = nullptr;
};

}  // namespace

TEST_F(MainWindowTest, PluginsAskingForInitReceiveItAndABrokenOneIsSkipped) {
  TestPluginLog plugin;
  ASSERT_TRUE(plugin.handle && plugin.log && plugin.clear);
  std::string folder = orvane::test::MakeTempDir("plugins");
  platform::plugins::SetPluginFolders({folder});
  // The file is named after the plug-in class, and its one line says which library provides that
  // class.
  orvane::test::WriteFileBytes(folder + "/OrvaneTest.Recorder.plugin", std::string("Library=") + TEST_PLUGIN_PATH + "\n");
  StoreAccounts({"Outbox"});
  SetCommandLine({" -m "});
  platform::tray::TrayAvailableForTesting tray(true);  // with a tray, "-m" starts in it
  frmMain& f = Main();
  // The plug-in table lives in the program data folder, which InitMainWindow settles first.
  Store("MainPath", orvane::test::MakeTempDir("programdata"));
  std::string toc = GetRegSetting("MainPath") + "/ovtocplg.ini";
  // Entries 0 and 2 ask for Init and can be created. Entry 1 names an unknown class and sits
  // between them, so the loop must go on after a failure. Entry 3 exists but has init=0 and must
  // receive no call.
  orvane::test::WriteFileBytes(toc,
                               "[TOC]\r\nlen=4\r\n"
                               "[Plug0]\r\nclass=OrvaneTest.Recorder\r\ninit=1\r\n"
                               "[Plug1]\r\nclass=No.Such.Class\r\ninit=1\r\n"
                               "[Plug2]\r\nclass=OrvaneTest.Recorder\r\ninit=1\r\n"
                               "[Plug3]\r\nclass=OrvaneTest.Recorder\r\ninit=0\r\n");
  // Drops whatever was logged earlier, so the count below covers InitMainWindow alone.
  plugin.clear();
  InitMainWindow();
  std::string log = plugin.log();
  // The whole argument list is matched up to the line end, including the 16-bit width of the
  // numbers, because plug-ins depend on the exact types they are passed.
  const std::string call = " Init(i16:2, i16:0, \"Orvane Mail\", i16:0, i16:9, i16:9, false, false, i16:1)\n";
  std::size_t first = log.find(call);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(call, first + 1), std::string::npos) << log;
  // Each search starts one character after the previous match; finding nothing on the third means
  // that exactly two calls were made.
  EXPECT_EQ(log.find(call, log.find(call, first + 1) + 1), std::string::npos) << log;
  EXPECT_FALSE(f.Visible());
}

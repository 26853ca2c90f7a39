// Hide on a desktop without a tray (GNOME's default, a bare X server): the window is minimised,
// stays on the task bar and comes back as usual; with a tray it is hidden, as before.
#include <gtest/gtest.h>

#include <functional>

#include <QMainWindow>

#include "core/MailboxLock.h"
#include "core/OrvaneMsgIO.h"
#include "core/Tray.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/ui/Units.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;
using platform::tray::TrayAvailableForTesting;

namespace {

class HideWithoutTrayTest : public MainWindowTest {
 protected:
  frmMain& Shown(const std::vector<std::string>& args = {}) {
    SetCommandLine(args);
    StoreAccounts({"Outbox", "Work"});
    Store("Def", "1");
    frmMain& f = Main();
    InitMainWindow();
    return f;
  }
  static void LeftClickOnTheTrayIcon(frmMain& f) {
    f.tr_MouseMove(0, 0, float(0x0202 * ui::TwipsPerPixelX()), 0);
  }
};

struct HideCommand {
  const char* name;
  std::function<void(frmMain&)> run;
};

const HideCommand kHideCommands[] = {
    {"menu", [](frmMain& f) { f.mnuHide_Click(); }},
    {"button", [](frmMain& f) { f.cmdHide.Press(); }},
    {"toolbar", [](frmMain& f) { f.tlbMain_ButtonClick(f.tlbMain.Buttons()("Hide")); }},
};

TEST_F(HideWithoutTrayTest, HideMinimisesAndRestoreBringsTheWindowBack) {
  TrayAvailableForTesting tray(false);
  frmMain& f = Shown();
  for (const HideCommand& command : kHideCommands) {
    MailboxPassword = "pw";
    command.run(f);
    EXPECT_TRUE(f.Visible()) << command.name;  // still on the task bar
    EXPECT_EQ(f.WindowState(), ui::vbMinimized) << command.name;
    EXPECT_EQ(f.mnuHide.Caption(), "Re&store") << command.name;
    EXPECT_EQ(MailboxPassword, "") << command.name;  // as a real hide: the lock asks again
    f.mnuHide_Click();                                // Restore
    EXPECT_TRUE(f.Visible()) << command.name;
    EXPECT_EQ(f.WindowState(), ui::vbNormal) << command.name;
    EXPECT_EQ(f.mnuHide.Caption(), "&Hide") << command.name;
  }
}

TEST_F(HideWithoutTrayTest, WithATrayHideHidesTheWindowAsBefore) {
  TrayAvailableForTesting tray(true);
  frmMain& f = Shown();
  for (const HideCommand& command : kHideCommands) {
    command.run(f);
    EXPECT_FALSE(f.Visible()) << command.name;
    EXPECT_EQ(f.WindowState(), ui::vbNormal) << command.name;
    EXPECT_EQ(f.mnuHide.Caption(), "Re&store") << command.name;
    LeftClickOnTheTrayIcon(f);
    EXPECT_TRUE(f.Visible()) << command.name;
    EXPECT_EQ(f.mnuHide.Caption(), "&Hide") << command.name;
    clock->Advance(std::chrono::seconds(2));  // no triple click
  }
}

TEST_F(HideWithoutTrayTest, TheTrayCallbackRestoresAMinimisedWindow) {
  TrayAvailableForTesting tray(false);
  frmMain& f = Shown();
  f.mnuHide_Click();
  ASSERT_EQ(f.WindowState(), ui::vbMinimized);
  LeftClickOnTheTrayIcon(f);
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.WindowState(), ui::vbNormal);
  EXPECT_EQ(f.mnuHide.Caption(), "&Hide");
}

TEST_F(HideWithoutTrayTest, RestoringFromTheTaskBarOffersHideAgain) {
  TrayAvailableForTesting tray(false);
  frmMain& f = Shown();
  f.mnuHide_Click();
  ASSERT_EQ(f.mnuHide.Caption(), "Re&store");
  // The user brings the window back from the task bar: the desktop restores it.
  f.Window()->setWindowState(Qt::WindowNoState);
  EXPECT_EQ(f.WindowState(), ui::vbNormal);
  EXPECT_EQ(f.mnuHide.Caption(), "&Hide");
  EXPECT_FALSE(f.MinimisedForHide());
  // A window the user minimised himself is his: Hide and Restore leave that alone.
  f.SetWindowState(ui::vbMinimized);
  f.Window()->setWindowState(Qt::WindowNoState);
  EXPECT_EQ(f.mnuHide.Caption(), "&Hide");
}

TEST_F(HideWithoutTrayTest, AMaximisedWindowComesBackMaximised) {
  TrayAvailableForTesting tray(false);
  frmMain& f = Shown();
  f.SetWindowState(ui::vbMaximized);
  f.mnuHide_Click();
  EXPECT_EQ(f.WindowState(), ui::vbMinimized);
  f.mnuHide_Click();
  EXPECT_EQ(f.WindowState(), ui::vbMaximized);
}

struct StartCase {
  bool trayThere;
  bool visible;
  int state;
};

class HiddenStartWithoutTrayTest : public HideWithoutTrayTest, public ::testing::WithParamInterface<StartCase> {};

// "-m" (also what Auto-Start Minimized starts the program with).
TEST_P(HiddenStartWithoutTrayTest, MinusMStartsInTheTrayOrMinimisedOnTheTaskBar) {
  TrayAvailableForTesting tray(GetParam().trayThere);
  frmMain& f = Shown({"-m"});
  EXPECT_EQ(f.Visible(), GetParam().visible);
  EXPECT_EQ(f.WindowState(), GetParam().state);
  EXPECT_TRUE(TrayIconObject().IsAdded());
  EXPECT_EQ(f.mnuHide.Caption(), "&Hide");
  // Brought up the usual way, it is a normal window.
  LeftClickOnTheTrayIcon(f);
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.WindowState(), ui::vbNormal);
}

INSTANTIATE_TEST_SUITE_P(Cases, HiddenStartWithoutTrayTest,
                         ::testing::Values(StartCase{false, true, ui::vbMinimized}, StartCase{true, false, ui::vbNormal}),
                         orvane::test::CaseNumber());

struct QuitCase {
  int before;
  const char* stored;
};

class QuitAfterHideTest : public HideWithoutTrayTest, public ::testing::WithParamInterface<QuitCase> {};

// The window was minimised only for want of a tray: the next start opens it as it was, not
// minimised.
TEST_P(QuitAfterHideTest, StoresTheStateTheWindowHadBefore) {
  TrayAvailableForTesting tray(false);
  frmMain& f = Shown();
  f.SetWindowState(GetParam().before);
  f.mnuHide_Click();
  ASSERT_EQ(f.WindowState(), ui::vbMinimized);
  f.mnuQuit_Click();
  EXPECT_EQ(Setting("WND"), GetParam().stored);
  EXPECT_EQ(programEnds, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitAfterHideTest,
                         ::testing::Values(QuitCase{ui::vbNormal, "0"}, QuitCase{ui::vbMaximized, "2"}),
                         orvane::test::CaseNumber());

}  // namespace

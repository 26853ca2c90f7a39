// The about box and the credits window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include <QApplication>
#include <QMouseEvent>

#include "accessories/frmAbout.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"
#include "support/TestEnvironment.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;
using platform::ui::Raise;

namespace {
// Sets an environment variable for a scope.
class ScopedEnv {
 public:
  // The old value is copied before setenv runs, as the pointer from getenv may go stale once the
  // variable changes. A variable that was not set leaves old_ empty, so the destructor removes it
  // again instead of setting it to an empty text.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};
}  // namespace

// Fixture that swaps in a recording launcher, so a press that would start a program only leaves
// its name and arguments in `started`.
class AboutBox : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StoreAccounts({"Outbox", "MyEmails"});
    // The tests overwrite this shared list, so it is saved here and put back in TearDown;
    // otherwise one test's programs would reach the next.
    programs = SystemInfoPrograms();
    platform::shell::SetLauncher([this](const std::string& program, const std::vector<std::string>& args,
                                        const std::string&) {
      started.push_back(program);
      for (const auto& a : args) started.push_back(a);
      return launches;
    });
  }
  void TearDown() override {
    // The launcher holds a pointer to this fixture and must be gone before the fixture is.
    platform::shell::SetLauncher(nullptr);
    SystemInfoPrograms() = programs;
    MainWindowTest::TearDown();
  }
  std::vector<SystemInfoProgram> programs;
  std::vector<std::string> started;
  // The launcher's answer; false plays a program that is found but does not start.
  bool launches = true;
};

TEST_F(AboutBox, ShowsVersionBuildAndLinkAndOpensTheWebPage) {
  frmMain& f = Main();
  f.cmdAbout_Click();
  ASSERT_TRUE(ui::IsSingleInstanceLoaded<frmAbout>());
  frmAbout& about = ui::SingleInstance<frmAbout>();
  EXPECT_EQ(about.Caption(), "About Orvane Mail");
  EXPECT_EQ(about.lblTitle.Caption(), "Orvane Mail v0.99");
  EXPECT_EQ(about.lblBuild.Caption(), "Build 2");
  EXPECT_EQ(about.Label3.Caption(), "Orvane Website: https://www.example.org/orvane/");
  // The box is still loaded here, so the menu must reuse it: the count over all loaded forms stays
  // 1.
  f.mnuAbout_Click();
  int boxes = 0;
  for (ui::Form* form : ui::Form::LoadedForms()) boxes += dynamic_cast<frmAbout*>(form) != nullptr;
  EXPECT_EQ(boxes, 1);
  Raise(about.Label3.Click);
  EXPECT_EQ(started, (std::vector<std::string>{"xdg-open", "https://www.example.org/orvane/"}));
  about.cmdOK.Press();
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmAbout>());
}

// Presses a mouse button at a point (pixels) of the box's client area, as the user would.
void PressOn(ui::Form& form, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // childAt gives null where no child lies under the point; the event then goes to the client area
  // with the point unchanged. Otherwise the point is mapped into the child's own coordinates,
  // which Qt expects as the local position.
  QWidget* client = form.ContainerWidget();
  QWidget* target = client->childAt(at);
  QPoint local = target ? target->mapFrom(client, at) : at;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(client->mapToGlobal(at)), button, button,
                    modifiers);
  QApplication::sendEvent(target ? target : client, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(client->mapToGlobal(at)), button,
                      Qt::NoButton, modifiers);
  QApplication::sendEvent(target ? target : client, &release);
}

// One press and its outcome: `opens` tells whether the credits must be loaded afterwards.
struct PressCase {
  Qt::MouseButton button;
  Qt::KeyboardModifiers modifiers;
  bool onButton;  // on the OK button instead of the free surface
  bool opens;
};

class CreditsPress : public AboutBox, public ::testing::WithParamInterface<PressCase> {};

TEST_P(CreditsPress, OnlyAModifierPressOnTheFreeSurfaceOpensTheCredits) {
  const PressCase& c = GetParam();
  ShowAboutBox();
  frmAbout& about = ui::SingleInstance<frmAbout>();
  // The free surface below the separator, left of the buttons; or the middle of System Info.
  QPoint at = c.onButton ? about.cmdSysInfo.Widget()->geometry().center() : QPoint(20, 1800 / 15);
  if (c.onButton) prompter.ExpectMsgBox(platform::dialogs::vbOK);  // the button may run
  // With no program to start, a System Info press that runs ends in a message box, which the
  // expectation above answers.
  SystemInfoPrograms().clear();
  // On the free surface the point is 20 pixels across and 1800 / 15 = 120 pixels down.
  PressOn(about, at, c.button, c.modifiers);
  EXPECT_EQ(ui::IsSingleInstanceLoaded<frmHidden>(), c.opens);
  // Drops the prepared answer if the press did not use it, as either outcome is accepted.
  if (c.onButton) prompter.ClearExpectations();
}

// The three opening cases pair different buttons with different modifiers, so no single pair
// decides. The first case lacks a modifier and the last one lands on a button; both must leave the
// credits closed.
INSTANTIATE_TEST_SUITE_P(
    Presses, CreditsPress,
    ::testing::Values(PressCase{Qt::LeftButton, Qt::NoModifier, false, false},
                      PressCase{Qt::LeftButton, Qt::ControlModifier, false, true},
                      PressCase{Qt::RightButton, Qt::ShiftModifier, false, true},
                      PressCase{Qt::MiddleButton, Qt::AltModifier, false, true},
                      PressCase{Qt::LeftButton, Qt::ControlModifier, true, false}),
    orvane::test::CaseNumber());

TEST_F(AboutBox, TheCreditsPictureBouncesAndStopsWhenHiddenOrClosed) {
  frmHidden& credits = ui::SingleInstance<frmHidden>();
  credits.ShowAnimated();
  EXPECT_EQ(credits.Caption(), "Thanks to:");
  EXPECT_TRUE(credits.tmrScroll.Enabled());
  EXPECT_EQ(credits.tmrScroll.Interval(), 50);
  // The turning points checked below belong to these sizes, so other sizes end the test here.
  ASSERT_EQ(credits.Width(), 4680);
  ASSERT_EQ(credits.pctScroll.Width(), 490);
  std::vector<int> lefts;
  int turnRightAt = -1, turnLeftAt = -1;
  for (int tick = 0; tick < 400; ++tick) {
    int before = credits.pctScroll.Left();
    bool wasLeft = credits.BounceLeft;
    // The handler is called directly, so 400 ticks need no waiting. A turn is noted by the
    // position before the tick: steps of 30 pass 4050, still under 4060, and then 4080, where the
    // direction flips.
    credits.tmrScroll_Timer();
    if (!wasLeft && credits.BounceLeft && turnLeftAt < 0) turnLeftAt = before;
    // A right turn counts only after the first left turn, so the start of the run cannot be taken
    // for one.
    if (wasLeft && !credits.BounceLeft && turnLeftAt >= 0 && turnRightAt < 0) turnRightAt = before;
    EXPECT_EQ(std::abs(credits.pctScroll.Left() - before), 30);
  }
  // It turns back at the first tick on which its left reaches 4060 or more, and right again
  // once its left is 10 or less.
  EXPECT_EQ(turnLeftAt, 4080);
  EXPECT_LE(turnRightAt, 10);

  credits.Hide();
  // The timer is checked after one more tick, so it may be this tick rather than Hide that stops
  // it.
  credits.tmrScroll_Timer();
  EXPECT_FALSE(credits.tmrScroll.Enabled());
  int left = credits.pctScroll.Left();
  credits.ShowAnimated();
  EXPECT_TRUE(credits.tmrScroll.Enabled());
  EXPECT_EQ(credits.pctScroll.Left(), left);  // showing again does not restart it
  ui::Unload(credits);
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmHidden>());
}

TEST_F(AboutBox, SystemInfoStartsAnInstalledProgramOrShowsTheSystemsOwnInformation) {
  std::string bin = orvane::test::MakeTempDir("bin");
  orvane::test::WriteFileBytes(bin + "/fake-sysinfo", "#!/bin/sh\n");
  // Made executable so that a search of PATH can accept it; the launcher only records its start.
  ASSERT_EQ(::chmod((bin + "/fake-sysinfo").c_str(), 0755), 0);
  // The old PATH stays behind the new folder. The null check is needed because a string cannot be
  // built from a null pointer.
  ScopedEnv path("PATH", bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
  ScopedEnv desktop("XDG_CURRENT_DESKTOP", "");
  // The first entry names another desktop and a program the test does not install, so it must be
  // passed over for the second, whose argument has to reach the launcher too.
  SystemInfoPrograms() = {{"fake-desktop-panel", {}, "NOSUCHDESKTOP"}, {"fake-sysinfo", {"--summary"}, ""}};
  ShowAboutBox();
  frmAbout& about = ui::SingleInstance<frmAbout>();
  about.cmdSysInfo.Press();
  EXPECT_EQ(started, (std::vector<std::string>{"fake-sysinfo", "--summary"}));
  EXPECT_TRUE(prompter.Prompts().empty());

  // Nothing installed, or it does not start: the box with the system's facts.
  started.clear();
  // The first press finds the program but its start fails, the second finds no program at all;
  // each must show one box, which makes two prompts.
  launches = false;
  prompter.ExpectMsgBox(platform::dialogs::vbOK);
  about.cmdSysInfo.Press();
  SystemInfoPrograms() = {{"no-such-sysinfo-program", {}, ""}};
  prompter.ExpectMsgBox(platform::dialogs::vbOK);
  about.cmdSysInfo.Press();
  ASSERT_EQ(prompter.Prompts().size(), 2u);
  const auto& box = prompter.Prompts()[1];
  EXPECT_EQ(box.Title, "System Information");
  // Only the start of each fact is matched, since the values differ between machines.
  for (const char* part : {"Kernel: Linux", "Distribution: ", "Qt: 6.", "Memory: "})
    EXPECT_NE(box.Text.find(part), std::string::npos) << part << " in " << box.Text;
}

TEST_F(AboutBox, OkGivesTheMainWindowTheFocusUnlessItIsMinimised) {
  frmMain& f = Main();
  f.Show(ui::vbModeless);
  // Minimised before the box opens, so that an OK handler which restored the window to focus it
  // would show up as a changed state.
  f.SetWindowState(ui::vbMinimized);
  ShowAboutBox();
  ui::SingleInstance<frmAbout>().cmdOK.Press();
  EXPECT_EQ(f.WindowState(), ui::vbMinimized);
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmAbout>());
}

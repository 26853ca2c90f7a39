#pragma once
// What the main window's tests share: a scripted prompter, the test clock, a recorded program
// end and popup menus, the Shift key under the test's control, and short ways to read and write
// settings. The program-wide values start fresh in every test; the windows are discarded after it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accessories/frmSetup.h"
#include "core/Settings.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/tray/TrayIcon.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Menu.h"
#include "support/app/ProgramState.h"
#include "support/prompter/ScriptedPrompterFixture.h"

namespace orvane::test {

// Names the cases of a parameterised test "Case0", "Case1", ...
struct CaseNumber {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return "Case" + std::to_string(info.index);
  }
};

class MainWindowTest : public ScriptedPrompterTest {
 protected:
  void SetUp() override {
    // Program-wide values start as in a fresh program; a new one must be added to
    // ResetProgramState, or it leaks from one test into the next.
    ResetProgramState();
    ScriptedPrompterTest::SetUp();
    clock = std::make_unique<platform::clock::TestClock>(*platform::clock::DateTime::FromParts(2026, 3, 1, 9, 0, 0),
                                                         100000);
    SetProgramEnder([this] { ++programEnds; });
    platform::ui::SetPopupExecutor([this](platform::ui::Menu& menu, int x, int y) {
      popups.push_back({&menu, x, y});
    });
    platform::ui::SetShiftStateQuery([this] { return shift; });
    SetCommandLine({});
  }
  void TearDown() override {
    // Nothing of this test's windows reaches the next one (the main window never unloads).
    platform::ui::Form::DiscardAll();
    platform::ui::SetShiftStateQuery(nullptr);
    platform::ui::SetPopupExecutor(nullptr);
    SetProgramEnder(nullptr);
    ScriptedPrompterTest::TearDown();
  }

  // The program's arguments, after its name.
  static void SetCommandLine(const std::vector<std::string>& args) {
    static std::vector<std::string> keep;
    keep = args;
    keep.insert(keep.begin(), "Orvane");
    std::vector<const char*> argv;
    for (auto& a : keep) argv.push_back(a.c_str());
    platform::files::SetCommandLine(int(argv.size()), argv.data());
  }

  static std::string Setting(const std::string& name) { return GetRegSetting(name); }
  static void Store(const std::string& name, const std::string& value) { SaveRegSetting(name, value); }
  // The names under the settings root, in the order they were first written.
  static std::vector<std::string> SettingNames() {
    auto key = platform::registry::Key::Open(PerUserSettings ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, kSettingsKey);
    return key ? key->ValueNames() : std::vector<std::string>{};
  }
  // A settings root that has been through a first run: no wizard.
  static void StoreAccounts(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) Store("E" + std::to_string(i), names[i]);
  }

  // Answers the first-run wizard with Finish on its welcome page.
  void ExpectWizardFinishedAtOnce() {
    prompter.ExpectModal([](platform::ui::Form& form) {
      auto& wizard = dynamic_cast<frmSetup&>(form);
      wizard.Command1.Press();
    });
  }

  // The main window, created (first run and load step) with its timer held: the tests tick it.
  frmMain& Main() {
    frmMain& f = platform::ui::SingleInstance<frmMain>();
    f.Timer1.SetEnabled(false);
    return f;
  }

  // Runs the main timer `n` times.
  static void Tick(frmMain& f, int n = 1) {
    for (int i = 0; i < n; ++i) f.Timer1_Timer();
  }

  struct Popup {
    platform::ui::Menu* menu;
    int x, y;
  };
  std::unique_ptr<platform::clock::TestClock> clock;
  int programEnds = 0;
  std::vector<Popup> popups;
  int shift = 0;
};

}  // namespace orvane::test

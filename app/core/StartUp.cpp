#include "core/StartUp.h"

#include <chrono>
#include <cstdio>

#include "accessories/frmSplash.h"
#include "accessories/frmTip.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "filters/FilterFile.h"
#include "mainwindow/AccountRemoval.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/instance/Instance.h"
#include "viewer/frmSearch.h"

namespace files = platform::files;
namespace instance = platform::instance;
namespace ui = platform::ui;

namespace {

template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// A stored position that is missing, not a number or below 0 is replaced by `current`.
void DefaultPosition(const char* name, const std::string& text, bool found, const std::string& current) {
  auto v = ParseWholeNumber(text);
  if (!found || !v || *v < 0) SaveRegSetting(name, current);
}

// Said at the start of a program that later starts cannot reach.
void SayLaterStartsCannotReach(const std::string& why) {
  const std::string cannot = "Later starts of Orvane Mail cannot reach this one: " + why + ".";
  const std::string so = "A mail link or another start of the program while this one runs will say so and end.";
  std::fprintf(stderr, "orvane: %s %s\n", cannot.c_str(), so.c_str());
  platform::dialogs::MsgBox(cannot + "\r\n\r\n" + so, platform::dialogs::vbExclamation);
}

// Claims `folder` for this process; when the program already running on it holds it, hands it
// this start's command line, and says so when it does not answer or cannot be reached.
StartOutcome Claim(const std::string& folder, bool sayWhyNotReached = true) {
  std::string why;
  std::string cannot;
  switch (instance::ClaimFolder(folder, files::CommandLine(), std::chrono::seconds(kRunningProgramAnswerSeconds), &why)) {
    case instance::ClaimResult::Claimed:
      if (!why.empty() && sayWhyNotReached) SayLaterStartsCannotReach(why);
      return StartOutcome::Running;
    case instance::ClaimResult::NotLockable:
      // A folder that cannot be locked (a file system without locks, a folder that cannot be
      // made) must not keep the user from the mail: run as before, and say it where it is seen.
      std::fprintf(stderr, "orvane: %s cannot be kept for this program alone; another start may use it too\n",
                   folder.c_str());
      return StartOutcome::Running;
    case instance::ClaimResult::HandedOver:
      return StartOutcome::HandedOver;
    case instance::ClaimResult::CannotHandOver:
      cannot = "Orvane Mail is already running on the files in " + folder +
               ", but this start cannot hand its command line over to it: " + why + ".";
      break;
    case instance::ClaimResult::NotAnswering:
      cannot = "Orvane Mail is already running on the files in " + folder + ", but it did not answer within " +
               std::to_string(kRunningProgramAnswerSeconds) + " seconds; it may be busy writing to the disk.";
      break;
  }
  const std::string ends = why.empty() ? "This start ends without opening them. Try again in a moment."
                                       : "This start ends without opening them.";
  std::fprintf(stderr, "orvane: %s %s\n", cannot.c_str(), ends.c_str());
  platform::dialogs::MsgBox(cannot + "\r\n\r\n" + ends, platform::dialogs::vbExclamation);
  return StartOutcome::NotAnswering;
}

// A later start on the same files hands its command line to the main window.
void TakeLaterStarts() {
  instance::SetMessageHandler([](const std::string& commandLine) {
    if (ui::IsSingleInstanceLoaded<frmMain>()) ui::SingleInstance<frmMain>().StartedAgain(commandLine);
  });
}

std::string SettingsFolder() { return files::ConfigHome() + "/orvane"; }

}  // namespace

StartOutcome ClaimSettingsFolder() {
  // Every other file of the program is found through the settings, so the settings folder names
  // the program's files; its data folder is claimed as well, as settings elsewhere may name it.
  return Claim(SettingsFolder());
}

StartOutcome ClaimDataFolder() {
  if (UserDataDir.empty()) return StartOutcome::Running;
  // The user hears once why later starts cannot reach the program: the settings folder's claim
  // (held already, so this only asks) has said it when it was so.
  std::string settingsWhy;
  if (instance::HoldsFolder(SettingsFolder()))
    instance::ClaimFolder(SettingsFolder(), "", std::chrono::milliseconds(0), &settingsWhy);
  return Claim(UserDataDir, settingsWhy.empty());
}

StartOutcome StartUp() {
  Step([] { SearchHitPending = false; });
  // Nothing reads or writes the program's files before this process holds them.
  if (StartOutcome o = ClaimSettingsFolder(); o != StartOutcome::Running) return o;
  Step([] { ChooseSettingsRoot(); });
  Step([] { if (PerUserSettings) SettlePerUserDataDir(); });
  // Settled here already so that the data folder is known before a store file is touched; the
  // main window's set-up settles it again and finds the same.
  Step([] { SettleProgramDataDir(); });
  if (StartOutcome o = ClaimDataFolder(); o != StartOutcome::Running) return o;
  Step([] { OrvaneMsgIO::RemoveStoreLeftovers(); });
  // So does a rewrite of the filter file (one under way elsewhere holds its file locked).
  Step([] { files::RemoveLeftoverTemporaries(filters::FilterFilePath()); });
  Step([] { AccountRemoval::FinishInterrupted(); });
  Step([] { ui::SingleInstance<frmMain>(); });
  // The session may end while the first run's wizard is open: Quit has run, nothing more opens.
  if (ProgramEndRequested()) return StartOutcome::Running;
  Step([] { frmSplash::Create(); });
  // Later starts are taken from here on, when the main window has its accounts (one that came
  // during the first run's wizard was answered and waits until now).
  Step([] { TakeLaterStarts(); });
  Step([] { SettleHelpFolder(); });

  std::string posL = "False", posT = "False";
  Step([&] {
    frmMain& f = ui::SingleInstance<frmMain>();
    bool found = false;
    posL = GetRegSetting("PosL", &found);
    DefaultPosition("PosL", posL, found, std::to_string(f.Left()));
    posT = GetRegSetting("PosT", &found);
    DefaultPosition("PosT", posT, found, std::to_string(f.Top()));
    std::string posW = GetRegSetting("PosW", &found);
    DefaultPosition("PosW", posW, found, "7965");
  });

  Step([&] {
    frmMain& f = ui::SingleInstance<frmMain>();
    if (GetRegSetting("Splash") == "0") {
      InitMainWindow();
      ShowTipsWindow();
      return;
    }
    int left = f.Left(), top = f.Top();
    if (posL != "False" && posT != "False") {
      auto l = ParseWholeNumber(posL), t = ParseWholeNumber(posT);
      if (l && t) {
        left = int(*l);
        top = int(*t);
      }
    }
    frmSplash& splash = frmSplash::Create();
    splash.SetLeft(left + f.Width() / 2 - splash.Width() / 2);
    splash.SetTop(top + f.Height() / 2 - splash.Height() / 2);
    splash.Show(ui::vbModeless);
  });
  return StartOutcome::Running;
}

#include "core/StartUp.h"

#include <chrono>
#include <cstdio>

#include "accessories/frmSplash.h"
#include "accessories/frmTip.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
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

// Claims `folder` for this process; when the program already running on it holds it, hands it
// this start's command line, and says so when it does not answer.
StartOutcome Claim(const std::string& folder) {
  switch (instance::ClaimFolder(folder, files::CommandLine(), std::chrono::seconds(kRunningProgramAnswerSeconds))) {
    case instance::ClaimResult::Claimed:
      return StartOutcome::Running;
    case instance::ClaimResult::NotLockable:
      // A folder that cannot be locked (a file system without locks, a folder that cannot be
      // made) must not keep the user from the mail: run as before, and say it where it is seen.
      std::fprintf(stderr, "orvane: %s cannot be kept for this program alone; another start may use it too\n",
                   folder.c_str());
      return StartOutcome::Running;
    case instance::ClaimResult::HandedOver:
      return StartOutcome::HandedOver;
    case instance::ClaimResult::NotAnswering:
      break;
  }
  const std::string busy = "Orvane Mail is already running on the files in " + folder + ", but it did not answer within " +
                           std::to_string(kRunningProgramAnswerSeconds) + " seconds; it may be busy writing to the disk.";
  const std::string ends = "This start ends without opening them. Try again in a moment.";
  std::fprintf(stderr, "orvane: %s %s\n", busy.c_str(), ends.c_str());
  platform::dialogs::MsgBox(busy + "\r\n\r\n" + ends, platform::dialogs::vbExclamation);
  return StartOutcome::NotAnswering;
}

// A later start on the same files hands its command line to the main window.
void TakeLaterStarts() {
  instance::SetMessageHandler([](const std::string& commandLine) {
    if (ui::IsSingleInstanceLoaded<frmMain>()) ui::SingleInstance<frmMain>().StartedAgain(commandLine);
  });
}

}  // namespace

StartOutcome ClaimSettingsFolder() {
  // Every other file of the program is found through the settings, so the settings folder names
  // the program's files; its data folder is claimed as well, as settings elsewhere may name it.
  return Claim(files::ConfigHome() + "/orvane");
}

StartOutcome ClaimDataFolder() {
  if (UserDataDir.empty()) return StartOutcome::Running;
  return Claim(UserDataDir);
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

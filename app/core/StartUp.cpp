#include "core/StartUp.h"

#include "accessories/frmSplash.h"
#include "accessories/frmTip.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "mainwindow/AccountRemoval.h"
#include "mainwindow/frmMain.h"
#include "viewer/frmSearch.h"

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

}  // namespace

void StartUp() {
  Step([] { SearchHitPending = false; });
  Step([] { ChooseSettingsRoot(); });
  Step([] { if (PerUserSettings) SettlePerUserDataDir(); });
  Step([] { AccountRemoval::FinishInterrupted(); });
  Step([] { ui::SingleInstance<frmMain>(); });
  // The session may end while the first run's wizard is open: Quit has run, nothing more opens.
  if (ProgramEndRequested()) return;
  Step([] { frmSplash::Create(); });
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
}

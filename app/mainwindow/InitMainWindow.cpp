// The one-time set-up of the main window at start-up.
#include "filters/PluginTable.h"
#include "accessories/OptionSettings.h"
#include "accessories/frmSplash.h"
#include "composer/SpellingDictionary.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "core/Tray.h"
#include "mainwindow/AutoStart.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/files/Files.h"
#include "platform/plugins/Plugins.h"
#include "platform/ui/Screen.h"

namespace ui = platform::ui;
namespace plugins = platform::plugins;

bool MainWindowInitialised = false;

namespace {

template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// The first character of a text (a whole UTF-8 character).
std::string FirstCharacter(const std::string& text) {
  if (text.empty()) return text;
  std::size_t n = 1;
  unsigned char c = static_cast<unsigned char>(text[0]);
  if (c >= 0xF0) n = 4;
  else if (c >= 0xE0) n = 3;
  else if (c >= 0xC0) n = 2;
  return text.substr(0, std::min(n, text.size()));
}

}  // namespace

void InitMainWindow() {
  frmMain& f = ui::SingleInstance<frmMain>();
  // Once only. The list alone is no guard: a settings root without accounts leaves it empty.
  if (MainWindowInitialised || f.List1.ListCount() > 0) return;
  MainWindowInitialised = true;

  NewLine = "\r\n";
  Step([] { SettleProgramDataDir(); });
  Step([] { spelling::InstallShippedDictionary(); });
  Step([] { InstallShippedSounds(); });
  TickCounter = 1;
  Step([] {
    std::string fopt = GetRegSetting("FOpt");
    if (fopt != "False")
      if (auto v = WholeNumberInRange(fopt, -2147483647 - 1, 2147483647)) FlashOnNewMail = std::int32_t(*v);
  });

  // Accounts, from "E0" up to the first one missing.
  Step([&] {
    for (int n = 0;; ++n) {
      bool found = false;
      std::string name = GetRegSetting("E" + std::to_string(n), &found);
      if (!found) break;
      f.List1.AddItem(" " + name);
    }
  });

  // The default account.
  Step([&] {
    bool found = false;
    std::string def = GetRegSetting("Def", &found);
    auto number = found ? WholeNumberInRange(def, 0, 2147483647) : std::nullopt;
    if (found && IsNumber(def)) {
      if (number && *number < f.List1.ListCount()) {
        f.List1.SetListIndex(int(*number));
        f.mnuSet.SetChecked(true);
      } else if (f.List1.ListCount() > 0) {
        f.List1.SetListIndex(0);
      }
    } else if (f.List1.ListCount() > 1) {
      f.List1.SetListIndex(0);
    }
  });

  Step([&] { AddTrayIcon(frmMain::ProgramTitle(), f.imlToolbar.PictureAt(13)); });
  Step([&] { f.StatusBar1.SetToolTipText(frmMain::ProgramTitle()); });

  // Position, pulled back when it lies off the screen.
  Step([&] {
    bool found = false;
    std::string v = GetRegSetting("PosL", &found);
    if (auto n = found ? WholeNumberInRange(v, -100000000, 100000000) : std::nullopt) f.SetLeft(int(*n));
    v = GetRegSetting("PosT", &found);
    if (auto n = found ? WholeNumberInRange(v, -100000000, 100000000) : std::nullopt) f.SetTop(int(*n));
  });
  Step([&] {
    if (ui::Screen.Width() - 1000 < f.Left() || f.Left() < 0) f.SetLeft(100);
    if (ui::Screen.Height() - 1000 < f.Top() || f.Top() < 0) f.SetTop(100);
  });

  // Auto-start and the mailto: handler as the registry has them.
  Step([&] {
    std::string run = RegGetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
    AutoStartForm form = ReadAutoStartForm(run);
    f.mnuStart.SetChecked(form == AutoStartForm::Minimized);
    f.mnuAMax.SetChecked(form == AutoStartForm::Normal);
    f.mnuANo.SetChecked(form == AutoStartForm::None);
  });
  Step([&] {
    std::string handler = RegGetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "");
    f.mnuDEC.SetChecked(handler == MailtoHandlerCommand());
  });

  Step([&] {
    std::string ex = GetRegSetting("Ex");
    if (OptionSettings::IsSet(ex)) {
      if (auto n = WholeNumberInRange(ex, 0, 100000000)) {
        f.SetWidth(int(*n));
        f.StatusBar1.Panels()(3).SetText("--==| " + frmMain::ProgramTitle() + " :: mail at your service |==--");
      }
    }
  });
  Step([&] { f.mnuZazaVav.SetEnabled(false); });
  Step([&] {
    std::string bar = GetRegSetting("Bar");
    if (OptionSettings::IsSet(bar))
      if (auto n = WholeNumberInRange(bar, 0, 100000000)) f.Bar.SetWidth(int(*n));
  });
  Step([&] {
    if (OptionSettings::HideBackgroundPicture(GetRegSetting("Opt"))) f.Image1[0].SetVisible(false);
  });
  Step([&] {
    std::string mask = GetRegSetting("PMask");
    if (OptionSettings::IsSet(mask)) f.txtPass.SetPasswordChar(FirstCharacter(mask));
  });

  // Plug-ins that ask to be told of the start.
  const bool hidden = TrimBlanks(platform::files::CommandLine()) == "-m";
  Step([&] {
    for (const PluginTable::Entry& entry : PluginTable::ReadAll()) {
      if (!entry.Init) continue;
      try {
        auto object = plugins::CreateObject(entry.Class);
        object->Invoke("Init", {plugins::Arg::Int16(2), plugins::Arg::Int16(0), plugins::Arg::Text("Orvane Mail"),
                                plugins::Arg::Int16(kVersionMajor), plugins::Arg::Int16(kVersionMinor),
                                plugins::Arg::Int16(kVersionRevision), plugins::Arg::Bool(false),
                                plugins::Arg::Bool(!hidden), plugins::Arg::Int16(1)});
      } catch (...) {
        // A plug-in that cannot be made or whose Init fails is skipped.
      }
    }
  });

  // The splash window goes now; the tips window comes when the start-up routine has settled
  // the help folder (from the splash window's last close, or from StartUp itself).
  Step([] {
    if (frmSplash* splash = frmSplash::Current()) {
      splash->ShowTipsOnUnload = false;
      ui::Unload(*splash);
    }
  });

  if (hidden) {
    // Into the tray; minimised where the desktop has none.
    Step([&] { f.HideMainWindow(); });
    return;
  }
  Step([&] {
    f.Show(ui::vbModeless);
    f.SetFocus();
  });
}

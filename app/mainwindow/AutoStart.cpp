// The Auto-Start menu: starting the program when the user logs in (hidden in the tray, or with
// its window) and making it the handler of mailto: links, keeping the handler it replaced.
// The registry values named here are the desktop's own settings (platform/desktop): writing them
// registers the program with the session, reading them tells what the session will do.
#include "mainwindow/AutoStart.h"

#include "core/Settings.h"
#include "mainwindow/frmMain.h"
#include "platform/desktop/RegistryView.h"
#include "platform/files/Files.h"

namespace {

// The program's file name in the auto-start command is fixed, whatever the executable is
// called.
constexpr const char* kProgramFileName = "Orvane";

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How the entries written for the desktop name the program.
void NameProgramForTheDesktop() {
  platform::desktop::SetDesktopIdentity({"Orvane Mail", "Read and write e-mail", "internet-mail"});
}

}  // namespace

std::string AutoStartCommand(bool minimized, bool quoted) {
  std::string path = platform::files::ExecutableFolder() + "/" + kProgramFileName;
  std::string command = quoted ? "\"" + path + "\"" : path;
  if (minimized) command += " -m";
  return command;
}

std::string MailtoHandlerCommand() { return "\"" + platform::files::ExecutablePath() + "\" %1"; }

std::string MailtoIconValue() { return "\"" + platform::files::ExecutablePath() + ",0\""; }

bool IsOwnHandlerCommand(const std::string& command) {
  auto args = platform::desktop::SplitCommandLine(command);
  if (args.empty()) return false;
  std::string program = BaseName(args[0]);
  return program == BaseName(platform::files::ExecutablePath()) || program == kProgramFileName;
}

AutoStartForm ReadAutoStartForm(const std::string& runValue) {
  if (runValue == AutoStartCommand(true, true) || runValue == AutoStartCommand(true, false))
    return AutoStartForm::Minimized;
  if (runValue == AutoStartCommand(false, true) || runValue == AutoStartCommand(false, false))
    return AutoStartForm::Normal;
  return AutoStartForm::None;
}

void frmMain::ShowRegistrationChecks() {
  try {
    AutoStartForm form = ReadAutoStartForm(RegGetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue));
    mnuStart.SetChecked(form == AutoStartForm::Minimized);
    mnuAMax.SetChecked(form == AutoStartForm::Normal);
    mnuANo.SetChecked(form == AutoStartForm::None);
  } catch (...) {
  }
  try {
    mnuDEC.SetChecked(RegGetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "") == MailtoHandlerCommand());
  } catch (...) {
  }
}

void frmMain::mnuStart_Click() {
  NameProgramForTheDesktop();
  RegSetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, AutoStartCommand(true));
  ShowRegistrationChecks();
}

void frmMain::mnuAMax_Click() {
  NameProgramForTheDesktop();
  RegSetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, AutoStartCommand(false));
  ShowRegistrationChecks();
}

void frmMain::mnuANo_Click() {
  RegRemoveValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
  ShowRegistrationChecks();
}

void frmMain::mnuDEC_Click() {
  NameProgramForTheDesktop();
  if (mnuDEC.Checked()) {
    std::string previous = RegGetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "OVBackup");
    RegSetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "", previous == "False" ? std::string() : previous);
  } else {
    std::string current = RegGetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "");
    // Our own command (also one from an earlier folder) is no handler to go back to.
    if (!IsOwnHandlerCommand(current)) RegSetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "OVBackup", current);
    RegSetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "", MailtoHandlerCommand());
    RegSetString(HKEY_CLASSES_ROOT, kMailtoIconKey, "", MailtoIconValue());
  }
  ShowRegistrationChecks();
}

#include "mainwindow/AutoStart.h"

#include "platform/files/Files.h"

namespace {

// The program's file name in the auto-start command is fixed, whatever the executable is
// called.
constexpr const char* kProgramFileName = "Orvane";

}  // namespace

std::string AutoStartCommand(bool minimized, bool quoted) {
  std::string path = platform::files::ExecutableFolder() + "/" + kProgramFileName;
  std::string command = quoted ? "\"" + path + "\"" : path;
  if (minimized) command += " -m";
  return command;
}

std::string MailtoHandlerCommand() { return "\"" + platform::files::ExecutablePath() + "\" %1"; }

AutoStartForm ReadAutoStartForm(const std::string& runValue) {
  if (runValue == AutoStartCommand(true, true) || runValue == AutoStartCommand(true, false))
    return AutoStartForm::Minimized;
  if (runValue == AutoStartCommand(false, true) || runValue == AutoStartCommand(false, false))
    return AutoStartForm::Normal;
  return AutoStartForm::None;
}

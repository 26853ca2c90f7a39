// A later start on the same files hands its command line over and ends. Its mailto: URLs open
// compose windows here, as the start-up tasks open those of this start's own command line. "-m"
// asks for a start that stays in the tray, as an autostart at login does: the program is running
// already, so it is left as it is. Any other start (a click on the program's icon) brings the main
// window forward, out of the tray or minimised.
#include "core/TextRoutines.h"
#include "mainwindow/frmMain.h"

namespace ui = platform::ui;

void frmMain::StartedAgain(const std::string& commandLine) {
  try {
    const std::string line = TrimBlanks(commandLine);
    if (LowerCase(line.substr(0, 7)) == "mailto:") {
      OpenMailtoUrls(line);
      return;
    }
    if (line == "-m") return;
    if (WindowState() == ui::vbMinimized && !MinimisedForHide()) SetWindowState(ui::vbNormal);
    mnuHide.SetCaption("&Hide");
    RestoreMainWindow();
  } catch (...) {
    // A handler never ends the program.
  }
}

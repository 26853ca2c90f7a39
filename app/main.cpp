// The program Orvane: the application object, the start-up routine, then the event loop until
// Quit ends it; or, when the program already runs on the same files, the hand-over to it.
#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "composer/ComposeRecovery.h"
#include "core/StartUp.h"
#include "mainwindow/frmMain.h"
#include "platform/files/Files.h"
#include "platform/instance/Instance.h"
#include "platform/session/Session.h"

namespace {

// The end of the session (logout, shutdown, a terminate signal) runs Quit at once, storing the
// window placement, instead of being refused like the close box; typed mail is asked about or
// kept first.
void EndOfSession(platform::session::EndRequest& request) {
  if (ProgramEndRequested()) return;
  if (platform::ui::IsSingleInstanceLoaded<frmMain>())
    platform::ui::SingleInstance<frmMain>().SessionEnding(request);
  else
    QCoreApplication::exit(0);
}

// The session manager or the display went away: the typed mail is written from what the
// windows hold, and the program ends at once.
void KeepBeforeLostConnectionEnds() {
  if (!KeepTypedComposeWindows())
    std::fprintf(stderr, "orvane: the typed mail of the open compose windows could not be written to %s\n",
                 ComposeRecoveryPath().c_str());
  platform::instance::ReleaseAll();
  std::fflush(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  platform::session::WatchLostConnections(KeepBeforeLostConnectionEnds);
  QApplication app(argc, argv);
  // Recorded after the toolkit took its own options off the command line.
  platform::files::SetCommandLine(argc, argv);
  QApplication::setApplicationName("Orvane");
  QApplication::setOrganizationName("Kestova");
  // The program ends through Quit, not when its last window closes (it may live in the tray).
  QApplication::setQuitOnLastWindowClosed(false);
  platform::session::WatchSessionEnd(EndOfSession);

  // A start on files that a running program holds ends here: its command line went to that
  // program (0), or that program did not answer and the user was told (1).
  const StartOutcome outcome = StartUp();
  int rc = outcome == StartOutcome::NotAnswering ? 1 : 0;
  if (outcome == StartOutcome::Running && !ProgramEndRequested()) {
    // Typed mail reaches the disk while it is typed: a kill or a crash loses only seconds of it.
    StartKeepingTypedMail();
    rc = app.exec();
    // The typed mail could not be kept at the end: the end says so (a session manager, a script).
    if (rc == 0 && TypedMailKeepFailed()) rc = 1;
  }
  // Quit ends the program at once: other windows go without their close steps. The claim on the
  // files goes with the process; its sockets are removed here.
  platform::instance::ReleaseAll();
  std::fflush(nullptr);
  std::_Exit(rc);
}

// The program Orvane: the application object, the start-up routine, then the event loop until
// Quit ends it; or, when the program already runs on the same files, the hand-over to it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "core/StartUp.h"
#include "mainwindow/frmMain.h"
#include "platform/files/Files.h"
#include "platform/instance/Instance.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  char c = 1;
  ssize_t ignored = write(g_signalPipe[1], &c, 1);
  (void)ignored;
}

// The end of the session (logout, shutdown, a terminate request) runs Quit at once, storing the
// window placement, instead of being refused like the close box.
void QuitNow() {
  if (ProgramEndRequested()) return;
  if (platform::ui::IsSingleInstanceLoaded<frmMain>())
    platform::ui::SingleInstance<frmMain>().mnuQuit_Click();
  else
    QCoreApplication::exit(0);
}

void WatchTerminateSignal(QApplication& app) {
  if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa{};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char buffer[16];
    while (read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    QuitNow();
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Recorded after the toolkit took its own options off the command line.
  platform::files::SetCommandLine(argc, argv);
  QApplication::setApplicationName("Orvane");
  QApplication::setOrganizationName("Kestova");
  // The program ends through Quit, not when its last window closes (it may live in the tray).
  QApplication::setQuitOnLastWindowClosed(false);
  WatchTerminateSignal(app);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, [](QSessionManager&) { QuitNow(); });

  // A start on files that a running program holds ends here: its command line went to that
  // program (0), or that program did not answer and the user was told (1).
  const StartOutcome outcome = StartUp();
  int rc = outcome == StartOutcome::NotAnswering ? 1 : 0;
  if (outcome == StartOutcome::Running && !ProgramEndRequested()) rc = app.exec();
  // Quit ends the program at once: other windows go without their close steps. The claim on the
  // files goes with the process; its sockets are removed here.
  platform::instance::ReleaseAll();
  std::fflush(nullptr);
  std::_Exit(rc);
}

// The program Orvane: the application object, the start-up routine, then the event loop until
// Quit ends it.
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

  StartUp();
  int rc = ProgramEndRequested() ? 0 : app.exec();
  // Quit ends the program at once: other windows go without their close steps.
  std::fflush(nullptr);
  std::_Exit(rc);
}

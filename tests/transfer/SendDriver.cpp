// The program's sending side in a process of its own, for the tests that kill it: the main
// window offscreen with an Outbox and one account, its data in FOLDER (kept from one run to the
// next, as the real program keeps its data folder), one sender's action, then the event loop.
//
//   orvane_test_send_driver FOLDER SMTP ACTION [ARGS] [--exit]
//
//   ACTION compose TO SUBJECT BODY   the compose window's Send
//          forward TO TEXT           a message of the account with this text opened in the
//                                    viewer, Forward
//          queued                    the Outbox selected, Send Queued
//
// SMTP is host:port of the outgoing server. Prints "queued" once the action has run and
// "ended <status text>" when the exchange has ended; with --exit it then exits, else it waits
// to be killed. A message box is written to stderr and answered with OK.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>

#include "composer/frmSend.h"
#include "core/HeaderParser.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Prompter.h"
#include "platform/ui/Form.h"
#include "transfer/SendQueue.h"
#include "viewer/ShowMessage.h"
#include "viewer/frmDisp.h"

namespace {

class Answers : public platform::dialogs::Prompter {
 public:
  std::string Input;
  int MsgBox(const std::string& prompt, int, const std::string&) override {
    std::fprintf(stderr, "box: %s\n", prompt.c_str());
    return platform::dialogs::vbOK;
  }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override { return Input; }
  bool ShowCommonDialog(platform::dialogs::CommonDialog&, DialogKind) override { return false; }
  void ShowModal(platform::ui::Form& form) override { form.Hide(); }
};

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int Usage() {
  std::fprintf(stderr, "usage: orvane_test_send_driver FOLDER SMTP compose TO SUBJECT BODY | forward TO TEXT | queued [--exit]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool exitAtEnd = false;
  if (!args.empty() && args.back() == "--exit") {
    exitAtEnd = true;
    args.pop_back();
  }
  if (args.size() < 3) return Usage();
  const std::string folder = args[0], smtp = args[1], action = args[2];
  for (const char* sub : {"/config", "/data", "/cache", "/user", "/program"}) mkdir((folder + sub).c_str(), 0700);
  setenv("HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  QApplication app(argc, argv);
  UserDataDir = folder + "/user/";
  ProgramDataDir = folder + "/program/";
  Answers prompter;
  platform::dialogs::SetPrompter(&prompter);
  SetSoundPlayer([](const std::string&, bool) { return true; });
  SaveRegSetting("E0", "Outbox");
  SaveRegSetting("E1", "Work");
  SaveRegSetting("smtp", smtp);
  SaveRegSetting("R1", "me@example.org");
  SaveRegSetting("N1", "Me Myself");

  frmMain& f = platform::ui::SingleInstance<frmMain>();
  f.Timer1.SetEnabled(false);
  f.List1.Clear();
  f.List1.AddItem(" Outbox");
  f.List1.AddItem(" Work");
  f.List1.SetListIndex(1);

  if (action == "compose" && args.size() == 6) {
    auto& compose = platform::ui::NewForm<frmSend>();
    compose.Show(platform::ui::vbModeless);
    compose.Tag = "1";
    compose.txtTo.SetText(args[3]);
    compose.txtSubject.SetText(args[4]);
    compose.txtRecv.SetText(args[5]);
    compose.Toolbar1_ButtonClick(compose.SendButton());
  } else if (action == "forward" && args.size() == 5) {
    std::string header =
        "From: Ann <ann@example.com>\r\nTo: me@example.org\r\nSubject: Minutes\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500";
    MessageRecord m = ParseHeaderBlock(header);
    m.Body = args[4];
    const long number = GetMessageCount(1);
    if (StoreMessage(1, number, m) != 1 || !LoadMessage(1, number, m, true)) return 3;
    ShowMessage(m, number, 1);
    frmDisp* viewer = nullptr;
    for (platform::ui::Form* form : platform::ui::Form::LoadedForms())
      if (auto* d = dynamic_cast<frmDisp*>(form)) viewer = d;
    if (!viewer) return 3;
    prompter.Input = args[3];
    viewer->Toolbar1_ButtonClick(viewer->Toolbar1.Buttons()("Forward"));
  } else if (action == "queued" && args.size() == 3) {
    f.List1.SetListIndex(0);
    f.mnuQueue_Click();
  } else {
    return Usage();
  }
  Say("queued");

  auto running = [&] { return f.cmdCheckMail.Caption() != "&Check Mail"; };
  while (running()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  Say("ended " + f.Label7.Caption());
  if (exitAtEnd) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  for (;;) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1000);
}

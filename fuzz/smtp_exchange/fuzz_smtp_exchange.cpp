// The whole SMTP exchange (the main window, a real socket) against a server whose replies the
// input chooses: proper replies, refusals, other bytes, drops, silence, and replies cut into
// pieces. Whatever the server does: no crash, no hang (a silent server is ended by the
// watchdog), and no message counts as sent that the server did not accept: each one the server
// did not take waits "Q" in the Outbox, and nothing is queued in memory only. Slow (a window and a socket
// per input); fuzz/smtp_client fuzzes the reply reader alone, thousands of times faster.
//
// Input: byte 0 the number of messages (1 to 3), then per message a byte for its number of
// recipients (1 to 3), a length byte and that many bytes of body; then one byte that cuts every
// reply; the rest chooses, one byte per reply, what the server does (and, for some choices,
// the bytes that follow).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "composer/MessageEntity.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Prompter.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "transfer/SendQueue.h"
#include "transfer/SmtpTestServer.h"
#include "transfer/TransferEngine.h"

using orvane::test::SmtpTestServer;

namespace {

class AnswerAll : public platform::dialogs::Prompter {
 public:
  int MsgBox(const std::string&, int style, const std::string&) override {
    return (style & 7) == platform::dialogs::vbYesNo ? platform::dialogs::vbYes : platform::dialogs::vbOK;
  }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override { return ""; }
  bool ShowCommonDialog(platform::dialogs::CommonDialog&, DialogKind) override { return false; }
  void ShowModal(platform::ui::Form& form) override { form.Hide(); }
};

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
  std::string Bytes(std::size_t n) {
    std::string s;
    while (n-- && at < size) s += char(data[at++]);
    return s;
  }
};

frmMain* g_window = nullptr;
AnswerAll g_prompter;
std::string g_home;

void MakeHome() {
  std::string base = platform::files::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/orvane-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  g_home = pattern;
  std::atexit([] { platform::files::RemoveFolderTree(g_home); });
  for (const char* sub : {"/config", "/data", "/cache", "/user", "/program"}) mkdir((pattern + sub).c_str(), 0700);
  setenv("HOME", pattern.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  UserDataDir = pattern + "/user/";
  ProgramDataDir = pattern + "/program/";
}

void RunFor(int milliseconds) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libglib-2.0.so\nleak:libQt6Gui.so\n"
         "leak:libQt6Widgets.so\nleak:libQt6Core.so\nleak:libqoffscreen.so\nleak:libdbus-1.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeHome();
  static int argc = 1;
  static char name[] = "fuzz_smtp_exchange";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  platform::dialogs::SetPrompter(&g_prompter);
  SetSoundPlayer([](const std::string&, bool) { return true; });
  SaveRegSetting("E0", " Outbox");
  SaveRegSetting("R1", "me@example.org");
  SaveRegSetting("N1", "Fuzz");
  g_window = &platform::ui::SingleInstance<frmMain>();
  g_window->Timer1.SetEnabled(false);
  g_window->List1.Clear();
  g_window->List1.AddItem(" Outbox");
  g_window->List1.AddItem(" Fuzz");
  g_window->List1.SetListIndex(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  frmMain& f = *g_window;
  Input in{data, size};
  platform::files::DeleteFile(MailboxFilePath(0, 1));
  platform::files::DeleteFile(MailboxFilePath(0, 2));
  OrvaneMsgIO::ForgetStoreState();
  ResetTransferState();
  platform::clock::TestClock clock(*platform::clock::DateTime::FromParts(2026, 1, 1, 0, 0, 0));

  SmtpTestServer server;
  SaveRegSetting("smtp", server.Address());

  // The messages, queued as the compose window queues them: an Outbox copy waiting "Q", to be
  // marked "U" once it is sent.
  const int count = 1 + in.Next() % 3;
  std::vector<std::string> bodies, ids;
  for (int i = 0; i < count; ++i) {
    const int recipients = 1 + in.Next() % 3;
    std::string to;
    for (int r = 0; r < recipients; ++r) to += (r ? ", " : "") + std::string("r") + std::to_string(i * 3 + r) + "@example.org";
    std::string body = "m" + std::to_string(i) + ":" + in.Bytes(in.Next() % 64);
    const std::string entity = "Content-Type: text/plain\r\n\r\n" + body;
    MessageRecord copy = MakeOutboxCopy(entity, to, "s" + std::to_string(i), 1, false, platform::clock::Now());
    const long number = GetMessageCount(0);
    if (StoreMessage(0, number, copy) != 1) return 0;
    SetMessageStatus(number, 0, "Q");
    ids.push_back(OrvaneMsgIO::GetMessageStoreId(number, 0));
    bodies.push_back("m" + std::to_string(i) + ":");
    AppendToSendQueue(SendQueueRecord(to, 1, "s" + std::to_string(i), "Content-Type: text/plain", body), ids.back(),
                      "U");
  }

  bool stalled = false;
  server.OnReply([&](const SmtpTestServer::Command&) {
    std::uint8_t choice = in.Next();
    switch (choice % 10) {
      case 6: {
        static const char* codes[] = {"421", "450", "451", "500", "501", "503", "550", "554"};
        return SmtpTestServer::Error(std::string(codes[(choice >> 4) % 8]) + " fault\r\n");
      }
      case 7: {
        // Other bytes. None of them may pass for a positive reply: no 2 or 3 anywhere.
        std::string bytes = in.Bytes(in.Next() % 40);
        for (char& b : bytes)
          if (b == '2' || b == '3') b = '5';
        return SmtpTestServer::Bytes(bytes);
      }
      case 8:
        return choice & 0x80 ? SmtpTestServer::DropInside() : SmtpTestServer::Drop();
      case 9:
        stalled = true;
        return SmtpTestServer::Stall();
      default:
        return SmtpTestServer::Normal();
    }
  });
  const std::uint8_t cut = in.Next();
  if (cut & 1)
    server.SetPieces([cut](const std::string& reply) {
      return std::vector<std::size_t>{std::size_t(cut >> 1) % (reply.size() + 1)};
    });

  StartSmtpExchange(1);
  auto running = [&] { return f.cmdCheckMail.Caption() != "&Check Mail"; };
  QElapsedTimer quiet;
  quiet.start();
  std::size_t lastCommands = 0;
  std::uint8_t lastState = ProtocolState;
  while (running()) {
    RunFor(2);
    if (server.Commands().size() != lastCommands || ProtocolState != lastState) {
      lastCommands = server.Commands().size();
      lastState = ProtocolState;
      quiet.restart();
    }
    if (stalled || quiet.elapsed() > 60) {
      clock.Advance(std::chrono::milliseconds(TransferEngine::kStallMilliseconds + 1000));
      f.Transfer.CheckForStall();
      if (running()) __builtin_trap();
    }
  }

  // Every message the server did not accept waits "Q" in the Outbox.
  std::vector<int> delivered(std::size_t(count), 0);
  // A message is known by how its body starts, right after the header; its own bytes may hold
  // another message's marker further on.
  for (const auto& d : server.Deliveries()) {
    const std::size_t sep = d.Data.find("\r\n\r\n");
    if (sep == std::string::npos) continue;
    for (int i = 0; i < count; ++i)
      if (d.Data.compare(sep + 4, bodies[std::size_t(i)].size(), bodies[std::size_t(i)]) == 0) ++delivered[std::size_t(i)];
  }
  for (int i = 0; i < count; ++i) {
    if (delivered[std::size_t(i)] > 1) __builtin_trap();
    const bool queued = IsQueued(ids[std::size_t(i)]);
    const bool waiting = GetMessageStatus(i, 0) == "Q";
    if (queued && !waiting) __builtin_trap();
    // One the server took may still wait: its 250 can be lost with the connection.
    if (!delivered[std::size_t(i)] && !waiting) __builtin_trap();
  }
  EndTransfer();
  return 0;
}

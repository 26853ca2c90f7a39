// The whole POP3 exchange end to end (the main window, its socket, a server in the process):
// slow, a few dozen inputs a second; fuzz_pop3_client feeds the reply reader alone, fast.
//
// The POP3 client against a server whose replies the input chooses: proper replies, error
// replies, other bytes, drops, silence, and replies cut into pieces. Whatever the server does:
// no crash, no hang (a silent server is ended by the watchdog), every message stored is one the
// server sent whole, and nothing is deleted on the server that is not in the mailbox.
//
// Input: byte 0 the number of messages (0 to 3), byte 1 which of them are stored already, then
// per message a length byte and that many bytes of body; the rest chooses, one byte per reply,
// what the server does (and, for some choices, the bytes that follow).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/HeaderParser.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Prompter.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "transfer/Pop3TestServer.h"
#include "transfer/TransferEngine.h"

using orvane::test::Pop3TestServer;

namespace {

// Every box is answered at once: OK where there is one.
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
  bool More() const { return at < size; }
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
  // Files on a memory file system where there is one: syncing costs nothing there.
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

// Memory the system's libraries keep for good (fonts, the toolkit's plug-ins) is not a leak of
// the client's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libglib-2.0.so\nleak:libQt6Gui.so\n"
         "leak:libQt6Widgets.so\nleak:libQt6Core.so\nleak:libqoffscreen.so\nleak:libdbus-1.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeHome();
  static int argc = 1;
  static char name[] = "fuzz_pop3_exchange";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  platform::dialogs::SetPrompter(&g_prompter);
  SetSoundPlayer([](const std::string&, bool) { return true; });
  SaveRegSetting("E0", " Outbox");
  SaveRegSetting("MaxSize", "100000000");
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
  platform::files::DeleteFile(MailboxFilePath(1, 1));
  platform::files::DeleteFile(MailboxFilePath(1, 2));
  OrvaneMsgIO::ForgetStoreState();
  ResetTransferState();
  f.lstEmails.ListItems().Clear();
  platform::clock::TestClock clock(*platform::clock::DateTime::FromParts(2026, 1, 1, 0, 0, 0));

  // The server's messages, some of them stored by an earlier check.
  const int count = in.Next() % 4;
  const std::uint8_t knownMask = in.Next();
  std::vector<Pop3TestServer::Message> messages;
  for (int i = 0; i < count; ++i) {
    std::string body = in.Bytes(in.Next() % 48);
    messages.push_back({"u" + std::to_string(i + 1), "Subject: m" + std::to_string(i + 1) + "\r\n\r\n" + body + "\r\n"});
  }
  std::vector<bool> known(std::size_t(count), false);
  for (int i = 0; i < count; ++i) {
    if (!(knownMask & (1 << i))) continue;
    known[std::size_t(i)] = true;
    std::string header = "Subject: m" + std::to_string(i + 1);
    MessageRecord r = ParseHeaderBlock(header);
    r.HeaderBlock = "Subject: m" + std::to_string(i + 1);
    r.Body = messages[std::size_t(i)].Text.substr(r.HeaderBlock.size() + 4);
    r.Uidl = messages[std::size_t(i)].Uid;
    StoreMessage(1, GetMessageCount(1), r);
  }

  Pop3TestServer server(messages);
  // The unique id the client was told for each message, in this session, with a proper reply.
  std::vector<bool> properUidl(std::size_t(count) + 1, false);
  bool stalled = false;
  auto storedTexts = [] {
    std::vector<std::string> texts;
    std::string box;
    if (auto b = platform::files::ReadWholeFile(MailboxFilePath(1, 2))) box = *b;
    for (const auto& r : OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1))) {
      std::size_t p = box.find("\x05" + r.StoreId + "\x06");
      texts.push_back(p == std::string::npos ? std::string() : box.substr(p + 18, std::size_t(std::max(r.Length, 0))));
    }
    return texts;
  };
  server.OnReply([&](const Pop3TestServer::Command& c) {
    if (c.Verb == "DELE" && c.Number >= 1 && c.Number <= count) {
      const auto& m = messages[std::size_t(c.Number) - 1];
      auto texts = storedTexts();
      bool stored = std::find(texts.begin(), texts.end(), m.Text) != texts.end();
      if (!stored && !(known[std::size_t(c.Number) - 1] && properUidl[std::size_t(c.Number)])) __builtin_trap();
    }
    std::uint8_t choice = in.Next();
    Pop3TestServer::Plan plan;
    switch (choice % 10) {
      case 6:
        plan = Pop3TestServer::Error();
        break;
      case 7: {
        // Other bytes. None of them may pass for a proper reply, or the server would be lying
        // about its messages: no "+" anywhere, and no end of a message text.
        std::string bytes = in.Bytes(in.Next() % 40);
        for (char& b : bytes)
          if (b == '+') b = '-';
        for (std::size_t p; (p = bytes.find("\r\n.\r\n")) != std::string::npos;) bytes[p + 2] = ',';
        if (bytes.rfind(".\r\n", 0) == 0) bytes[0] = ',';
        plan = Pop3TestServer::Bytes(bytes);
        break;
      }
      case 8:
        plan = choice & 0x80 ? Pop3TestServer::DropInside() : Pop3TestServer::Drop();
        break;
      case 9:
        plan = Pop3TestServer::Stall();
        stalled = true;
        break;
      default:
        break;
    }
    if (c.Verb == "UIDL" && c.Number >= 1 && c.Number <= count)
      properUidl[std::size_t(c.Number)] = plan.Kind == Pop3TestServer::Plan::Action::Normal;
    return plan;
  });
  const std::uint8_t cut = in.Next();
  if (cut & 1)
    server.SetPieces([cut](const std::string& reply) {
      return std::vector<std::size_t>{std::size_t(cut >> 1) % (reply.size() + 1)};
    });

  f.Text2.SetText(server.Address());
  f.txtUser.SetText("bob");
  f.txtPass.SetText("secret");
  f.cmdCheckMail_Click();
  auto running = [&] { return f.cmdCheckMail.Caption() != "&Check Mail"; };
  // Everything is local: a check that has made no step for a while waits for a server that
  // will not answer.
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
      // A silent server: two minutes later the watchdog must end the check.
      clock.Advance(std::chrono::milliseconds(TransferEngine::kStallMilliseconds + 1000));
      f.Transfer.CheckForStall();
      if (running()) __builtin_trap();
    }
  }

  // Every stored text is one of the server's messages, under its own unique id when it has one.
  auto texts = storedTexts();
  auto records = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto it = std::find_if(messages.begin(), messages.end(), [&](const auto& m) { return m.Text == texts[i]; });
    if (it == messages.end()) __builtin_trap();
    if (!records[i].Uidl.empty() && records[i].Uidl != it->Uid) __builtin_trap();
  }
  EndTransfer();
  return 0;
}

// One SMTP exchange sending a whole queue, as the program runs it (the main window offscreen,
// the real socket), timed from the start of the exchange to its end. p2-smtp.sh runs it beside
// msmtp and a one-session smtplib client against the same aiosmtpd server.
//
//   orvane_smtp_send
//
// Environment: SMTP_HOST, SMTP_PORT (the server); MSG_DIR (the corpus: NNNNN.eml files with
// CR LF line ends and manifest.tsv, whose sixth column lists each message's recipients).
// Each message becomes one queue record: its Subject, its header lines except those the
// exchange writes itself, and its body.
//
// Prints "send_seconds=<s> records=<n> status=<status text>"; exits 1 when the exchange did not
// end with "Task Completed".
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>

#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Prompter.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "transfer/SendQueue.h"
#include "transfer/TransferEngine.h"

namespace files = platform::files;

namespace {

class NoQuestions : public platform::dialogs::Prompter {
 public:
  int MsgBox(const std::string& prompt, int, const std::string&) override {
    std::fprintf(stderr, "box: %s\n", prompt.c_str());
    return platform::dialogs::vbOK;
  }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override { return ""; }
  bool ShowCommonDialog(platform::dialogs::CommonDialog&, DialogKind) override { return false; }
  void ShowModal(platform::ui::Form& form) override { form.Hide(); }
};

std::string Env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The header fields the exchange writes itself, and the trace fields of a received copy.
bool Dropped(const std::string& field) {
  static const char* names[] = {"subject", "to", "from", "date", "message-id", "reply-to", "mime-version",
                                "return-path", "delivered-to", "received", "x-mailer", "cc"};
  const std::string lower = LowerCase(field);
  for (const char* n : names)
    if (lower == n) return true;
  return false;
}

// One record from a message file.
std::string RecordOf(const std::string& text, const std::string& recipients) {
  const std::size_t split = text.find("\r\n\r\n");
  const std::string header = text.substr(0, split);
  const std::string body = split == std::string::npos ? std::string() : text.substr(split + 4);
  std::string subject, kept;
  bool keep = false;
  std::size_t from = 0;
  while (from < header.size()) {
    std::size_t end = header.find("\r\n", from);
    if (end == std::string::npos) end = header.size();
    const std::string line = header.substr(from, end - from);
    from = end + 2;
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (keep) kept += "\r\n" + line;
      continue;
    }
    const std::string field = line.substr(0, line.find(':'));
    if (LowerCase(field) == "subject") subject = TrimBlanks(line.substr(line.find(':') + 1));
    keep = !Dropped(field);
    if (keep) kept += (kept.empty() ? "" : "\r\n") + line;
  }
  return SendQueueRecord(recipients, 1, subject, kept, body);
}

}  // namespace

int main(int argc, char** argv) {
  auto made = files::MakePrivateTempFolder("orvane-bench");
  if (!made) return 2;
  const std::string store = *made;
  for (const char* sub : {"/config", "/data", "/cache", "/user", "/program"}) mkdir((store + sub).c_str(), 0700);
  setenv("HOME", store.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (store + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (store + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (store + "/cache").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  QApplication app(argc, argv);
  UserDataDir = store + "/user/";
  ProgramDataDir = store + "/program/";
  NoQuestions prompter;
  platform::dialogs::SetPrompter(&prompter);
  SetSoundPlayer([](const std::string&, bool) { return true; });
  SaveRegSetting("E0", " Outbox");
  SaveRegSetting("smtp", Env("SMTP_HOST", "127.0.0.1") + ":" + Env("SMTP_PORT", "25"));
  SaveRegSetting("R1", "bench-sender@example.net");
  SaveRegSetting("N1", "Bench Sender");

  frmMain& f = platform::ui::SingleInstance<frmMain>();
  f.Timer1.SetEnabled(false);
  f.List1.Clear();
  f.List1.AddItem(" Outbox");
  f.List1.AddItem(" Bench");
  f.List1.SetListIndex(1);

  const std::string dir = Env("MSG_DIR", ".");
  std::istringstream manifest(ReadAll(dir + "/manifest.tsv"));
  std::string line;
  std::getline(manifest, line);
  long records = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> cols;
    std::size_t from = 0;
    for (;;) {
      std::size_t tab = line.find('\t', from);
      cols.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    if (cols.size() < 6) continue;
    AppendToSendQueue(RecordOf(ReadAll(dir + "/" + cols[1]), ReplaceNoCase(cols[5], ",", ", ")));
    ++records;
  }

  auto start = std::chrono::steady_clock::now();
  StartSmtpExchange(1);
  while (f.cmdCheckMail.Caption() != "&Check Mail")
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string status = f.Label7.Caption();
  std::printf("send_seconds=%.3f records=%ld status=%s\n", seconds, records, status.c_str());
  platform::ui::Form::DiscardAll();
  files::RemoveFolderTree(store);
  return status == "Task Completed" ? 0 : 1;
}

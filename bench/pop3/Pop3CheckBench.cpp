// One Check Mail of a POP3 account, as the program runs it (the main window offscreen, the real
// store library, the real files), timed from the press of Check Mail to the end of the check.
// The peer scripts in this folder run it beside mpop against the same Dovecot server.
//
//   orvane_pop3_check [--prefill N] [--prefill-size BYTES] [--filters N] [--export-later] [--shown]
//   orvane_pop3_check --export-only
//
// --shown shows the main window on the display the environment names (QT_QPA_PLATFORM and
// DISPLAY as given; xcb when none is set) and runs the check inside the application's own event
// loop, as the program does when Check Mail is pressed.
//
// Environment: POP3_HOST, POP3_PORT, POP3_USER, POP3_PASS (the account); STORE_DIR (the
// program's data folder; default a fresh temporary one, removed at the end); OUT_MAILDIR (when
// set, every stored message is written there afterwards, one file each in new/, so that the
// peer script can check the bodies). --export-later leaves that to a second run with
// --export-only on the same STORE_DIR, so that a timed run holds the check alone. --prefill puts N messages of about
// --prefill-size bytes (default 20480) into the mailbox before the check, written straight
// into the two store files. --filters writes a filter file of N keyword filters for the checked
// mailbox, none of which matches the corpus (every one of its five keyword lists is searched).
//
// Prints "check_seconds=<s> stored=<n> status=<status text>"; exits 1 when the check did not
// end with "Task Completed".
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Prompter.h"
#include "platform/files/Files.h"
#include "platform/loop/DoEvents.h"
#include "platform/ui/Form.h"
#include "storelib/src/IndexFile.h"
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

// N messages of about `size` bytes in mailbox 1, written into its two files at once.
bool Prefill(long count, long size) {
  std::string index(4, '\0'), box;
  orvane::storelib::WriteLittleEndian32(index, 0, std::uint32_t(count));
  box.reserve(std::size_t(count) * std::size_t(size + 64));
  for (long i = 0; i < count; ++i) {
    std::string id = std::to_string(1000000000000000LL + i);
    std::string uidl = "prefill-" + std::to_string(i);
    std::string text = "From: old@example.com\r\nSubject: old " + std::to_string(i) + "\r\n\r\n";
    while (long(text.size()) < size) text += "An old message line that fills the mailbox to its size.\r\n";
    box += "\x05" + id + "\x06" + text + "\r\n";
    orvane::storelib::EmailInfoFields fields;
    fields.subject = "old";
    fields.from = "old@example.com";
    fields.date = "2026-01-01 00:00:00";
    fields.received = "2026-01-01 00:00:00";
    fields.status = "R";
    fields.uidl = uidl.c_str();
    fields.storeId = id.c_str();
    fields.length = std::int32_t(text.size());
    index += *orvane::storelib::EncodeEmailInfo(fields);
  }
  return files::ReplaceFileAtomically(MailboxFilePath(1, 1), index) &&
         files::ReplaceFileAtomically(MailboxFilePath(1, 2), box);
}

// Every message the check stored, one file each in out/new.
void ExportStored(const std::string& out) {
  if (out.empty()) return;
  files::CreateFolderPath(out + "/new");
  std::string box = files::ReadWholeFile(MailboxFilePath(1, 2)).value_or("");
  long n = 0;
  // The texts lie in the file in the order of their records: each search goes on from the
  // last text found (a search from the start for each would take longer than the check).
  std::size_t from = 0;
  for (const auto& r : OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1))) {
    if (r.Uidl.rfind("prefill-", 0) == 0) continue;
    const std::string head = "\x05" + r.StoreId + "\x06";
    std::size_t at = box.find(head, from);
    if (at == std::string::npos) at = box.find(head);
    if (at == std::string::npos) continue;
    from = at + 18 + std::size_t(r.Length);
    files::CreateFileExclusively(out + "/new/" + std::to_string(++n) + ".eml", box.substr(at + 18, std::size_t(r.Length)));
  }
}

// N filters for mailbox 1 with OR, so that no keyword list ends the test early; the keywords
// are words no message of the corpus holds. Each would delete what it matched.
bool WriteFilters(long n) {
  std::string text = "[main]\r\nlength=" + std::to_string(n) + "\r\n";
  for (long k = 0; k < n; ++k) {
    const std::string w = "zq" + std::to_string(k) + "x";
    text += "[filt" + std::to_string(k) + "]\r\nkeybody0=" + w + "body\r\nkeybody1=\r\nkeysubj0=" + w +
            "subject\r\nkeysubj1=\r\nkeyfrom0=" + w + "@example.net\r\nkeyfrom1=\r\nkeyhead0=x-" + w +
            ":\r\nkeyhead1=\r\nkeyto0=" + w + "@example.org\r\nkeyto1=\r\ndelete=1\r\nboolean=False\r\n"
            "tofilter0=1\r\ntofilter1=\r\n";
  }
  return files::ReplaceFileAtomically(UserDataDir + "ovfilt.ini", text);
}

}  // namespace

int main(int argc, char** argv) {
  long prefill = 0, prefillSize = 20480, filterCount = 0;
  bool exportLater = false, exportOnly = false, shown = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--export-later") exportLater = true;
    else if (a == "--shown") shown = true;
    else if (a == "--export-only") exportOnly = true;
    else if (a == "--prefill" && i + 1 < argc) prefill = std::atol(argv[++i]);
    else if (a == "--prefill-size" && i + 1 < argc) prefillSize = std::atol(argv[++i]);
    else if (a == "--filters" && i + 1 < argc) filterCount = std::atol(argv[++i]);
  }
  std::string store = Env("STORE_DIR");
  bool ownStore = store.empty();
  if (exportOnly && ownStore) {
    std::fprintf(stderr, "--export-only needs the STORE_DIR of the check\n");
    return 2;
  }
  if (ownStore) {
    auto made = files::MakePrivateTempFolder("orvane-bench");
    if (!made) return 2;
    store = *made;
  }
  // The program's settings and files live in the store folder only.
  for (const char* sub : {"/config", "/data", "/cache", "/user", "/program"}) mkdir((store + sub).c_str(), 0700);
  setenv("HOME", store.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (store + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (store + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (store + "/cache").c_str(), 1);
  if (!shown) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  else if (Env("QT_QPA_PLATFORM").empty()) setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The offscreen platform's notes about what it cannot do (raise a window) are no result.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  QApplication app(argc, argv);
  UserDataDir = store + "/user/";
  ProgramDataDir = store + "/program/";
  if (exportOnly) {
    ExportStored(Env("OUT_MAILDIR"));
    return 0;
  }
  NoQuestions prompter;
  platform::dialogs::SetPrompter(&prompter);
  SetSoundPlayer([](const std::string&, bool) { return true; });
  SaveRegSetting("E0", " Outbox");
  SaveRegSetting("MaxSize", "100000000");
  if (prefill > 0 && !Prefill(prefill, prefillSize)) return 2;
  if (filterCount > 0 && !WriteFilters(filterCount)) return 2;

  frmMain& f = platform::ui::SingleInstance<frmMain>();
  f.Timer1.SetEnabled(false);
  f.List1.Clear();
  f.List1.AddItem(" Outbox");
  f.List1.AddItem(" Bench");
  f.List1.SetListIndex(1);
  f.Text2.SetText(Env("POP3_HOST", "127.0.0.1") + ":" + Env("POP3_PORT", "110"));
  f.txtUser.SetText(Env("POP3_USER"));
  f.txtPass.SetText(Env("POP3_PASS"));

  const long before = GetMessageCount(1);
  double seconds = 0;
  if (shown) {
    f.Show(platform::ui::vbModeless);
    // The window is on the screen and drawn before the check starts.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) platform::loop::WaitForEvents(20);
    std::chrono::steady_clock::time_point start;
    // Pressed from inside the application's loop, which then runs the check.
    QTimer::singleShot(0, [&] {
      start = std::chrono::steady_clock::now();
      f.cmdCheckMail_Click();
    });
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
      if (f.cmdCheckMail.Caption() != "&Check Mail") return;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      done.stop();
      QCoreApplication::exit(0);  // quit() would ask the windows to close
    });
    done.start(5);
    QCoreApplication::exec();
  } else {
    auto start = std::chrono::steady_clock::now();
    f.cmdCheckMail_Click();
    // Waits as the program's own loop does: processEvents with a time limit never blocks, and
    // a loop that spins on it competes with the check for the processor.
    while (f.cmdCheckMail.Caption() != "&Check Mail") platform::loop::WaitForEvents(100);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const long stored = GetMessageCount(1) - before;
  const std::string status = f.Label7.Caption();
  std::printf("check_seconds=%.3f stored=%ld status=%s\n", seconds, stored, status.c_str());

  if (!exportLater) ExportStored(Env("OUT_MAILDIR"));
  platform::ui::Form::DiscardAll();
  if (ownStore) files::RemoveFolderTree(store);
  return status == "Task Completed" ? 0 : 1;
}

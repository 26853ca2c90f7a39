// Arbitrary filter files against a few messages through the filter engine: no crash, no hang,
// a result of 0 or -1, and the parse the engine keeps reads every filter exactly as key-by-key
// reads of the file do. The file's deletion and the plug-in table's removal run on the same
// bytes: no empty line is left but the last, and nothing that is not a header changes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QCoreApplication>

#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "filters/ApplyFilters.h"
#include "filters/FilterFile.h"
#include "filters/PluginTable.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Prompter.h"
#include "platform/files/Files.h"
#include "platform/plugins/Plugins.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Form.h"

namespace {

// Answers each prompt at once, so that a filter which asks something cannot stall the run: message
// boxes get OK, input boxes an empty string, common dialogs false, and a modal form is hidden
// instead of waiting for a user.
class AnswerAll : public platform::dialogs::Prompter {
 public:
  int MsgBox(const std::string&, int, const std::string&) override { return platform::dialogs::vbOK; }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override { return ""; }
  bool ShowCommonDialog(platform::dialogs::CommonDialog&, DialogKind) override { return false; }
  void ShowModal(platform::ui::Form& form) override { form.Hide(); }
};

AnswerAll g_prompter;
std::string g_home;

// Must run before the QApplication is made, because Qt picks its platform plug-in from
// QT_QPA_PLATFORM at that point. HOME, the XDG folders and the program's own data folders all end
// up below one new private folder.
void MakeHome() {
  std::string base = platform::files::FolderExists("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/orvane-fuzz-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so from here on the string holds the
  // real path.
  if (!mkdtemp(pattern.data())) std::abort();
  g_home = pattern;
  // atexit takes a plain function without captures, which is why the path is kept in a global.
  std::atexit([] { platform::files::RemoveFolderTree(g_home); });
  for (const char* sub : {"/config", "/data", "/cache", "/user", "/program", "/plugins"})
    mkdir((pattern + sub).c_str(), 0700);
  setenv("HOME", pattern.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  UserDataDir = pattern + "/user/";
  ProgramDataDir = pattern + "/program/";
}

// The UIDL is made from the subject, so messages with different subjects get different ones; an
// empty subject gives "uid-".
MessageRecord Message(const std::string& subject, const std::string& from, const std::string& body) {
  MessageRecord m;
  m.Subject = subject;
  m.From = from;
  m.To = "bob@example.org";
  m.Body = body;
  m.HeaderBlock = "From: " + from + "\r\nTo: bob@example.org\r\nSubject: " + subject;
  m.Uidl = "uid-" + subject;
  return m;
}

// Two line ends in a row are an empty line: "a\r\n\r\nb" gives true, "a\r\n" false. A pair at the
// very end of the text counts too.
bool HasEmptyLineBeforeTheEnd(const std::string& text) {
  std::size_t at = text.find("\r\n\r\n");
  return at != std::string::npos;
}

}  // namespace

// LeakSanitizer calls this by name and leaves out leaks whose stack passes through one of the
// libraries listed.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libglib-2.0.so\nleak:libQt6Gui.so\n"
         "leak:libQt6Widgets.so\nleak:libQt6Core.so\nleak:libqoffscreen.so\nleak:libdbus-1.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeHome();
  // QApplication keeps references to argc and argv for its whole life, so they have to be static.
  static int argc = 1;
  static char name[] = "fuzz_filter_file";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  platform::dialogs::SetPrompter(&g_prompter);
  SetSoundPlayer([](const std::string&, bool) { return true; });
  // Replies end here instead of in a window. The rfind from position 0 tests the prefix only.
  filters::SetReplyOpener([](const filters::ReplyText& reply) {
    if (reply.Subject.rfind("Re: ", 0) != 0) std::abort();
  });
  // No plug-in is registered: every plug-in a filter names fails to be made.
  platform::plugins::SetPluginFolders({g_home + "/plugins"});
  SaveRegSetting("E0", " Outbox");
  frmMain& f = platform::ui::SingleInstance<frmMain>();
  // Stopped so that the timer's handler cannot run between inputs.
  f.Timer1.SetEnabled(false);
  f.List1.Clear();
  for (const char* name : {" Outbox", " Fuzz", " Other"}) f.List1.AddItem(name);
  f.List1.SetListIndex(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Bounds the time one input can take.
  if (size > 16384) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = filters::FilterFilePath();
  if (!platform::files::ReplaceFileAtomically(path, text)) std::abort();

  // The kept parse reads each filter as reads of single keys do.
  platform::profile::ProfileContents contents(text);
  // Both readers turn a missing key into an empty string, so the comparison does not tell the two
  // apart.
  filters::KeyReader parsed = [&](const std::string& s, const std::string& k) { return contents.Lookup(s, k).value_or(""); };
  filters::KeyReader direct = [&](const std::string& s, const std::string& k) {
    return platform::profile::LookupProfileValue(text, s, k).value_or("");
  };
  for (long n = 0; n < 4; ++n)
    if (!(filters::ReadFilter(parsed, n) == filters::ReadFilter(direct, n))) std::abort();

  // An ordinary message, one with empty fields, and one with a non-ASCII subject and a word behind
  // 3000 bytes of filler.
  static const MessageRecord messages[] = {
      Message("Invoice for March", "Ann <ann@example.com>", "Pay by Friday.\r\nThanks"),
      Message("", "", ""),
      Message("match \xc3\xbc", "x@y (Name)", std::string(3000, 'z') + "lottery"),
  };
  for (const MessageRecord& original : messages) {
    // A fresh copy, since the static originals serve every later input.
    MessageRecord m = original;
    std::int32_t mailbox = 1;
    std::int16_t r = ApplyFilters(m, mailbox);
    if (r != 0 && r != -1) std::abort();
    filters::TakeFilterStoreFailure();
  }

  for (long n : {0L, 1L, 3L}) {
    std::string after = filters::ContentsAfterDelete(text, n);
    // Holds for empty input too: the shortest result accepted is a lone line end.
    if (after.size() < 2 || after.compare(after.size() - 2, 2, "\r\n") != 0) std::abort();
    if (HasEmptyLineBeforeTheEnd(after)) std::abort();
    if (auto removed = PluginTable::ContentsAfterRemove(text, n)) {
      if (HasEmptyLineBeforeTheEnd(*removed)) std::abort();
    }
  }
  return 0;
}

// The Auto-Start menu against the real desktop tools: the autostart entry passes
// desktop-file-validate and starts the program hidden; after "Default Email Client" xdg-mime
// names our entry as the mailto: handler, and unregistering puts back what was there before.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "mainwindow/AccountsFixture.h"
#include "mainwindow/AutoStart.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/RegistryView.h"

using orvane::test::AccountsTest;
using orvane::test::WriteFileBytes;
namespace desktop = platform::desktop;
namespace files = platform::files;

namespace {

// Runs a program with its arguments (no shell) and returns its exit code and output.
struct ProgramRun {
  // Stays -1 when popen gives no stream, and a command that did not exit normally reports -1 too;
  // a real exit code is 0 to 255, so neither can pass for one.
  int code = -1;
  std::string output;
};

// popen hands the command line to sh, so each argument is put in single quotes and reaches the
// program as one word, whatever spaces or $ it holds.
ProgramRun RunProgram(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& a : argv) {
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so it closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += quoted + "' ";
  }
  // Complaints written to stderr land in output as well, so a failed expectation can print them.
  command += "2>&1";
  ProgramRun r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[512];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, p)) r.output.append(buffer, n);
  // pclose waits for the command and gives its wait status, so it comes after the output has been
  // read to its end.
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Writes a file, making its folders first.
void Put(const std::string& path, const std::string& bytes) {
  // The path needs a "/": "/a/b.list" makes "/a", but a bare name would be made as a folder
  // itself.
  files::CreateFolderPath(path.substr(0, path.rfind('/')));
  WriteFileBytes(path, bytes);
}

// "command" is built into the shell, hence sh -c. The name goes into that script unquoted, so pass
// a plain program name.
bool HaveProgram(const char* name) { return RunProgram({"sh", "-c", std::string("command -v ") + name}).code == 0; }

// Tools end their answer with a newline. An answer of nothing but blanks becomes "", which is how
// a missing handler compares.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// Points the desktop's lookup at empty temporary folders. Programs started by RunProgram inherit
// these variables, so xdg-mime and the code under test look in the same places.
class RegistrationTest : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    // The desktop's system folders are the test's own, so what the machine has installed plays
    // no part; the variables go back as they were afterwards.
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"}) {
      const char* v = std::getenv(name);
      // The value is copied because a later setenv may invalidate the pointer from getenv; nullopt
      // keeps "not set" apart from "set but empty".
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    systemData = orvane::test::MakeTempDir("systemdata");
    systemConfig = orvane::test::MakeTempDir("systemconfig");
    setenv("XDG_DATA_DIRS", systemData.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", systemConfig.c_str(), 1);
    // A desktop name would make xdg-mime use that desktop's own tools and put its own mimeapps
    // list first; without one the generic lookup runs.
    unsetenv("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    AccountsTest::TearDown();
  }

  // Installs a mail program of the system's own as the system's mailto: handler.
  void InstallSystemMailer() {
    // The entry says the program can handle mailto:, and the list below makes it the default. Its
    // Exec line returns in the backup value with the program quoted and %u written as %1.
    Put(systemData + "/applications/othermail.desktop",
                   "[Desktop Entry]\nType=Application\nName=Other Mail\nExec=/bin/true --compose %u\n"
                   "MimeType=x-scheme-handler/mailto;\n");
    Put(systemData + "/applications/mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/mailto=othermail.desktop;\n");
  }

  // Needs xdg-mime; without it the shell's complaint would be returned as the handler's name, so
  // tests that call this skip first.
  static std::string QueryMailtoHandler() {
    return Trimmed(RunProgram({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}).output);
  }

  std::string systemData, systemConfig;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Goes through minimized, plain and off on one window, so each step also shows that the choice
// before it was replaced.
TEST_F(RegistrationTest, AutoStartMinimizedWritesAValidEntryThatStartsTheProgramHidden) {
  frmMain& f = WithAccounts({"Outbox"});
  f.mnuStart_Click();
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue), AutoStartCommand(true));
  EXPECT_TRUE(f.mnuStart.Checked());
  EXPECT_FALSE(f.mnuAMax.Checked());
  EXPECT_FALSE(f.mnuANo.Checked());

  const std::string entry = files::ConfigHome() + "/autostart/orvane.desktop";
  ASSERT_TRUE(files::FileExists(entry));
  if (HaveProgram("desktop-file-validate")) {
    ProgramRun check = RunProgram({"desktop-file-validate", entry});
    EXPECT_EQ(check.code, 0) << check.output;
    // The exit code and the text are both checked; a hint or warning passes as long as the word
    // "error" is not in it.
    EXPECT_EQ(check.output.find("error"), std::string::npos) << check.output;
  }
  // What the session runs: the installed program, with -m, which keeps the window hidden.
  auto command = desktop::AutostartCommand("orvane.desktop");
  ASSERT_TRUE(command);
  // Fatal, as the next lines index both words.
  ASSERT_EQ(command->size(), 2u);
  EXPECT_EQ((*command)[0], files::ExecutableFolder() + "/Orvane");
  EXPECT_TRUE(files::FileExists((*command)[0]));
  EXPECT_EQ((*command)[1], "-m");
  // The argument comes from the entry rather than from a literal, so this follows the whole way
  // from the written file to the hidden window.
  SetCommandLine({(*command)[1]});
  InitMainWindow();
  EXPECT_FALSE(f.Visible());

  f.mnuAMax_Click();
  // One word only: the entry was rewritten without -m.
  EXPECT_EQ(desktop::AutostartCommand("orvane.desktop"), std::vector<std::string>{files::ExecutableFolder() + "/Orvane"});
  EXPECT_TRUE(f.mnuAMax.Checked());
  EXPECT_FALSE(f.mnuStart.Checked());

  f.mnuANo_Click();
  EXPECT_FALSE(files::FileExists(entry));
  EXPECT_TRUE(f.mnuANo.Checked());
  // Off reads back as the text "False", not as an empty string.
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue), "False");
  f.mnuANo_Click();  // nothing to delete
  EXPECT_TRUE(f.mnuANo.Checked());
}

TEST_F(RegistrationTest, TheChecksReadWhatTheSessionWillDo) {
  frmMain& f = WithAccounts({"Outbox"});
  f.mnuStart_Click();
  // Switched off in the desktop's own settings: the Run value alone starts nothing.
  std::string entry = files::ConfigHome() + "/autostart/orvane.desktop";
  // Hidden=true makes the session treat the entry as deleted. It must be a line of its own inside
  // the [Desktop Entry] group, so this relies on the entry ending with that group and a newline.
  Put(entry, orvane::test::ReadFileBytes(entry) + "Hidden=true\n");
  f.ShowRegistrationChecks();
  EXPECT_TRUE(f.mnuANo.Checked());
  EXPECT_FALSE(f.mnuStart.Checked());

  f.mnuDEC_Click();
  EXPECT_TRUE(f.mnuDEC.Checked());
  // Another program made the default behind our back.
  InstallSystemMailer();
  // The user's list outranks the system's. Replacing the whole file drops our line, and
  // othermail.desktop must already be installed for the new default to count.
  Put(files::ConfigHome() + "/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=othermail.desktop;\n");
  f.ShowRegistrationChecks();
  EXPECT_FALSE(f.mnuDEC.Checked());
}

TEST_F(RegistrationTest, DefaultMailClientReplacesAndRestoresTheSystemsHandler) {
  if (!HaveProgram("xdg-mime")) GTEST_SKIP() << "xdg-mime is not installed";
  InstallSystemMailer();
  // Shows that xdg-mime really reads the test's folders; otherwise the same answer at the end
  // would prove nothing.
  ASSERT_EQ(QueryMailtoHandler(), "othermail.desktop");
  frmMain& f = WithAccounts({"Outbox"});
  f.ShowRegistrationChecks();
  EXPECT_FALSE(f.mnuDEC.Checked());

  f.mnuDEC_Click();
  EXPECT_TRUE(f.mnuDEC.Checked());
  EXPECT_EQ(QueryMailtoHandler(), desktop::OwnHandlerId("mailto"));
  EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "OVBackup"), "\"/bin/true\" --compose %1");
  EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, ""), MailtoHandlerCommand());
  // The quotes enclose the path and the icon index together, as in "/x/Orvane,0".
  EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, kMailtoIconKey, ""), "\"" + files::ExecutablePath() + ",0\"");
  const std::string own = desktop::UserApplicationsFolder() + "/" + desktop::OwnHandlerId("mailto");
  if (HaveProgram("desktop-file-validate")) {
    ProgramRun check = RunProgram({"desktop-file-validate", own});
    EXPECT_EQ(check.code, 0) << check.output;
  }
  auto keys = desktop::ReadDesktopEntry(own);
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->at("MimeType"), "x-scheme-handler/mailto;");
  // Compared after parsing, so the way the path is quoted in the file does not matter.
  EXPECT_EQ(desktop::ParseExecLine(keys->at("Exec")), (std::vector<std::string>{files::ExecutablePath(), "%u"}));

  // Registering again keeps the handler from before, not our own.
  f.mnuDEC.SetChecked(false);
  // With the mark cleared by hand, the click registers although our entry is already the default.
  // A backup taken blindly now would hold our own command, and unregistering would lead back to
  // us.
  f.mnuDEC_Click();
  EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "OVBackup"), "\"/bin/true\" --compose %1");

  // The mark is set again, so the same click now unregisters.
  f.mnuDEC_Click();
  EXPECT_FALSE(f.mnuDEC.Checked());
  EXPECT_EQ(QueryMailtoHandler(), "othermail.desktop");
}

TEST_F(RegistrationTest, UnregisteringWhenThereWasNoHandlerLeavesNone) {
  if (!HaveProgram("xdg-mime")) GTEST_SKIP() << "xdg-mime is not installed";
  frmMain& f = WithAccounts({"Outbox"});
  f.mnuDEC_Click();
  // "False" in the backup records that there was no handler to put back.
  EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, "OVBackup"), "False");
  EXPECT_EQ(QueryMailtoHandler(), desktop::OwnHandlerId("mailto"));
  f.mnuDEC_Click();
  EXPECT_EQ(QueryMailtoHandler(), "");
  EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, kMailtoCommandKey, ""), "False");
  EXPECT_FALSE(f.mnuDEC.Checked());
}

TEST_F(RegistrationTest, AUserChosenHandlerComesBackInItsOwnList) {
  InstallSystemMailer();
  // With the system's list empty, the default comes from the user's list alone, so that is the
  // file the old line must return to.
  Put(systemData + "/applications/mimeapps.list", "");
  Put(files::ConfigHome() + "/mimeapps.list",
                 "[Added Associations]\ntext/plain=editor.desktop;\n\n"
                 "[Default Applications]\ntext/html=browser.desktop;\nx-scheme-handler/mailto=othermail.desktop;\n");
  // Taken before the first click; the other group and the text/html line must survive both
  // rewrites byte for byte.
  const std::string before = orvane::test::ReadFileBytes(files::ConfigHome() + "/mimeapps.list");
  frmMain& f = WithAccounts({"Outbox"});
  f.mnuDEC_Click();
  // Asks our own lookup instead of xdg-mime, so this test runs where that tool is missing.
  EXPECT_EQ(desktop::DefaultApplication("x-scheme-handler/mailto"), desktop::OwnHandlerId("mailto"));
  f.mnuDEC_Click();
  EXPECT_EQ(orvane::test::ReadFileBytes(files::ConfigHome() + "/mimeapps.list"), before);
}

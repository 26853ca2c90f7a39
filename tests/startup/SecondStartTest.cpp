// A second start of the built program on the files of a program that runs: it hands its command
// line over and ends (mailto: URLs open compose windows in the running program, a plain start
// brings its main window forward, "-m" leaves it as it is), touching none of the files; a running
// program that does not answer is named and the second start ends; a program that was killed
// does not block the next start. The running program is this test process, started as the program
// starts, where the test looks into its windows; or the built program itself.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextEdit>

#include "composer/frmSend.h"
#include "core/StartUp.h"
#include "core/TextRoutines.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/instance/Instance.h"
#include "support/app/RealProgram.h"

using orvane::test::ChangedFiles;
using orvane::test::FilesBelow;
using orvane::test::MainWindowTest;
using orvane::test::RealProgram;
using platform::tray::TrayAvailableForTesting;
namespace instance = platform::instance;
namespace files = platform::files;
namespace ui = platform::ui;
using namespace std::chrono_literals;

namespace {

std::string SettingsFolder() { return files::ConfigHome() + "/orvane"; }
std::string DataFolder() { return files::DataHome() + "/Orvane"; }

std::vector<frmSend*> ComposeWindows() {
  std::vector<frmSend*> out;
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* compose = dynamic_cast<frmSend*>(form)) out.push_back(compose);
  return out;
}

bool IsSocket(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class SecondStartTest : public MainWindowTest {
 protected:
  // A later start's settings: accounts, no splash, tips or quote to wait for.
  static void StoreLaterStart() {
    StoreAccounts({"Outbox", "Work"});
    Store("Def", "1");
    Store("Splash", "0");
    Store("ShowTips", "0");
    Store("AutoQuote", "0");
  }

  // This process starts as the program does; its timer is the test's.
  frmMain& StartHere() {
    StoreLaterStart();
    EXPECT_EQ(StartUp(), StartOutcome::Running);
    frmMain& f = Main();
    EXPECT_TRUE(instance::HoldsFolder(SettingsFolder()));
    EXPECT_TRUE(instance::HoldsFolder(DataFolder()));
    return f;
  }

  // The program's files, to show that a second start wrote nothing.
  static std::map<std::string, std::string> ProgramFiles() {
    auto out = FilesBelow(SettingsFolder());
    for (auto& [name, bytes] : FilesBelow(DataFolder())) out["data/" + name] = bytes;
    return out;
  }

  // Starts the built program with `args` while this process runs as the program, serving it.
  static void StartAgain(const std::vector<std::string>& args) {
    const auto before = ProgramFiles();
    RealProgram second(args);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Wait(20s, true), 0) << second.Errors();
    // The hand-over reaches the main window from the event loop.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ChangedFiles(before, ProgramFiles()), std::vector<std::string>{});
  }
};

TEST_F(SecondStartTest, AMailtoStartOpensAComposeWindowInTheRunningProgram) {
  frmMain& f = StartHere();
  ASSERT_TRUE(ComposeWindows().empty());
  StartAgain({"mailto:friend@example.net?subject=Hello%20there&body=Hi"});
  auto compose = ComposeWindows();
  ASSERT_EQ(compose.size(), 1u);
  EXPECT_TRUE(compose[0]->Visible());
  EXPECT_EQ(compose[0]->txtTo.Text(), "friend@example.net");
  EXPECT_EQ(compose[0]->txtSubject.Text(), "Hello there");
  EXPECT_EQ(compose[0]->Tag, "1");  // the account selected in the main window
  EXPECT_EQ(compose[0]->Caption(), "Hello there, friend@example.net");
  EXPECT_TRUE(f.Visible());
  EXPECT_TRUE(instance::HoldsFolder(SettingsFolder()));
}

// A link as web pages write it: every escape decoded, an escaped "&" no separator.
TEST_F(SecondStartTest, AMailLinkOpensAsWritten) {
  StartHere();
  StartAgain({"mailto:J%C3%BCrgen%20%3Cj@example.net%3E?subject=Gr%C3%BC%C3%9Fe&body=Tom%20%26%20Jerry%3F%0D%0A"
              "100%25%20caf%E9&cc=x"});
  auto compose = ComposeWindows();
  ASSERT_EQ(compose.size(), 1u);
  EXPECT_EQ(compose[0]->txtTo.Text(), "J\xC3\xBCrgen <j@example.net>");
  EXPECT_EQ(compose[0]->txtSubject.Text(), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(compose[0]->Caption(), "Gr\xC3\xBC\xC3\x9F" "e, J\xC3\xBCrgen <j@example.net>");
  EXPECT_EQ(compose[0]->txtRecv.Text(), "Tom & Jerry?\r\n100% caf\xC3\xA9");
}

// The longest link a later start can hand over, its body one unbroken word: the window opens
// with the word wrapped as sending wraps it, and the program goes on answering later starts (an
// unbroken line held the text box's layout for minutes).
TEST_F(SecondStartTest, AMebibyteWordInAMailLinkLeavesTheProgramAnswering) {
  StartHere();
  const std::string head = "mailto:friend@example.net?subject=Long&body=";
  const std::string word((1u << 20) - head.size(), 'w');
  std::atomic<int> taken{-1};
  std::thread sender([&] { taken = instance::SendToHolder(SettingsFolder(), head + word, 60s) ? 1 : 0; });
  const auto until = std::chrono::steady_clock::now() + 90s;
  while (taken < 0 && std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  sender.join();
  ASSERT_EQ(taken, 1);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  auto compose = ComposeWindows();
  ASSERT_EQ(compose.size(), 1u);
  EXPECT_TRUE(compose[0]->Visible());
  std::string wrapped = word;
  wrapped = WrapText(wrapped);
  EXPECT_EQ(compose[0]->txtRecv.Text(), wrapped);
  // Shown and laid out, it leaves room for the next start's hand-over.
  compose[0]->txtRecv.Edit()->document()->documentLayout()->documentSize();
  StartAgain({"mailto:friend@example.net?subject=After"});
  compose = ComposeWindows();
  ASSERT_EQ(compose.size(), 2u);
}

TEST_F(SecondStartTest, APlainStartBringsTheMainWindowOutOfTheTray) {
  TrayAvailableForTesting tray(true);
  frmMain& f = StartHere();
  f.mnuHide_Click();
  ASSERT_FALSE(f.Visible());
  StartAgain({});
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.WindowState(), ui::vbNormal);
  EXPECT_EQ(f.mnuHide.Caption(), "&Hide");
  EXPECT_TRUE(ComposeWindows().empty());
}

TEST_F(SecondStartTest, APlainStartRestoresAMinimisedMainWindow) {
  struct Case {
    const char* what;
    bool tray;
    std::function<void(frmMain&)> minimise;
  };
  const Case cases[] = {
      {"hidden without a tray", false, [](frmMain& f) { f.mnuHide_Click(); }},
      {"minimised by the user", true, [](frmMain& f) { f.SetWindowState(ui::vbMinimized); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrayAvailableForTesting tray(c.tray);
    frmMain& f = StartHere();
    c.minimise(f);
    ASSERT_EQ(f.WindowState(), ui::vbMinimized);
    StartAgain({});
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.WindowState(), ui::vbNormal);
    EXPECT_EQ(f.mnuHide.Caption(), "&Hide");
    ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
  }
}

// An autostart at login while the program runs: it stays as the user left it.
TEST_F(SecondStartTest, AMinusMStartLeavesTheRunningProgramAsItIs) {
  TrayAvailableForTesting tray(true);
  frmMain& f = StartHere();
  f.mnuHide_Click();
  StartAgain({"-m"});
  EXPECT_FALSE(f.Visible());
  EXPECT_EQ(f.mnuHide.Caption(), "Re&store");
  EXPECT_TRUE(ComposeWindows().empty());
}

// The running program stopped (as one held in a long disk sync is): the second start says so
// within a few seconds and ends at the user's answer, and the files are as they were.
TEST_F(SecondStartTest, ARunningProgramThatDoesNotAnswerIsNamedAndNothingIsTouched) {
  StoreLaterStart();
  RealProgram first({});
  ASSERT_TRUE(first.Started());
  // "-m" changes nothing in a running program: it shows that the program takes later starts.
  ASSERT_TRUE(instance::SendToHolder(SettingsFolder(), "-m", 20s)) << first.Errors();
  const auto before = ProgramFiles();
  ASSERT_FALSE(before.empty());
  ::kill(first.Pid(), SIGSTOP);

  const auto start = std::chrono::steady_clock::now();
  RealProgram second({"mailto:friend@example.net"});
  EXPECT_TRUE(second.WaitForError("did not answer within 5 seconds", 15s)) << second.Errors();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 12s);
  EXPECT_NE(second.Errors().find(SettingsFolder()), std::string::npos) << second.Errors();
  // Its message box is open: the end of the session closes it, and the start ends.
  EXPECT_TRUE(second.Running());
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(10s), 1) << second.Errors();
  EXPECT_EQ(ChangedFiles(before, ProgramFiles()), std::vector<std::string>{});

  ::kill(first.Pid(), SIGCONT);
  ASSERT_TRUE(instance::SendToHolder(SettingsFolder(), "-m", 20s));
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(20s), 0) << first.Errors();
  EXPECT_FALSE(IsSocket(instance::SocketPath(SettingsFolder())));
  EXPECT_FALSE(IsSocket(instance::SocketPath(DataFolder())));
}

TEST_F(SecondStartTest, AKilledProgramDoesNotBlockTheNextStart) {
  StoreLaterStart();
  {
    RealProgram first({});
    EXPECT_TRUE(instance::SendToHolder(SettingsFolder(), "-m", 20s)) << first.Errors();
    first.Kill();
  }
  const std::string socket = instance::SocketPath(SettingsFolder()), dataSocket = instance::SocketPath(DataFolder());
  EXPECT_TRUE(IsSocket(socket));  // left behind by the killed program
  EXPECT_TRUE(IsSocket(dataSocket));

  RealProgram next({});
  ASSERT_TRUE(next.Started());
  EXPECT_TRUE(instance::SendToHolder(SettingsFolder(), "-m", 20s)) << next.Errors();
  EXPECT_TRUE(next.Running()) << next.Errors();
  next.Signal(SIGTERM);
  EXPECT_EQ(next.Wait(20s), 0) << next.Errors();
  EXPECT_FALSE(IsSocket(socket));
  EXPECT_FALSE(IsSocket(dataSocket));
}

// Without a folder for its socket of the user's alone (the runtime folder open to everyone, the
// fallback open to others), the program says at its start that later starts cannot reach it, once;
// a later start says why it cannot hand over, at once, and ends.
TEST_F(SecondStartTest, AProgramThatLaterStartsCannotReachSaysSoAndSoDoLaterStarts) {
  const std::string open = orvane::test::MakeTempDir("open");
  ::chmod(open.c_str(), 0777);
  const std::string tmp = orvane::test::MakeTempDir("tmp");
  const std::string fallback = tmp + "/orvane-" + std::to_string(::geteuid());
  ::mkdir(fallback.c_str(), 0755);
  ::chmod(fallback.c_str(), 0755);
  // The temporary folder is the process's own: it is put back however the test ends.
  struct PutBack {
    std::optional<std::string> tmp;
    ~PutBack() {
      if (tmp)
        ::setenv("TMPDIR", tmp->c_str(), 1);
      else
        ::unsetenv("TMPDIR");
    }
  } putBack{std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt};
  ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const std::string why = "there is no folder for its socket that only you can use (XDG_RUNTIME_DIR " + open +
                          " can be written to by other users; " + fallback + " can be opened by other users)";
  prompter.ExpectMsgBox("Later starts of Orvane Mail cannot reach this one: " + why +
                            ".\r\n\r\nA mail link or another start of the program while this one runs will say "
                            "so and end.",
                        platform::dialogs::vbOK);
  StartHere();
  EXPECT_EQ(prompter.Prompts().size(), 1u);

  const auto before = ProgramFiles();
  const auto start = std::chrono::steady_clock::now();
  RealProgram second({"mailto:friend@example.net"});
  EXPECT_TRUE(second.WaitForError("This start ends without opening them.", 10s, true)) << second.Errors();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_NE(second.Errors().find("Orvane Mail is already running on the files in " + SettingsFolder() +
                                 ", but this start cannot hand its command line over to it: " + why + "."),
            std::string::npos)
      << second.Errors();
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(10s), 1) << second.Errors();
  EXPECT_EQ(ChangedFiles(before, ProgramFiles()), std::vector<std::string>{});
}

}  // namespace

// Typed mail reaches the disk while it is typed: the recovery file follows the typed compose
// windows, is the user's alone whatever stood at its name, and a write killed before its rename
// loses nothing at the next start. Attached files alone are typed mail.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include <QTest>
#include <QTextEdit>

#include "composer/ComposeRecovery.h"
#include "composer/frmSend.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/files/Files.h"
#include "platform/session/Session.h"
#include "support/TestEnvironment.h"
#include "composer/FullDisk.h"
#include "support/app/KilledChild.h"

namespace ui = platform::ui;
namespace files = platform::files;
namespace dlg = platform::dialogs;

namespace {

std::vector<frmSend*> ComposeWindows() {
  std::vector<frmSend*> out;
  for (ui::Form* f : ui::Form::LoadedForms())
    if (auto* s = dynamic_cast<frmSend*>(f)) out.push_back(s);
  return out;
}

frmSend& Composing(const std::string& to, const std::string& subject, const std::string& text) {
  auto& compose = ui::NewForm<frmSend>();
  compose.txtTo.SetText(to);
  compose.txtSubject.SetText(subject);
  compose.txtRecv.SetText(text);
  compose.Show(ui::vbModeless);
  return compose;
}

std::vector<std::string> Subjects(const KeptComposeFile& file) {
  std::vector<std::string> out;
  for (const KeptComposeWindow& w : file.Windows) out.push_back(w.Subject);
  return out;
}

std::vector<std::string> TemporaryFiles() {
  std::vector<std::string> out;
  for (const std::string& name : files::ListFiles(UserDataDir + ".ovrecover.dat.tmp-*")) out.push_back(name);
  return out;
}

}  // namespace

class TypedMailKept : public orvane::test::MainWindowTest {
 protected:
  void TearDown() override {
    StopKeepingTypedMail();
    if (!UserDataDir.empty()) {
      const std::string path = ComposeRecoveryPath();
      ::unlink(path.c_str());
      ::unlink((path + ".damaged").c_str());
      for (const std::string& name : TemporaryFiles()) ::unlink((UserDataDir + name).c_str());
    }
    MainWindowTest::TearDown();
  }
  frmMain& Started() {
    StoreAccounts({"Outbox", "Work"});
    Store("Def", "1");
    frmMain& f = Main();
    InitMainWindow();
    return f;
  }
  frmMain& NextStart() {
    StopKeepingTypedMail();
    ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
    frmMain& f = Started();
    StartKeepingTypedMail();
    Tick(f);
    return f;
  }
  static KeptComposeFile Kept() {
    return ParseKeptComposeWindows(files::ReadWholeFile(ComposeRecoveryPath()).value_or(""));
  }
  static std::string Attachment() {
    const std::string path = orvane::test::MakeTempDir("attach") + "/plan.txt";
    orvane::test::WriteFileBytes(path, "the plan");
    return path;
  }
};

// The file holds what the typed windows hold, a few seconds after each change: keys typed in
// the text, a window with attached files only; a window sent or closed without keeping leaves
// it, and with none left the file goes.
TEST_F(TypedMailKept, TheFileFollowsTheTypedWindows) {
  Started();
  StartKeepingTypedMail();
  frmSend& dinner = Composing("ann@example.org", "Dinner", "See you");
  frmSend& empty = Composing("", "", "");
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  EXPECT_EQ(Subjects(Kept()), std::vector<std::string>{"Dinner"});
  struct stat st {};
  ASSERT_EQ(::stat(ComposeRecoveryPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  dinner.txtRecv.SetSelStart(long(dinner.txtRecv.Text().size()));
  QTest::keyClicks(dinner.txtRecv.Edit(), " at eight");
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  ASSERT_EQ(Kept().Windows.size(), 1u);
  EXPECT_NE(Kept().Windows[0].Text.find("See you at eight"), std::string::npos);

  const std::string plan = Attachment();
  empty.AddAttachment(plan);
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  KeptComposeFile file = Kept();
  ASSERT_EQ(file.Windows.size(), 2u);
  EXPECT_EQ(file.Windows[1].AttachmentPaths, std::vector<std::string>{plan});

  dinner.Sent = true;
  ui::Unload(dinner);
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  EXPECT_EQ(Subjects(Kept()), std::vector<std::string>{""});

  prompter.ExpectMsgBox(dlg::vbNo);  // not to the Outbox: the mail is dropped
  ui::Unload(empty);
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  EXPECT_FALSE(files::FileExists(ComposeRecoveryPath()));
  EXPECT_TRUE(TemporaryFiles().empty());
}

// Attached files alone are typed mail: closing the window and Quit ask about it, and an end
// that cannot ask keeps it. Quit that loses the windows takes them out of the file.
TEST_F(TypedMailKept, AttachedFilesAloneAreTypedMail) {
  frmMain& f = Started();
  StartKeepingTypedMail();
  const std::string plan = Attachment();
  frmSend& attached = Composing("", "", "");
  attached.AddAttachment(plan);
  EXPECT_TRUE(attached.HoldsUnsentText());

  prompter.ExpectMsgBox(dlg::vbCancel);
  EXPECT_FALSE(ui::Unload(attached));
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_EQ(prompter.Prompts()[0].Text,
            "You haven't saved or sent this email, would you like to put it to your Outbox queue now?");
  EXPECT_TRUE(attached.IsLoaded());

  prompter.ExpectMsgBox(dlg::vbNo);
  EXPECT_FALSE(f.ConfirmQuit());
  ASSERT_EQ(prompter.Prompts().size(), 2u);
  EXPECT_EQ(prompter.Prompts()[1].Text,
            "You haven't saved or sent the email in 1 compose window. Quit Orvane Mail and lose it?");

  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  ASSERT_EQ(Kept().Windows.size(), 1u);
  prompter.ExpectMsgBox(dlg::vbYes);
  EXPECT_TRUE(f.ConfirmQuit());
  EXPECT_FALSE(files::FileExists(ComposeRecoveryPath()));

  platform::session::SignalRequest signal;
  f.SessionEnding(signal);
  EXPECT_EQ(programEnds, 1);
  KeptComposeFile file = Kept();
  ASSERT_EQ(file.Windows.size(), 1u);
  EXPECT_EQ(file.Windows[0].AttachmentPaths, std::vector<std::string>{plan});
}

// A full disk: the write fails, the last whole file stays as it was with no temporary file
// beside it, and once there is room again the file catches up by itself.
TEST_F(TypedMailKept, AFullDiskLeavesTheLastWholeFileAndTheFileCatchesUp) {
  Started();
  StartKeepingTypedMail();
  frmSend& window = Composing("ann@example.org", "Disk", "short");
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  const std::string before = files::ReadWholeFile(ComposeRecoveryPath()).value_or("");
  ASSERT_FALSE(before.empty());
  const std::string longer(8192, 'y');
  {
    orvane::test::FullDisk full(before.size() + 100);
    window.txtRecv.SetText(longer);
    EXPECT_FALSE(WaitUntilTypedMailKept(1500));
    EXPECT_EQ(files::ReadWholeFile(ComposeRecoveryPath()).value_or(""), before);
    EXPECT_TRUE(TemporaryFiles().empty());
  }
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  ASSERT_EQ(Kept().Windows.size(), 1u);
  EXPECT_EQ(Kept().Windows[0].Text, longer);
}

// Whatever stood at the file's name, the typed mail is written at 0600 under that name itself:
// a file left readable by others, a link to a file elsewhere (which stays as it was), a link to
// nothing (which creates nothing there).
TEST_F(TypedMailKept, TheFileIsTheUsersAloneWhateverStoodAtItsName) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path, const std::string& elsewhere)> make;
    std::optional<std::string> elsewhereAfter;  // the other file's bytes afterwards; none: no file
  };
  const std::string header = "Orvane compose windows 1\n";
  const Case cases[] = {
      {"a file at 0644",
       [&](const std::string& path, const std::string&) {
         orvane::test::WriteFileBytes(path, header);
         ::chmod(path.c_str(), 0644);
       },
       std::nullopt},
      {"a link to a file elsewhere",
       [&](const std::string& path, const std::string& elsewhere) {
         orvane::test::WriteFileBytes(elsewhere, header);
         ::chmod(elsewhere.c_str(), 0644);
         ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
       },
       header},
      {"a link to nothing",
       [&](const std::string& path, const std::string& elsewhere) {
         ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopKeepingTypedMail();
    ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
    Started();
    const std::string path = ComposeRecoveryPath();
    const std::string elsewhere = orvane::test::MakeTempDir("elsewhere") + "/kept.dat";
    ::unlink(path.c_str());
    c.make(path, elsewhere);
    StartKeepingTypedMail();
    Composing("ann@example.org", "Secret", "for Ann only");
    ASSERT_TRUE(WaitUntilTypedMailKept(5000));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Subjects(Kept()), std::vector<std::string>{"Secret"});
    EXPECT_EQ(files::ReadWholeFile(elsewhere), c.elsewhereAfter);
  }
}

// A write killed between its write and its rename leaves its temporary file with the whole
// typed mail: the next start opens that, the newer, and no temporary file is left.
TEST_F(TypedMailKept, AWriteKilledBeforeItsRenameIsTakenAtTheNextStart) {
  Started();
  StartKeepingTypedMail();
  frmSend& draft = Composing("ann@example.org", "Draft", "first words");
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  draft.txtRecv.SetText("first words and the later ones");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KillAtWriteStep(2);  // the replacement's check, then its sync: killed once every byte is written
    KeepTypedComposeWindows();
    ::_exit(0);
  }
  const std::optional<int> status = WaitForChild(child);
  ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
  ASSERT_EQ(TemporaryFiles().size(), 1u);
  EXPECT_EQ(Kept().Windows.at(0).Text.find("later ones"), std::string::npos);

  NextStart();
  std::vector<frmSend*> windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->txtRecv.Text(), "first words and the later ones");
  EXPECT_TRUE(TemporaryFiles().empty());
  EXPECT_FALSE(files::FileExists(ComposeRecoveryPath() + ".damaged"));
}

// Leftover temporary files at a start: a whole one is the newer file; one cut short by a kill
// during its write goes when the file is there, and is what there is when the file is not.
TEST_F(TypedMailKept, LeftoverTemporaryFilesAtAStart) {
  KeptComposeWindow older, newer;
  older.To = newer.To = "ann@example.org";
  older.Subject = "older";
  newer.Subject = "newer";
  newer.Text = "a text the kill cut short";
  const std::string newerBytes = FormatKeptComposeWindows({newer});
  struct Case {
    const char* what;
    bool file;                  // an older file at the name
    std::string tempBytes;      // the leftover's
    mode_t tempMode;            // 0600 once its write was whole
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"whole, beside the file", true, newerBytes, 0600, {"newer"}},
      {"cut short, beside the file", true, newerBytes.substr(0, newerBytes.size() - 12), 0400, {"older"}},
      {"cut short, no file", false, newerBytes.substr(0, newerBytes.size() - 12), 0400, {"newer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopKeepingTypedMail();
    ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
    Started();
    const std::string path = ComposeRecoveryPath();
    ::unlink(path.c_str());
    ::unlink((path + ".damaged").c_str());
    if (c.file) ASSERT_TRUE(files::ReplacePrivateFile(path, FormatKeptComposeWindows({older})));
    const std::string temp = UserDataDir + ".ovrecover.dat.tmp-Ab12Cd";
    orvane::test::WriteFileBytes(temp, c.tempBytes);
    ::chmod(temp.c_str(), c.tempMode);
    NextStart();
    std::vector<std::string> opened;
    for (frmSend* w : ComposeWindows()) opened.push_back(w->txtSubject.Text());
    EXPECT_EQ(opened, c.opened);
    EXPECT_TRUE(TemporaryFiles().empty());
    ASSERT_TRUE(WaitUntilTypedMailKept(5000));
    EXPECT_EQ(Subjects(Kept()), c.opened);
  }
}

// What the start reads of the recovery file is the user's own regular file only: a link at its
// name or at a leftover temporary's (to a file in the recovery format elsewhere), a pipe or a file
// of another owner is not read, and nothing of it reaches the user's file. A damaged file is set
// aside at 0600 whatever its mode was, and what could be read of it opens.
TEST_F(TypedMailKept, TheStartReadsOnlyTheUsersOwnRecoveryFile) {
  KeptComposeWindow theirs;
  theirs.To = "eve@example.org";
  theirs.Subject = "theirs";
  theirs.Text = "not yours";
  const std::string theirsBytes = FormatKeptComposeWindows({theirs});
  struct Case {
    const char* what;
    std::function<void(const std::string& path, const std::string& elsewhere)> make;
    std::vector<std::string> opened;
    bool setAside;
  };
  const std::string temp = ".ovrecover.dat.tmp-Ab12Cd";
  const Case cases[] = {
      {"the file a link to another's file",
       [&](const std::string& path, const std::string& elsewhere) {
         ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
       },
       {},
       false},
      {"a leftover temporary a link to another's file",
       [&](const std::string&, const std::string& elsewhere) {
         ASSERT_EQ(::symlink(elsewhere.c_str(), (UserDataDir + temp).c_str()), 0);
       },
       {},
       false},
      {"the file a pipe",
       [&](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       {},
       false},
      {"a damaged file at 0644",
       [&](const std::string& path, const std::string&) {
         orvane::test::WriteFileBytes(path, theirsBytes.substr(0, theirsBytes.size() - 6));
         ::chmod(path.c_str(), 0644);
       },
       {"theirs"},
       true},
      // Last: without the right to give a file away the case is skipped.
      {"the file another owner's",
       [&](const std::string& path, const std::string&) {
         orvane::test::WriteFileBytes(path, theirsBytes);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
         } else {
           GTEST_SKIP() << "needs root";
         }
       },
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopKeepingTypedMail();
    ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
    Started();
    const std::string path = ComposeRecoveryPath();
    ::unlink(path.c_str());
    ::unlink((path + ".damaged").c_str());
    ::unlink((UserDataDir + temp).c_str());
    const std::string elsewhere = orvane::test::MakeTempDir("elsewhere") + "/ovrecover.dat";
    orvane::test::WriteFileBytes(elsewhere, theirsBytes);
    ::chmod(elsewhere.c_str(), 0644);
    c.make(path, elsewhere);
    if (::testing::Test::IsSkipped()) return;
    NextStart();
    std::vector<std::string> opened;
    for (frmSend* w : ComposeWindows()) opened.push_back(w->txtSubject.Text());
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(files::ReadWholeFile(elsewhere).value_or(""), theirsBytes);
    struct stat st {};
    EXPECT_EQ(::lstat((path + ".damaged").c_str(), &st) == 0, c.setAside);
    if (c.setAside) EXPECT_EQ(st.st_mode & 07777, 0600u);
    // What the user's own file holds afterwards is the user's windows only.
    Composing("ann@example.org", "Mine", "typed");
    ASSERT_TRUE(WaitUntilTypedMailKept(5000));
    std::vector<std::string> kept = Subjects(Kept());
    std::vector<std::string> expected = c.opened;
    expected.push_back("Mine");
    EXPECT_EQ(kept, expected);
    ::unlink(path.c_str());
    ::unlink((UserDataDir + temp).c_str());
  }
}

// Writes that keep failing (a full disk) are said once in the main window's status line, not at
// every retry, and once they work again so is that; a keep at the end that fails is remembered
// so the program's end can say it.
TEST_F(TypedMailKept, WritesThatFailAreSaidOnceAndAFailedKeepAtTheEndIsRemembered) {
  frmMain& f = Started();
  StartKeepingTypedMail();
  frmSend& window = Composing("ann@example.org", "Disk", "short");
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  const std::string before = files::ReadWholeFile(ComposeRecoveryPath()).value_or("");
  {
    orvane::test::FullDisk full(before.size() + 100);
    window.txtRecv.SetText(std::string(8192, 'y'));
    EXPECT_FALSE(WaitUntilTypedMailKept(1500));
    EXPECT_EQ(f.Label7.Caption(), kTypedMailNotKeptText);
    // Something else in the status line stays there while the writes go on failing.
    f.Label7.SetCaption("Checking mail");
    EXPECT_FALSE(WaitUntilTypedMailKept(3000));
    EXPECT_EQ(f.Label7.Caption(), "Checking mail");
    EXPECT_EQ(prompter.Prompts().size(), 0u);
    EXPECT_FALSE(KeepTypedComposeWindows());
    EXPECT_TRUE(TypedMailKeepFailed());
    f.Label7.SetCaption(kTypedMailNotKeptText);
  }
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  EXPECT_EQ(f.Label7.Caption(), kTypedMailKeptAgainText);
  EXPECT_EQ(KeepTypedComposeWindows(), 1);
  EXPECT_FALSE(TypedMailKeepFailed());
}

// The display's connection broken: the toolkit's warning comes first, and the program keeps
// the typed mail and ends at once with status 1, never reaching the toolkit's exit.
TEST_F(TypedMailKept, ABrokenDisplayConnectionKeepsTheTypedMailAndEnds) {
  const std::string marker = orvane::test::MakeTempDir("lost") + "/kept";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::session::WatchLostConnections([&] { orvane::test::WriteFileBytes(marker, "kept"); });
    qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    ::_exit(0);
  }
  const std::optional<int> status = WaitForChild(child);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_EQ(files::ReadWholeFile(marker).value_or(""), "kept");
}

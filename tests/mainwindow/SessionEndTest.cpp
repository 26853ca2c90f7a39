// The desktop session's end with compose windows open: asked as Quit asks when the session
// manager allows it, otherwise the typed mail is kept in the recovery file and the next start
// opens it again, never sending it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "composer/ComposeRecovery.h"
#include "composer/frmSend.h"
#include "core/OrvaneMsgIO.h"
#include "mainwindow/MainWindowFixture.h"
#include "support/TestEnvironment.h"
#include "transfer/SendQueue.h"

using orvane::test::MainWindowTest;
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

// The session manager as the test plays it.
struct StandInManager : platform::session::EndRequest {
  explicit StandInManager(bool allows) : allows(allows) {}
  bool MayAsk() override {
    ++asked;
    return allows;
  }
  void Cancel() override { ++cancelled; }
  bool allows;
  int asked = 0, cancelled = 0;
};

frmSend& Composing(const std::string& to, const std::string& subject, const std::string& text) {
  auto& compose = ui::NewForm<frmSend>();
  compose.txtTo.SetText(to);
  compose.txtSubject.SetText(subject);
  compose.txtRecv.SetText(text);
  compose.Show(ui::vbModeless);
  return compose;
}

}  // namespace

class SessionEndTest : public MainWindowTest {
 protected:
  frmMain& Started(const std::vector<std::string>& accounts = {"Outbox", "Work", "Home"}) {
    StoreAccounts(accounts);
    Store("Def", "1");
    frmMain& f = Main();
    InitMainWindow();
    return f;
  }
  // The program ends and starts again on the same files: the next run's main window after its
  // start-up tasks.
  frmMain& NextStart(const std::vector<std::string>& accounts = {"Outbox", "Work", "Home"}) {
    ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
    frmMain& f = Started(accounts);
    Tick(f);
    return f;
  }
  static std::string Recovery() { return files::ReadWholeFile(ComposeRecoveryPath()).value_or(""); }
};

// A terminate signal with typed windows: each is on disk (mode 0600) before the program ends, and
// the next start opens it again with every field, as the window held it, sending nothing.
TEST_F(SessionEndTest, TypedWindowsOutliveATerminateSignalAndComeBackAtTheNextStart) {
  frmMain& f = Started();
  const std::string folder = orvane::test::MakeTempDir("attach");
  const std::string kept = folder + "/plan.txt", gone = folder + "/gone.txt";
  ASSERT_TRUE(files::ReplaceFileAtomically(kept, "the plan"));
  ASSERT_TRUE(files::ReplaceFileAtomically(gone, "soon gone"));

  frmSend& rich = Composing("ann@example.org", "Dinner", "Dear Ann,\r\nsee you at eight.");
  rich.txtCC.SetText("cy@example.org");
  rich.Tag = "2";
  rich.txtRecv.SetSelStart(5);
  rich.txtRecv.SetSelLength(3);
  rich.txtRecv.SetSelBold(true);
  rich.mnuRTF_Click();
  rich.mnuEncrypt_Click();
  rich.AddAttachment(kept);
  rich.AddAttachment(gone);
  const std::string richText = rich.txtRecv.TextRTF();
  frmSend& plain = Composing("", "", "only a line");  // Tag empty: the selected account
  Composing("", "", "");                              // nothing typed
  frmSend& sent = Composing("bob@example.org", "", "already gone");
  sent.Sent = true;

  platform::session::SignalRequest signal;
  f.SessionEnding(signal);
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_EQ(programEnds, 1);
  struct stat st{};
  ASSERT_EQ(::stat(ComposeRecoveryPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bytes = Recovery();
  EXPECT_NE(bytes.find("subject 6:Dinner\n"), std::string::npos);
  EXPECT_NE(bytes.find("accountname 5: Home\n"), std::string::npos);
  EXPECT_EQ(ParseKeptComposeWindows(bytes).Windows.size(), 2u);
  (void)plain;

  ASSERT_TRUE(files::DeleteFile(gone));
  prompter.ExpectMsgBox(dlg::vbOK);
  frmMain& next = NextStart();
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_NE(prompter.Prompts()[0].Text.find(gone), std::string::npos);
  // Kept on disk until the reopened windows' own state takes its place: a kill now loses nothing.
  EXPECT_EQ(ParseKeptComposeWindows(Recovery()).Windows.size(), 2u);
  std::vector<frmSend*> windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 2u);
  frmSend& a = *windows[0];
  EXPECT_TRUE(a.Visible());
  EXPECT_EQ(a.txtTo.Text(), "ann@example.org");
  EXPECT_EQ(a.txtCC.Text(), "cy@example.org");
  EXPECT_EQ(a.txtSubject.Text(), "Dinner");
  EXPECT_EQ(a.txtRecv.TextRTF(), richText);
  EXPECT_EQ(a.Tag, "2");
  EXPECT_TRUE(a.mnuRTF.Checked());
  EXPECT_TRUE(a.mnuEncrypt.Checked());
  EXPECT_EQ(a.AttachmentPaths, std::vector<std::string>{kept});
  ASSERT_EQ(a.lstAttach.ListCount(), 1);
  EXPECT_EQ(a.lstAttach.List(0), "plan.txt");
  EXPECT_NE(a.Attachments.find("plan.txt"), std::string::npos);
  frmSend& b = *windows[1];
  EXPECT_EQ(b.txtRecv.Text(), "only a line");
  EXPECT_EQ(b.Tag, "1");
  EXPECT_FALSE(b.mnuRTF.Checked());
  EXPECT_NE(next.Label7.Caption().find("open again in 2 compose windows"), std::string::npos);
  // Shown, not sent or queued.
  EXPECT_FALSE(a.Sent || b.Sent);
  EXPECT_EQ(GetMessageCount(0), 0);
  EXPECT_TRUE(SendQueue.empty());
}

// The session manager's request: when it lets the program ask, the question is Quit's, No keeps
// the session from ending and Yes quits losing the mail, as Quit does; when it refuses, nothing
// is asked and the mail is kept.
TEST_F(SessionEndTest, TheSessionManagersRequestAsksWhenItMayAndKeepsTheMailWhenNot) {
  struct Case {
    const char* what;
    bool allows;
    std::optional<int> answer;
    bool ends, cancelled, kept;
  };
  const Case cases[] = {{"allowed, No", true, dlg::vbNo, false, true, false},
                        {"allowed, Yes", true, dlg::vbYes, true, false, false},
                        {"refused", false, std::nullopt, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
    programEnds = 0;
    frmMain& f = Started();
    frmSend& typed = Composing("ann@example.org", "", "typed");
    if (c.answer) prompter.ExpectMsgBox(*c.answer);
    StandInManager manager(c.allows);
    f.SessionEnding(manager);
    ASSERT_EQ(prompter.Prompts().size(), c.answer ? 1u : 0u);
    if (c.answer)
      EXPECT_EQ(prompter.Prompts()[0].Text,
                "You haven't saved or sent the email in 1 compose window. Quit Orvane Mail and lose it?");
    EXPECT_EQ(programEnds, c.ends ? 1 : 0);
    EXPECT_EQ(manager.cancelled, c.cancelled ? 1 : 0);
    EXPECT_EQ(files::FileExists(ComposeRecoveryPath()), c.kept);
    if (!c.ends) {
      EXPECT_TRUE(typed.IsLoaded());
      EXPECT_EQ(typed.txtRecv.Text(), "typed");
    }
    files::DeleteFile(ComposeRecoveryPath());
    prompter.Clear();
  }
}

// Nothing typed (empty or sent windows): the program ends at once, asking no one and writing no
// file; the session's end that reaches the window as a close request keeps typed mail too.
TEST_F(SessionEndTest, OnlyTypedMailIsKept) {
  frmMain& f = Started();
  Composing("", "", "");
  Composing("bob@example.org", "", "sent").Sent = true;
  StandInManager manager(true);
  f.SessionEnding(manager);
  EXPECT_EQ(programEnds, 1);
  EXPECT_EQ(manager.asked, 0);  // the session manager is not held up for nothing
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_FALSE(files::FileExists(ComposeRecoveryPath()));

  ui::Form::DiscardAll();
  orvane::test::ResetProgramState();
  programEnds = 0;
  frmMain& g = Started();
  Composing("", "Subject only", "");
  EXPECT_FALSE(g.Unload(ui::vbAppTaskManager));
  EXPECT_EQ(programEnds, 1);
  EXPECT_EQ(ParseKeptComposeWindows(Recovery()).Windows.size(), 1u);
}

// A second end before the kept windows were taken back (the start ended during its first-run
// wizard, say) adds to the file; nothing of the first is lost.
TEST_F(SessionEndTest, ASecondEndAddsToWindowsNotYetTakenBack) {
  frmMain& f = Started();
  Composing("ann@example.org", "first", "one");
  platform::session::SignalRequest signal;
  f.SessionEnding(signal);
  ui::Form::DiscardAll();
  orvane::test::ResetProgramState();
  frmMain& g = Started();  // no tick: the start-up tasks did not run
  Composing("bob@example.org", "second", "two");
  g.SessionEnding(signal);
  KeptComposeFile file = ParseKeptComposeWindows(Recovery());
  EXPECT_FALSE(file.Damaged);
  ASSERT_EQ(file.Windows.size(), 2u);
  EXPECT_EQ(file.Windows[0].Subject, "first");
  EXPECT_EQ(file.Windows[1].Subject, "second");
}

// The kept account by number and name: the same account when it is still there, the account
// that took its name's place after a removal, none when it is gone or the name is not unique.
TEST_F(SessionEndTest, AReopenedWindowKeepsItsAccountOrNamesNone) {
  struct Case {
    const char* what;
    std::vector<std::string> accounts;
    std::string tag;
  };
  // The settings outlive a case: each case's list is at least as long as the one before.
  const Case cases[] = {{"moved down by a removal", {"Outbox", "Home"}, "1"},
                        {"removed", {"Outbox", "Work"}, kNoAccountTag},
                        {"unchanged", {"Outbox", "Work", "Home"}, "2"},
                        {"two of that name", {"Outbox", "Home", "Work", "Home"}, kNoAccountTag}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
    Started(c.accounts);
    KeptComposeWindow w;
    w.Account = 2;
    w.AccountName = " Home";  // as the account list shows it
    w.To = "ann@example.org";
    w.Text = "text";
    ASSERT_TRUE(files::ReplaceFileAtomically(ComposeRecoveryPath(), FormatKeptComposeWindows({w})));
    NextStart(c.accounts);
    std::vector<frmSend*> windows = ComposeWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->Tag, c.tag);
    EXPECT_EQ(windows[0]->txtRecv.Text(), "text");
  }
}

// A damaged file does not stop the start: every window that can be read opens, and the file is
// set aside beside its name, byte for byte, instead of being removed.
TEST_F(SessionEndTest, ADamagedFileOpensWhatCanBeReadAndIsSetAside) {
  KeptComposeWindow first;
  first.Account = 1;
  first.AccountName = " Work";
  first.To = "ann@example.org";
  first.Subject = "whole";
  first.Text = "line one\r\nwindow\r\nend";
  KeptComposeWindow second = first;
  second.Subject = "cut";
  second.Text = "a long text that the disk lost the end of";
  const std::string good = FormatKeptComposeWindows({first, second});
  const std::size_t cutAt = good.find("lost");
  const std::string afterFirst = FormatKeptComposeWindows({first});
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> subjects;  // of the windows that open
  };
  const Case cases[] = {
      {"cut in the second text", good.substr(0, cutAt), {"whole", "cut"}},
      {"a length past the end", afterFirst + "window\nto 99999999999:x", {"whole", ""}},
      {"no header", good.substr(std::string("Orvane compose windows 1\n").size()), {"whole", "cut"}},
      {"a wrong length", afterFirst + "window\nto 3:ab\nsubject 2:xy\nend\n", {"whole", ""}},
      {"garbage between records", afterFirst + "\x01\x02zz\n" + good.substr(afterFirst.size()), {"whole", "cut"}},
      {"garbage only", std::string("\0\0\xff\xfe", 4) + " not a record", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
    Started();
    const std::string path = ComposeRecoveryPath();
    files::DeleteFile(path + ".damaged");
    ASSERT_TRUE(files::ReplaceFileAtomically(path, c.bytes));
    NextStart();
    std::vector<std::string> subjects;
    for (frmSend* w : ComposeWindows()) subjects.push_back(w->txtSubject.Text());
    EXPECT_EQ(subjects, c.subjects);
    if (!c.subjects.empty() && c.subjects[0] == "whole") {
      EXPECT_EQ(ComposeWindows()[0]->txtRecv.Text(), "line one\r\nwindow\r\nend");
      EXPECT_EQ(ComposeWindows()[0]->txtTo.Text(), "ann@example.org");
    }
    EXPECT_FALSE(files::FileExists(path));
    EXPECT_EQ(files::ReadWholeFile(path + ".damaged").value_or("(none)"), c.bytes);
  }
}

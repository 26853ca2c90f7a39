// The open windows follow an account removal: a compose window or a viewer of a later account
// takes its account's new number, one of the removed account (also one opened by a mailto: link
// while the removal's question was open) goes out through no account: Send, Queue and the
// closing question say so and keep its text.
#include <gtest/gtest.h>

#include <functional>

#include <QTimer>

#include "composer/frmSend.h"
#include "core/HeaderParser.h"
#include "mainwindow/AccountsFixture.h"
#include "transfer/SendQueue.h"
#include "viewer/frmDisp.h"
#include "viewer/frmSearch.h"

using orvane::test::AccountsTest;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

constexpr const char* kQuestion = "Delete selected user and all their emails?";

// Runs `during` when the removal's question is asked, then answers it as the scripted prompter
// does.
class QuestionPrompter : public dlg::Prompter {
 public:
  QuestionPrompter(dlg::ScriptedPrompter& inner, std::function<void()> during)
      : inner_(inner), during_(std::move(during)) {}
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    if (prompt == kQuestion && during_) std::exchange(during_, nullptr)();
    return inner_.MsgBox(prompt, style, title);
  }
  std::string InputBox(const std::string& prompt, const std::string& title, const std::string& text) override {
    return inner_.InputBox(prompt, title, text);
  }
  bool ShowCommonDialog(dlg::CommonDialog& dialog, DialogKind kind) override {
    return inner_.ShowCommonDialog(dialog, kind);
  }
  void ShowModal(ui::Form& form) override { inner_.ShowModal(form); }

 private:
  dlg::ScriptedPrompter& inner_;
  std::function<void()> during_;
};

class AccountRemovalWindowsTest : public AccountsTest {
 protected:
  void TearDown() override {
    dlg::SetPrompter(&prompter);
    AccountsTest::TearDown();
  }

  // Accounts 0 to 3, the Outbox first, each with its own outgoing server, address and name.
  frmMain& Accounts() {
    for (int i = 0; i < 4; ++i) {
      const std::string n = std::to_string(i);
      Store("E" + n, i == 0 ? "Outbox" : "Box " + n);
      Store("A" + n, "pop" + n + ".example.net, smtp" + n + ".example.net");
      Store("R" + n, "box" + n + "@example.net");
      Store("N" + n, "Name " + n);
    }
    frmMain& f = Main();
    f.RebuildAccountList();
    return f;
  }

  static frmSend& Compose(const std::string& tag) {
    auto& compose = ui::NewForm<frmSend>();
    compose.txtTo.SetText("someone@example.org");
    compose.txtSubject.SetText("for " + (tag.empty() ? std::string("the selected") : tag));
    compose.txtRecv.SetText("text of " + tag);
    compose.Tag = tag;
    return compose;
  }

  static std::vector<frmSend*> ComposeWindows() {
    std::vector<frmSend*> out;
    for (ui::Form* form : ui::Form::LoadedForms())
      if (auto* s = dynamic_cast<frmSend*>(form)) out.push_back(s);
    return out;
  }

  static bool Open(const frmSend* window) {
    for (frmSend* w : ComposeWindows())
      if (w == window) return true;
    return false;
  }
};

TEST_F(AccountRemovalWindowsTest, ComposeWindowsAndViewersTakeTheirAccountsNewNumbers) {
  frmMain& f = Accounts();
  f.List1.SetListIndex(1);
  std::vector<frmSend*> windows;
  for (const char* tag : {"0", "1", "2", "3", ""}) windows.push_back(&Compose(tag));
  std::vector<frmDisp*> viewers;
  for (const char* tag : {"0", "1", "3"}) {
    auto& viewer = ui::NewForm<frmDisp>();
    viewer.Tag = tag;
    viewers.push_back(&viewer);
  }
  prompter.ExpectMsgBox(kQuestion, dlg::vbOK);
  f.cmdRemove_Click();
  ASSERT_EQ(f.List1.ListCount(), 3);

  const std::vector<std::string> tags{"0", frmSend::kRemovedAccountTag, "1", "2", ""};
  for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(windows[i]->Tag, tags[i]) << "window " << i;
  EXPECT_EQ(viewers[0]->Tag, "0");
  EXPECT_EQ(viewers[1]->Tag, frmSend::kRemovedAccountTag);
  EXPECT_EQ(viewers[1]->AccountNumber(), -1);
  EXPECT_EQ(viewers[2]->Tag, "2");

  // The window once of account 3 queues as account 3, now number 2.
  windows[3]->mnuQueue_Click();
  EXPECT_FALSE(Open(windows[3]));
  const auto outbox = OrvaneMsgIO::ReadAllEmailInfo(0);
  ASSERT_EQ(outbox.Records.size(), 1u);
  EXPECT_EQ(outbox.Records[0].From, "Name 3");
  EXPECT_EQ(outbox.Records[0].Subject, "for 3");
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// The program's own path: a mailto: link handed over while the question was open makes a window
// for the account being removed. After OK it neither sends nor queues, through any account, and
// keeps its text; closing it with Yes keeps it open too.
TEST_F(AccountRemovalWindowsTest, AWindowOfTheRemovedAccountSendsAndQueuesThroughNoOther) {
  frmMain& f = Accounts();
  f.List1.SetListIndex(1);
  frmSend* during = nullptr;
  QuestionPrompter question(prompter, [&] {
    f.OpenMailtoUrls("mailto:friend@example.org?subject=Hello");
    auto windows = ComposeWindows();
    ASSERT_EQ(windows.size(), 1u);
    during = windows[0];
  });
  dlg::SetPrompter(&question);
  prompter.ExpectMsgBox(kQuestion, dlg::vbOK);
  f.cmdRemove_Click();
  dlg::SetPrompter(&prompter);
  ASSERT_EQ(f.List1.ListCount(), 3);
  ASSERT_NE(during, nullptr);
  EXPECT_EQ(during->Tag, frmSend::kRemovedAccountTag);
  during->txtRecv.SetText("my words");

  struct Press {
    const char* what;
    std::function<void(frmSend&)> press;
    bool closing;  // the closing question comes first
  };
  const Press presses[] = {
      {"Send", [](frmSend& w) { w.mnuSend_Click(); }, false},
      {"Send Queued", [](frmSend& w) { w.mnuQueue_Click(); }, false},
      {"the closing question's Yes", [](frmSend& w) { ui::Unload(w); }, true},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.what);
    if (p.closing) prompter.ExpectMsgBox(dlg::vbYes);
    prompter.ExpectMsgBox(frmSend::kAccountRemovedText, dlg::vbOK);
    p.press(*during);
    ASSERT_TRUE(Open(during));
    EXPECT_EQ(during->txtRecv.Text(), "my words");
    EXPECT_EQ(during->txtTo.Text(), "friend@example.org");
    EXPECT_EQ(GetMessageCount(0), 0);
    EXPECT_FALSE(FirstQueuedAccount().has_value());
    orvane::test::ExpectAllPromptsAnswered(prompter);
  }
  // The user may still drop it.
  prompter.ExpectMsgBox(dlg::vbNo);
  ui::Unload(*during);
  EXPECT_FALSE(Open(during));
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// The search window follows a removal: it lists the accounts that are left and searches the
// mailbox it searched, under its new number; open on the removed account it takes the main
// window's.
TEST_F(AccountRemovalWindowsTest, TheSearchWindowKeepsItsMailboxOrTakesTheMainWindowsAccount) {
  struct Case {
    const char* what;
    int searched;            // the account the search window is open on
    int after;               // its choice after account 1 is removed
    const char* subject;     // the first subject it then lists
  };
  const Case cases[] = {
      {"a later account", 2, 1, "in Box 2"},
      {"the removed account", 1, 2, "in Box 3"},  // the main window shows the last account
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frmMain& f = Accounts();
    for (long box = 1; box < 4; ++box) {
      platform::files::DeleteFile(MailboxFilePath(box, 1));
      platform::files::DeleteFile(MailboxFilePath(box, 2));
    }
    OrvaneMsgIO::ForgetStoreState();
    for (long box : {2L, 3L}) {
      std::string header = "From: ann@example.com\r\nSubject: in Box " + std::to_string(box);
      MessageRecord m = ParseHeaderBlock(header);
      m.Body = "hello\r\n";
      ASSERT_EQ(StoreMessage(box, 0, m), 1);
    }
    f.List1.SetListIndex(c.searched);
    f.mnuSearch_Click();
    frmSearch& s = ui::SingleInstance<frmSearch>();
    ASSERT_EQ(s.cboUser.ListIndex(), c.searched);

    f.List1.SetListIndex(1);
    prompter.ExpectMsgBox(kQuestion, dlg::vbOK);
    f.cmdRemove_Click();
    orvane::test::ExpectAllPromptsAnswered(prompter);
    ASSERT_EQ(f.List1.ListCount(), 3);

    ASSERT_EQ(s.cboUser.ListCount(), 3);
    EXPECT_EQ(s.cboUser.List(0), "Outbox");
    EXPECT_EQ(s.cboUser.List(1), "Box 2");
    EXPECT_EQ(s.cboUser.List(2), "Box 3");
    EXPECT_EQ(s.cboUser.ListIndex(), c.after);
    ASSERT_EQ(s.cboMsg.ListCount(), 1);
    EXPECT_EQ(s.cboMsg.List(0), c.subject);
    // Find searches that mailbox: it opens its message.
    s.txtToFind.SetText("hello");
    s.cmdFind.Press();
    frmDisp* viewer = nullptr;
    for (ui::Form* form : ui::Form::LoadedForms())
      if (auto* d = dynamic_cast<frmDisp*>(form)) viewer = d;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->lblSubject.Caption(), std::string("Subject: ") + c.subject);
    EXPECT_EQ(viewer->Tag, std::to_string(c.after));
    viewer->Unload();
    s.Unload();
  }
}

// A Remove clicked while Queue builds the message (the line wrapping lets events run) is refused:
// the message is queued as the account it was written for, and the removal can follow.
TEST_F(AccountRemovalWindowsTest, ARemovalIsRefusedWhileAWindowQueues) {
  frmMain& f = Accounts();
  f.List1.SetListIndex(1);
  frmSend& compose = Compose("2");
  std::string body;
  for (int i = 0; i < 6; ++i) body += std::string(120, 'a' + i) + " ";
  compose.txtRecv.SetText(body);
  int clicked = 0;
  QTimer::singleShot(0, [&] {
    ++clicked;
    EXPECT_TRUE(frmSend::AnyWindowSending());
    f.cmdRemove_Click();
  });
  prompter.ExpectMsgBox("Mail is being checked or sent right now. Wait until it has finished, then remove the account.",
                        dlg::vbOK);
  compose.mnuQueue_Click();
  EXPECT_EQ(clicked, 1);
  EXPECT_FALSE(Open(&compose));
  EXPECT_FALSE(frmSend::AnyWindowSending());
  ASSERT_EQ(f.List1.ListCount(), 4);
  const auto outbox = OrvaneMsgIO::ReadAllEmailInfo(0);
  ASSERT_EQ(outbox.Records.size(), 1u);
  EXPECT_EQ(outbox.Records[0].From, "Name 2");
  EXPECT_EQ(outbox.Records[0].Subject, "for 2");
  orvane::test::ExpectAllPromptsAnswered(prompter);

  // Afterwards the removal goes ahead.
  f.List1.SetListIndex(1);
  prompter.ExpectMsgBox(kQuestion, dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_EQ(f.List1.ListCount(), 3);
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

}  // namespace

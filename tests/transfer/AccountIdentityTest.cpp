// Forward and Resend from the viewer go out as the account the message belongs to, judged by two
// real SMTP servers (aiosmtpd, tests/peers/aiosmtpd-smtp), one per account: which server got
// each message, its MAIL FROM and its From line. The main window meanwhile shows another
// account, chosen with the mouse.
#include <gtest/gtest.h>

#include <cstdio>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

#include "AiosmtpdPeer.h"
#include "SmtpTestSupport.h"
#include "composer/frmSend.h"
#include "composer/frmSignature.h"
#include "core/HeaderParser.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "viewer/ShowMessage.h"
#include "viewer/frmDisp.h"

using orvane::test::WaitUntil;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;
namespace cc = platform::commctl;

namespace {

using Received = orvane::test::ReceivedMail;

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

const char kSignature[] = "Second Person, the second desk";

class AccountIdentityTest : public orvane::test::SmtpTest {
 protected:
  void SetUp() override {
    SmtpTest::SetUp();
    std::string why;
    ASSERT_TRUE(first.Start("", why)) << "aiosmtpd did not start (scripts/install-deps installs python3-aiosmtpd): " << why;
    ASSERT_TRUE(second.Start("", why)) << why;
    // Each account sends through its own server, as its own sender.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"E0", "Outbox"},
             {"E1", "First"},
             {"A1", "pop.first.example.org, " + first.Address()},
             {"R1", "first@example.org"},
             {"N1", "First Person"},
             {"E2", "Second"},
             {"A2", "pop.second.example.org, " + second.Address()},
             {"R2", "second@example.org"},
             {"N2", "Second Person"},
             {"Def", "1"},
             {"Opt", "0000001"}})  // the signature on in every compose window
      SaveRegSetting(name, value);
    f->Show(ui::vbModeless);
    f->RebuildAccountList();
    Click(1);
    ASSERT_EQ(f->txtReplyTo.Text(), "first@example.org");
  }

  // A click of the mouse on row `row` of the main window's account list.
  void Click(int row) {
    auto* list = static_cast<QListWidget*>(f->List1.Widget());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  static void Click(cc::ToolbarButton& button) { QTest::mouseClick(button.Button(), Qt::LeftButton); }

  static frmDisp* OpenStored(long account, long number) {
    MessageRecord m;
    if (!OrvaneMsgIO::LoadMessage(account, number, m, true)) return nullptr;
    ShowMessage(m, number, account, OrvaneMsgIO::GetMessageStoreId(number, account));
    for (ui::Form* form : ui::Form::LoadedForms())
      if (auto* d = dynamic_cast<frmDisp*>(form)) return d;
    return nullptr;
  }
  static std::vector<frmSend*> ComposeWindows() {
    std::vector<frmSend*> out;
    for (ui::Form* form : ui::Form::LoadedForms())
      if (auto* s = dynamic_cast<frmSend*>(form)) out.push_back(s);
    return out;
  }
  static void SaveSignature() {
    frmSignature& editor = ui::SingleInstance<frmSignature>();
    editor.Show(ui::vbModeless);
    editor.Text1.SetText(kSignature);
    editor.tlbSig.Buttons()("Save").Button()->click();
    ui::Unload(editor);
  }

  orvane::test::AiosmtpdPeer first, second;
};

TEST_F(AccountIdentityTest, AForwardGoesOutAsTheAccountTheMessageWasOpenedFrom) {
  std::string header = "From: Ann <ann@example.org>\r\nTo: second@example.org\r\nSubject: Lunch";
  MessageRecord m = ParseHeaderBlock(header);
  m.Body = "Shall we?\r\n";
  ASSERT_EQ(OrvaneMsgIO::StoreMessage(2, 0, m), 1);
  Click(2);
  frmDisp* viewer = OpenStored(2, 0);
  ASSERT_NE(viewer, nullptr);
  // Another account is chosen in the main window before Forward.
  Click(1);
  ASSERT_EQ(f->List1.ListIndex(), 1);
  prompter.ExpectInputBox("Email Address to forward to?", "carol@example.org");
  Click(viewer->Toolbar1.Buttons()("Forward"));
  ASSERT_TRUE(WaitUntil([&] { return !second.Messages().empty(); }, 60000));
  ASSERT_TRUE(WaitForEnd(60000));
  const auto got = second.Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].From, "second@example.org");
  EXPECT_EQ(got[0].To, std::vector<std::string>{"carol@example.org"});
  EXPECT_EQ(got[0].FromLine(), "From:\tSecond Person <second@example.org>");
  EXPECT_NE(got[0].Data.find("Subject: (Fwd) Lunch"), std::string::npos);
  EXPECT_TRUE(first.Messages().empty());
}

// The copy was made by Second, sent or still queued; the main window shows First, the default,
// when it is opened from the Outbox and resent.
TEST_F(AccountIdentityTest, AResendGoesOutAsTheAccountThatMadeTheCopyWithItsSignatureOnce) {
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "a copy still queued" : "a sent copy");
    for (int kind : {1, 2}) platform::files::DeleteFile(MailboxFilePath(0, kind));
    OrvaneMsgIO::ForgetStoreState();
    SaveSignature();
    Click(2);
    const std::size_t before = second.Messages().size();
    auto& compose = ui::NewForm<frmSend>();
    compose.Show(ui::vbModeless);
    compose.SetFocus();
    ASSERT_TRUE(WaitUntil([&] { return compose.Window()->isActiveWindow(); }, 3000));
    ASSERT_EQ(compose.cboSig.ListIndex(), 0);
    ASSERT_EQ(compose.Toolbar1.Buttons()("Sig").Value(), cc::tbrPressed);
    compose.txtTo.SetText("dave@example.org");
    compose.txtSubject.SetText("Minutes");
    compose.txtRecv.SetText("The minutes.");
    if (queued) {
      compose.mnuQueue_Click();
    } else {
      compose.Toolbar1_ButtonClick(compose.SendButton());
      ASSERT_TRUE(WaitUntil([&] { return second.Messages().size() == before + 1; }, 60000));
      ASSERT_TRUE(WaitForEnd(60000));
    }
    ASSERT_EQ(OrvaneMsgIO::GetMessageCount(0), 1);

    Click(1);
    frmDisp* viewer = OpenStored(0, 0);
    ASSERT_NE(viewer, nullptr);
    Click(viewer->Toolbar1.Buttons()("Forward"));
    auto windows = ComposeWindows();
    ASSERT_EQ(windows.size(), 1u);
    frmSend& resend = *windows[0];
    EXPECT_EQ(resend.Tag, "2");
    // The copy's text holds the signature already.
    EXPECT_NE(resend.Toolbar1.Buttons()("Sig").Value(), cc::tbrPressed);
    const std::size_t sentBefore = second.Messages().size();
    Click(resend.SendButton());
    ASSERT_TRUE(WaitUntil([&] { return second.Messages().size() == sentBefore + 1; }, 60000));
    ASSERT_TRUE(WaitForEnd(60000));
    const Received got = second.Messages().back();
    EXPECT_EQ(got.From, "second@example.org");
    EXPECT_EQ(got.To, std::vector<std::string>{"dave@example.org"});
    EXPECT_EQ(got.FromLine(), "From:\tSecond Person <second@example.org>");
    EXPECT_EQ(Occurrences(got.Data, "The minutes."), 1u) << got.Data;
    EXPECT_EQ(Occurrences(got.Data, kSignature), 1u) << got.Data;
    // The first time too, as the account's own.
    if (!queued) EXPECT_EQ(Occurrences(second.Messages()[before].Data, kSignature), 1u);
    EXPECT_TRUE(first.Messages().empty());
    EXPECT_EQ(f->List1.ListIndex(), 1);
  }
}

// A copy that names no account (its account was removed) is resent only through the account the
// user agrees to: the one the main window shows.
TEST_F(AccountIdentityTest, AResendOfACopyWithoutItsAccountAsksFirst) {
  std::string header =
      "Reply-To: OUTBOX1990\r\nFrom: Gone Person <gone@example.org>\r\nTo: erin@example.org\r\nSubject: Orphan\r\n"
      "Content-Type: text/plain;charset=us-ascii";
  MessageRecord copy = ParseHeaderBlock(header);
  copy.From = "Gone Person <gone@example.org>";
  copy.ReplyTo = "OUTBOX1990";
  copy.Body = "Left behind.\r\n";
  ASSERT_EQ(OrvaneMsgIO::StoreMessage(0, 0, copy), 1);
  const std::string question =
      "This message does not name the account it was written for (the account may have been removed). Send it "
      "again through the account \"First\"?";
  frmDisp* viewer = OpenStored(0, 0);
  ASSERT_NE(viewer, nullptr);
  prompter.ExpectMsgBox(question, dlg::vbNo);
  Click(viewer->Toolbar1.Buttons()("Forward"));
  EXPECT_TRUE(ComposeWindows().empty());
  prompter.ExpectMsgBox(question, dlg::vbYes);
  Click(viewer->Toolbar1.Buttons()("Forward"));
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->Tag, "1");
  Click(windows[0]->SendButton());
  ASSERT_TRUE(WaitUntil([&] { return !first.Messages().empty(); }, 60000));
  ASSERT_TRUE(WaitForEnd(60000));
  EXPECT_EQ(first.Messages()[0].From, "first@example.org");
  EXPECT_EQ(first.Messages()[0].FromLine(), "From:\tFirst Person <first@example.org>");
  EXPECT_TRUE(second.Messages().empty());
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

}  // namespace

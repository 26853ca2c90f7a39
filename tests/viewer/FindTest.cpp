// Find in messages: the search window's lists, each Find opening the next message that holds
// the text, and statuses left as they were.
#include <gtest/gtest.h>

#include "accessories/frmPassword.h"
#include "support/app/GeneratedMailbox.h"
#include "viewer/ViewerCommandsSupport.h"

namespace {

using namespace orvane::test;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

class Find : public ViewerCommandsTest {
 protected:
  // Mailbox 1 holding these bodies, all unread; the search window opened on it.
  frmSearch& Searching(const std::vector<std::string>& bodies) {
    frmMain& main = Main(1);
    for (std::size_t i = 0; i < bodies.size(); ++i) AddMessage(1, "subject " + std::to_string(i), "U", bodies[i]);
    main.mnuSearch_Click();
    return ui::SingleInstance<frmSearch>();
  }
  // Presses Find with this text; returns the viewer it opened (nullptr when none).
  frmDisp* FindNext(frmSearch& s, const std::string& text, bool ignoreCase = false) {
    s.txtToFind.SetText(text);
    s.chkCase.SetValue(ignoreCase ? ui::vbChecked : ui::vbUnchecked);
    std::size_t before = Viewers().size();
    s.cmdFind.Press();
    auto now = Viewers();
    return now.size() > before ? now.back() : nullptr;
  }
};

TEST_F(Find, TheWindowListsTheMailboxesAndTheSubjects) {
  frmMain& main = Main(2, {" Outbox", " Home", " Work"});
  AddMessage(2, "first");
  AddMessage(2, "");
  AddMessage(1, "elsewhere");
  main.mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  EXPECT_EQ(s.Caption(), "Search");
  EXPECT_FALSE(s.ShowInTaskbar());
  ASSERT_EQ(s.cboUser.ListCount(), 3);
  EXPECT_EQ(s.cboUser.List(1), " Home");
  EXPECT_EQ(s.cboUser.ListIndex(), 2);
  ASSERT_EQ(s.cboMsg.ListCount(), 2);
  EXPECT_EQ(s.cboMsg.List(0), "first");
  EXPECT_EQ(s.cboMsg.List(1), "(No Subject)");
  EXPECT_EQ(s.cboMsg.ListIndex(), 0);
  s.cboUser.SetListIndex(1);
  ASSERT_EQ(s.cboMsg.ListCount(), 1);
  EXPECT_EQ(s.cboMsg.List(0), "elsewhere");
}

TEST_F(Find, EachFindOpensTheNextHitAndMovesTheStartOn) {
  frmSearch& s = Searching({"a", "b", "one needle here", "c", "d", "needle again", "e"});
  frmDisp* v = FindNext(s, "needle");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "2");
  EXPECT_EQ(v->Tag, "1");
  EXPECT_EQ(v->txtRecv.SelStart(), 4);
  EXPECT_EQ(v->txtRecv.SelLength(), 6);
  EXPECT_EQ(s.cboMsg.ListIndex(), 3);
  v = FindNext(s, "needle");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "5");
  EXPECT_EQ(v->txtRecv.SelStart(), 0);
  EXPECT_EQ(s.cboMsg.ListIndex(), 6);
  EXPECT_FALSE(SearchHitPending);
  // Only the two messages opened were marked read.
  EXPECT_EQ(Statuses(1), (std::vector<std::string>{"U", "U", "R", "U", "U", "R", "U"}));
  // No wrap-around from the start.
  prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
  EXPECT_EQ(FindNext(s, "needle"), nullptr);
  EXPECT_EQ(prompter.Prompts().back().Title, "Orvane Mail");
}

TEST_F(Find, AHitInTheLastMessageLeavesTheStartWhereItWas) {
  frmSearch& s = Searching({"a", "b", "the end"});
  s.cboMsg.SetListIndex(1);
  frmDisp* v = FindNext(s, "end");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "2");
  EXPECT_EQ(s.cboMsg.ListIndex(), 1);
  v = FindNext(s, "end");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "2");
}

TEST_F(Find, CaseCountsUnlessIgnored) {
  frmSearch& s = Searching({"lower case word", "Mixed Case Word"});
  s.cboMsg.SetListIndex(0);
  frmDisp* v = FindNext(s, "Word");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "1");
  s.cboMsg.SetListIndex(0);
  v = FindNext(s, "WORD", true);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "0");
  EXPECT_EQ(v->txtRecv.SelText(), "word");
  s.cboMsg.SetListIndex(1);
  v = FindNext(s, "mixed case", true);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->txtRecv.SelText(), "Mixed Case");
}

TEST_F(Find, AnEmptyTextOpensTheFirstMessageWithNothingSelected) {
  frmSearch& s = Searching({"first body", "second"});
  frmDisp* v = FindNext(s, "");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "0");
  EXPECT_EQ(v->txtRecv.SelLength(), 0);
}

TEST_F(Find, OnlyBodiesAreSearched) {
  frmSearch& s = Searching({"nothing here"});
  prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
  EXPECT_EQ(FindNext(s, "subject 0"), nullptr);
  prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
  EXPECT_EQ(FindNext(s, "bob@example.com"), nullptr);
}

TEST_F(Find, AnEmptyMailboxHasNothingToFind) {
  frmSearch& s = Searching({});
  EXPECT_EQ(s.cboMsg.ListIndex(), -1);
  prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
  EXPECT_EQ(FindNext(s, "x"), nullptr);
}

TEST_F(Find, ALockedMailboxAsksForItsPasswordOnce) {
  frmSearch& s = Searching({"a", "b", "c"});
  const std::string box = OrvaneMsgIO::MailboxFilePath(1, 2);
  WriteFileBytes(box, "\x11secret\x11" + ReadFileBytes(box));
  prompter.ExpectModal([](ui::Form& f) { dynamic_cast<frmPassword&>(f).cmdCancel.Press(); });
  EXPECT_EQ(FindNext(s, "b"), nullptr);
  EXPECT_EQ(prompter.Prompts().size(), 1u);  // no further password boxes, no "not found"

  prompter.ExpectModal([](ui::Form& f) {
    auto& p = dynamic_cast<frmPassword&>(f);
    p.txtPass.SetText("secret");
    p.cmdOK.Press();
  });
  frmDisp* v = FindNext(s, "b");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "1");
}

TEST_F(Find, TenThousandMessagesFindTheLastAndKeepEveryStatus) {
  frmMain& main = Main(1);
  const int count = 10000;
  GeneratedMailbox g = GenerateMailbox(count, [&](int i) {
    GeneratedMessage m = OrdinaryMessage(i);
    if (i == count - 1) m.body += "the one line with a rare word: zanzibar\r\n";
    return m;
  });
  WriteFileBytes(OrvaneMsgIO::MailboxFilePath(1, 1), g.index);
  WriteFileBytes(OrvaneMsgIO::MailboxFilePath(1, 2), g.mailbox);
  main.mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  ASSERT_EQ(s.cboMsg.ListCount(), count);
  frmDisp* v = FindNext(s, "ZANZIBAR", true);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), std::to_string(count - 1));
  EXPECT_EQ(v->txtRecv.SelText(), "zanzibar");
  EXPECT_EQ(s.cboMsg.ListIndex(), 0);
  // The last message was read already: the index is byte for byte what it was.
  EXPECT_EQ(ReadFileBytes(OrvaneMsgIO::MailboxFilePath(1, 1)), g.index);
}

}  // namespace

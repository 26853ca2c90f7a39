// Find in messages: the search window's lists, each Find opening the next message that holds
// the text, and statuses left as they were.
#include <gtest/gtest.h>

#include "accessories/frmPassword.h"
#include "core/Mailbox.h"
#include "core/TextRoutines.h"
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

// A mailbox larger than the piece the mailbox file is read in (16 MB), with a record head that
// begins 8 bytes before a piece ends and words that run across the ends of the reads: each Find
// opens exactly the messages that searching the file read whole finds, in the same order.
TEST_F(Find, AMailboxReadInPiecesFindsWhatTheWholeFileFinds) {
  frmMain& main = Main(1);
  constexpr std::size_t kPiece = std::size_t(16) << 20;
  const int count = 90;
  std::string lines;
  for (int line = 0; lines.size() < 8192; ++line)
    lines += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\r\n";
  std::vector<std::string> bodies(count);
  for (int i = 0; i < count; ++i) {
    std::string& b = bodies[std::size_t(i)];
    while (b.size() < std::size_t(200 * 1024 + i * 537)) b += lines;
  }
  auto generate = [&] {
    return GenerateMailbox(count, [&](int i) {
      GeneratedMessage m = OrdinaryMessage(i);
      m.body = bodies[std::size_t(i)];
      return m;
    });
  };
  auto headOf = [](const std::string& box, int i) { return box.find("\x05" + GeneratedStoreId(i) + "\x06"); };
  auto bodyOf = [&](const std::string& box, int i) {
    return box.find("\r\n\r\n", headOf(box, i)) + 4;
  };
  GeneratedMailbox g = generate();
  // The head of message j across the end of the first piece.
  int j = 0;
  while (headOf(g.mailbox, j) < kPiece) ++j;
  bodies[std::size_t(j - 1)].resize(bodies[std::size_t(j - 1)].size() - (headOf(g.mailbox, j) - (kPiece - 8)));
  g = generate();
  ASSERT_EQ(headOf(g.mailbox, j), kPiece - 8);
  // Words that run across the end of a read: at 18 MB, at 1 MB, and at the end of the first
  // piece in the text of the message before j.
  auto plant = [&](std::size_t fileOffset, const std::string& word) {
    int m = 0;
    while (m + 1 < count && headOf(g.mailbox, m + 1) < fileOffset) ++m;
    const std::size_t at = fileOffset - 3 - bodyOf(g.mailbox, m);
    bodies[std::size_t(m)].replace(at, word.size(), word);
    return m;
  };
  const int at18 = plant(std::size_t(18) << 20, "zanzibar");
  const int at1 = plant(std::size_t(1) << 20, "Zanzibar");
  plant(kPiece - 8 - 40, "kestrel");
  bodies[std::size_t(j)].replace(0, 7, "kestrel");
  bodies[std::size_t(count - 1)] += "the last kestrel\r\n";
  g = generate();
  ASSERT_GT(g.mailbox.size(), (std::size_t(18) << 20) + (1 << 20));
  ASSERT_NE(at1, at18);
  WriteFileBytes(OrvaneMsgIO::MailboxFilePath(1, 1), g.index);
  WriteFileBytes(OrvaneMsgIO::MailboxFilePath(1, 2), g.mailbox);

  // Searching the file read whole: the first text of each store id, its body after the header.
  const auto places = OrvaneMsgIO::TextPlaces(g.mailbox);
  const OrvaneMsgIO::MailboxIndex index = OrvaneMsgIO::ReadAllEmailInfo(1);
  ASSERT_EQ(index.Records.size(), std::size_t(count));
  auto wholeFileHits = [&](const std::string& word, bool ignoreCase) {
    std::vector<std::string> hits;
    for (int i = 0; i < count; ++i) {
      const auto& r = index.Records[std::size_t(i)];
      std::string text = g.mailbox.substr(places.at(r.StoreId) + 18, std::size_t(r.Length));
      std::string body = text.substr(text.find("\r\n\r\n") + 4);
      const std::size_t at = ignoreCase ? FindNoCase(body, word) : body.find(word);
      if (at != std::string::npos) hits.push_back(std::to_string(i) + ":" + body.substr(at, word.size()));
    }
    return hits;
  };
  main.mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  struct Case {
    const char* word;
    bool ignoreCase;
  };
  for (const Case& c : {Case{"zanzibar", false}, Case{"ZANZIBAR", true}, Case{"kestrel", false}, Case{"platypus", true}}) {
    SCOPED_TRACE(c.word);
    const std::vector<std::string> expected = wholeFileHits(c.word, c.ignoreCase);
    std::vector<std::string> found;
    s.cboMsg.SetListIndex(0);
    for (;;) {
      if (!found.empty() && found.back().rfind(std::to_string(count - 1) + ":", 0) == 0) break;  // the last one
      if (found.size() == expected.size()) prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
      frmDisp* v = FindNext(s, c.word, c.ignoreCase);
      if (!v) break;
      found.push_back(v->lblMsgNumb.Caption() + ":" + v->txtRecv.SelText());
      v->Unload();
      ASSERT_LE(found.size(), expected.size());
    }
    EXPECT_EQ(found, expected);
  }
  EXPECT_EQ(wholeFileHits("zanzibar", false), std::vector<std::string>{std::to_string(at18) + ":zanzibar"});
  EXPECT_EQ(wholeFileHits("kestrel", false).size(), 3u);
}

}  // namespace

// Filters against a real POP3 server: messages in Dovecot meet filters of every condition and
// action; afterwards each message is in exactly the mailboxes its filters name, byte for byte,
// the dropped ones are deleted on the server and not stored, nothing else goes, and the test
// plug-in's call file shows its calls in order. A filter written through the editor acts on the
// next check. Copies between two accounts whose servers give the same unique ids to different
// messages lose none of them.
#include <cstdlib>

#include "DovecotPeer.h"
#include "FiltersTestSupport.h"
#include "filters/PluginTable.h"
#include "filters/frmFilters.h"

using namespace orvane::test;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

std::string Mail(const std::string& subject, const std::string& body, const std::string& from = "Ann <ann@example.com>",
                 const std::string& to = "Bob <bob@example.org>", const std::string& extra = "") {
  return "From: " + from + "\nTo: " + to + "\nSubject: " + subject + "\nDate: Mon, 2 Mar 2026 09:15:00 +0100\n" +
         extra + "\n" + body;
}

class FilterDovecot : public FiltersTest {
 protected:
  // Two servers for the whole executable, one for account 1 (Work) and one for account 2
  // (Bills). Both number their messages 1, 2, ..., as many servers do, so their unique ids
  // collide.
  static void SetUpTestSuite() {
    workServer = new DovecotPeer("bob", "secret-pop", "%u");
    billsServer = new DovecotPeer("carol", "secret-bills", "%u");
  }
  static void TearDownTestSuite() {
    delete workServer;
    delete billsServer;
    workServer = billsServer = nullptr;
  }
  void SetUp() override {
    FiltersTest::SetUp();
    callFile = MakeTempDir("calls") + "/plugin-calls.txt";
    setenv("ORVANE_TEST_PLUGIN_LOG", callFile.c_str(), 1);
    for (DovecotPeer* peer : {workServer, billsServer}) {
      ASSERT_TRUE(peer->Started()) << "Dovecot did not start (scripts/install-deps installs dovecot-pop3d): "
                                   << peer->Error();
      ASSERT_TRUE(peer->Clear());
    }
    server = workServer;
    UseAccount(1);
  }
  void TearDown() override {
    unsetenv("ORVANE_TEST_PLUGIN_LOG");
    FiltersTest::TearDown();
  }
  // Account 1 or 2 selected, its boxes pointing at its server.
  void UseAccount(int account) {
    f->List1.SetListIndex(account);
    DovecotPeer& peer = account == 2 ? *billsServer : *workServer;
    f->Text2.SetText(peer.Address());
    f->txtUser.SetText(account == 2 ? "carol" : "bob");
    f->txtPass.SetText(account == 2 ? "secret-bills" : "secret-pop");
  }
  // Each call the plug-in logged in its call file, in order: the method and its arguments.
  std::vector<std::string> PluginCalls() const {
    std::vector<std::string> calls;
    const std::string text = platform::files::FileExists(callFile) ? ReadFileBytes(callFile) : "";
    for (std::size_t at = text.find("OrvaneTest."); at != std::string::npos; at = text.find("OrvaneTest.", at + 1)) {
      std::size_t blank = text.find(' ', at), end = text.find(")\nrelease #", at);
      if (blank == std::string::npos || end == std::string::npos) break;
      calls.push_back(text.substr(blank + 1, end + 1 - blank - 1));
      at = end;
    }
    return calls;
  }
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  std::string callFile;
  DovecotPeer* server = nullptr;  // account 1's
  static DovecotPeer* workServer;
  static DovecotPeer* billsServer;
};

DovecotPeer* FilterDovecot::workServer = nullptr;
DovecotPeer* FilterDovecot::billsServer = nullptr;

TEST_F(FilterDovecot, EveryKindOfConditionAndActionLeavesEachMessageWhereItsFiltersSay) {
  const std::string invoice = Mail("Invoice for March", "Pay by Friday.\n");
  const std::string lottery = Mail("You won", "Claim your LOTTERY prize\n.\n..dots\n");
  const std::string boss = Mail("Meeting", "At ten.\n", "The Boss <boss@example.com>");
  const std::string tool = Mail("match of the day", "Buy now.\n", "Ann <ann@example.com>", "Bob <bob@example.org>",
                                "X-Mailer: SpamTool 2\n");
  const std::string digest = Mail("match: list digest", "Digest line one\nline two\n", "Lists <lists@example.net>",
                                  "lists@example.org");
  const std::string plain = Mail("hello", "Gr\xc3\xbc\xc3\x9f" "e\n");
  const std::string bossInvoice = Mail("Invoice for April", "Again.\n", "The Boss <boss@example.com>");
  ASSERT_TRUE(server->Deliver({invoice, lottery, boss, tool, digest, plain, bossInvoice}));
  ASSERT_EQ(server->OnServer(), 7u);
  Filters("[main]\r\nlength=5\r\n"
          // subject: the second copy box, a copy to Bills that leaves the message in Work
          "[filt0]\r\nkeysubj0=invoice\r\nmoveen=1\r\nmoveto=2\r\ntofilter0=1\r\n"
          // body: delete
          "[filt1]\r\nkeybody0=lottery\r\ndelete=1\r\ntofilter0=1\r\n"
          // from: sound, text alert, copy to Spare
          "[filt2]\r\nkeyfrom0=boss@\r\nplayen=1\r\nplayfle=/sounds/boss.wav\r\ntxtalen=1\r\ntxtaltxt=From the boss\r\n"
          "copyen=1\r\ncopyto=3\r\ntofilter0=0\r\ntofilter1=1\r\n"
          // header block: an action plug-in that drops it
          "[filt3]\r\nkeyhead0=x-mailer: spamtool\r\nplugina0=OrvaneTest.Recorder\r\ntofilter0=1\r\n"
          // to and a condition plug-in: the reply window
          "[filt4]\r\nkeyto0=lists@\r\nplugin0=OrvaneTest.Recorder\r\nareply=1\r\ntofilter0=1\r\n");
  prompter.ExpectMsgBox("Filter Message: From the boss", dlg::vbOK);
  prompter.ExpectMsgBox("Filter Message: From the boss", dlg::vbOK);
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(Status(), "Task Completed");

  EXPECT_EQ(Sorted(StoredTexts(1)), Sorted({WithCrLf(invoice), WithCrLf(boss), WithCrLf(digest), WithCrLf(plain),
                                            WithCrLf(bossInvoice)}));
  EXPECT_EQ(Sorted(StoredTexts(2)), Sorted({WithCrLf(invoice), WithCrLf(bossInvoice)}));
  EXPECT_EQ(Sorted(StoredTexts(3)), Sorted({WithCrLf(boss), WithCrLf(bossInvoice)}));
  EXPECT_TRUE(StoredTexts(0).empty());
  // Everything was stored or dropped on purpose: the server keeps nothing.
  EXPECT_EQ(server->OnServer(), 0u);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "/sounds/boss.wav"), 2);

  // The plug-in: the action hook for the SpamTool message, then the condition hook for the
  // digest, each with the message's fields.
  auto calls = PluginCalls();
  ASSERT_EQ(calls.size(), 2u) << ReadFileBytes(callFile);
  EXPECT_EQ(calls[0].substr(0, 8), "AFilter(");
  EXPECT_NE(calls[0].find("&\"match of the day\""), std::string::npos) << calls[0];
  EXPECT_NE(calls[0].find("X-Mailer: SpamTool 2"), std::string::npos) << calls[0];
  EXPECT_EQ(calls[1].substr(0, 8), "CFilter(");
  EXPECT_NE(calls[1].find("&\"lists@example.org\""), std::string::npos) << calls[1];

  // The reply window for the digest, from the account that received it.
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->txtTo.Text(), "lists@example.net");
  EXPECT_EQ(windows[0]->txtSubject.Text(), "Re: match: list digest");
  EXPECT_EQ(windows[0]->Tag, "1");
}

TEST_F(FilterDovecot, ACopyThatCannotBeStoredKeepsEveryMessageOnTheServer) {
  ASSERT_TRUE(platform::files::CreateFolder(OrvaneMsgIO::MailboxFilePath(3, 1)));
  const std::string archive = Mail("archive me", "Keep.\n");
  const std::string other = Mail("other", "Other.\n");
  ASSERT_TRUE(server->Deliver({archive, other}));
  Filters("[main]\r\nlength=1\r\n[filt0]\r\nkeysubj0=archive\r\ncopyen=1\r\ncopyto=3\r\ndelete=1\r\ntofilter0=1\r\n");
  prompter.ExpectMsgBox(dlg::vbOK);
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_NE(prompter.Prompts().back().Text.find("Nothing was deleted on the server"), std::string::npos);
  EXPECT_EQ(StoredTexts(1), std::vector<std::string>{WithCrLf(other)});
  EXPECT_EQ(server->OnServer(), 2u);
  // Once the mailbox can be written again the next check makes the copy. The last message on
  // the server is one stored already, so that check deletes nothing; the one after it deletes
  // both, and the copy is not made twice.
  ASSERT_TRUE(platform::files::RemoveFolderTree(OrvaneMsgIO::MailboxFilePath(3, 1)));
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(StoredTexts(3), std::vector<std::string>{WithCrLf(archive)});
  const std::string third = Mail("third", "Three.\n");
  ASSERT_TRUE(server->Deliver({third}));
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(StoredTexts(3), std::vector<std::string>{WithCrLf(archive)});
  EXPECT_EQ(StoredTexts(1), (std::vector<std::string>{WithCrLf(other), WithCrLf(third)}));
  EXPECT_EQ(server->OnServer(), 0u);
}

TEST_F(FilterDovecot, AFilterWrittenInTheEditorActsOnTheNextCheck) {
  // "Subject contains invoice: copy to mailbox Bills" with the second copy box, typed into the
  // Filtering window.
  f->mnuFilters_Click();
  frmFilters& editor = ui::SingleInstance<frmFilters>();
  editor.txtAdd.SetText("Invoice");
  editor.cmdSAdd.Press();
  editor.lstToFilter.SetSelected(1, true);
  editor.chkMove.SetValue(1);
  editor.Combo7.SetListIndex(2);
  editor.cmdSave.Press();
  ui::Unload(editor);

  const std::string invoice = Mail("Your invoice 42", "Amount due.\n");
  const std::string note = Mail("A note", "Nothing to pay.\n");
  ASSERT_TRUE(server->Deliver({invoice, note}));
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(StoredTexts(2), std::vector<std::string>{WithCrLf(invoice)});
  EXPECT_EQ(StoredTexts(1), (std::vector<std::string>{WithCrLf(invoice), WithCrLf(note)}));
  EXPECT_EQ(server->OnServer(), 0u);
}

TEST_F(FilterDovecot, ACopyIsStoredBesideTheTargetsOwnMessageOfTheSameUniqueIdAndOnlyOnce) {
  // Bills holds its own message 1.
  const std::string own = Mail("bills own", "From the Bills server.\n");
  ASSERT_TRUE(billsServer->Deliver({own}));
  UseAccount(2);
  ASSERT_TRUE(RunCheck(60000));
  ASSERT_EQ(StoredUidls(2), std::vector<std::string>{"1"});
  // Work's message 1 is another message; a filter copies it to Bills and drops it from Work.
  // With mail left on the server, the next check meets it again.
  Filters("[main]\r\nlength=1\r\n[filt0]\r\nkeysubj0=archive\r\ncopyen=1\r\ncopyto=2\r\ndelete=1\r\n"
          "tofilter0=1\r\n");
  const std::string archive = Mail("archive me", "From the Work server.\n");
  ASSERT_TRUE(server->Deliver({archive}));
  SaveRegSetting("Opt", "00000001");
  UseAccount(1);
  ASSERT_TRUE(RunCheck(60000));
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(StoredTexts(2), (std::vector<std::string>{WithCrLf(own), WithCrLf(archive)}));
  EXPECT_EQ(server->OnServer(), 1u);
  // Deleting it on the server loses nothing now: it is in Bills.
  SaveRegSetting("Opt", "00000000");
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(server->OnServer(), 0u);
  EXPECT_EQ(StoredTexts(2), (std::vector<std::string>{WithCrLf(own), WithCrLf(archive)}));
  EXPECT_TRUE(StoredTexts(1).empty());
  EXPECT_TRUE(prompter.Prompts().empty()) << PromptTexts().front();
}

TEST_F(FilterDovecot, EachAccountsCheckFetchesItsOwnMessagesWhateverCopiesTheOtherSent) {
  Filters("[main]\r\nlength=2\r\n"
          "[filt0]\r\nkeysubj0=work\r\ncopyen=1\r\ncopyto=2\r\ntofilter0=1\r\n"
          "[filt1]\r\nkeysubj0=bills\r\ncopyen=1\r\ncopyto=1\r\ntofilter0=2\r\n");
  // Work's message 1, kept in Work with a copy in Bills.
  const std::string work1 = Mail("work one", "W1\n");
  ASSERT_TRUE(server->Deliver({work1}));
  ASSERT_TRUE(RunCheck(60000));
  ASSERT_EQ(StoredUidls(1), std::vector<std::string>{"1"});
  // Bills' messages 1 and 2: the copy of Work's 1 is not Bills' 1.
  const std::string bills1 = Mail("bills one", "B1\n"), bills2 = Mail("bills two", "B2\n");
  ASSERT_TRUE(billsServer->Deliver({bills1, bills2}));
  UseAccount(2);
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(StoredTexts(2), (std::vector<std::string>{WithCrLf(work1), WithCrLf(bills1), WithCrLf(bills2)}));
  EXPECT_EQ(billsServer->OnServer(), 0u);
  // Work's message 2: the copy of Bills' 2 is not Work's 2.
  const std::string work2 = Mail("work two", "W2\n");
  ASSERT_TRUE(server->Deliver({work2}));
  UseAccount(1);
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(StoredTexts(1),
            (std::vector<std::string>{WithCrLf(work1), WithCrLf(bills1), WithCrLf(bills2), WithCrLf(work2)}));
  EXPECT_EQ(StoredTexts(2).back(), WithCrLf(work2));
  EXPECT_EQ(server->OnServer(), 0u);
  EXPECT_TRUE(prompter.Prompts().empty()) << PromptTexts().front();
}

}  // namespace

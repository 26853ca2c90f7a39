// Forward and resend: the forward record in the send queue and the start of the exchange; the
// compose window of a resend.
#include <gtest/gtest.h>

#include "composer/MessageEntity.h"
#include "transfer/SendQueue.h"
#include "transfer/TransferEngine.h"
#include "viewer/MimeParts.h"
#include "viewer/ViewerCommandsSupport.h"

namespace {

using namespace orvane::test;
namespace dlg = platform::dialogs;

// Fixture for pressing Forward on an open viewer. A test saves the server and address settings,
// opens a viewer, tells the prompter which box to expect and how to answer it, then presses the
// button. The result is read from SendQueue, from the count of StartSmtpExchange calls and from
// whether the viewer is still open: a completed forward closes it, a refused or cancelled one
// leaves it open.
class Forward : public ViewerCommandsTest {
 protected:
  // Opens the message as number 4 of account 1, which is why the records expected from it carry
  // account 1. A null viewer is only reported here, not stopped on, so a caller that uses the
  // result would go on with nullptr.
  frmDisp* Viewer(const std::string& subject = "Lunch", const std::string& body = "Shall we?\r\nAt noon.") {
    frmDisp* f = Open(Message("From: Ann <ann@example.org>\r\nSubject: " + subject, body), 4, 1);
    EXPECT_NE(f, nullptr);
    return f;
  }
  // Builds a queue record by hand, so the expected framing does not come from the code under test.
  // With "x", 0, "Subject: y", an empty header and "z" it gives "\x05x\r\n0\r\nSubject:
  // y\r\n\r\n\r\nz\x06": the line end after an empty header stays, and the blank line before the
  // body follows it.
  static std::string Record(const std::string& to, long account, const std::string& subjectLine,
                            const std::string& header, const std::string& body) {
    return "\x05" + to + "\r\n" + std::to_string(account) + "\r\n" + subjectLine + "\r\n" + header + "\r\n\r\n" + body +
           "\x06";
  }
};

struct ServerCase {
  std::vector<std::pair<std::string, std::string>> settings;
  std::string message;  // the box shown instead of the address question; "" when it is asked
};

class ForwardSettings : public Forward, public ::testing::WithParamInterface<ServerCase> {};

// Answering the address question with "" ends the forward, so the accepted settings also leave the
// queue empty and the viewer open. What tells the cases apart is which box the prompter is told to
// expect.
TEST_P(ForwardSettings, NeedAnOutgoingServerAndAnAddressBeforeAnythingIsAsked) {
  Main(1);
  for (const auto& [name, value] : GetParam().settings) SaveRegSetting(name, value);
  frmDisp* f = Viewer();
  if (GetParam().message.empty()) {
    prompter.ExpectInputBox("Email Address to forward to?", "");
  } else {
    prompter.ExpectMsgBox(GetParam().message, dlg::vbOK);
  }
  Press(*f, "Forward");
  EXPECT_EQ(SendQueue, "");
  EXPECT_EQ(StandInCallCount("StartSmtpExchange"), 0);
  EXPECT_TRUE(IsOpen(f));
}

const char kNoServer[] = "You have not specified an outgoing mail server. Under the File menu choose Options";
const char kNoAddress[] = "You have not specified an email address. Under the File menu choose Options";

// The server may come from "smtp" or from the part of "A1" after the comma; "A1" with one name
// only, or an "smtp" of blanks, counts as none. The address may come from "R1" or "email", and
// "R1" set to "False" does not get in the way of "email". The last row lacks both and expects the
// server message, so the server is checked before the address.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardSettings,
    ::testing::Values(ServerCase{{{"smtp", "mail.example.org"}, {"R1", "me@example.org"}}, ""},
                      ServerCase{{{"A1", "pop.example.org, smtp.example.org:2525"}, {"email", "me@example.org"}}, ""},
                      ServerCase{{{"smtp", "mail.example.org"}, {"R1", "False"}, {"email", "me@example.org"}}, ""},
                      ServerCase{{{"smtp", "mail.example.org"}}, kNoAddress},
                      ServerCase{{{"A1", "pop.example.org"}, {"R1", "me@example.org"}}, kNoServer},
                      ServerCase{{{"smtp", "  "}, {"R1", "me@example.org"}}, kNoServer},
                      ServerCase{{}, kNoServer}),
    CaseNumber());

TEST_F(Forward, AppendsOneRecordOfTheShownTextAndStartsOrJoinsTheExchange) {
  Main(1);
  SaveRegSetting("smtp", "mail.example.org");
  SaveRegSetting("R1", "me@example.org");
  // The queue starts with a record of another account, so the comparison below shows that the new
  // one goes after it and leaves it unchanged.
  SendQueue = Record("earlier@example.org", 0, "Subject: queued before", "Content-Type: text/plain", "first");
  const std::string earlier = SendQueue;
  frmDisp* f = Viewer();
  prompter.ExpectInputBox("Email Address to forward to?", "bob@example.org, carol@example.org");
  Press(*f, "Forward");
  EXPECT_EQ(prompter.Prompts().back().Title, "Orvane Mail");
  // Both addresses stay in one record, on one line, exactly as typed.
  EXPECT_EQ(SendQueue, earlier + Record("bob@example.org, carol@example.org", 1, "Subject: (Fwd) Lunch",
                                        "Content-Type: text/plain;charset=us-ascii", "Shall we?\r\nAt noon."));
  EXPECT_EQ(StandInCallCount("StartSmtpExchange"), 1);
  EXPECT_FALSE(IsOpen(f));
  // Kept in the Outbox first, "Q" until the server takes it, and tied to the record.
  EXPECT_EQ(Statuses(0), std::vector<std::string>{"Q"});
  EXPECT_EQ(Subjects(0), std::vector<std::string>{"(Fwd) Lunch"});
  EXPECT_TRUE(IsQueued(OrvaneMsgIO::GetMessageStoreId(0, 0)));
  // No exchange ran: the forward starts the one that sends the whole queue.
  EXPECT_EQ(platform::ui::SingleInstance<frmMain>().cmdCheckMail.Caption(), "&Cancel");
  EXPECT_EQ(ProtocolState, 30);
}

// An empty answer and one of blanks only both count as cancelling. The second press also shows
// that the viewer can still be used after the first.
TEST_F(Forward, ACancelledAddressLeavesEverythingAsItWas) {
  frmMain& main = Main(1);
  SaveRegSetting("smtp", "mail.example.org");
  SaveRegSetting("email", "me@example.org");
  SendQueue = "\x05x\r\n0\r\nSubject: y\r\n\r\n\r\nz\x06";
  const int pointer = main.MousePointer();
  frmDisp* f = Viewer();
  prompter.ExpectInputBox("");
  Press(*f, "Forward");
  prompter.ExpectInputBox("   ");
  Press(*f, "Forward");
  EXPECT_EQ(SendQueue, "\x05x\r\n0\r\nSubject: y\r\n\r\n\r\nz\x06");
  EXPECT_EQ(StandInCallCount("StartSmtpExchange"), 0);
  // The Outbox copy is not made before the address is known, so cancelling leaves no queued
  // message behind.
  EXPECT_EQ(GetMessageCount(0), 0);
  EXPECT_EQ(main.MousePointer(), pointer);
  EXPECT_TRUE(IsOpen(f));
}

TEST_F(Forward, AnEmptySubjectAndFrameMarksInTheText) {
  Main(1);
  SaveRegSetting("smtp", "mail.example.org");
  SaveRegSetting("email", "me@example.org");
  // The literals are split because a hex escape takes in every hex digit after it: "\x05b" would
  // be read as one character.
  frmDisp* f = Viewer("", "a\x05" "b\x06" "c");
  prompter.ExpectInputBox("bob@example.org");
  Press(*f, "Forward");
  // The frame stays whole: the marks in the text travel encoded and come back on decoding.
  const std::string head = Record("bob@example.org", 1, "Subject: (Fwd) ",
                                  "Content-Type: text/plain;charset=us-ascii\r\nContent-Transfer-Encoding: "
                                  "quoted-printable",
                                  "");
  // The record built with an empty body ends in the closing mark, so dropping its last character
  // leaves just what must stand before the body. This has to hold before the body is cut out
  // below, or the offsets would mean nothing.
  ASSERT_EQ(SendQueue.rfind(head.substr(0, head.size() - 1), 0), 0u) << SendQueue;
  // The body starts where the dropped mark stood, at head.size() - 1, and the closing mark is left
  // out: the queue's length is head.size() plus the body's, so the difference is the body's
  // length.
  std::string body = SendQueue.substr(head.size() - 1, SendQueue.size() - head.size());
  EXPECT_EQ(body.find_first_of("\x05\x06"), std::string::npos);
  EXPECT_EQ(DecodeQuotedPrintable(body), "a\x05" "b\x06" "c");
  EXPECT_EQ(SendQueue.back(), '\x06');
}

TEST_F(Forward, TextThatCannotTravelAsItIsGoesQuotedPrintableWithItsCharset) {
  Main(1);
  SaveRegSetting("smtp", "mail.example.org");
  SaveRegSetting("email", "me@example.org");
  // Two reasons to encode in one text: the two UTF-8 bytes of the accented letter, which also turn
  // the charset from us-ascii to utf-8, and a line of 1200 characters, longer than the 998 that
  // mail allows.
  const std::string text = "Caf\xc3\xa9 at noon\r\n" + std::string(1200, 'x');
  frmDisp* f = Viewer("Lunch", text);
  prompter.ExpectInputBox("bob@example.org");
  Press(*f, "Forward");
  EXPECT_EQ(SendQueue, Record("bob@example.org", 1, "Subject: (Fwd) Lunch",
                              "Content-Type: text/plain;charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable",
                              QuotedPrintable(text)));
}

TEST_F(Forward, TheShownPartIsWhatIsForwarded) {
  Main(1);
  SaveRegSetting("smtp", "mail.example.org");
  SaveRegSetting("email", "me@example.org");
  std::string body =
      "--XX\r\nContent-Type: text/plain\r\n\r\nplain version\r\n"
      "--XX\r\nContent-Type: text/html\r\n\r\n<p>the <b>html</b> version</p>\r\n"
      "--XX\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--XX--\r\n";
  frmDisp* f = Open(Message("From: a@example.org\r\nSubject: parts\r\nContent-Type: multipart/mixed; boundary=XX", body), 4, 1);
  ASSERT_NE(f, nullptr);
  prompter.ExpectInputBox("bob@example.org");
  Press(*f, "Forward");
  // The viewer opens on the HTML part, so its text goes out without tags and is labelled
  // text/plain. Neither the plain version nor the PDF part goes along.
  EXPECT_EQ(SendQueue, Record("bob@example.org", 1, "Subject: (Fwd) parts", "Content-Type: text/plain;charset=us-ascii",
                              "the html version"));
}

// Opened from account 2 while the main window shows account 1: the record is account 2's.
TEST_F(Forward, TheRecordNamesTheAccountTheMessageWasOpenedFrom) {
  // Both accounts get a server and an address, so a forward through the wrong one would not be
  // stopped by a message but would show as a 1 in the record.
  Main(1);
  SaveRegSetting("A1", "pop.one.example.org, smtp.one.example.org");
  SaveRegSetting("R1", "one@example.org");
  SaveRegSetting("A2", "pop.two.example.org, smtp.two.example.org");
  SaveRegSetting("R2", "two@example.org");
  frmDisp* f = Open(Message("From: Ann <ann@example.org>\r\nSubject: Lunch", "Shall we?"), 4, 2);
  ASSERT_NE(f, nullptr);
  prompter.ExpectInputBox("Email Address to forward to?", "bob@example.org");
  Press(*f, "Forward");
  EXPECT_EQ(SendQueue, Record("bob@example.org", 2, "Subject: (Fwd) Lunch", "Content-Type: text/plain;charset=us-ascii",
                              "Shall we?"));
  // A viewer whose account was removed forwards through none.
  Main(1);
  SendQueue.clear();
  frmDisp* orphan = Open(Message("From: Ann <ann@example.org>\r\nSubject: Lunch", "Shall we?"), 4, 2);
  ASSERT_NE(orphan, nullptr);
  // The viewer keeps its account in Tag, so setting the mark of a removed account is enough to
  // stage the removal. The refusal comes before the address question, since no input box is
  // expected.
  orphan->Tag = frmSend::kRemovedAccountTag;
  prompter.ExpectMsgBox(
      "The account this message was opened from has been removed, so it cannot be forwarded from here.", dlg::vbOK);
  Press(*orphan, "Forward");
  EXPECT_EQ(SendQueue, "");
  EXPECT_TRUE(IsOpen(orphan));
}

TEST_F(Forward, AnOutboxCopyIsResentFromAComposeWindow) {
  // The main window is on account 2, so the "1" expected in the compose window's Tag cannot have
  // come from it.
  Main(2);
  MessageRecord m = Message("From: Me <me@example.org> 1\r\nTo: bob@example.org, carol@example.org\r\nSubject: Minutes",
                            "The minutes.");
  m.ReplyTo = "OUTBOX1990";
  frmDisp* f = Open(m, 0, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Toolbar1.Buttons()(3).ToolTipText(), "Resend Message");
  // The same button resends when the message is an Outbox copy: no address is asked for and
  // nothing is queued yet, as the recipients are filled into the compose window instead.
  Press(*f, "Forward");
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_EQ(SendQueue, "");
  EXPECT_FALSE(IsOpen(f));
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->txtTo.Text(), "bob@example.org, carol@example.org");
  EXPECT_EQ(windows[0]->txtSubject.Text(), "Minutes");
  EXPECT_EQ(windows[0]->txtRecv.Text(), "The minutes.");
  // Sent again as the account that made the copy (its mark), not the one the main window shows.
  EXPECT_EQ(windows[0]->Tag, "1");
  EXPECT_TRUE(windows[0]->Visible());
}

}  // namespace

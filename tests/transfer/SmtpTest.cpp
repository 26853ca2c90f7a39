// The SMTP exchange against the scripted server: the commands and header lines byte for byte,
// the text on the wire, the refusal boxes, and what becomes of every message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>

#include "SmtpTestSupport.h"
#include "core/StringTable.h"
#include "mainwindow/BuildConfig.h"
#include "platform/loop/DoEvents.h"

using namespace std::chrono_literals;
using orvane::test::BodyOf;
using orvane::test::HeaderOf;
using orvane::test::Outgoing;
using orvane::test::SmtpTestServer;
using orvane::test::WaitUntil;
namespace dialogs = platform::dialogs;

namespace {

// Gives the plain tests a suite name of their own. Everything they use without declaring it, such
// as Compose, WaitForEnd and UseSmtpServer, is reached through the shared base fixture.
class SmtpExchange : public orvane::test::SmtpTest {};

// Splits at CR LF and keeps empty parts, so the tests can address header lines by index. "a\r\nb"
// gives {"a", "b"}, "a\r\n" gives {"a", ""}, and text without a CR LF comes back as one element.
std::vector<std::string> Lines(const std::string& header) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t end = header.find("\r\n", from);
    out.push_back(header.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) return out;
    from = end + 2;
  }
}

TEST_F(SmtpExchange, OneRecordWithThreeRecipientsGoesOutAsTheCommandsAndHeaderLinesSay) {
  SmtpTestServer server;
  UseSmtpServer(server);
  Compose({"ann@example.org, Bob <bob@example.org>, carol@example.org", "Hello there", "Line one\r\nLine two\r\n"});
  ASSERT_TRUE(WaitForEnd());

  const std::string host = f->Winsock1.LocalHostName();
  std::vector<std::string> lines = server.CommandLines(0);
  ASSERT_GE(lines.size(), 1u);
  // Only the verb is compared, since the name that follows it depends on the machine running the
  // test.
  EXPECT_EQ(lines[0].rfind("HELO ", 0), 0u);
  // The rest must match exactly: one RSET before MAIL, one RCPT for each recipient in the order
  // typed, and Bob's display name stripped from the envelope address. The lone dot that ends the
  // text is not in this list because the server keeps message text apart from command lines.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"RSET", "MAIL FROM:<me@example.org>", "RCPT TO:<ann@example.org>",
                                      "RCPT TO:<bob@example.org>", "RCPT TO:<carol@example.org>", "DATA", "QUIT"}));
  ASSERT_EQ(server.Deliveries().size(), 1u);
  const auto d = server.Deliveries()[0];
  EXPECT_EQ(d.From, "me@example.org");
  EXPECT_EQ(d.Recipients, (std::vector<std::string>{"ann@example.org", "bob@example.org", "carol@example.org"}));
  std::vector<std::string> header = Lines(HeaderOf(d.Data));
  ASSERT_EQ(header.size(), 9u) << d.Data;
  // The part after the @ is the domain of the sender address; before it come decimal digits, a dot
  // and exactly 24 lower-case hex digits.
  EXPECT_TRUE(std::regex_match(header[0], std::regex(R"(Message-Id: <[0-9]+\.[0-9a-f]{24}@example\.org>)")))
      << header[0];
  // Minor version and revision are joined with no dot between them: major 1, minor 2 and revision
  // 3 would give "v1.23b2 [en] ".
  EXPECT_EQ(header[1], "X-Mailer: Orvane Mail v" + std::to_string(kVersionMajor) + "." +
                           std::to_string(kVersionMinor) + std::to_string(kVersionRevision) + "b2 [en] " +
                           ProductPageAddress);
  // The day of the month has no leading zero, and the zone name in parentheses may be missing.
  EXPECT_TRUE(std::regex_match(header[2], std::regex(R"(Date: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), [1-9][0-9]? )"
                                                     R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} )"
                                                     R"([0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}( \([A-Za-z]+\))?)")))
      << header[2];
  EXPECT_EQ(header[3], "Reply-to: me@example.org");
  EXPECT_EQ(header[4], "Mime-Version: 1.0");
  // The header keeps the recipient list as it was typed, names included, while the envelope above
  // holds bare addresses. The separator after To: and From: is a tab.
  EXPECT_EQ(header[5], "To:\tann@example.org, Bob <bob@example.org>, carol@example.org");
  EXPECT_EQ(header[6], "From:\tMe Myself <me@example.org>");
  EXPECT_EQ(header[7], "Subject: Hello there");
  EXPECT_EQ(header[8], "Content-Type: text/plain;charset=us-ascii");
  EXPECT_EQ(BodyOf(d.Data), "Line one\r\nLine two\r\n");
  // SendResult is 1 once the server has taken everything and 2 when something stayed behind; the
  // tests below rely on the same two values.
  EXPECT_EQ(SendResult, 1);
  EXPECT_EQ(Status(), "Task Completed");
  EXPECT_EQ(SendQueue, "");
  EXPECT_EQ(OutboxStatuses(), std::vector<std::string>{"U"});
  EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed);
  (void)host;
}

TEST_F(SmtpExchange, AnAccountWithoutNameOrAddressSendsWithTheProgramWideOnes) {
  SmtpTestServer server;
  UseSmtpServer(server);
  // An empty string and the text "False" both have to count as not set. The name is tried with the
  // first form and the address with the second.
  SaveRegSetting("N1", "");
  SaveRegSetting("R1", "False");
  SaveRegSetting("name", "Global Name");
  Compose({"ann@example.org", "s", "b"});
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(server.Deliveries().size(), 1u);
  const auto d = server.Deliveries()[0];
  EXPECT_EQ(d.From, "other@example.org");
  std::vector<std::string> header = Lines(HeaderOf(d.Data));
  EXPECT_EQ(header[3], "Reply-to: other@example.org");
  EXPECT_EQ(header[6], "From:\tGlobal Name <other@example.org>");
  EXPECT_TRUE(std::regex_match(header[0], std::regex(R"(Message-Id: <[0-9]+\.[0-9a-f]{24}@example\.org>)")));
}

TEST_F(SmtpExchange, TheDateCarriesTheComputersZoneAndEveryMessageIdIsUnique) {
  // A zone three hours east of UTC, named "ORV", for this test only.
  const char* oldZone = std::getenv("TZ");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv
  // changes the variable.
  const std::string saved = oldZone ? oldZone : "";
  // The sign in a POSIX TZ value is reversed: "ORV-3" means local time is UTC plus three hours,
  // which the Date line must show as +0300.
  setenv("TZ", "ORV-3", 1);
  tzset();
  SmtpTestServer server;
  UseSmtpServer(server);
  // With false as the second argument the messages are only queued. StartSmtpExchange then begins
  // with three records waiting, so they share one connection.
  for (int i = 0; i < 3; ++i) Compose({"ann@example.org", "m" + std::to_string(i), "x"}, false);
  StartSmtpExchange(1);
  // The outcome is stored rather than asserted here: a failing ASSERT returns at once and would
  // leave the changed zone in place for the tests that follow.
  const bool ended = WaitForEnd();
  if (oldZone)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  ASSERT_TRUE(ended);
  ASSERT_EQ(server.Deliveries().size(), 3u);
  std::set<std::string> ids;
  for (const auto& d : server.Deliveries()) {
    std::vector<std::string> header = Lines(HeaderOf(d.Data));
    ids.insert(header[0]);
    EXPECT_EQ(header[0].find("False"), std::string::npos);
    // "+0300 (ORV)" is 11 characters long: five for the offset, a blank, and five for the name in
    // parentheses.
    EXPECT_EQ(header[2].substr(header[2].size() - 11), "+0300 (ORV)") << header[2];
  }
  // The set drops duplicates, so three entries mean three different Message-Id lines.
  EXPECT_EQ(ids.size(), 3u);
  // Three records, one connection.
  EXPECT_EQ(server.Sessions(), 1);
}

TEST_F(SmtpExchange, TwoRecordsGoOutOnOneConnectionAndOnlyTheLastSetsTheResult) {
  SmtpTestServer server;
  // Collects SendResult at the moment the server has seen the final dot but has not yet answered
  // it.
  std::vector<int> resultAtEnd;
  server.OnReply([&](const SmtpTestServer::Command& c) {
    if (c.Verb == "END") resultAtEnd.push_back(SendResult);
    return SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  Compose({"ann@example.org", "first", "one"}, false);
  Compose({"bob@example.org", "second", "two"});
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(server.Sessions(), 1);
  std::vector<std::string> lines = server.CommandLines(0);
  // After the first message the client goes straight on to the next RSET, with no second HELO and
  // no QUIT in between.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"RSET", "MAIL FROM:<me@example.org>", "RCPT TO:<ann@example.org>", "DATA", "RSET",
                                      "MAIL FROM:<me@example.org>", "RCPT TO:<bob@example.org>", "DATA", "QUIT"}));
  // Both samples are 0: the first acceptance does not set the result, and at the second sample the
  // last acceptance has not reached the client yet.
  EXPECT_EQ(resultAtEnd, (std::vector<int>{0, 0}));
  EXPECT_EQ(SendResult, 1);
  ASSERT_EQ(server.Deliveries().size(), 2u);
  // The body was queued as "one" without a line end; the client completes the last line before it
  // sends the final dot.
  EXPECT_EQ(BodyOf(server.Deliveries()[0].Data), "one\r\n");
  EXPECT_EQ(BodyOf(server.Deliveries()[1].Data), "two\r\n");
}

// The text arrives as it was queued, whatever its length around the 511-byte pieces, its dots and
// its line ends.
struct TextCase {
  const char* name;
  std::string body;
  std::string arrives;  // "" when the same as body
};

// Runs one test body over the table of texts below, with a fresh fixture for each case.
class SmtpText : public orvane::test::SmtpTest, public ::testing::WithParamInterface<TextCase> {};

// Makes n bytes of running letters with a line feed at every 60th position, so lines hold 59
// letters. Filler(5000) has 83 line feeds and ends in an unfinished line of 20 letters; Crlf turns
// that into 5083 bytes.
std::string Filler(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i % 60 == 59) ? '\n' : char('a' + i % 26);
  return s;
}

// The record's text (its header lines, the empty line and the body) around 510 and 511 bytes.
const std::size_t kTextAround = 41 + 4;  // the content-type line and CR LF CR LF
// Builds a body that brings the record's text to exactly the given length. For 510 that is 463
// times x plus CR LF, 465 bytes, and the 45 bytes around it make 510. The length must be at least
// 47, or the unsigned subtraction wraps.
std::string TextOf(std::size_t length) { return std::string(length - kTextAround - 2, 'x') + "\r\n"; }

TEST_P(SmtpText, ArrivesAsQueued) {
  SmtpTestServer server;
  UseSmtpServer(server);
  Compose({"ann@example.org", "t", GetParam().body});
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(server.Deliveries().size(), 1u);
  // For the case named Empty both fields are empty, so the expected body is empty as well.
  const std::string expected = GetParam().arrives.empty() ? GetParam().body : GetParam().arrives;
  EXPECT_EQ(BodyOf(server.Deliveries()[0].Data), expected);
  EXPECT_EQ(SendResult, 1);
  // No line on the wire is longer than 998 bytes, dots and line end not counted.
  const std::string wire = server.Received(0);
  std::size_t from = 0, longest = 0;
  while (from < wire.size()) {
    std::size_t end = wire.find("\r\n", from);
    // A remainder without a line end still counts as a line; setting from past the end then stops
    // the loop.
    if (end == std::string::npos) end = wire.size();
    longest = std::max(longest, end - from);
    from = end + 2;
  }
  // The limit is one more than 998 because a line that starts with a dot travels with that dot
  // doubled.
  EXPECT_LE(longest, 999u);
}

// Meant for text with bare line feeds, as Filler makes it: a CR LF already in the input would come
// out as CR CR LF.
std::string Crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// The sizes sit on and beside one and two full pieces, 511 and 1022 bytes. The long line of 2500
// splits into 998, 998 and 504. In the UTF-8 case 997 bytes plus a two-byte character would make
// 999, so the cut has to fall before that character. Some literals are written in two parts
// because a hex escape would otherwise swallow a following letter such as b or e as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmtpText,
    ::testing::Values(
        TextCase{"Text510", TextOf(510), ""},
        TextCase{"Text511", TextOf(511), ""},
        TextCase{"Text512", TextOf(512), ""},
        TextCase{"Text1022", TextOf(1022), ""},
        TextCase{"Text1023", TextOf(1023), ""},
        TextCase{"Pieces", Crlf(Filler(5000)) + "\r\n", ""},
        TextCase{"LoneDot", "before\r\n.\r\nafter\r\n", ""},
        TextCase{"DotsEverywhere", ".\r\n..\r\n.x\r\n", ""},
        TextCase{"DotAtTheEnd", "a\r\n.", "a\r\n.\r\n"},
        TextCase{"BareLineFeeds", "one\ntwo\n.\nthree", "one\r\ntwo\r\n.\r\nthree\r\n"},
        TextCase{"BareCarriageReturns", "one\rtwo\r\n", "one\r\ntwo\r\n"},
        TextCase{"EightBit", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\r\n", ""},
        TextCase{"LongLineIsCut", std::string(2500, 'x') + "\r\n",
                 std::string(998, 'x') + "\r\n" + std::string(998, 'x') + "\r\n" + std::string(504, 'x') + "\r\n"},
        TextCase{"LongLineCutNotInsideAUtf8Character", std::string(997, 'x') + "\xc3\xa9" + "y\r\n",
                 std::string(997, 'x') + "\r\n\xc3\xa9y\r\n"},
        TextCase{"FrameMarksAreDropped", "a\x05" "b\x06" "c\r\n", "abc\r\n"},
        TextCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(SmtpExchange, HeaderFieldsCannotBreakTheRecordOrAddHeaderLines) {
  SmtpTestServer server;
  UseSmtpServer(server);
  // Both fields carry line ends and one of the bytes 5 and 6, which the FrameMarksAreDropped case
  // above also uses.
  Compose({"ann@example.org\r\nRCPT TO:<evil@example.org>\x06", "Hi\r\nBcc: evil@example.org\x05", "body"});
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(server.Deliveries().size(), 1u);
  const auto d = server.Deliveries()[0];
  for (const auto& r : d.Recipients) EXPECT_EQ(r.find('\n'), std::string::npos);
  // The text after the line end must not become a second recipient.
  EXPECT_EQ(d.Recipients.size(), 1u);
  std::vector<std::string> header = Lines(HeaderOf(d.Data));
  for (const auto& line : header) EXPECT_NE(line.rfind("Bcc:", 0), 0u) << line;
  // CR and LF each turn into a blank, which is why there are two blanks after Hi, and the byte 5
  // disappears. The text stays in the subject instead of starting a line of its own.
  EXPECT_EQ(header[7], "Subject: Hi  Bcc: evil@example.org");
}

TEST_F(SmtpExchange, RepliesInSeveralLinesAndSplitAtEveryByteAreAssembled) {
  SmtpTestServer server;
  // The HELO reply has three lines, so this covers both finding the end of a multi-line reply and
  // finding it when every byte arrives alone.
  server.SendBytewise();
  UseSmtpServer(server);
  Compose({"ann@example.org, bob@example.org", "s", ".\r\nbody\r\n"});
  // Sending byte by byte takes many more turns of the event loop, hence the longer limit.
  ASSERT_TRUE(WaitForEnd(60000));
  ASSERT_EQ(server.Deliveries().size(), 1u);
  EXPECT_EQ(BodyOf(server.Deliveries()[0].Data), ".\r\nbody\r\n");
  EXPECT_EQ(SendResult, 1);
  EXPECT_EQ(Status(), "Task Completed");
  EXPECT_EQ(server.CommandLines(0).back(), "QUIT");
}

TEST_F(SmtpExchange, RepliesCutAtEachByteInTurn) {
  for (std::size_t cut = 1; cut <= 20; ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    SmtpTestServer server;
    // Each reply gets a single cut at this offset. For the 14 bytes of "250 2.0.0 Ok\r\n", a cut
    // at 3 separates the code from the blank after it and a cut at 13 separates CR from LF.
    server.SetPieces([cut](const std::string&) { return std::vector<std::size_t>{cut}; });
    UseSmtpServer(server);
    Compose({"ann@example.org", "s", "b"});
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(server.Deliveries().size(), 1u);
    EXPECT_EQ(SendResult, 1);
  }
}

// ---- the refusal boxes

struct RefusalCase {
  const char* name;
  std::string verb;
  // Counted by the server: 0 before the first RSET, 1 during the first message, 2 during the
  // second.
  int transaction;
  // Counts the same verb within one transaction from 0, so RCPT with occurrence 1 is the second
  // recipient.
  int occurrence;
  std::string box;  // the box text before the reply
};

// Repeats one scenario, two queued messages with three recipients and one, with the refusal placed
// at a different reply in each case.
class SmtpRefusal : public orvane::test::SmtpTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SmtpRefusal, ShowsTheStateAndTheReplyAndLosesNoMessage) {
  const RefusalCase& rc = GetParam();
  SmtpTestServer server;
  server.OnReply([&](const SmtpTestServer::Command& c) {
    // Limited to the first connection, so the second exchange further down cannot meet the same
    // refusal.
    if (c.Session == 0 && c.Verb == rc.verb && c.Transaction == rc.transaction && c.Occurrence == rc.occurrence)
      return SmtpTestServer::Error("554 5.7.1 no thanks\r\n");
    return SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  const std::string first = Compose({"ann@example.org, bob@example.org, carol@example.org", "first", "one"}, false);
  const std::string second = Compose({"dan@example.org", "second", "two"});
  // The box shows the case's prefix and then the reply without its line end; the match includes
  // the odd spacing, "30Error" but "31 Error".
  prompter.ExpectMsgBox(rc.box + "554 5.7.1 no thanks", dialogs::vbOK);
  ASSERT_TRUE(WaitForEnd());
  orvane::test::ExpectAllPromptsAnswered(prompter);
  // The result is 2 even in the cases where the other message got through.
  EXPECT_EQ(SendResult, 2);

  // Every message the server did not take waits "Q" in the Outbox (its record may be queued
  // too), every one it took does not; a second exchange without faults sends exactly those.
  std::set<std::string> delivered;
  // insert reports false for a body already in the set, so a message delivered twice fails here.
  for (const auto& d : server.Deliveries()) EXPECT_TRUE(delivered.insert(BodyOf(d.Data)).second);
  // Ids and letters come in Outbox order, the order of the two Compose calls; the loop relies on
  // this to pair index 0 with "one".
  const auto ids = OutboxStoreIds();
  const auto letters = OutboxStatuses();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const bool sent = delivered.count(i == 0 ? "one\r\n" : "two\r\n") > 0;
    const bool queued = IsQueued(ids[i]);
    const bool waiting = letters[i] == "Q";
    // Exactly one must hold. A sum of 0 would be a lost message, and 2 a message that was
    // delivered and would go out again.
    EXPECT_EQ(int(sent) + int(waiting), 1) << "message " << i << " " << letters[i];
    // A record held in memory needs its "Q" in the Outbox too, because the memory queue does not
    // outlive the program.
    if (queued) {
      EXPECT_TRUE(waiting) << "message " << i << " queued in memory only";
    }
  }
  server.OnReply(nullptr);
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd());
  // Deliveries add up over both exchanges, and a multiset keeps duplicates, so this proves that
  // each message arrived exactly once in total.
  std::multiset<std::string> all;
  for (const auto& d : server.Deliveries()) all.insert(BodyOf(d.Data));
  EXPECT_EQ(all, (std::multiset<std::string>{"one\r\n", "two\r\n"}));
  EXPECT_EQ(SendQueue, "");
}

// The number names the step that was waiting for the reply. A recipient before the last shares 33
// with MAIL, and the last one has 34. The end of a message with another waiting shows 31 like
// HELO, since an RSET follows in both places. The end of the last message has no number at all.
INSTANTIATE_TEST_SUITE_P(
    States, SmtpRefusal,
    ::testing::Values(RefusalCase{"Greeting", "GREETING", 0, 0, "30Error: Server said "},
                      RefusalCase{"Helo", "HELO", 0, 0, "31 Error: Server said "},
                      RefusalCase{"Rset", "RSET", 1, 0, "32Error: Server said "},
                      RefusalCase{"MailFrom", "MAIL", 1, 0, "33Error: Server said "},
                      RefusalCase{"SecondOfThreeRecipients", "RCPT", 1, 1, "33Error: Server said "},
                      RefusalCase{"LastRecipient", "RCPT", 1, 2, "34Error: Server said "},
                      RefusalCase{"Data", "DATA", 1, 0, "35Error: Server said "},
                      RefusalCase{"EndOfAMessageWhileMoreWait", "END", 1, 0, "31 Error: Server said "},
                      RefusalCase{"EndOfTheLastMessage", "END", 2, 0, "Error: Server said "}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- what the starters and the queue do

TEST_F(SmtpExchange, RecordsAppendedWhileTheLastMessageFinishesGoOnTheSameConnection) {
  SmtpTestServer server;
  bool appended = false;
  server.OnReply([&](const SmtpTestServer::Command& c) {
    if (c.Verb == "END" && !appended) {
      // The end of the only message has gone out (state 36): a compose window sends now.
      appended = true;
      // The flag is set before this call because the late message brings an END of its own, which
      // would otherwise add a third message.
      Compose({"late@example.org", "late", "late"});
    }
    return SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  Compose({"ann@example.org", "first", "first"});
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(server.Sessions(), 1);
  ASSERT_EQ(server.Deliveries().size(), 2u);
  EXPECT_EQ(server.Deliveries()[1].Recipients, std::vector<std::string>{"late@example.org"});
  EXPECT_EQ(SendQueue, "");
}

TEST_F(SmtpExchange, ARecordAppendedAfterQuitGoesWithTheNextConnection) {
  SmtpTestServer server;
  bool appended = false;
  server.OnReply([&](const SmtpTestServer::Command& c) {
    if (c.Verb == "QUIT" && !appended) {
      // Set first for the same reason as above: the second connection also ends with a QUIT.
      appended = true;
      Compose({"late@example.org", "late", "late"});
    }
    return SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  Compose({"ann@example.org", "first", "first"});
  // Waiting just for the exchange to end could return between the two connections, so the delivery
  // count is part of the condition.
  ASSERT_TRUE(WaitUntil([&] { return server.Deliveries().size() == 2 && !Running(); }, 15000));
  EXPECT_EQ(server.Sessions(), 2);
  EXPECT_EQ(SendQueue, "");
}

TEST_F(SmtpExchange, ARecordWithoutRecipientsIsSetAsideAndTheRestGo) {
  SmtpTestServer server;
  UseSmtpServer(server);
  // The list holds nothing but blanks and a comma, so no address is left once it is split.
  Compose({" , ", "nobody", "lost?"}, false);
  Compose({"ann@example.org", "somebody", "kept"});
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(server.Deliveries().size(), 1u);
  EXPECT_EQ(BodyOf(server.Deliveries()[0].Data), "kept\r\n");
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"Q", "U"}));
  // The result is 2 although the second message was accepted: a record set aside counts as not
  // sent.
  EXPECT_EQ(SendResult, 2);
}

TEST_F(SmtpExchange, NoExchangeStartsWithoutAServerOrASenderAddress) {
  SmtpTestServer server;
  // Neither the account nor the program-wide settings offer an address now, one being empty and
  // the other "False". The server itself is set up and reachable, so the missing sender alone must
  // prevent the start.
  SaveRegSetting("R1", "");
  SaveRegSetting("email", "False");
  UseSmtpServer(server);
  Compose({"ann@example.org", "s", "b"});
  EXPECT_FALSE(Running());
  EXPECT_EQ(server.Sessions(), 0);
  EXPECT_NE(SendQueue, "");
  EXPECT_EQ(Status(), "No return address is set up: the messages wait in the queue");
}

TEST_F(SmtpExchange, AnEndlessReplyEndsTheExchangeWithTheMessageQueued) {
  SmtpTestServer server;
  // Lines of 17 bytes are added until 200 KB are passed, 12048 lines or 204816 bytes. Every one
  // has a hyphen after the code, so the reply never reaches its last line.
  std::string endless;
  while (endless.size() < 200 * 1024) endless += "250-still going\r\n";
  server.OnReply([&](const SmtpTestServer::Command& c) {
    return c.Verb == "DATA" ? SmtpTestServer::Bytes(endless) : SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  const std::string id = Compose({"ann@example.org", "s", "b"});
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Status(), "The mail server sent a reply too long to read; the connection was closed");
  EXPECT_TRUE(server.Deliveries().empty());
  EXPECT_TRUE(IsQueued(id));
  EXPECT_EQ(OutboxStatuses(), std::vector<std::string>{"Q"});
  EXPECT_EQ(SendResult, 2);
}

// An empty line ends a "250-" list with no code: that is no acceptance of the message.
TEST_F(SmtpExchange, AListEndedByAnEmptyLineDoesNotCountAsAccepted) {
  SmtpTestServer server;
  server.OnReply([](const SmtpTestServer::Command& c) {
    return c.Verb == "END" ? SmtpTestServer::Bytes("250-queued\r\n\r\n") : SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  Compose({"ann@example.org", "s", "b"});
  // No text is given, only the answer: the test cares that a box appears, not what it says.
  prompter.ExpectMsgBox(dialogs::vbOK);
  ASSERT_TRUE(WaitForEnd());
  orvane::test::ExpectAllPromptsAnswered(prompter);
  EXPECT_EQ(SendResult, 2);
  EXPECT_EQ(OutboxStatuses(), std::vector<std::string>{"Q"});
}

// Removing an account renumbers the later ones: what they have queued, in memory and in the
// Outbox, follows them; what the removed account had queued goes through no other account.
TEST_F(SmtpExchange, RemovingAnAccountRenumbersWhatIsQueuedWithIt) {
  SmtpTestServer server;
  UseSmtpServer(server);
  // Position 0 is the Outbox, so the accounts start at 1: Work is 1, Home 2 and Club 3.
  const std::vector<std::string> names{"Outbox", "Work", "Home", "Club"};
  for (std::size_t i = 0; i < names.size(); ++i) SaveRegSetting("E" + std::to_string(i), names[i]);
  SaveRegSetting("R1", "work@example.org");
  SaveRegSetting("R2", "home@example.org");
  SaveRegSetting("R3", "club@example.org");
  f->RebuildAccountList();
  const Outgoing home{"ann@example.org", "from home", "home\r\n"}, club{"bob@example.org", "from club", "club\r\n"},
      work{"carol@example.org", "from work", "work\r\n"};
  // Home's message queued in memory and on disk, Club's on disk only, Work's both.
  AppendToSendQueue(SendQueueRecord(home.To, 2, home.Subject, home.ContentType, home.Body),
                    StoreOutboxCopy(home, "Q", 2), "U");
  // Club gets no record in memory, so its new number can only come from the copy on disk.
  StoreOutboxCopy(club, "Q", 3);
  AppendToSendQueue(SendQueueRecord(work.To, 1, work.Subject, work.ContentType, work.Body),
                    StoreOutboxCopy(work, "Q", 1), "U");

  // Selects Work. Once it is gone Home moves from 2 to 1 and Club from 3 to 2.
  f->List1.SetListIndex(1);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dialogs::vbOK);
  f->cmdRemove_Click();
  orvane::test::ExpectAllPromptsAnswered(prompter);
  ASSERT_EQ(GetRegSetting("R1"), "home@example.org");
  // The queue must equal Home's record rebuilt with number 1, which also proves that Work's record
  // has left it.
  EXPECT_EQ(SendQueue, SendQueueRecord(home.To, 1, home.Subject, home.ContentType, home.Body));
  EXPECT_TRUE(IsQueued(OutboxStoreIds()[0]));
  // Work's copy keeps its "Q": removing the account takes its record out of memory but does not
  // mark the message as sent.
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"Q", "Q", "Q"}));

  PressSendQueued();
  ASSERT_TRUE(WaitForEnd());
  const auto d = server.Deliveries();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(BodyOf(d[0].Data), "home\r\n");
  EXPECT_EQ(d[0].From, "home@example.org");
  EXPECT_EQ(BodyOf(d[1].Data), "club\r\n");
  EXPECT_EQ(d[1].From, "club@example.org");
  // Home's record was queued with "U" as the letter to set after sending. Club's was rebuilt from
  // the Outbox by Send Queued, which uses "R".
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"U", "R", "Q"}));
  // Work's message names no account now: it stays queued, and the user is told.
  PressSendQueued();
  EXPECT_FALSE(Running());
  EXPECT_EQ(server.Deliveries().size(), 2u);
  EXPECT_EQ(Status(), "1 queued message(s) name no account and stay in the Outbox; open one and use Resend to send it");
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"U", "R", "Q"}));
}

TEST_F(SmtpExchange, AStalledServerEndsTheExchangeAfterTwoMinutesWithTheMessageQueued) {
  // The test clock stands still until it is advanced, so two minutes pass without any real
  // waiting.
  platform::clock::TestClock clock(*platform::clock::DateTime::FromParts(2026, 3, 1, 9, 0, 0));
  SmtpTestServer server;
  server.OnReply([](const SmtpTestServer::Command& c) {
    return c.Verb == "DATA" ? SmtpTestServer::Stall() : SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  const std::string id = Compose({"ann@example.org", "s", "b"});
  // The clock may move only once the client is really waiting for the DATA reply; before that,
  // replies still arriving could count as activity.
  ASSERT_TRUE(WaitUntil([&] { return !server.CommandLines(0).empty() && server.CommandLines(0).back() == "DATA"; }));
  // 119 seconds are still within the limit of 120; the 2 seconds further down bring the total to
  // 121, just past it.
  clock.Advance(119s);
  f->Transfer.CheckForStall();
  EXPECT_TRUE(Running());
  clock.Advance(2s);
  f->Transfer.CheckForStall();
  EXPECT_FALSE(Running());
  EXPECT_EQ(Status(), "The mail server did not answer for 2 minutes; the connection was closed");
  EXPECT_TRUE(IsQueued(id));
  EXPECT_EQ(SendResult, 2);
}

TEST_F(SmtpExchange, CancelPutsTheMessageInFlightBackFirstInTheQueue) {
  SmtpTestServer server;
  server.OnReply([](const SmtpTestServer::Command& c) {
    return c.Verb == "RCPT" ? SmtpTestServer::Stall() : SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  const std::string first = Compose({"ann@example.org", "a", "a"}, false);
  const std::string second = Compose({"bob@example.org", "b", "b"});
  // The five are GREETING, HELO, RSET, MAIL and RCPT; the last gets no answer, so the first
  // message is then in flight.
  ASSERT_TRUE(WaitUntil([&] { return server.Commands().size() >= 5; }));
  f->Text2.SetText("pop.example.org");
  // While an exchange runs this button acts as Cancel.
  f->cmdCheckMail_Click();
  EXPECT_FALSE(Running());
  EXPECT_EQ(SendResult, 2);
  EXPECT_TRUE(IsQueued(first));
  EXPECT_TRUE(IsQueued(second));
  // Position 0 is taken by the byte that opens a record, so finding the address at 1 means that
  // this message is first in the queue again.
  EXPECT_EQ(SendQueue.find("ann@example.org"), 1u);
  server.OnReply(nullptr);
  StartSmtpExchange(1);
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(server.Deliveries().size(), 2u);
  EXPECT_EQ(server.Deliveries()[0].Recipients, std::vector<std::string>{"ann@example.org"});
}

TEST_F(SmtpExchange, QuitKeepsEveryUnsentMessageInTheOutbox) {
  SmtpTestServer server;
  server.OnReply([](const SmtpTestServer::Command& c) {
    return c.Verb == "DATA" ? SmtpTestServer::Stall() : SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  Compose({"ann@example.org", "a", "in flight"}, false);
  Compose({"bob@example.org", "b", "queued"});
  // A forward has no Outbox copy of its own.
  AppendToSendQueue(SendQueueRecord("carol@example.org", 1, "(Fwd) c", "Content-Type: text/plain;charset=us-ascii",
                                    "forwarded"));
  ASSERT_TRUE(WaitUntil([&] { return !server.CommandLines(0).empty() && server.CommandLines(0).back() == "DATA"; }));
  // Stops the running exchange and empties the queue in memory. The message in flight and the
  // waiting one already have Outbox copies, and the forward is given one, which makes the three
  // letters below.
  KeepUnsentMessages();
  EXPECT_FALSE(Running());
  EXPECT_EQ(SendQueue, "");
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"Q", "Q", "Q"}));
  // After a restart, Send Queued sends all three, once each.
  ResetSendQueueState();
  server.OnReply(nullptr);
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd());
  std::multiset<std::string> bodies;
  for (const auto& d : server.Deliveries()) bodies.insert(BodyOf(d.Data));
  EXPECT_EQ(bodies, (std::multiset<std::string>{"in flight\r\n", "queued\r\n", "forwarded\r\n"}));
  // All three records were rebuilt from the Outbox this time, so they end as "R" and not as "U".
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"R", "R", "R"}));
}

TEST_F(SmtpExchange, SendQueuedRebuildsRecordsFromTheQueuedOutboxMessages) {
  SmtpTestServer server;
  UseSmtpServer(server);
  StoreOutboxCopy({"ann@example.org", "one", "first\r\n"}, "Q");
  // Already marked "R", so Send Queued must pass over it; two deliveries are expected from three
  // stored messages.
  StoreOutboxCopy({"bob@example.org", "read", "not queued\r\n"}, "R");
  StoreOutboxCopy({"carol@example.org, dan@example.org", "two", "second\r\n",
                   "Content-Type: text/plain;charset=iso-8859-1"},
                  "Q");
  PressSendQueued();
  // Queued until the server accepted each one, then marked read.
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"Q", "R", "Q"}));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"R", "R", "R"}));
  // The shown Outbox's rows follow.
  for (const char* key : {"MSG0", "MSG2"}) {
    auto* row = f->lstEmails.ListItems().Find(key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_EQ(row->SubItems(1), "R") << key;
  }
  ASSERT_EQ(server.Deliveries().size(), 2u);
  EXPECT_EQ(BodyOf(server.Deliveries()[0].Data), "first\r\n");
  EXPECT_EQ(server.Deliveries()[1].Recipients, (std::vector<std::string>{"carol@example.org", "dan@example.org"}));
  EXPECT_EQ(Lines(HeaderOf(server.Deliveries()[1].Data))[8], "Content-Type: text/plain;charset=iso-8859-1");
  EXPECT_EQ(Lines(HeaderOf(server.Deliveries()[1].Data))[7], "Subject: two");
  // Nothing is left to send: a second press sends nothing.
  PressSendQueued();
  EXPECT_FALSE(Running());
  EXPECT_EQ(server.Deliveries().size(), 2u);
}

TEST_F(SmtpExchange, SendQueuedKeepsAFoldedContentTypeWhole) {
  SmtpTestServer server;
  UseSmtpServer(server);
  // The body has a Content-Type line of its own, which must not be taken for the one in the
  // header.
  const std::string body = "--b1\r\nContent-Type: text/plain\r\n\r\npart\r\n--b1--\r\n";
  StoreOutboxCopy({"ann@example.org", "parts", body, "Content-Type: multipart/mixed;\r\n\tboundary=\"b1\""}, "Q");
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(server.Deliveries().size(), 1u);
  const std::string data = server.Deliveries()[0].Data;
  // The type arrives with its boundary, folded or not.
  const std::string header = HeaderOf(data);
  const std::size_t type = header.find("\r\nContent-Type: multipart/mixed;");
  ASSERT_NE(type, std::string::npos) << data;
  // The search starts at the type, so the boundary has to come after it in the header.
  EXPECT_NE(header.find("boundary=\"b1\"", type), std::string::npos) << data;
  EXPECT_EQ(BodyOf(data), body);
}

TEST_F(SmtpExchange, SendQueuedTakesNoMessageTwiceWhileItIsStillQueued) {
  SmtpTestServer server;
  server.OnReply([](const SmtpTestServer::Command& c) {
    // Without a greeting the client cannot send anything, so the record stays pending while the
    // button is pressed again.
    return c.Verb == "GREETING" && c.Session == 0 ? SmtpTestServer::Stall() : SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  StoreOutboxCopy({"ann@example.org", "one", "first\r\n"}, "Q");
  PressSendQueued();
  ASSERT_TRUE(Running());
  // The user marks it queued again while it waits, and presses Send Queued again.
  OrvaneMsgIO::SetMessageStatus(0, 0, "Q");
  // This press finds a "Q" for a message whose record is already pending and must not add another
  // record.
  PressSendQueued();
  f->Text2.SetText("");
  f->cmdCheckMail_Click();  // Cancel
  ASSERT_FALSE(Running());
  server.OnReply(nullptr);
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd());
  // A second record for the same message would show up here as a second delivery.
  EXPECT_EQ(server.Deliveries().size(), 1u);
}

}  // namespace

// The update check against a scripted HTTP/1.1 server: the request line, the tagged reply under
// each framing and however it is cut, the verdicts, and every failure ending with a message.
#include <gtest/gtest.h>

#include "accessories/AccessoryFixture.h"
#include "accessories/NetworkReplies.h"
#include "accessories/frmUpdate.h"
#include "mainwindow/BuildConfig.h"

using orvane::test::ScriptedServer;
using orvane::test::WaitUntil;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

// The length counts only the body's bytes, not the headers or the blank line.
std::string WithLength(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}
// Each size is written in hexadecimal, so 26 bytes are announced as "1a". No chunk may be empty:
// its size of 0 would end the body early.
std::string Chunked(const std::vector<std::string>& chunks) {
  std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  char size[16];
  for (const std::string& c : chunks) {
    std::snprintf(size, sizeof size, "%zx", c.size());
    out += std::string(size) + "\r\n" + c + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Tests script one connection per check, then drive the window through CheckAndWait, whose index
// says which connection the check should use.
class UpdateCheckTest : public orvane::test::AccessoryTest {
 protected:
  void SetUp() override {
    AccessoryTest::SetUp();
    // Sends the window to the scripted server. The override is shared state that outlives the
    // fixture, so TearDown has to clear it.
    UpdateServerOverride = HostAndPort{ScriptedServer::Host(), server.Port()};
  }
  void TearDown() override {
    UpdateServerOverride.reset();
    AccessoryTest::TearDown();
  }
  frmUpdate& Window() {
    frmUpdate& w = ui::SingleInstance<frmUpdate>();
    w.Show();
    return w;
  }
  // Checks and waits until the reply was read (or the expected message shown).
  void CheckAndWait(frmUpdate& w, int connection) {
    w.Command1.Press();
    ASSERT_TRUE(server.WaitForConnections(connection + 1));
    ASSERT_TRUE(WaitUntil([&] { return !w.Checking(); }));
    WaitUntil([&] { return prompter.Remaining() == 0; }, 2000);
  }
  ScriptedServer server;
};

TEST_F(UpdateCheckTest, TheRequestCarriesTheOwnVersionAndTheEncodedAddress) {
  server.ExpectUntil("\r\n\r\n").Send(WithLength("BUILD{2}\r\nEND")).Close();
  server.NextConnection().ExpectUntil("\r\n\r\n").Send(WithLength("BUILD{2}\r\nEND")).Close();
  frmUpdate& w = Window();
  EXPECT_EQ(w.lblCVersion.Caption(), "0.99");
  EXPECT_EQ(w.lblCBuild.Caption(), "2");
  EXPECT_EQ(w.lblStat.Caption(), "UNCHECKED");
  EXPECT_EQ(w.lblLBuild.Caption(), "");
  CheckAndWait(w, 0);
  // With no address stored the email field reads False. The Host header names the real update host
  // even though the connection goes to the override.
  EXPECT_EQ(server.Received(0), std::string("GET /ovupd.asp?build=2&version=0.99&ie4=False&email=False HTTP/1.1\r\n"
                                            "Host: ") + UpdateServerHost + "\r\nConnection: close\r\n\r\n");
  // The address holds a space, a plus sign and a line break followed by what looks like a header.
  // Encoded, they all stay inside the one query value and the request line keeps its own ending.
  Store("email", "ann smith+x@example.com HTTP/1.0\r\nX: y");
  CheckAndWait(w, 1);
  EXPECT_EQ(server.Received(1).substr(0, server.Received(1).find("\r\n")),
            "GET /ovupd.asp?build=2&version=0.99&ie4=False&email=ann%20smith%2Bx%40example.com%20HTTP%2F1.0%0D%0AX%3A%20y"
            " HTTP/1.1");
}

struct ReplyCase {
  std::string body;
  const char* build;
  const char* version;
  const char* news;
  const char* verdict;
};

TEST_F(UpdateCheckTest, TheVerdictAndNewsUnderEveryFramingAndCut) {
  // The program is version 0.99, build 2. Build 2 gives no update even at version 1.23, and 2.0
  // counts as the same build; build 1 with version 1.99 is an update, but build 9 with version 0.2
  // is not. Values that are not numbers are shown as they came and give no update. INFO2 wins over
  // INFO in either order, tag names ignore case, text between a tag and its brace is skipped, and
  // markup stays plain text.
  const std::vector<ReplyCase> cases = {
      {"BUILD{3}\r\nVERSION{0.99}\r\nINFO{Faster checks.}\r\nEND\r\n", "3", "0.99", "Faster checks.", "UPDATE AVAILABLE"},
      {"Build{2}\r\nVersion{1.23}\r\nINFO2{Yours}\r\nINFO{All}\r\nEND", "2", "1.23", "Yours", "NO UPDATE AVAILABLE"},
      {"BUILD{1}\r\nVERSION{1.99}\r\nINFO{All}\r\nEND", "1", "1.99", "All", "UPDATE AVAILABLE"},
      {"BUILD{9}\r\nVERSION{0.2}\r\nEND", "9", "0.2", "", "NO UPDATE AVAILABLE"},
      {"BUILD{x}\r\nVERSION{y}\r\nINFO{<b>bold</b> <a href=\"file:///etc/passwd\">x</a>}\r\nEND", "x", "y",
       "<b>bold</b> <a href=\"file:///etc/passwd\">x</a>", "NO UPDATE AVAILABLE"},
      {"BUILD{3.5}\r\nVERSION{0.99}\r\nEND", "3.5", "0.99", "", "UPDATE AVAILABLE"},
      {"BUILD{2.0}\r\nVERSION{0.99}\r\nEND", "2.0", "0.99", "", "NO UPDATE AVAILABLE"},
      {"BUILD{2}\r\nVERSION{0.99}\r\nINFO{All}\r\nINFO2 news for you: {Yours}\r\nEND", "2", "0.99", "Yours",
       "NO UPDATE AVAILABLE"},
      {"BUILD{2}\r\nVERSION{0.99}\r\nINFO: {All}\r\nEND", "2", "0.99", "All", "NO UPDATE AVAILABLE"},
  };
  struct Framing {
    const char* name;
    std::function<void(ScriptedServer&, const std::string&)> send;
  };
  // The body's end is found in a different way in each: by the stated length, by the final chunk,
  // or by the server closing the connection.
  const std::vector<Framing> framings = {
      {"length", [](ScriptedServer& s, const std::string& b) { s.Send(WithLength(b)); }},
      {"length, byte by byte", [](ScriptedServer& s, const std::string& b) { s.SendBytewise(WithLength(b)); }},
      // The tags in one piece and the END line in a second.
      {"chunked", [](ScriptedServer& s, const std::string& b) {
         std::size_t end = b.find("\r\nEND");
         // The cut after 40 bytes falls inside the word "chunked" in the header, so the header too
         // has to be put together from two reads.
         s.SendSplit(Chunked({b.substr(0, end), b.substr(end)}), {40});
       }},
      {"close", [](ScriptedServer& s, const std::string& b) { s.Send("HTTP/1.1 200 OK\r\n\r\n" + b); }},
  };
  int connection = 0;
  // Remembers which case and framing each connection carries, 9 * 4 = 36 in all. The pointers stay
  // valid because both vectors are constant and outlive the loop.
  std::vector<std::pair<const ReplyCase*, const Framing*>> order;
  for (const ReplyCase& c : cases) {
    for (const Framing& f : framings) {
      if (connection++ > 0) server.NextConnection();
      // The server holds its reply until the blank line that ends the request has arrived.
      server.ExpectUntil("\r\n\r\n");
      f.send(server, c.body);
      server.Close();
      order.push_back({&c, &f});
    }
  }
  frmUpdate& w = Window();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const ReplyCase& c = *order[i].first;
    SCOPED_TRACE(std::string(order[i].second->name) + ": " + c.body);
    // The same case runs under four framings in a row, so text left over from the previous check
    // could pass for a new result.
    w.lblLVersion.SetCaption("");
    w.lblCon.SetCaption("");
    CheckAndWait(w, int(i));
    EXPECT_EQ(w.lblLBuild.Caption(), c.build);
    EXPECT_EQ(w.lblLVersion.Caption(), c.version);
    EXPECT_EQ(w.lblCon.Caption(), c.news);
    EXPECT_EQ(w.lblStat.Caption(), c.verdict);
  }
  EXPECT_TRUE(prompter.Prompts().empty());
}

struct FailureCase {
  const char* name;
  std::function<void(ScriptedServer&)> script;
  std::string message;
};

TEST_F(UpdateCheckTest, EveryFailureEndsWithAMessageAndKeepsTheVerdict) {
  const std::string unreadable = "The update server's reply could not be read.";
  // Several replies carry BUILD{5}, which is above the program's own build. An empty build label
  // afterwards therefore shows that nothing from a rejected reply was used. The oversized body is
  // just one byte over kMaxUpdateReply.
  const std::vector<FailureCase> cases = {
      {"not found", [](ScriptedServer& s) { s.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"); },
       "The update server answered: HTTP/1.1 404 Not Found"},
      {"no END line", [](ScriptedServer& s) { s.Send(WithLength("BUILD{5}\r\nVERSION{9.0}")); }, unreadable},
      {"no build", [](ScriptedServer& s) { s.Send(WithLength("VERSION{9.0}\r\nEND")); }, unreadable},
      {"too large", [](ScriptedServer& s) { s.Send(WithLength(std::string(kMaxUpdateReply + 1, 'x'))); },
       "The update server's reply is too large to be an update reply."},
      {"not HTTP", [](ScriptedServer& s) { s.Send("BUILD{5}\r\nEND\r\n"); }, unreadable},
      {"cut inside the body", [](ScriptedServer& s) {
         // Promises 100 bytes but sends 13 before closing. The END line is there, yet the reply
         // still counts as cut off because its stated length was not reached.
         s.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nBUILD{5}\r\nEND");
       }, "The update server closed the connection before its reply was whole."},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) server.NextConnection();
    server.ExpectUntil("\r\n\r\n");
    cases[i].script(server);
    server.Close();
  }
  frmUpdate& w = Window();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    prompter.ExpectMsgBox(cases[i].message, dlg::vbOK);
    CheckAndWait(w, int(i));
    EXPECT_EQ(prompter.Remaining(), 0u);
    EXPECT_EQ(w.lblStat.Caption(), "UNCHECKED");
    EXPECT_EQ(w.lblLBuild.Caption(), "");
  }
}

TEST_F(UpdateCheckTest, ASilentOrMissingServerEndsWithAMessage) {
  // Part of a header arrives and then nothing more, so a reply that has begun but stalls is also
  // ended by the silence limit.
  server.ExpectUntil("\r\n\r\n").Send("HTTP/1.1 200 OK\r\n").Stall();
  frmUpdate& w = Window();
  w.Command1.Press();
  // The request must have reached the server before the clock moves, so that the limit runs out
  // while the window is waiting for the reply.
  ASSERT_TRUE(server.WaitForReceived("\r\n\r\n"));
  clock->Advance(std::chrono::milliseconds(frmUpdate::kSilenceMilliseconds));
  prompter.ExpectMsgBox("The update server did not answer for 30 seconds; the connection was closed.", dlg::vbOK);
  w.tmrUpdate_Timer();
  EXPECT_EQ(prompter.Remaining(), 0u);
  ASSERT_TRUE(server.WaitForClientClose());

  server.StopAccepting();
  prompter.ExpectMsgBox("The update server cannot be reached: Connection refused", dlg::vbOK);
  w.Command1.Press();
  // CheckAndWait cannot be used here, because it waits for a connection and this server no longer
  // accepts any. The message is the sign that the check has ended.
  ASSERT_TRUE(WaitUntil([&] { return prompter.Remaining() == 0; }));
  EXPECT_EQ(w.lblStat.Caption(), "UNCHECKED");
}

}  // namespace

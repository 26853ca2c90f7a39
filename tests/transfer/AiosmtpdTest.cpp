// Checks against a real SMTP server, aiosmtpd, started on a free loopback port by
// tests/peers/aiosmtpd-smtp, which records every envelope and its data: queued messages arrive
// once each, with our header lines and the body as queued; a refused recipient and a connection
// cut inside the data leave the message queued, and nothing goes out twice. The program killed
// in mid-send (a driver process, tests/transfer/SendDriver.cpp) loses nothing either.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QToolButton>

#include "AiosmtpdPeer.h"
#include "SmtpTestSupport.h"
#include "composer/frmSend.h"
#include "composer/frmSignature.h"
#include "platform/files/Files.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Form.h"

using orvane::test::BodyOf;
using orvane::test::HeaderOf;
using orvane::test::Outgoing;
using orvane::test::WaitUntil;
namespace dialogs = platform::dialogs;

namespace {

// Tests that read a message back with Python's email package skip themselves when this interpreter
// is absent.
const char* kPython = "/usr/bin/python3";

// Each test starts the server itself, with the options it needs, after the base SetUp has run. The
// program under test finds the server through the "smtp" setting, the test reads what arrived
// through Messages().
class AiosmtpdTest : public orvane::test::SmtpTest {
 protected:
  // The server stops before the base cleans up. A test that started none is covered too: Stop()
  // returns at once while the peer has no folder.
  void TearDown() override {
    StopServer();
    SmtpTest::TearDown();
  }

  // The options reach the peer script unchanged, such as "--cut-data 4"; "" starts a plain server.
  // The address can be saved only after the start, since the port is not known before.
  void StartServer(const std::string& options = "") {
    std::string why;
    ASSERT_TRUE(server_.Start(options, why))
        << "aiosmtpd did not start (scripts/install-deps installs python3-aiosmtpd): " << why;
    dir_ = server_.Dir();
    port_ = server_.Port();
    SaveRegSetting("smtp", server_.Address());
  }
  void StopServer() { server_.Stop(); }

  std::vector<orvane::test::ReceivedMail> Messages() const { return server_.Messages(); }

  // The program quits and starts again: the windows, the engine and the queue are gone.
  void Restart() {
    // KeepUnsentMessages() comes first, while the queue still exists; the calls after it drop the
    // state held in memory. What OutboxStatuses() reports afterwards therefore no longer rests on
    // the old run's memory.
    KeepUnsentMessages();
    platform::ui::Form::DiscardAll();
    ResetTransferState();
    OrvaneMsgIO::ForgetStoreState();
    // The old main window went with DiscardAll(), so f has to be fetched again before it is used.
    f = &platform::ui::SingleInstance<frmMain>();
    f->Timer1.SetEnabled(false);
    f->List1.Clear();
    f->List1.AddItem(" Outbox");
    f->List1.AddItem(" Work");
    f->List1.SetListIndex(1);
  }

  orvane::test::AiosmtpdPeer server_;
  // The peer's folder and port, empty until StartServer() has succeeded; the folder is also where
  // the peer leaves its signal files.
  std::string dir_, port_;
};

// Five messages: several recipients each, dot lines, 8-bit text, one of 2 MB.
std::vector<Outgoing> FiveMessages() {
  // Each line carries the size reached so far, so no two lines are alike and a lost or repeated
  // block shows in the comparison. The loop stops at the first size of 2 * 1024 * 1024 = 2097152
  // bytes or more.
  std::string big;
  while (big.size() < 2 * 1024 * 1024) big += "A line of the big message, " + std::to_string(big.size()) + ".\r\n";
  // The order counts: the tests below expect the refused address in the third message and a cut in
  // the fourth. In the second body a line with a single dot would end the SMTP data early unless
  // the sender doubles the dot.
  return {
      {"ann@example.org, bob@example.org", "one", "First message.\r\n"},
      {"carol@example.org, dan@example.org, eve@example.org", "two", ".\r\n..\r\n.leading dot\r\nend\r\n"},
      {"fay@example.org, refused@example.org", "three", "Third.\r\n"},
      {"gus@example.org, hal@example.org", "four \xc3\xa9", "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln \xe2\x82\xac\r\n",
       "Content-Type: text/plain;charset=utf-8"},
      {"ivy@example.org, jim@example.org", "five", big},
  };
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t c = list.find(", ", from);
    out.push_back(list.substr(from, c == std::string::npos ? std::string::npos : c - from));
    if (c == std::string::npos) return out;
    from = c + 2;
  }
}

// Messages are compared by index, so they must also arrive in the order they were queued. Each
// Outbox copy goes from "Q" to "R" once it has been sent.
TEST_F(AiosmtpdTest, FiveQueuedMessagesArriveOnceWithTheirEnvelopesHeaderLinesAndBodies) {
  StartServer();
  const auto messages = FiveMessages();
  for (const auto& m : messages) StoreOutboxCopy(m, "Q");
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd(60000));
  EXPECT_EQ(Status(), "Task Completed");
  EXPECT_EQ(SendResult, 1);
  const auto got = Messages();
  ASSERT_EQ(got.size(), messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    EXPECT_EQ(got[i].From, "me@example.org");
    EXPECT_EQ(got[i].To, Split(messages[i].To));
    const std::string header = HeaderOf(got[i].Data);
    std::vector<std::string> names;
    std::size_t from = 0;
    // Collects the text before the colon of each header line. When no CRLF follows the last line,
    // end is npos: the rest is taken and the loop breaks. A folded line would add a name of its
    // own and fail the comparison.
    while (from < header.size()) {
      std::size_t end = header.find("\r\n", from);
      std::string line = header.substr(from, end == std::string::npos ? std::string::npos : end - from);
      names.push_back(line.substr(0, line.find_first_of(":")));
      if (end == std::string::npos) break;
      from = end + 2;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Message-Id", "X-Mailer", "Date", "Reply-to", "Mime-Version", "To",
                                               "From", "Subject", "Content-Type"}));
    // EXPECT_TRUE on the comparison prints only the size on a mismatch; EXPECT_EQ would print both
    // bodies, one of them 2 MB long.
    EXPECT_TRUE(BodyOf(got[i].Data) == messages[i].Body) << "body differs, " << BodyOf(got[i].Data).size() << " bytes";
  }
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>(5, "R")));
}

// The third message has one good recipient and one refused. It is held back as a whole, so fay
// gets nothing either, while the two messages after it still go out.
TEST_F(AiosmtpdTest, ARefusedRecipientLeavesThatMessageQueuedAndTheOthersGo) {
  StartServer("--refuse refused@example.org");
  const auto messages = FiveMessages();
  for (const auto& m : messages) StoreOutboxCopy(m, "Q");
  // Has to be queued before the send starts, since a prompt without an expectation fails the test.
  prompter.ExpectMsgBox("34Error: Server said 550 5.1.1 <refused@example.org>: Recipient address rejected",
                        dialogs::vbOK);
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd(60000));
  orvane::test::ExpectAllPromptsAnswered(prompter);
  EXPECT_EQ(SendResult, 2);
  const auto got = Messages();
  ASSERT_EQ(got.size(), 4u);
  for (const auto& r : got) EXPECT_NE(BodyOf(r.Data), "Third.\r\n");
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"R", "R", "Q", "R", "R"}));
  // The refused message waits in the Outbox with status "Q"; it does not stay in the running
  // queue.
  EXPECT_EQ(SendQueue, "");
}

// The server drops the connection inside the fourth message's data, so three messages are recorded
// and the fourth and fifth stay "Q". The second send goes to the same server and has to add
// exactly those two.
TEST_F(AiosmtpdTest, ACutInsideTheDataThenQuitAndRestartThenSendQueuedSendsEveryMessageOnce) {
  StartServer("--cut-data 4");
  const auto messages = FiveMessages();
  for (const auto& m : messages) StoreOutboxCopy(m, "Q");
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd(60000));
  EXPECT_EQ(Status(), "The mail server closed the connection");
  EXPECT_EQ(Messages().size(), 3u);
  Restart();
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"R", "R", "R", "Q", "Q"}));
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd(60000));
  EXPECT_EQ(Status(), "Task Completed");
  const auto got = Messages();
  // Multisets ignore the order but keep the counts, so a body that arrived twice in place of
  // another one fails the test.
  std::multiset<std::string> bodies, expected;
  for (const auto& r : got) bodies.insert(BodyOf(r.Data));
  for (const auto& m : messages) expected.insert(m.Body);
  EXPECT_EQ(got.size(), 5u);
  EXPECT_TRUE(bodies == expected);
}

// From the compose window's Send to the server, and read back by Python's email package.
TEST_F(AiosmtpdTest, AComposedMessageArrivesAndAnIndependentParserReadsItBack) {
  if (!platform::files::FileExists(kPython)) GTEST_SKIP() << "no " << kPython;
  StartServer();
  auto& compose = platform::ui::NewForm<frmSend>();
  compose.Show(platform::ui::vbModeless);
  // Tag holds the number of the account to send from.
  compose.Tag = "1";
  // The addresses are typed with a semicolon between them; the To line read back below has a
  // comma.
  compose.txtTo.SetText("ann@example.org; bob@example.org");
  compose.txtSubject.SetText("Gr\xc3\xbc\xc3\x9f" "e from the test");
  const std::string text = "Hello Ann,\n.\n..two dots\n.\nK\xc3\xb6ln \xe2\x82\xac 5\n";
  compose.txtRecv.SetText(text);
  compose.Toolbar1_ButtonClick(compose.SendButton());
  // The window closes once Send has taken the message. How the transfer went is seen only in
  // Status() and at the server.
  EXPECT_FALSE(compose.IsLoaded());
  ASSERT_TRUE(WaitForEnd(60000));
  EXPECT_EQ(Status(), "Task Completed");
  const auto got = Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].From, "me@example.org");
  EXPECT_EQ(got[0].To, (std::vector<std::string>{"ann@example.org", "bob@example.org"}));

  const std::string path = orvane::test::MakeTempDir("parsed") + "/received.eml";
  orvane::test::WriteFileBytes(path, got[0].Data);
  QProcess python;
  // policy.default decodes encoded words in the headers, and get_content() undoes the transfer
  // encoding and the charset, so the values can be compared with what was typed. json.dumps
  // escapes everything outside ASCII, which makes the output independent of the locale.
  python.start(kPython, {"-c",
                         "import sys, json\n"
                         "from email import policy\n"
                         "from email.parser import BytesParser\n"
                         "m = BytesParser(policy=policy.default).parsebytes(open(sys.argv[1], 'rb').read())\n"
                         "body = m.get_body(preferencelist=('plain',))\n"
                         "print(json.dumps({'subject': str(m['subject']), 'to': str(m['to']),\n"
                         "  'from': str(m['from']), 'defects': [type(d).__name__ for d in m.defects],\n"
                         "  'text': body.get_content() if body else None}))\n",
                         QString::fromStdString(path)});
  ASSERT_TRUE(python.waitForFinished(30000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  EXPECT_EQ(o["subject"].toString().toStdString(), "Gr\xc3\xbc\xc3\x9f" "e from the test");
  EXPECT_EQ(o["to"].toString().toStdString(), "ann@example.org, bob@example.org");
  EXPECT_EQ(o["from"].toString().toStdString(), "Me Myself <me@example.org>");
  EXPECT_TRUE(o["defects"].toArray().isEmpty());
  std::string parsed = o["text"].toString().toStdString();
  // Only the text is compared, not the style of its line ends: CRLF becomes LF, a CR without LF
  // stays, and trailing line ends are cut on both sides.
  std::string unix;
  for (std::size_t i = 0; i < parsed.size(); ++i)
    if (!(parsed[i] == '\r' && i + 1 < parsed.size() && parsed[i + 1] == '\n')) unix += parsed[i];
  while (!unix.empty() && unix.back() == '\n') unix.pop_back();
  std::string expected = text;
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(unix, expected);
}

// ---- the program killed in mid-send

// A server that takes connections and never says a word: a send to it waits for the greeting.
class SilentServer {
 public:
  // The zeroed address asks for port 0, so the system picks a free port and getsockname reads it
  // back. When a step fails, port_ stays 0 and Ok() is false; the destructor still closes the
  // descriptor.
  SilentServer() {
    // SOCK_CLOEXEC keeps the listening socket out of the processes the tests start.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The system completes connections for a listening socket by itself, so clients connect
    // although accept is never called.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool Ok() const { return port_ != 0; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The sending side as a process of its own, its data in `folder`.
class SendProcess {
 public:
  // The driver takes the data folder, the server's address and then the action with its own
  // arguments. Its standard error goes to the test's, while standard output stays piped for
  // WaitForLine().
  void Start(const std::string& folder, const std::string& smtp, const QStringList& action) {
    QStringList args{QString::fromStdString(folder), QString::fromStdString(smtp)};
    args += action;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(SEND_DRIVER, args);
  }
  // Waits for a line that begins with `prefix`; the whole line, "" after the timeout.
  std::string WaitForLine(const std::string& prefix, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      // Lines with another prefix are read and dropped, so callers must wait in the order the
      // driver prints: "queued" before "ended".
      while (process_.canReadLine()) {
        std::string line = process_.readLine().trimmed().toStdString();
        if (line.rfind(prefix, 0) == 0) return line;
      }
      // A process that has ended can still have lines in the buffer, so the wait is given up only
      // when no whole line is left.
      if (process_.state() == QProcess::NotRunning && !process_.canReadLine()) return "";
      process_.waitForReadyRead(100);
    }
    return "";
  }
  void Kill() {
    process_.kill();  // SIGKILL: no close steps, no Quit
    process_.waitForFinished(10000);
  }
  bool Finish() { return process_.waitForFinished(60000) && process_.exitStatus() == QProcess::NormalExit; }
  // Also ends the driver when an ASSERT leaves the test early.
  ~SendProcess() {
    if (process_.state() != QProcess::NotRunning) Kill();
  }

 private:
  QProcess process_;
};

// Queued: the client still waits for a greeting. AfterDrop: the server has cut the connection
// inside the data and the driver has reported it. InsideData: the data is under way and the server
// holds it there.
enum class KillAt { Queued, AfterDrop, InsideData };

struct KillCase {
  // Becomes part of the test's name, so it must be unique and use only letters, digits and
  // underscores. It also marks the message text.
  const char* name;
  bool forward;      // the viewer's Forward, else the compose window's Send
  KillAt at;
};

class KillDuringSend : public AiosmtpdTest, public ::testing::WithParamInterface<KillCase> {};

// One message sent and the program killed at a bad moment; started again, Send Queued sends
// it, and it arrives exactly once (a further Send Queued sends nothing).
TEST_P(KillDuringSend, TheMessageArrivesExactlyOnceAfterTheRestart) {
  const KillCase c = GetParam();
  SilentServer silent;
  ASSERT_TRUE(silent.Ok());
  // For Queued the server runs without options: the first driver talks to the silent server
  // instead, and only the restarted drivers reach this one.
  StartServer(c.at == KillAt::AfterDrop ? "--cut-data 1" : c.at == KillAt::InsideData ? "--hold-data 1" : "");
  const std::string server = "127.0.0.1:" + port_;
  const std::string folder = orvane::test::MakeTempDir("sender");
  const std::string marker = std::string("kill-") + c.name;
  std::string text;
  while (text.size() < 100000) text += marker + " line " + std::to_string(text.size()) + "\n";

  {
    SendProcess first;
    const QStringList action =
        c.forward ? QStringList{"forward", "ann@example.org", QString::fromStdString(text)}
                  : QStringList{"compose", "ann@example.org", "Killed", QString::fromStdString(text)};
    first.Start(folder, c.at == KillAt::Queued ? silent.Address() : server, action);
    // Only a message reported as queued is required to survive, so the kill waits for this line in
    // every case.
    ASSERT_EQ(first.WaitForLine("queued"), "queued");
    if (c.at == KillAt::AfterDrop) {
      EXPECT_EQ(first.WaitForLine("ended"), "ended The mail server closed the connection");
    } else if (c.at == KillAt::InsideData) {
      // The file "holding" in the server's folder signals that the data phase has been reached; a
      // kill before that would test another moment.
      ASSERT_TRUE(WaitUntil([&] { return platform::files::FileExists(dir_ + "/holding"); }, 60000));
    }
    first.Kill();
  }
  // No message counts as accepted before the restart, so the one delivery required below must come
  // from a restarted driver.
  EXPECT_EQ(Messages().size(), 0u);

  auto deliveries = [&] {
    int n = 0;
    // The first line is numbered 0, the size of the empty text, and no later number begins with 0.
    // The search therefore matches only the start of this case's message.
    for (const auto& r : Messages())
      if (r.Data.find(marker + " line 0") != std::string::npos) ++n;
    return n;
  };
  // Run 0 sends the message that was left over, from the same folder. Run 1 must find nothing more
  // to send, so the count has to be 1 after both.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("Send Queued run " + std::to_string(run + 1));
    SendProcess again;
    again.Start(folder, server, {"queued", "--exit"});
    ASSERT_EQ(again.WaitForLine("queued"), "queued");
    const std::string ended = again.WaitForLine("ended");
    EXPECT_TRUE(again.Finish());
    if (run == 0) {
      EXPECT_EQ(ended, "ended Task Completed");
    }
    EXPECT_EQ(deliveries(), 1);
  }
  // deliveries() counts only messages with the marker; the total also rules out an extra message
  // without it.
  const auto got = Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].To, std::vector<std::string>{"ann@example.org"});
  EXPECT_EQ(got[0].From, "me@example.org");
}

// Five of the six combinations: a forward is not tried after a drop. The last argument names each
// test after its case, as in ".../ComposedInsideTheData".
INSTANTIATE_TEST_SUITE_P(
    Moments, KillDuringSend,
    ::testing::Values(KillCase{"ComposedBeforeTheGreeting", false, KillAt::Queued},
                      KillCase{"ComposedAfterADropInsideTheData", false, KillAt::AfterDrop},
                      KillCase{"ComposedInsideTheData", false, KillAt::InsideData},
                      KillCase{"ForwardedBeforeTheGreeting", true, KillAt::Queued},
                      KillCase{"ForwardedInsideTheData", true, KillAt::InsideData}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// A signature written in the signature editor, with a quotation mark in it, goes out with a
// rich message whose text holds a 64-character Greek line: both parts carry the signature, the
// line arrives whole and the text part is labelled with its real charset.
TEST_F(AiosmtpdTest, AMessageWithASignatureFromTheEditorArrivesWithItInBothParts) {
  if (!platform::files::FileExists(kPython)) GTEST_SKIP() << "no " << kPython;
  StartServer();
  frmSignature& editor = platform::ui::SingleInstance<frmSignature>();
  editor.Show(platform::ui::vbModeless);
  const std::string signature = "Ann \"the\" Smith\r\nK\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1";
  editor.Text1.SetText(signature);
  // Saved before the compose window is made, which then has to show the signature as entry 0 of
  // cboSig.
  editor.tlbSig.Buttons()("Save").Button()->click();
  platform::ui::Unload(editor);

  auto& compose = platform::ui::NewForm<frmSend>();
  compose.Show(platform::ui::vbModeless);
  compose.Tag = "1";
  compose.SetFocus();
  // Activation arrives through the event loop, so it is awaited for up to 3 seconds.
  ASSERT_TRUE(WaitUntil([&] { return compose.Window()->isActiveWindow(); }, 3000));
  ASSERT_EQ(compose.cboSig.ListIndex(), 0);
  // A click toggles the button, so it is clicked only when not pressed yet; both end up on
  // whatever state the window opened in.
  for (const char* key : {"Sig", "RTF"})
    if (compose.Toolbar1.Buttons()(key).Value() != platform::commctl::tbrPressed)
      compose.Toolbar1.Buttons()(key).Button()->click();
  compose.txtTo.SetText("ann@example.org");
  compose.txtSubject.SetText("Signed");
  std::string greek;
  for (int i = 0; i < 16; ++i) greek += "\xce\xb1\xce\xb2\xce\xb3 ";  // 64 characters, 112 bytes
  // Drops the last space, so the line ends in a letter: 63 characters or 111 bytes remain.
  greek.pop_back();
  compose.txtRecv.SetText(greek);
  compose.Toolbar1_ButtonClick(compose.SendButton());
  ASSERT_TRUE(WaitForEnd(60000));
  const auto got = Messages();
  ASSERT_EQ(got.size(), 1u);

  const std::string path = orvane::test::MakeTempDir("parsed") + "/signed.eml";
  orvane::test::WriteFileBytes(path, got[0].Data);
  QProcess python;
  // walk() also visits the multipart container, which is skipped, so only the leaf parts are
  // listed. get_payload(decode=True) undoes the transfer encoding but not the charset; base64 then
  // carries those raw bytes through JSON unchanged.
  python.start(kPython, {"-c",
                         "import sys, json, base64\n"
                         "from email import policy\n"
                         "from email.parser import BytesParser\n"
                         "m = BytesParser(policy=policy.default).parsebytes(open(sys.argv[1], 'rb').read())\n"
                         "parts = []\n"
                         "for p in m.walk():\n"
                         "  if p.is_multipart(): continue\n"
                         "  parts.append({'type': p.get_content_type(), 'charset': p.get_content_charset(),\n"
                         "    'data': base64.b64encode(p.get_payload(decode=True)).decode(),\n"
                         "    'defects': len(p.defects)})\n"
                         "print(json.dumps({'parts': parts, 'defects': len(m.defects)}))\n",
                         QString::fromStdString(path)});
  ASSERT_TRUE(python.waitForFinished(30000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  EXPECT_EQ(o["defects"].toInt(), 0);
  QJsonArray parts = o["parts"].toArray();
  ASSERT_EQ(parts.size(), 2);
  // Undoes the base64 added by the script, not one used in the mail, and gives the part's bytes in
  // its own charset.
  auto data = [&](int i) { return QByteArray::fromBase64(parts[i].toObject()["data"].toString().toLatin1()).toStdString(); };
  EXPECT_EQ(parts[0].toObject()["type"].toString(), "text/plain");
  EXPECT_EQ(parts[0].toObject()["charset"].toString(), "utf-8");
  EXPECT_EQ(data(0), greek + "\r\n" + signature);  // the line end before a delimiter belongs to it
  EXPECT_EQ(parts[1].toObject()["type"].toString(), "application/rtf");
  // RTF source holds control words beside the text, so the part is loaded into a document and its
  // plain text compared.
  platform::richtext::RichTextDocument rich;
  rich.SetTextRTF(data(1));
  EXPECT_EQ(rich.Text(), greek + "\r\n" + signature);
}

}  // namespace

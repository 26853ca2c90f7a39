// The network accessories against real servers nobody here wrote, each started on a free
// loopback port by a script in tests/peers and stopped after the test: xinetd's own time
// service, fortune behind xinetd as a quote server, Python's own HTTP server as the update
// server, and (only as root, which may change a system password) Debian's poppassd under xinetd
// for a throwaway account.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpSocket>

#include <chrono>
#include <map>

#include "accessories/AccessoryFixture.h"
#include "accessories/QuoteClient.h"
#include "accessories/frmChangePass.h"
#include "accessories/frmTime.h"
#include "accessories/frmUpdate.h"
#include "composer/MessageEntity.h"
#include "mainwindow/BuildConfig.h"

using orvane::test::WaitUntil;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

// Runs a peer script and reads its KEY=VALUE lines.
std::map<std::string, std::string> RunScript(const QString& script, const QStringList& args, std::string& errors) {
  QProcess p;
  p.start(script, args);
  std::map<std::string, std::string> out;
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    errors = "the script did not finish";
    return out;
  }
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    int eq = line.indexOf('=');
    if (eq > 0) out[line.left(eq).toStdString()] = line.mid(eq + 1).trimmed().toStdString();
  }
  errors = p.readAllStandardError().toStdString();
  if (p.exitCode() != 0) out.clear();
  return out;
}

class PeerTest : public orvane::test::AccessoryTest {
 protected:
  void SetUp() override {
    AccessoryTest::SetUp();
    clock.reset();  // the real clock: the servers tell the real time
  }
  void TearDown() override {
    UpdateServerOverride.reset();
    for (const std::string& dir : started) {
      std::string errors;
      RunScript(XINETD_SCRIPT, {"stop", QString::fromStdString(dir)}, errors);
    }
    AccessoryTest::TearDown();
  }
  // Starts one of the xinetd services; its port (and USER for poppassd).
  std::map<std::string, std::string> Start(const QStringList& args) {
    std::string errors;
    auto out = RunScript(XINETD_SCRIPT, QStringList{"start"} + args, errors);
    EXPECT_TRUE(out.count("PORT")) << errors;
    if (out.count("DIR")) started.push_back(out["DIR"]);
    return out;
  }
  std::vector<std::string> started;
};

TEST_F(PeerTest, TheTimeOfXinetdsTimeServiceAgreesWithThisMachinesClock) {
  auto service = Start({"time"});
  ASSERT_TRUE(service.count("PORT"));
  frmTime& w = ui::SingleInstance<frmTime>();
  w.Show();
  w.txtServer.SetText("127.0.0.1:" + service["PORT"]);
  for (int i = 0; i < 3; ++i) {
    w.Command1.Press();
    ASSERT_TRUE(WaitUntil([&] { return !w.Checking; }, 10000));
    // xinetd reads the very clock this machine runs on: the offset is within a second.
    EXPECT_LE(std::llabs(w.ClockOffset), 1) << w.lblInfo.Caption();
    EXPECT_LT(w.LagMs, 1000);
    if (w.ClockOffset == 0) EXPECT_EQ(w.lblInfo2.Caption(), "Clocks Match");
  }
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_EQ(w.txtServer.ListCount(), 1);
}

// The entries of the fortune file the quote service draws from, as fortune prints them.
std::vector<std::string> FortuneEntries() {
  std::string text = orvane::test::ReadFileBytes("/usr/share/games/fortunes/fortunes");
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\n%\n", at);
    if (end == std::string::npos) end = text.size() - 1;
    out.push_back(text.substr(at, end + 1 - at));
    at = end + 3;
  }
  return out;
}

TEST_F(PeerTest, AFortuneQuoteIsFetchedAndGoesIntoAComposedMessage) {
  auto service = Start({"quote"});
  ASSERT_TRUE(service.count("PORT"));
  const std::vector<std::string> entries = FortuneEntries();
  ASSERT_GT(entries.size(), 10u);
  StoreAccounts({"Outbox", "Home"});
  Store("QuoteServer", "127.0.0.1:" + service["PORT"]);
  frmMain& f = Main();
  for (int i = 0; i < 2; ++i) {
    f.mnuGetQuote_Click();
    ASSERT_TRUE(WaitUntil([&] { return f.sckQuote.State() == platform::net::WinsockState::Closed; }, 10000));
    ASSERT_FALSE(QuoteText.empty());
    EXPECT_NE(std::find(entries.begin(), entries.end(), QuoteText), entries.end()) << QuoteText;
    EntityInput input;
    input.Text = "Today's thought:\r\n%%QUOTE%%\r\nBye";
    input.Quote = QuoteText;
    const std::string body = EntityBody(BuildMessageEntity(input));
    std::string quote = CleanQuote(QuoteText);
    while (!quote.empty() && (quote.back() == '\n' || quote.back() == '\r')) quote.pop_back();
    EXPECT_NE(body.find(quote.substr(0, quote.find("\r\n"))), std::string::npos) << body;
    EXPECT_EQ(body.find("%%QUOTE%%"), std::string::npos);
  }
  EXPECT_TRUE(prompter.Prompts().empty());
}

TEST_F(PeerTest, TheUpdateWindowShowsTheVersionPythonsServerServesUnderEachFraming) {
  QProcess server;
  server.start("/usr/bin/python3", {UPDATE_SCRIPT, "3", "1.10", "Faster checks & <b>plain</b> text."});
  ASSERT_TRUE(server.waitForStarted(10000));
  while (!server.canReadLine() && server.waitForReadyRead(10000)) {
  }
  const std::string line = server.readLine().trimmed().toStdString();
  ASSERT_EQ(line.rfind("PORT=", 0), 0u) << server.readAllStandardError().toStdString();
  UpdateServerOverride = HostAndPort{"127.0.0.1", std::stol(line.substr(5))};
  Store("email", "ann@example.com");
  frmUpdate& w = ui::SingleInstance<frmUpdate>();
  w.Show();
  for (int i = 0; i < 3; ++i) {
    w.lblLBuild.SetCaption("");
    w.lblCon.SetCaption("");
    w.Command1.Press();
    ASSERT_TRUE(WaitUntil([&] { return !w.Checking(); }, 10000));
    EXPECT_EQ(w.lblLBuild.Caption(), "3");
    EXPECT_EQ(w.lblLVersion.Caption(), "1.10");
    EXPECT_EQ(w.lblCon.Caption(), "Faster checks & <b>plain</b> text.");
    EXPECT_EQ(w.lblStat.Caption(), "UPDATE AVAILABLE");
  }
  UpdateServerOverride.reset();
  EXPECT_TRUE(prompter.Prompts().empty());
  server.closeWriteChannel();
  ASSERT_TRUE(server.waitForFinished(10000));
  const std::string expected = std::string("GET /ovupd.asp?build=2&version=0.99&ie4=False&email=ann%40example.com "
                                           "HTTP/1.1 email=ann@example.com host=") + UpdateServerHost + "\n";
  EXPECT_EQ(server.readAllStandardOutput().toStdString(), expected + expected + expected);
}

// A line dialogue with the password service, for what the window does not show: the replies
// themselves.
std::vector<std::string> Dialogue(int port, const std::vector<std::string>& commands) {
  QTcpSocket s;
  s.connectToHost("127.0.0.1", quint16(port));
  std::vector<std::string> replies;
  if (!s.waitForConnected(5000)) return replies;
  auto readLine = [&] {
    while (!s.canReadLine() && s.waitForReadyRead(10000)) {
    }
    replies.push_back(s.readLine().toStdString());
  };
  readLine();
  for (const std::string& c : commands) {
    s.write((c + "\r\n").c_str());
    readLine();
  }
  return replies;
}

TEST_F(PeerTest, PoppassdReallyChangesTheThrowawayAccountsPassword) {
  if (geteuid() != 0) GTEST_SKIP() << "poppassd changes a system password: only root runs this";
  auto service = Start({"poppassd", "Old-pass-4711"});
  ASSERT_TRUE(service.count("USER"));
  const std::string user = service["USER"];
  const int port = std::stoi(service["PORT"]);

  // The replies recorded in the fixture are the real server's.
  auto recorded = RecordedPoppassdReplies();
  std::vector<std::string> wrong = Dialogue(port, {"USER " + user, "PASS not-the-password"});
  ASSERT_EQ(wrong.size(), 3u);
  EXPECT_EQ(wrong[0], recorded["greeting"]);
  EXPECT_EQ(wrong[1], recorded["user"]);
  EXPECT_EQ(wrong[2], recorded["wrong-pass"]);

  frmChangePass& w = ui::SingleInstance<frmChangePass>();
  w.Show();
  w.txtServer.SetText("127.0.0.1");
  w.txtPort.SetText(service["PORT"]);
  w.txtUser.SetText(user);
  auto change = [&](const std::string& old, const std::string& fresh, const std::string& message) {
    w.txtOld.SetText(old);
    w.txtNew.SetText(fresh);
    w.txtConfirm.SetText(fresh);
    prompter.ExpectMsgBox(message, dlg::vbOK);
    w.Command1.Press();
    ASSERT_TRUE(WaitUntil([&] { return prompter.Remaining() == 0; }, 20000)) << message;
  };
  change("Old-pass-4711", "New-pass-0815", "Password Changed Successfully");
  // The old password no longer logs in; the new one does (through PAM, by the service itself).
  change("Old-pass-4711", "Other-pass-1", "ERROR, server said: 500 Old password is incorrect.");
  std::vector<std::string> fresh = Dialogue(port, {"USER " + user, "PASS New-pass-0815"});
  ASSERT_EQ(fresh.size(), 3u);
  EXPECT_EQ(fresh[2], recorded["pass"]);
  change("New-pass-0815", "Third-pass-42", "Password Changed Successfully");
}

}  // namespace

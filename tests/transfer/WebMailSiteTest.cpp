// Checks against a web-mail site on Python's own HTTP server (tests/peers/webmail-site), which
// reads our requests and the log-in form with code nobody here wrote, and frames its pages by
// Content-Length, in chunks and up to its close: every message arrives whole, directly and
// through the proxy form.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include "TransferTestSupport.h"
#include "mainwindow/BuildConfig.h"

namespace {

// Runs whole checks through the main window against a Python child process that plays the web-mail
// site. SetUp starts the script with the case's credentials and reads the port it prints; each
// test then points the account at that port, either through WebMailSiteOverride or through the
// proxy form of the address, and presses Check Mail. The three constants are the texts that must
// end up in the store, byte for byte. Closing the child's standard input tells it to finish, after
// which its output can be read as a complete request log.
const std::string kPlain =
    "From: Ann Sender <ann@example.com>\r\nTo: bob@example.com\r\nSubject: Plain one\r\n"
    "Date: Tue, 25 Dec 2001 10:15:00 -0500\r\n\r\nHello Bob,\r\n\r\n<b>bold</b> & more   end";
const std::string kHtml = "From: Cy <cy@example.com>\r\nSubject: Html two\r\nContent-Type: text/html\r\n\r\n"
                          "<p>Hi &amp; bye</p>\r\n<p>" + std::string(9000, 'x') + "</p>";
// One line of 6 + 2000 * 10 = 20006 characters with no line break, ending in a blank that must
// survive as well.
std::string LongLines() {
  std::string s = "Third ";
  for (int i = 0; i < 2000; ++i) s += "long line ";
  return s;
}
const std::string kThird = "From: Di <di@example.com>\r\nSubject: Plain three\r\n\r\n" + LongLines();

struct SiteCase {
  const char* name;
  // True puts the site's port into the "p@host:port" address; false keeps the service's host name
  // and redirects the connection.
  bool proxy;
  std::string user, password;
};

class WebMailSiteTest : public orvane::test::TransferTest, public ::testing::WithParamInterface<SiteCase> {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    const SiteCase& c = GetParam();
    site.setProgram("/usr/bin/python3");
    site.setArguments({WEBMAIL_SITE_SCRIPT, QString::fromStdString(c.user), QString::fromStdString(c.password),
                       WebMailImageHost});
    site.start();
    ASSERT_TRUE(site.waitForStarted(10000)) << "python3 is needed for the web-mail site";
    // Ends once a full line is there, or when 10 seconds pass without output or the script exits;
    // in the latter cases port stays empty and the assertion below shows the script's error
    // output.
    while (!site.canReadLine() && site.waitForReadyRead(10000)) {
    }
    const std::string line = site.readLine().trimmed().toStdString();
    if (line.rfind("PORT=", 0) == 0) port = line.substr(5);
    ASSERT_FALSE(port.empty()) << site.readAllStandardError().toStdString();
  }
  void TearDown() override {
    site.closeWriteChannel();
    // Also returns false when the test has already waited for the site to end; kill then has
    // nothing to act on.
    if (!site.waitForFinished(5000)) {
      site.kill();
      site.waitForFinished(5000);
    }
    TransferTest::TearDown();
  }
  QProcess site;
  std::string port;
};

TEST_P(WebMailSiteTest, EveryMessageArrivesWhole) {
  const SiteCase& c = GetParam();
  if (c.proxy) {
    f->Text2.SetText("p@127.0.0.1:" + port);
  } else {
    WebMailSiteOverride = HostAndPort{"127.0.0.1", std::stol(port)};
    f->Text2.SetText(WebMailHost);
  }
  f->txtUser.SetText(c.user);
  f->txtPass.SetText(c.password);
  ASSERT_TRUE(RunCheck(30000));
  EXPECT_EQ(Status(), "Messages Transferred");
  // The "<b>bold</b> &" and the three blanks in kPlain are literal text, so they must come through
  // the page clean-up unchanged.
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kPlain, kHtml, kThird}));

  // What the site was asked for, as its own server read the request lines.
  site.closeWriteChannel();
  // The log is complete only after the process has ended, so this wait must come before the output
  // is read.
  ASSERT_TRUE(site.waitForFinished(5000));
  // Through a proxy the request line carries the absolute address, otherwise only the path.
  const std::string prefix = c.proxy ? "http://" + std::string(WebMailHost) : "";
  const std::string listing = prefix + "/cgi-bin/HoTMaiL?disk=192.0.2.10_d42&login=" + c.user +
                              "&f=33792&curmbox=ACTIVE&page=";
  const std::string message = prefix + "/cgi-bin/getmsg?disk=192.0.2.10_d42&msg=";
  std::string lines;
  for (const QByteArray& line : site.readAllStandardOutput().split('\n'))
    if (!line.trimmed().isEmpty()) lines += line.trimmed().toStdString() + "\n";
  // The order matters too: the log-in, then both listing pages, then the messages. The PORT= line
  // is not in the log because SetUp has already read it.
  EXPECT_EQ(lines,
            "POST " + prefix + "/cgi-bin/start\n"
            "GET " + listing + "1\nGET " + listing + "2\n"
            "GET " + message + "p1&start=0&curmbox=ACTIVE\nGET " + message + "h2&start=0&curmbox=ACTIVE\n"
            "GET " + message + "p3&start=0&curmbox=ACTIVE\n");
  // An exception in the script would leave its trace here even if all the messages had arrived.
  EXPECT_EQ(site.readAllStandardError().toStdString(), "");
}

// The site answers a wrong password with its log-in page: that is a failed log-in, not "no new
// mail".
TEST_P(WebMailSiteTest, AWrongPasswordIsAFailedLogIn) {
  const SiteCase& c = GetParam();
  if (c.proxy) {
    f->Text2.SetText("p@127.0.0.1:" + port);
  } else {
    WebMailSiteOverride = HostAndPort{"127.0.0.1", std::stol(port)};
    f->Text2.SetText(WebMailHost);
  }
  f->txtUser.SetText(c.user);
  // The site was started with c.password, so the added "x" makes the log-in wrong in every case.
  f->txtPass.SetText(c.password + "x");
  ASSERT_TRUE(RunCheck(30000));
  EXPECT_EQ(Status(),
            "Error: the web-mail log-in failed: the service showed its log-in page (check the user name and password)");
  EXPECT_TRUE(StoredTexts().empty());
}

// In the last password "&", "=", "+", "%" and the blank all have a meaning in form data; sent
// unescaped, "p&ss w=rd+%" would be split at the "&" and the log-in would fail.
INSTANTIATE_TEST_SUITE_P(Forms, WebMailSiteTest,
                         ::testing::Values(SiteCase{"Direct", false, "bob", "secret"},
                                           SiteCase{"ThroughTheProxy", true, "bob", "secret"},
                                           SiteCase{"ALogInWithAmpersandsAndBlanks", false, "bob", "p&ss w=rd+%"}),
                         [](const ::testing::TestParamInfo<SiteCase>& info) { return std::string(info.param.name); });

}  // namespace

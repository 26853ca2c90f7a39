// The web-mail exchange against a web-mail site in the test process: the log-in, its redirect,
// the listing pages, the placeholders and the message pages, over every HTTP framing and cut
// into pieces; the exact requests; and what a refusal, a stall or a cut connection in each phase
// leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "TransferTestSupport.h"
#include "core/HeaderParser.h"
#include "mainwindow/BuildConfig.h"
#include "platform/clock/Clock.h"
#include "platform/files/Files.h"
#include "support/app/LibraryWriter.h"
#include "transfer/WebMailTestSite.h"
#include "support/app/LockHolder.h"

using namespace std::chrono_literals;
using orvane::test::HttpTestServer;
using orvane::test::WaitUntil;
using orvane::test::WebMailTestSite;
namespace dialogs = platform::dialogs;

namespace {

using Framing = HttpTestServer::Framing;
using Kind = WebMailTestSite::Page;

// Header lines as the program must send them. The request tests compare whole lists of lines with
// these, so a changed word, an extra line or a different order in a request fails them.
const std::string kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword, */*";
const std::string kLanguage = "Accept-Language: en-us";
const std::string kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)";
const std::string kKeep = "Connection: Keep-Alive";

// The texts the mailbox holds for the site's messages.
const std::string kPlainHeader =
    "From: Ann Sender <ann@example.com>\r\nTo: bob@example.com\r\nSubject: first\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500";
// What the page body of PlainMessage has to turn into: the leading line feed and the trailing ones
// are gone, the remaining line feeds are CR LF, the bold tags are dropped, &amp; is decoded, and
// the single &nbsp; comes out as the three blanks before "end".
const std::string kPlainText = kPlainHeader + "\r\n\r\nHello Bob,\r\n\r\nLine two & more   end";
// This message's header says text/html, so its body keeps tags and entities as they came: &amp;
// stays here, while the &lt; and &gt; of the header are decoded. Line feeds become CR LF and the
// last one is dropped.
const std::string kHtmlText =
    "From: Cy <cy@example.com>\r\nSubject: second\r\nContent-Type: text/html\r\n\r\n<p>Hi &amp; bye</p>\r\n<p>x</p>";
// An empty header, the blank line that StoredTexts shows between header and body, and the body
// "HM".
const std::string kPlaceholderText = "\r\n\r\nHM";
const std::string kLogInFailed =
    "Error: the web-mail log-in failed: the service showed its log-in page (check the user name and password)";
const std::string kNotUnderstood =
    "Error: the web-mail service's page was not understood: it is neither a message listing nor a message";

// The body mixes outer blank lines, a tag and two entities on purpose; kPlainText holds the
// result, so the two have to be changed together.
WebMailTestSite::Message PlainMessage() {
  return WebMailTestSite::PlainMessage("m1", "first", "\nHello Bob,\n\n<b>Line</b> two &amp; more&nbsp;end\n\n");
}

// Header and body are given as the page's source has them, with the address escaped and plain line
// feeds. kHtmlText is the stored form of the same message.
WebMailTestSite::Message HtmlMessage() {
  WebMailTestSite::Message m;
  m.Id = "m2";
  m.Subject = "second";
  m.Header = "From: Cy &lt;cy@example.com&gt;\nSubject: second\nContent-Type: text/html";
  m.Body = "<p>Hi &amp; bye</p>\n<p>x</p>\n";
  return m;
}

WebMailTestSite::Message ThirdMessage() { return WebMailTestSite::PlainMessage("m3", "third", "Third body"); }

// The base fixture supplies the form, the prompter, the sound list and RunCheck; this one adds a
// clock moved by hand and the site. A test sets up the site, then calls Direct or Proxy to point
// the account at it, and then runs the check.
class WebMailTest : public orvane::test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    // The clock starts at a fixed time and is moved with Advance, so the two-minute stall limit
    // can be passed without waiting for it.
    clock = std::make_unique<platform::clock::TestClock>(*platform::clock::DateTime::FromParts(2026, 3, 1, 9, 0, 0));
    site = std::make_unique<WebMailTestSite>();
  }
  void TearDown() override {
    // The base goes first, while the site and the clock still exist; those two follow in the
    // reverse order of their creation.
    TransferTest::TearDown();
    site.reset();
    clock.reset();
  }

  // The account checks the site as if it were the service itself, or through it as a proxy.
  void Direct(const std::string& user = "bob", const std::string& password = "secret") {
    // The override redirects the connection to the local port while the form still names the real
    // service, so request lines and Host headers stay what the service would get. It takes the
    // port of the current site, so a test that replaces the site has to call Direct afterwards.
    WebMailSiteOverride = HostAndPort{"127.0.0.1", site->Port()};
    f->Text2.SetText(WebMailHost);
    f->txtUser.SetText(user);
    f->txtPass.SetText(password);
    // The site accepts what was typed into the form. A test that wants the log-in to fail sets
    // another one on the site after this call.
    site->SetLogin(user, password);
  }
  // The site's address goes into the form behind "p@", and no override is set. The site's log-in
  // is not touched either, so it has to accept bob and secret by itself.
  void Proxy() {
    f->Text2.SetText("p@" + site->Address());
    f->txtUser.SetText("bob");
    f->txtPass.SetText("secret");
  }

  // A message stored before the check, which nothing may change.
  void OldMessage() {
    std::string header = "From: old@example.com\r\nSubject: old";
    MessageRecord r = ParseHeaderBlock(header);
    r.Body = "old body";
    // A failed ASSERT leaves this helper but not the test that called it, so the test then runs on
    // without the old message.
    ASSERT_EQ(StoreMessage(1, 0, r), 1);
  }
  // Has to match the header and body that OldMessage stores, joined by a blank line.
  static constexpr const char* kOldText = "From: old@example.com\r\nSubject: old\r\n\r\nold body";

  // Reads the subjects from the index records, not from the message texts, so a test can check
  // that both describe the same messages in the same order.
  static std::vector<std::string> Subjects(long mailbox = 1) {
    std::vector<std::string> s;
    for (const auto& r : OrvaneMsgIO::ReadIndexRecords(OrvaneMsgIO::MailboxFilePath(mailbox, 1))) s.push_back(r.Subject);
    return s;
  }
  // The order of the requests is the order in which the check moved through its phases, so
  // comparing this list also shows that nothing was fetched after a check ended.
  std::vector<Kind> RequestKinds() const {
    std::vector<Kind> kinds;
    for (const auto& r : site->Requests()) kinds.push_back(WebMailTestSite::KindOf(r));
    return kinds;
  }
  // Gives a braced list the vector type that HeaderLines is compared with; the parentheses of the
  // call also keep the commas in the list from splitting the arguments of EXPECT_EQ.
  static std::vector<std::string> Lines(std::initializer_list<std::string> lines) { return lines; }

  std::unique_ptr<platform::clock::TestClock> clock;
  std::unique_ptr<WebMailTestSite> site;
};

// ---- whole checks over every framing -------------------------------------------------------

struct CheckCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and has
  // to be unique in the suite.
  const char* name;
  bool proxy;
  Framing frame;
  // Bytes of data per chunk; the cases that are not chunked leave it at 0.
  std::size_t chunkSize;
  int cutEvery;  // every response in pieces of this many bytes (0: whole, 1: byte by byte)
};

class WebMailChecks : public WebMailTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(WebMailChecks, TheMessagesReplaceTheirPlaceholders) {
  const CheckCase& c = GetParam();
  site->SetMessages({PlainMessage(), HtmlMessage()});
  site->SetRowsPerPage(1);  // the second message is on the listing's second page
  site->SetFraming(c.frame, c.chunkSize);
  if (c.cutEvery > 0) {
    // Copied into the lambda by value, because the site goes on calling the lambda after this
    // block and its local variable are gone.
    const std::size_t every = std::size_t(c.cutEvery);
    site->Server().SetPieces([every](const std::string& bytes) {
      std::vector<std::size_t> cuts;
      // With 5 and a response of 12 bytes the cuts are at 5 and 10, giving pieces of 5, 5 and 2
      // bytes. The end of the response is not a cut, so no empty piece follows.
      for (std::size_t at = every; at < bytes.size(); at += every) cuts.push_back(at);
      return cuts;
    });
  }
  if (c.proxy)
    Proxy();
  else
    Direct();
  OldMessage();
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(Status(), "Messages Transferred");
  // The same texts are expected for all framings: the old message first and unchanged, then the
  // new ones in the order of the listing.
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kOldText, kPlainText, kHtmlText}));
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"old", "first", "second"}));
  EXPECT_EQ(sounds.size(), 1u);  // the account's new-mail sound, once
  // Direct: paths; through a proxy: absolute URLs.
  const std::string prefix = c.proxy ? "http://" + std::string(WebMailHost) : "";
  // Both listing pages are read before the first message page, so all placeholders exist by the
  // time messages are fetched.
  EXPECT_EQ(site->RequestLines(), (std::vector<std::string>{
                                      "POST " + prefix + "/cgi-bin/start HTTP/1.1",
                                      "GET " + prefix + site->ListingPath(1) + " HTTP/1.1",
                                      "GET " + prefix + site->ListingPath(2) + " HTTP/1.1",
                                      "GET " + prefix + WebMailTestSite::MessagePath("m1") + " HTTP/1.1",
                                      "GET " + prefix + WebMailTestSite::MessagePath("m2") + " HTTP/1.1",
                                  }));
  // One connection per page.
  EXPECT_EQ(site->Server().Sessions(), 5);
  // The check has to leave the socket closed and its active flag at zero, or the next check would
  // not start from a clean state.
  EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed);
  EXPECT_EQ(WebMailActive, 0);
}

// In the second case a full chunk takes 12 bytes: 3 for its size line, 7 of data and 2 for the
// line end. As 12 and 5 share no divisor, the cuts wander through every position of a chunk, its
// size line and line ends included. The byte-by-byte case does the same to a page that ends with
// the connection.
INSTANTIATE_TEST_SUITE_P(
    Framings, WebMailChecks,
    ::testing::Values(CheckCase{"DirectContentLength", false, Framing::ContentLength, 0, 0},
                      CheckCase{"DirectChunkedInSmallPieces", false, Framing::Chunked, 7, 5},
                      CheckCase{"DirectChunksOfTheOldSizes", false, Framing::Chunked, 0xffb, 0},
                      CheckCase{"DirectToTheCloseByteByByte", false, Framing::Close, 0, 1},
                      CheckCase{"ProxyContentLengthInPieces", true, Framing::ContentLength, 0, 3},
                      CheckCase{"ProxyChunked", true, Framing::Chunked, 64, 0},
                      CheckCase{"ProxyToTheClose", true, Framing::Close, 0, 0}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// ---- the requests ------------------------------------------------------------------------

TEST_F(WebMailTest, EveryRequestCarriesItsOwnHeaderLinesAndNoneAnnouncesCompression) {
  site->SetMessages({PlainMessage(), HtmlMessage()});
  site->SetRowsPerPage(1);
  // A full URL with blanks after it: the whole address is taken, the blanks are not.
  site->SetLoginRedirect("http://" + std::string(WebMailHost) + site->ListingPath(1) + "  ");
  Direct();
  ASSERT_TRUE(RunCheck());
  auto requests = site->Requests();
  ASSERT_EQ(requests.size(), 5u);
  // The fields in the exact order in which the form is sent; Content-Length below is worked out
  // from this text.
  const std::string body = "login=bob&curmbox=ACTIVE&passwd=secret&enter=Enter&frames=no&js=yes";
  EXPECT_EQ(requests[0].HeaderLines(),
            Lines({kAccept, kLanguage, "Content-Type: application/x-www-form-urlencoded", kAgent,
                   "Host: " + std::string(WebMailHostAddress1), "Content-Length: " + std::to_string(body.size()), kKeep}));
  EXPECT_EQ(requests[0].Body, body);
  // The redirect: only the path on the request line, the second host address, the home page.
  EXPECT_EQ(requests[1].Target, site->ListingPath(1));
  EXPECT_EQ(requests[1].HeaderLines(),
            Lines({kAccept, "Referrer: http://" + std::string(WebMailHost) + "/", kLanguage, kAgent,
                   "Host: " + std::string(WebMailHostAddress2), kKeep}));
  // The second listing page is an ordinary request again: it has no line for the page it came
  // from, and the host's name in place of the address used after the redirect.
  EXPECT_EQ(requests[2].HeaderLines(), Lines({kAccept, kLanguage, kAgent, "Host: " + std::string(WebMailHost), kKeep}));
  for (std::size_t i : {3u, 4u})
    EXPECT_EQ(requests[i].HeaderLines(),
              Lines({kAccept, kLanguage, kAgent, "Host: " + std::string(WebMailHostAddress1), kKeep}))
        << i;
  // Header gives an empty string for a line that is not there. The search through the raw request
  // also finds the word under any other header name.
  for (const auto& r : requests) {
    EXPECT_EQ(r.Header("Accept-Encoding"), "");
    EXPECT_EQ(r.Raw.find("gzip"), std::string::npos);
  }
}

// A blank becomes +, & becomes %26 and % becomes %25, so "bob & co" grows from 8 to 10 characters
// and "p&ss word%" from 10 to 14. Counting the typed text would make Content-Length too small, and
// the server would cut the body short.
TEST_F(WebMailTest, ALogInWithAmpersandsAndBlanksIsFormEncodedAndCountedEncoded) {
  site->SetMessages({PlainMessage()});
  Direct("bob & co", "p&ss word%");
  ASSERT_TRUE(RunCheck());
  auto requests = site->Requests();
  ASSERT_FALSE(requests.empty());
  const std::string body = "login=bob+%26+co&curmbox=ACTIVE&passwd=p%26ss+word%25&enter=Enter&frames=no&js=yes";
  EXPECT_EQ(requests[0].Body, body);
  EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(body.size()));
  // The site read the log-in as it was typed: the listing and the message followed.
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kPlainText}));
  EXPECT_EQ(Status(), "Messages Transferred");
}

TEST_F(WebMailTest, AContinueResendsTheRequestAndAMessagePageGetsTheCookie) {
  site->SetMessages({PlainMessage()});
  bool loginContinued = false, messageContinued = false;
  site->OnResponse([&](const HttpTestServer::Request& r, HttpTestServer::Response& response) {
    // There is one flag for the log-in and one for message pages, so both get a single "100" on
    // their first request and the real page on the next. Listing requests pass through unchanged.
    bool& continued = WebMailTestSite::KindOf(r) == Kind::Login ? loginContinued : messageContinued;
    if (WebMailTestSite::KindOf(r) == Kind::Listing || continued) return;
    continued = true;
    // The "100" alone: the page comes as the answer to the request sent after it.
    response = HttpTestServer::Bytes("HTTP/1.1 100 Continue\r\n\r\n");
  });
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kPlainText}));
  auto requests = site->Requests();
  std::vector<std::string> cookies;
  int logins = 0;
  for (const auto& r : requests) {
    if (WebMailTestSite::KindOf(r) == Kind::Login) ++logins;
    // A message request without a cookie is skipped here; the full comparison is for the one sent
    // again after the "100".
    if (WebMailTestSite::KindOf(r) == Kind::Message && !r.Header("Cookie").empty()) {
      EXPECT_EQ(r.HeaderLines(), Lines({kAccept, kLanguage, kAgent, "Host: " + std::string(WebMailHost), kKeep,
                                        "Cookie: SITESERVER=ID=" + std::string(WebMailCookieId)}));
      cookies.push_back(r.Header("Cookie"));
    }
  }
  EXPECT_EQ(logins, 2);  // the log-in went again after its "100"
  // One message was asked for twice, and just one of the two requests carried the cookie.
  EXPECT_EQ(cookies.size(), 1u);
}

// ---- the listing ---------------------------------------------------------------------------

TEST_F(WebMailTest, NoNewMessagesStoresNothingAndSaysDone) {
  site->SetMessages({PlainMessage()});
  // The site still has a message to offer; the count on the page alone has to end the check,
  // before any placeholder is stored.
  site->SetCountText("no");
  Direct();
  OldMessage();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(), "Done checking mail");
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kOldText}));
  EXPECT_EQ(RequestKinds(), (std::vector<Kind>{Kind::Login, Kind::Listing}));
  EXPECT_TRUE(sounds.empty());
}

TEST_F(WebMailTest, AFailedLogInComesBackAsTheWelcomePageAndFetchesNothing) {
  site->SetMessages({PlainMessage()});
  Direct();
  // Has to come after Direct, which gives the site the same log-in as the form.
  site->SetLogin("bob", "other");
  ASSERT_TRUE(RunCheck());
  // Not "no new mail": the log-in failed.
  EXPECT_EQ(Status(), kLogInFailed);
  EXPECT_TRUE(StoredTexts().empty());
  // The welcome page came as the answer to the log-in itself, so not even the listing may be
  // requested.
  EXPECT_EQ(RequestKinds(), (std::vector<Kind>{Kind::Login}));
}

TEST_F(WebMailTest, ThreeAnnouncedAndTwoListedGiveTwoPlaceholdersAndTwoPages) {
  site->SetMessages({PlainMessage(), HtmlMessage()});
  // The count promises one more than the listing has rows. The rows decide how many placeholders
  // are stored, and the missing third message is not an error.
  site->SetCountText("3");
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kPlainText, kHtmlText}));
  EXPECT_EQ(RequestKinds(), (std::vector<Kind>{Kind::Login, Kind::Listing, Kind::Message, Kind::Message}));
  EXPECT_EQ(Status(), "Messages Transferred");
}

TEST_F(WebMailTest, OldMessagesOnTheListingAreNotFetched) {
  auto old = ThirdMessage();
  old.New = false;
  // The old message is listed first, so taking the first row because one message is new would
  // fetch the wrong one.
  site->SetMessages({old, PlainMessage()});
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kPlainText}));
}

TEST_F(WebMailTest, APlaceholderHoldsTheListedSubjectAndHmUntilItsPageCame) {
  auto m = PlainMessage();
  // The subject is stored as the listing has it, with its entity not decoded, as the index check
  // below shows.
  m.Subject = "Lunch &amp; more";
  site->SetMessages({m});
  site->OnResponse([](const HttpTestServer::Request& r, HttpTestServer::Response& response) {
    if (WebMailTestSite::KindOf(r) == Kind::Message) response = HttpTestServer::Stall();
  });
  Direct();
  f->cmdCheckMail_Click();
  // The third request is the one for the message, which gets no answer. Placeholders are stored
  // before the first message page is asked for, so the mailbox can be looked at while the check
  // hangs.
  ASSERT_TRUE(WaitUntil([&] { return RequestKinds().size() == 3; }));
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kPlaceholderText}));
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"Lunch &amp; more"}));
  MessageRecord placeholder;
  ASSERT_TRUE(LoadMessage(1, 0, placeholder, false));
  EXPECT_EQ(placeholder.Body, "HM");
  // While a check runs the button that started it cancels it, so the second click below ends the
  // check and does not start another.
  EXPECT_EQ(f->cmdCheckMail.Caption(), "&Cancel");
  // Cancel leaves it as it is.
  f->cmdCheckMail_Click();
  EXPECT_EQ(Status(), "Cancelled");
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kPlaceholderText}));
}

// The count is spoken in three sounds: "youhave", the number, "newmessages". The first check finds
// nothing and still speaks a 0, without the account's own sound; the second plays that sound first
// and then speaks a 2.
TEST_F(WebMailTest, TheSpokenCountSaysHowManyWereStored) {
  const std::string folder = ProgramDataDir + "sounds/";
  platform::files::CreateFolderPath(folder);
  // Only this sound file is created; the number and the closing words are expected in the list
  // without files of their own.
  orvane::test::WriteFileBytes(folder + "youhave.wav", "RIFF");
  SaveRegSetting("SayMsgs", "1");
  SaveRegSetting("EvenNone", "1");
  AccountSoundFile = "/sounds/new.wav";
  Direct();
  site->SetMessages({PlainMessage(), HtmlMessage()});
  site->SetCountText("no");
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(sounds, (std::vector<std::string>{folder + "youhave.wav", folder + "0.wav", folder + "newmessages.wav"}));
  // Without this the sounds of the first check would stand in front of those of the second.
  sounds.clear();
  // Takes back the "no", so the listing announces its two messages again.
  site->SetCountText(std::nullopt);
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(sounds, (std::vector<std::string>{"/sounds/new.wav", folder + "youhave.wav", folder + "2.wav",
                                              folder + "newmessages.wav"}));
}

// ---- placeholders are found by their store id ---------------------------------------------

TEST_F(WebMailTest, AMessageDeletedDuringTheCheckGetsNoTextAndTheOthersGetTheirOwn) {
  site->SetMessages({PlainMessage(), HtmlMessage(), ThirdMessage()});
  OldMessage();
  // While the first page is fetched the user deletes the old message (every placeholder moves
  // up) and the second message's placeholder.
  site->OnResponse([&](const HttpTestServer::Request& r, HttpTestServer::Response&) {
    // The request for the first message comes after all placeholders are stored and before its
    // text is, which is the moment when a position remembered from earlier would go wrong.
    if (r.Target == WebMailTestSite::MessagePath("m1")) {
      // At this point the old message is at 0 and the three placeholders are at 1, 2 and 3, so 2
      // is the second message. The higher position goes first, because deleting 0 moves the others
      // up. What is left is the first message at 0 and the third at 1.
      DeleteMessage(1, 2, false);
      DeleteMessage(1, 0, false);
    }
  });
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"first", "third"}));
  auto texts = StoredTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kPlainText);
  EXPECT_NE(texts[1].find("Third body"), std::string::npos);
  // The deleted placeholder's page was never asked for.
  EXPECT_EQ(RequestKinds(), (std::vector<Kind>{Kind::Login, Kind::Listing, Kind::Message, Kind::Message}));
}

// A check of many messages while another program adds to the same mailbox the documented way
// (from the listing on, through the placeholders' stores and the pages): every placeholder gets
// its own message's text, and every message of the other program is there once, whole.
TEST_F(WebMailTest, ACheckBesideAProgramAddingLosesNoneOfEither) {
  constexpr int kNew = 80, kOthers = 250;
  std::vector<WebMailTestSite::Message> messages;
  for (int i = 0; i < kNew; ++i)
    messages.push_back(WebMailTestSite::PlainMessage("w" + std::to_string(i), "web " + std::to_string(i),
                                                     "Web body " + std::to_string(i)));
  site->SetMessages(messages);
  Direct();
  // The other process waits for Go before it adds anything. It returns the number of adds that
  // failed, which Finish is compared with below.
  orvane::test::SecondProcess other([] {
    int failed = 0;
    for (int i = 0; i < kOthers; ++i) {
      failed += orvane::test::AddTheLibrarysWay(1, i) ? 0 : 1;
      // The short pause spreads the adds over the check, so they meet the placeholder stores as
      // well as the message stores.
      std::this_thread::sleep_for(100us);
    }
    return failed;
  });
  ASSERT_TRUE(other.Started());
  // The listing request is the last moment before placeholders are stored, so both programs write
  // from here on.
  site->OnResponse([&](const HttpTestServer::Request& r, HttpTestServer::Response&) {
    if (WebMailTestSite::KindOf(r) == Kind::Listing) other.Go();
  });
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(other.Finish(), 0);
  EXPECT_EQ(Status(), "Messages Transferred");

  EXPECT_EQ(GetMessageCount(1), kNew + kOthers);
  EXPECT_EQ(orvane::test::OthersLost(1, kOthers), 0);
  const auto texts = orvane::test::TextsBySubject(1);
  int wrong = 0;
  for (int i = 0; i < kNew; ++i) {
    auto [from, to] = texts.equal_range("web " + std::to_string(i));
    // The subject has to occur exactly once, and the text has to end right after its number. "Web
    // body " is 9 characters, so for message 1 the size must be its position plus 10; the text of
    // message 10 also contains "Web body 1" but is one longer. The distance is tested first, so an
    // empty range is never read.
    const bool whole = std::distance(from, to) == 1 && from->second.find("\r\n\r\nWeb body " + std::to_string(i)) !=
                                                           std::string::npos &&
                       from->second.size() == from->second.find("Web body ") + 9 + std::to_string(i).size();
    wrong += whole ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0);
}

// ---- a mailbox another program holds -----------------------------------------------------

// Another program holds the mailbox's lock for longer than the program waits, from before the
// listing or from the first message page on: the check ends at its first store that waits,
// fetches nothing more, says why, and the mailbox keeps what it had (and the placeholders).
TEST_F(WebMailTest, AHeldMailboxEndsTheCheckAtItsFirstStoreAndSaysWhy) {
  const std::string why =
      "A message could not be stored in the mailbox (another program is writing to this mailbox); the check was "
      "ended";
  for (bool fromTheStart : {true, false}) {
    SCOPED_TRACE(fromTheStart ? "from the start" : "from the first page");
    // Both rounds have to start from an empty mailbox: the files go, and so does what the store
    // remembers about them, before the old message is stored again.
    platform::files::DeleteFile(MailboxFilePath(1, 1));
    platform::files::DeleteFile(MailboxFilePath(1, 2));
    OrvaneMsgIO::ForgetStoreState();
    OldMessage();
    // A new site starts with an empty request log, so the second round does not count the requests
    // of the first.
    site = std::make_unique<WebMailTestSite>();
    site->SetMessages({PlainMessage(), HtmlMessage(), ThirdMessage()});
    std::unique_ptr<orvane::test::OtherProgramHoldingLock> other;
    // Taken after OldMessage, which has to store into the same mailbox itself.
    if (fromTheStart) other = std::make_unique<orvane::test::OtherProgramHoldingLock>(MailboxFilePath(1, 1));
    site->OnResponse([&](const HttpTestServer::Request& r, HttpTestServer::Response&) {
      // In the second round the lock is taken when the first message page is asked for, so the
      // three placeholders are already stored and the first message text is the store that has to
      // wait.
      if (!other && r.Target == WebMailTestSite::MessagePath("m1"))
        other = std::make_unique<orvane::test::OtherProgramHoldingLock>(MailboxFilePath(1, 1));
    });
    Direct();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunCheck());
    // The limit covers the whole check, the wait for the lock included, so waiting again for the
    // remaining messages would not go unnoticed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    // The lock must still be held when the check has ended; otherwise the status could not have
    // come from a mailbox that stayed locked.
    ASSERT_TRUE(other && other->Held());
    // Released before the stored texts are read back.
    other.reset();
    EXPECT_EQ(Status(), why);
    if (fromTheStart) {
      EXPECT_EQ(RequestKinds(), (std::vector<Kind>{Kind::Login, Kind::Listing}));
      EXPECT_EQ(StoredTexts(), std::vector<std::string>{kOldText});
    } else {
      EXPECT_EQ(RequestKinds(), (std::vector<Kind>{Kind::Login, Kind::Listing, Kind::Message}));
      EXPECT_EQ(StoredTexts(),
                (std::vector<std::string>{kOldText, kPlaceholderText, kPlaceholderText, kPlaceholderText}));
    }
  }
}

// ---- caps ----------------------------------------------------------------------------------

TEST_F(WebMailTest, MoreThanTenThousandNewMessagesEndTheCheckWithAMessage) {
  site->SetMessages({PlainMessage()});
  // The first number above the limit. The site has just one message, so the announced count alone
  // ends the check.
  site->SetCountText("10001");
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(),
            "The web-mail service lists more than 10000 new messages, more than one check fetches; nothing was fetched");
  EXPECT_TRUE(StoredTexts().empty());
}

// 120 old messages at one per page make 120 pages, and the announced new message is on none of
// them, so the check keeps turning pages until the limit stops it.
TEST_F(WebMailTest, MoreThanAHundredListingPagesEndTheCheckWithAMessage) {
  std::vector<WebMailTestSite::Message> old;
  for (int i = 0; i < 120; ++i) {
    auto m = WebMailTestSite::PlainMessage("o" + std::to_string(i), "old", "x");
    m.New = false;
    old.push_back(m);
  }
  site->SetMessages(old);
  site->SetRowsPerPage(1);
  site->SetCountText("1");
  Direct();
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(Status(), "The web-mail listing has more than 100 pages; the check was ended");
  EXPECT_EQ(RequestKinds().size(), 101u);  // the log-in and a hundred pages
  EXPECT_TRUE(StoredTexts().empty());
}

TEST_F(WebMailTest, APageOverSixteenMegabytesEndsTheCheckWithAMessage) {
  site->SetMessages({PlainMessage()});
  site->OnResponse([](const HttpTestServer::Request& r, HttpTestServer::Response& response) {
    if (WebMailTestSite::KindOf(r) == Kind::Listing)
      response = HttpTestServer::Bytes("HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n<html>");
  });
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(), "A web-mail page was larger than 16 MB; the check was ended");
  EXPECT_TRUE(StoredTexts().empty());
}

TEST_F(WebMailTest, ARedirectLoopEndsTheCheck) {
  site->SetMessages({PlainMessage()});
  site->SetLoginRedirect("/cgi-bin/start?again");
  site->OnResponse([](const HttpTestServer::Request& r, HttpTestServer::Response& response) {
    // The log-in itself is a POST and still gets the site's normal redirect. The GET that follows
    // is sent back to its own address each time, which closes the loop.
    if (r.Method == "GET" && WebMailTestSite::KindOf(r) == Kind::Login) response = HttpTestServer::Redirect(r.Target);
  });
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(), "The web-mail server redirected more than 10 times for one page; the check was ended");
}

TEST_F(WebMailTest, EndlessContinuesEndTheCheck) {
  // Every request gets this answer, so the site needs no messages: the check cannot get beyond the
  // log-in.
  site->OnResponse([](const HttpTestServer::Request&, HttpTestServer::Response& response) {
    response = HttpTestServer::Bytes("HTTP/1.1 100 Continue\r\n\r\n");
  });
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(), "The web-mail server answered \"100 Continue\" again and again; the check was ended");
  EXPECT_EQ(site->Requests().size(), 11u);  // the log-in and ten times again
}

TEST_F(WebMailTest, ARedirectToASecureAddressEndsTheCheckWithAMessage) {
  site->SetMessages({PlainMessage()});
  site->SetLoginRedirect("https://" + std::string(WebMailHost) + "/cgi-bin/HoTMaiL");
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(), "The web-mail server redirected to a secure (https) address, which this program cannot fetch");
  EXPECT_TRUE(StoredTexts().empty());
}

// Where a redirect may send the check: only to an http address with a readable host and port,
// and straight to the service only to its own hosts.
TEST_F(WebMailTest, ARedirectGoesOnlyToAReadableHttpAddressOfTheService) {
  const std::string listing = site->ListingPath(1);
  const std::string service = WebMailHost;
  const std::string unreadable = "The web-mail server redirected to an address that cannot be read; the check was ended";
  // One redirect and its outcome. A refused one has to end the check with the log-in as its single
  // request; a followed one has to bring the message in as usual.
  struct Case {
    std::string location;
    bool proxy;
    std::string status;         // "" : followed, the check ends as usual
    std::string secondRequest;  // the target of the request after the log-in, when followed
  } cases[] = {
      {"http://" + service + listing, false, "", listing},
      {"http://" + service + ":8080" + listing, false, "", listing},
      {"http://" + std::string(WebMailHostAddress2) + listing, false, "", listing},
      {"//" + service + listing, false, "", listing},
      {"http://evil.example.org" + listing, false,
       "The web-mail server redirected to another host (evil.example.org), which this program does not follow; the "
       "check was ended", ""},
      {"http://127.0.0.1:" + std::to_string(site->Port()) + listing, false,
       "The web-mail server redirected to another host (127.0.0.1), which this program does not follow; the check "
       "was ended", ""},
      {"http://[::1]:25/", false,
       "The web-mail server redirected to another host (::1), which this program does not follow; the check was "
       "ended", ""},
      // Through the proxy the proxy decides, and the request line names the new host.
      {"http://evil.example.org:8080" + listing, true, "", "http://evil.example.org:8080" + listing},
      {"http://" + service + ":80x" + listing, false, unreadable, ""},
      {"http://user@" + service + listing, false, unreadable, ""},
      {"http://" + service + "%0d%0aX-Injected:%201" + listing, true, unreadable, ""},
      {"http://" + service + "\rX-Injected: 1" + listing, false,
       "The web-mail server's answer could not be read; the check was ended", ""},
      {"ftp://" + service + listing, false,
       "The web-mail server redirected to an address that is not http; the check was ended", ""},
      {"javascript:alert(1)", false,
       "The web-mail server redirected to an address that is not http; the check was ended", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    // Each case gets its own data folder and site, so its mailbox starts empty and its request log
    // holds nothing from the case before.
    UserDataDir = orvane::test::MakeTempDir("user") + "/";
    site = std::make_unique<WebMailTestSite>();
    site->SetMessages({PlainMessage()});
    site->SetLoginRedirect(c.location);
    // Direct sets the override and Proxy does not, so one left from an earlier case would still be
    // in force in a proxy case.
    WebMailSiteOverride.reset();
    if (c.proxy)
      Proxy();
    else
      Direct();
    ASSERT_TRUE(RunCheck());
    const auto requests = site->Requests();
    if (c.status.empty()) {
      EXPECT_EQ(Status(), "Messages Transferred");
      EXPECT_EQ(StoredTexts(), (std::vector<std::string>{kPlainText}));
      // Guards the access to the second request below; a failed ASSERT ends the test at this
      // point.
      ASSERT_GE(requests.size(), 2u);
      EXPECT_EQ(requests[1].Target, c.secondRequest);
    } else {
      EXPECT_EQ(Status(), c.status);
      EXPECT_TRUE(StoredTexts().empty());
      EXPECT_EQ(requests.size(), 1u);
    }
    // Some locations carry a line break, plain or percent-encoded, with a header line after it.
    // None of that may turn up as a header of a request.
    for (const auto& r : requests) EXPECT_EQ(r.Header("X-Injected"), "");
  }
}

TEST_F(WebMailTest, AServerErrorIsFatalLikeARefusal) {
  site->SetMessages({PlainMessage()});
  site->OnResponse([](const HttpTestServer::Request& r, HttpTestServer::Response& response) {
    if (WebMailTestSite::KindOf(r) == Kind::Listing) response = HttpTestServer::Status(500, "Internal Server Error");
  });
  Direct();
  // The answer to the error box has to be queued before the check runs, since the box opens during
  // it.
  prompter.ExpectMsgBox(dialogs::vbOK);
  ASSERT_TRUE(RunCheck());
  orvane::test::ExpectAllPromptsAnswered(prompter);
  EXPECT_EQ(Status(), "Error: the web-mail server answered 500 Internal Server Error");
  EXPECT_TRUE(StoredTexts().empty());
}

// ---- pages without their markers -----------------------------------------------------------

struct UnreadableCase {
  const char* name;
  Kind page;           // the page that is changed
  std::string from;    // what in it is replaced (the last time it occurs)
  std::string to;
  std::string status;  // what the check ends with
  // The mailbox afterwards, in order; empty when the check ended before it stored a placeholder.
  std::vector<std::string> stored;
};

class WebMailUnreadablePages : public WebMailTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(WebMailUnreadablePages, EndTheCheckWithAStatusAndKeepThePlaceholder) {
  const UnreadableCase& c = GetParam();
  site->SetMessages({PlainMessage(), HtmlMessage()});
  site->OnResponse([&](const HttpTestServer::Request& r, HttpTestServer::Response& response) {
    // The page of the second message is left alone, so the cases that damage a message page also
    // show whether the check goes on to the next message.
    if (WebMailTestSite::KindOf(r) != c.page || r.Target.find("m2") != std::string::npos) return;
    // Searching from the end changes the last row of a listing and leaves the rows before it
    // readable. A text that is not found leaves the page as it was.
    const std::size_t at = response.Body.rfind(c.from);
    if (at != std::string::npos) response.Body.replace(at, c.from.size(), c.to);
  });
  Direct();
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(StoredTexts(), c.stored);
  EXPECT_EQ(WebMailActive, 0);
}

// A message page without its marker costs just that message, and the check goes on; the log-in
// page in place of a message ends it, and both placeholders stay. In the error page case the title
// is reported with its entity decoded and without the carriage return inside it.
INSTANTIATE_TEST_SUITE_P(
    Pages, WebMailUnreadablePages,
    ::testing::Values(
        UnreadableCase{"CountNotANumber", Kind::Listing, " 2 new", " several new",
                       "The web-mail listing could not be read: it gives no number of new messages", {}},
        // The rows before it are fetched.
        UnreadableCase{"LastRowWithoutItsLink", Kind::Listing, "/cgi-bin/getmsg?disk=", "/cgi-bin/other?disk=",
                       "Messages Transferred (the listing could not be read in full)", {kPlainText}},
        UnreadableCase{"MessagePageWithoutPre", Kind::Message, "<pre>", "<div>",
                       "Messages Transferred (1 message page(s) could not be read)", {kPlaceholderText, kHtmlText}},
        // Pages that are no listing end the check with an error, not with "no new mail".
        UnreadableCase{"ListingIsTheLogInPage", Kind::Listing, "Hotmail - Inbox", "Hotmail - Welcome", kLogInFailed, {}},
        UnreadableCase{"ListingIsAnErrorPage", Kind::Listing, "<title>Hotmail - Inbox</title>",
                       "<title>Hotmail - System &amp; Error\r</title>",
                       "Error: the web-mail service answered with an error page (Hotmail - System & Error)", {}},
        UnreadableCase{"ListingIsAnotherPage", Kind::Listing, " messages, ", " letters, ", kNotUnderstood, {}},
        // The session is gone: the rest is not fetched, the placeholders stay.
        UnreadableCase{"MessagePageIsTheLogInPage", Kind::Message, "<title>Hotmail - first</title></head>\n<body>\n<table><tr><td><tt><pre>",
                       "<title>Hotmail - Welcome</title></head>\n<body>\n", kLogInFailed,
                       {kPlaceholderText, kPlaceholderText}},
        // A message whose subject makes its page's title read like an error page is a message.
        UnreadableCase{"MessageTitledLikeAnErrorPage", Kind::Message, "<title>Hotmail - first</title>",
                       "<title>Hotmail - Error</title>", "Messages Transferred", {kPlainText, kHtmlText}}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// ---- faults in every phase -----------------------------------------------------------------

enum class Phase { Login, Listing, NextPage, SecondMessage };
// Refused is an error answer, Stall no answer at all, Drop a connection closed before any answer
// and DropInside one closed partway through it. The last two have different status texts.
enum class Fault { Refused, Stall, Drop, DropInside };

struct FaultCase {
  Phase phase;
  Fault fault;
};

// The arrays follow the order of the enumerators and are indexed by their values, so a new
// enumerator needs its entry at the same place. A stall on the second listing page is named
// "StallAtNextPage".
std::string Name(const FaultCase& c) {
  const char* phases[] = {"Login", "Listing", "NextPage", "SecondMessage"};
  const char* faults[] = {"Refused", "Stall", "Drop", "DropInside"};
  return std::string(faults[int(c.fault)]) + "At" + phases[int(c.phase)];
}

std::vector<FaultCase> AllFaults() {
  std::vector<FaultCase> all;
  // Pairs four phases with four faults, which gives 16 cases.
  for (Phase p : {Phase::Login, Phase::Listing, Phase::NextPage, Phase::SecondMessage})
    for (Fault f : {Fault::Refused, Fault::Stall, Fault::Drop, Fault::DropInside}) all.push_back({p, f});
  return all;
}

class WebMailFaults : public WebMailTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WebMailFaults, TheStatusSaysSoAndOnlyTheFetchedMessagesChange) {
  const FaultCase c = GetParam();
  // The blank and the & are changed when the form is encoded, but "Pa55" is not, so searching for
  // it finds the password both as typed and as sent.
  const std::string password = "Pa55 &word";
  site->SetMessages({PlainMessage(), HtmlMessage(), ThirdMessage()});
  // Three messages at two per page, so a second listing page exists for the NextPage phase.
  site->SetRowsPerPage(2);
  bool faulted = false;
  site->OnResponse([&](const HttpTestServer::Request& r, HttpTestServer::Response& response) {
    const std::string path = WebMailTestSite::PathOf(r.Target);
    bool here = false;
    switch (c.phase) {
      case Phase::Login: here = WebMailTestSite::KindOf(r) == Kind::Login; break;
      case Phase::Listing: here = path == site->ListingPath(1); break;
      case Phase::NextPage: here = path == site->ListingPath(2); break;
      case Phase::SecondMessage: here = path == WebMailTestSite::MessagePath("m2"); break;
    }
    // The fault happens once, at the first matching request; later ones would get the normal page.
    if (!here || faulted) return;
    faulted = true;
    switch (c.fault) {
      // The server echoes what it was sent, the password too.
      case Fault::Refused: response = HttpTestServer::Status(403, "Forbidden", "<html>no: " + r.Raw + "</html>"); break;
      case Fault::Stall: response = HttpTestServer::Stall(); break;
      case Fault::Drop: response = HttpTestServer::Drop(); break;
      case Fault::DropInside: response.Kind = HttpTestServer::Response::Fault::DropInside; response.DropAt = 20; break;
    }
  });
  Direct("bob", password);
  OldMessage();
  // A refusal is the one fault here that opens a message box, so an answer is queued for that case
  // alone.
  if (c.fault == Fault::Refused) prompter.ExpectMsgBox(dialogs::vbOK);

  // The check is started by hand and not with RunCheck, because the stall case has to act while it
  // is still running.
  f->cmdCheckMail_Click();
  if (c.fault == Fault::Stall) {
    ASSERT_TRUE(WaitUntil([&] { return faulted; }));
    // The condition never comes true: this is a short wait on purpose, and its result is ignored.
    WaitUntil([] { return false; }, 30);
    // The test clock has not moved yet, so this first look must leave the check running.
    f->Transfer.CheckForStall();
    EXPECT_TRUE(Running());
    // One second more than the 2 minutes that the status names.
    clock->Advance(121s);
    f->Transfer.CheckForStall();
  }
  ASSERT_TRUE(WaitUntil([&] { return !Running(); }, 15000));
  ASSERT_TRUE(faulted);
  orvane::test::ExpectAllPromptsAnswered(prompter);

  // The number the error box shows after "HotStat #": 2 while message pages are fetched, 0 in the
  // phases before.
  const int mode = c.phase == Phase::SecondMessage ? 2 : 0;
  switch (c.fault) {
    case Fault::Refused: {
      EXPECT_EQ(Status(), "Error: the web-mail server answered 403 Forbidden");
      ASSERT_EQ(PromptTexts().size(), 1u);
      const std::string box = PromptTexts()[0];
      // Searching backwards from position 0 can match only at the very start, so this tests how
      // the box begins. The rest holds the address and the answer and is checked piece by piece.
      EXPECT_EQ(box.rfind("Fatal Hotmail error, server gave error code #403 HotStat #" + std::to_string(mode) +
                              " CurrURL: ",
                          0),
                0u)
          << box;
      EXPECT_NE(box.find(" Full HotBuff: HTTP/1.1 403 Forbidden"), std::string::npos) << box;
      // The 403 page echoes the whole request, so at the log-in the answer contains the password.
      // The box has to show the answer without it.
      EXPECT_EQ(box.find("Pa55"), std::string::npos) << box;
      break;
    }
    case Fault::Stall:
      EXPECT_EQ(Status(), "The mail server did not answer for 2 minutes; the connection was closed");
      break;
    case Fault::Drop:
      EXPECT_EQ(Status(), "The web-mail server closed the connection without answering");
      break;
    case Fault::DropInside:
      EXPECT_EQ(Status(), "The web-mail server closed the connection before the page was complete");
      break;
  }
  EXPECT_EQ(Status().find("Pa55"), std::string::npos);
  EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed);
  EXPECT_EQ(f->IdleMinutes, 0);

  // The old message stays; the messages whose pages came are stored; the others keep "HM".
  std::vector<std::string> expected{kOldText};
  // The two rows of the first listing page already have their placeholders when the second page
  // fails; the third message was not seen yet. In the Login and Listing phases nothing is added to
  // the old message.
  if (c.phase == Phase::NextPage) expected.insert(expected.end(), {kPlaceholderText, kPlaceholderText});
  if (c.phase == Phase::SecondMessage)
    expected.insert(expected.end(), {kPlainText, kPlaceholderText, kPlaceholderText});
  EXPECT_EQ(StoredTexts(), expected);
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, WebMailFaults, ::testing::ValuesIn(AllFaults()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return Name(info.param); });

TEST_F(WebMailTest, AConnectionThatCannotBeMadeEndsTheCheck) {
  site->SetMessages({PlainMessage()});
  Direct();
  // Nothing listens there.
  std::uint16_t port = 0;
  {
    WebMailTestSite gone;
    // The port was in use by a site that is destroyed at the end of the block, so a connection to
    // it finds no listener.
    port = gone.Port();
  }
  // Has to follow Direct, which would set the override back to the running site.
  WebMailSiteOverride = HostAndPort{"127.0.0.1", port};
  prompter.ExpectMsgBox(dialogs::vbOK);
  ASSERT_TRUE(RunCheck());
  orvane::test::ExpectAllPromptsAnswered(prompter);
  // Only the beginning is compared, because the error number and its text come from the failed
  // connection.
  EXPECT_EQ(Status().rfind("Error #", 0), 0u) << Status();
  EXPECT_TRUE(StoredTexts().empty());
}

}  // namespace

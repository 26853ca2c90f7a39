// The web-mail exchange, state 40: the service's pages over HTTP/1.1. One connection per page:
// the log-in POST and the redirects it answers with, the listing pages (one placeholder record
// with the body "HM" per new message), then one page per new message, whose text replaces its
// placeholder.
//
// What keeps it sound:
// - a response is read by its HTTP framing (Content-Length, chunked, or the server's close)
//   and judged only when it is whole; the page's markers are looked for in the page alone;
// - a placeholder is found again by its store id, so a message deleted or moved meanwhile
//   never receives another message's text;
// - a redirect and a further listing page are steps of their own, run by the next connection's
//   events (its request waits in webPending_ while ReconnectPending is -1), not waits inside a
//   handler; every step that waits for the server is bounded by the watchdog, and every way the
//   exchange can fail ends it with a status text;
// - the password is never shown: the error box leaves it out of what it quotes.
//
// Check Mail calls StartWebMailCheck with the address part when it is the web-mail or the proxy
// form. While WebMailActive is -1 the Connect event calls WebMailConnect, every piece of data
// goes to WebMailStep, and a close by the server comes to WebMailClosed.
#include <algorithm>
#include <cctype>

#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/ui/Keys.h"
#include "transfer/TransferEngine.h"
#include "transfer/WebMailPage.h"

std::string HttpBuffer;
std::optional<HostAndPort> WebMailSiteOverride;

namespace {

// Request header lines. Accept-Encoding is not sent: nothing here decodes gzip or deflate.
constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, */*\r\n";
constexpr const char* kLanguage = "Accept-Language: en-us\r\n";
constexpr const char* kForm = "Content-Type: application/x-www-form-urlencoded\r\n";
constexpr const char* kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows NT)\r\n";
constexpr const char* kKeep = "Connection: Keep-Alive\r\n";

constexpr const char* kHex = "0123456789ABCDEF";

std::string Percent(unsigned char c) { return std::string{'%', kHex[c >> 4], kHex[c & 15]}; }

// application/x-www-form-urlencoded (HTML 2.0): letters and digits as they are, blanks as "+",
// every other byte as %XX.
std::string FormEncoded(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out += char(c);
    else if (c == ' ')
      out += '+';
    else
      out += Percent(c);
  }
  return out;
}

// A path from a page or a redirect, fit for the request line: a blank, a control character or
// a line end in it would end the line early and send the rest as header lines of its own.
std::string RequestTarget(const std::string& path) {
  std::string out;
  for (unsigned char c : path) out += c <= 0x20 || c >= 0x7F ? Percent(c) : std::string(1, char(c));
  return out;
}

std::string HomeAddress() { return "http://" + std::string(WebMailHost) + "/"; }

std::string Authority(const HostAndPort& at) { return UrlAuthority(at, 80); }

std::string HostLine(const char* host) { return "Host: " + std::string(host) + "\r\n"; }

std::string LoginRequest(const std::string& prefix, const std::string& user, const std::string& password) {
  const std::string body = "login=" + FormEncoded(user) + "&curmbox=ACTIVE&passwd=" + FormEncoded(password) +
                           "&enter=Enter&frames=no&js=yes";
  return "POST " + RequestTarget(prefix + "/cgi-bin/start") + " HTTP/1.1\r\n" + kAccept + kLanguage + kForm + kAgent +
         HostLine(WebMailHostAddress1) + "Content-Length: " + std::to_string(body.size()) + "\r\n" + kKeep + "\r\n" +
         body;
}

std::string MessagePageRequest(const std::string& prefix, const std::string& path, bool afterContinue) {
  return "GET " + RequestTarget(prefix + path) + " HTTP/1.1\r\n" + kAccept + kLanguage + kAgent +
         HostLine(afterContinue ? WebMailHost : WebMailHostAddress1) + kKeep +
         (afterContinue ? "Cookie: SITESERVER=ID=" + std::string(WebMailCookieId) + "\r\n" : std::string()) + "\r\n";
}

std::string RedirectRequest(const std::string& target) {
  return "GET " + RequestTarget(target) + " HTTP/1.1\r\n" + kAccept + "Referrer: " + HomeAddress() + "\r\n" +
         kLanguage + kAgent + HostLine(WebMailHostAddress2) + kKeep + "\r\n";
}

std::string NextPageRequest(const std::string& prefix, const std::string& path) {
  return "GET " + RequestTarget(prefix + path) + " HTTP/1.1\r\n" + kAccept + kLanguage + kAgent +
         HostLine(WebMailHost) + kKeep + "\r\n";
}

std::string FailureText(HttpResponseReader::Failure why) {
  using Failure = HttpResponseReader::Failure;
  switch (why) {
    case Failure::NotHttp:
      return "The web-mail server's answer is not HTTP; the check was ended";
    case Failure::TooLarge:
      return "A web-mail page was larger than 16 MB; the check was ended";
    case Failure::Closed:
      return "The web-mail server closed the connection without answering";
    case Failure::Truncated:
      return "The web-mail server closed the connection before the page was complete";
    case Failure::BadFraming:
    case Failure::None:
      break;
  }
  return "The web-mail server's answer could not be read; the check was ended";
}

// A redirect's address begins with a scheme ("http:", "https:", "ftp:" ...): its length, else 0.
std::size_t SchemeLength(const std::string& target) {
  if (target.empty() || !std::isalpha((unsigned char)target[0])) return 0;
  for (std::size_t i = 1; i < target.size(); ++i) {
    const unsigned char c = (unsigned char)target[i];
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// What the service's pages say when they are not what the check waits for.
constexpr const char* kLogInFailed =
    "Error: the web-mail log-in failed: the service showed its log-in page (check the user name and password)";
constexpr const char* kNotUnderstood =
    "Error: the web-mail service's page was not understood: it is neither a message listing nor a message";

std::string ErrorPageText(const std::string& page) {
  const std::string title = WebMailPageTitle(page);
  return "Error: the web-mail service answered with an error page" + (title.empty() ? "" : " (" + title + ")");
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// ---- the start ----------------------------------------------------------------------------

void TransferEngine::StartWebMailCheck(const std::string& addressPart) {
  std::optional<HostAndPort> server = WebMailServerOf(addressPart);
  if (!server || CheckedMailbox() < 0) {
    SetStatus("The server address is not valid");
    return;
  }
  webDirect_ = LowerCase(addressPart) == LowerCase(WebMailHost);
  webProxy_ = *server;
  webOrigin_ = HostAndPort{WebMailHost, webDirect_ ? server->Port : 80};
  webPath_ = "/cgi-bin/start";
  webPending_.clear();
  webRedirects_ = webContinues_ = 0;
  webListingPages_ = 0;
  webListingOpen_ = webListingCut_ = false;
  webCurrent_ = 0;
  webStored_ = webUnreadable_ = webNotStored_ = 0;
  WebMsgUrls.clear();
  WebNewCount = 0;
  ReconnectPending = 0;
  WebMailActive = -1;
  ProtocolState = Protocol::WebMail;
  WebMode = 0;
  f_.SetMousePointer(platform::ui::vbArrowHourglass);
  SetStatus(LoadInterfaceText(112));
  f_.cmdCheckMail.SetCaption(LoadInterfaceText(102));
  WebMailConnectSocket();
  BeginExchange();
}

// Every page is fetched on a connection of its own: straight to the service's host, or to the
// proxy.
void TransferEngine::WebMailConnectSocket() {
  platform::net::Winsock& socket = f_.Winsock1;
  HostAndPort to = webDirect_ ? webOrigin_ : webProxy_;
  if (WebMailSiteOverride) to = *WebMailSiteOverride;
  socket.Close();
  socket.SetLocalPort(0);
  socket.SetRemoteHost(to.Host);
  socket.SetRemotePort(to.Port);
  http_.Reset();
  HttpBuffer.clear();
  webContinues_ = 0;
  socket.Connect();
}

// Request paths through a proxy are absolute URLs.
std::string TransferEngine::WebMailPrefix() const { return webDirect_ ? std::string() : "http://" + Authority(webOrigin_); }

void TransferEngine::WebMailSend(const std::string& request) {
  f_.Winsock1.SendData(request);
  LastHttpRequest = request;
}

// ---- the socket's events --------------------------------------------------------------------

void TransferEngine::WebMailConnect() {
  SetProgress(50);
  if (ReconnectPending == -1) {
    // A redirect or a further listing page: its own request.
    ReconnectPending = 0;
    std::string request;
    request.swap(webPending_);
    WebMailSend(request);
    return;
  }
  if (WebMode == 0)
    WebMailSend(LoginRequest(WebMailPrefix(), CheckUser, CheckPassword));
  else if (WebMode == 2)
    WebMailSend(MessagePageRequest(WebMailPrefix(), webPath_, false));
}

void TransferEngine::WebMailStep(const std::string& piece, unsigned long long connection) {
  SetStatus(LoadInterfaceText(WebMode == 2 ? 106 : 104));
  HttpBuffer += piece;
  http_.Feed(piece);
  WebMailResponse(connection);
}

void TransferEngine::WebMailClosed() {
  if (!ExchangeRunning()) return;
  http_.PeerClosed();
  WebMailResponse(f_.Winsock1.ConnectionId());
}

void TransferEngine::WebMailResponse(unsigned long long connection) {
  using Event = HttpResponseReader::Event;
  for (;;) {
    if (!StillOurs(connection) || !ExchangeRunning()) return;
    switch (http_.Next()) {
      case Event::NeedMore:
        return;
      case Event::Interim:
        HttpBuffer.erase(0, std::min(HttpBuffer.size(), http_.InterimSize()));
        if (http_.Status() != 100) continue;
        if (++webContinues_ > kMaxContinues) {
          WebMailEnd("The web-mail server answered \"100 Continue\" again and again; the check was ended");
          return;
        }
        WebMailContinue();
        continue;
      case Event::Headers:
        if (http_.Status() >= 200 && http_.Status() < 300) continue;
        if (IsRedirect(http_.Status()))
          WebMailRedirect();
        else
          WebMailFatal(connection);
        return;
      case Event::Complete:
        WebMailPageComplete();
        return;
      case Event::Failed:
        WebMailEnd(FailureText(http_.FailureKind()));
        return;
    }
  }
}

// "100": the request again; on a message page with the session cookie.
void TransferEngine::WebMailContinue() {
  if (WebMode == 0)
    WebMailSend(LastHttpRequest);
  else if (WebMode == 2)
    WebMailSend(MessagePageRequest(WebMailPrefix(), webPath_, true));
}

void TransferEngine::WebMailRedirect() {
  // The address runs to the line end; blanks around it are not part of it.
  std::string target = ReplaceNoCase(http_.Header("Location").value_or(""), "&amp;", "&");
  if (target.empty()) {
    WebMailEnd("The web-mail server sent a redirect without an address; the check was ended");
    return;
  }
  if (++webRedirects_ > kMaxRedirects) {
    WebMailEnd("The web-mail server redirected more than " + std::to_string(kMaxRedirects) +
               " times for one page; the check was ended");
    return;
  }
  // Only what follows "#" is no part of the address asked for.
  target = target.substr(0, target.find('#'));
  std::string path;
  std::string rest;  // the authority and what follows it, for an absolute address
  bool absolute = false;
  if (const std::size_t scheme = SchemeLength(target)) {
    const std::string name = LowerCase(target.substr(0, scheme));
    if (name == "https") {
      WebMailEnd("The web-mail server redirected to a secure (https) address, which this program cannot fetch");
      return;
    }
    if (name != "http" || target.compare(scheme + 1, 2, "//") != 0) {
      WebMailEnd("The web-mail server redirected to an address that is not http; the check was ended");
      return;
    }
    rest = target.substr(scheme + 3);
    absolute = true;
  } else if (target.compare(0, 2, "//") == 0) {
    rest = target.substr(2);
    absolute = true;
  }
  if (absolute) {
    const std::size_t end = rest.find_first_of("/?");
    std::optional<HostAndPort> host = ParseUrlAuthority(rest.substr(0, end), 80);
    if (!host) {
      WebMailEnd("The web-mail server redirected to an address that cannot be read; the check was ended");
      return;
    }
    // Straight to the service, a redirect goes to its own hosts only; through the proxy the
    // proxy decides.
    if (webDirect_ && !IsWebMailServiceHost(host->Host)) {
      WebMailEnd("The web-mail server redirected to another host (" + host->Host +
                 "), which this program does not follow; the check was ended");
      return;
    }
    webOrigin_ = *host;
    path = end == std::string::npos ? "/" : rest.substr(end);
    if (path[0] == '?') path = "/" + path;
  } else if (target[0] == '/') {
    path = target;
  } else {
    // Relative to the folder of the page that redirected.
    std::string folder = webPath_.substr(0, webPath_.find('?'));
    folder = folder.substr(0, folder.rfind('/') + 1);
    path = (folder.empty() ? "/" : folder) + target;
  }
  webPath_ = path;
  webPending_ = RedirectRequest(webDirect_ ? path : "http://" + Authority(webOrigin_) + path);
  ReconnectPending = -1;
  WebMailConnectSocket();
}

// The password is left out of whatever is shown: the passwd field's value, and the password
// itself wherever it stands (a server may echo it).
std::string TransferEngine::WebMailWithoutPassword(const std::string& text) const {
  std::string out = text;
  for (std::size_t at = 0; (at = FindNoCase(out, "passwd=", at)) != std::string::npos;) {
    at += 7;
    std::size_t end = out.find_first_of("& \r\n", at);
    out.erase(at, (end == std::string::npos ? out.size() : end) - at);
  }
  for (const std::string& secret : {CheckPassword, FormEncoded(CheckPassword)}) {
    if (secret.empty()) continue;
    for (std::size_t at = 0; (at = out.find(secret, at)) != std::string::npos;) out.erase(at, secret.size());
  }
  return out;
}

// An error status (4xx, and any other answer that is neither a page nor a redirect).
void TransferEngine::WebMailFatal(unsigned long long connection) {
  const std::string code = http_.StatusLine().substr(9, 3);
  const std::string answer = WebMailWithoutPassword(http_.StatusLine().substr(9));
  // What came so far, the password left out before it is cut to what a box holds.
  constexpr std::size_t kShown = 4096;
  std::string received = WebMailWithoutPassword(HttpBuffer);
  if (received.size() > kShown) received = received.substr(0, kShown) + "...";
  // Nothing more of this answer is read: the connection ends before the box, which waits for
  // the user as long as they like.
  f_.Winsock1.Close();
  HttpBuffer.clear();
  http_.Reset();
  connection = f_.Winsock1.ConnectionId();
  Ask("Fatal Hotmail error, server gave error code #" + code + " HotStat #" + std::to_string(WebMode) +
          " CurrURL: " + WebMailWithoutPassword(LastHttpRequest) + " Full HotBuff: " + received,
      platform::dialogs::vbOKOnly);
  // Cancelled while the box was open, or another exchange started: nothing more to do.
  if (!StillOurs(connection) || !ExchangeRunning()) return;
  // Check Mail cancels the running exchange.
  CheckMail();
  SetStatus("Error: the web-mail server answered " + answer);
}

void TransferEngine::WebMailPageComplete() {
  f_.Winsock1.Close();
  HttpBuffer = http_.TakeBody();
  http_.Reset();
  f_.IdleMinutes = 0;
  webRedirects_ = 0;
  ParseWebMailPage(WebMode);
}

void TransferEngine::WebMailEnd(const std::string& status) {
  WebMailActive = 0;
  webListingOpen_ = false;
  ReconnectPending = 0;
  http_.Reset();
  HttpBuffer.clear();
  EndWithStatus(status);
}

// ---- the pages ------------------------------------------------------------------------------

void TransferEngine::ParseWebMailPage(std::uint8_t& phase) {
  std::string page;
  page.swap(HttpBuffer);
  try {
    if (phase == 0)
      WebMailListing(page);
    else if (phase == 2)
      WebMailMessagePage(page);
  } catch (...) {
    WebMailEnd("The web-mail page could not be read; the check was ended");
  }
}

void TransferEngine::WebMailListing(const std::string& page) {
  WebMailActive = 0;
  const long mailbox = CheckedMailbox();
  switch (WebMailPageKindOf(page)) {
    case WebMailPageKind::LogIn:
      WebMailEnd(kLogInFailed);
      return;
    case WebMailPageKind::Error:
      WebMailEnd(ErrorPageText(page));
      return;
    case WebMailPageKind::Other:
      WebMailEnd(kNotUnderstood);
      return;
    case WebMailPageKind::Listing:
      break;
  }
  if (!webListingOpen_) {
    webListingPages_ = 1;
    std::optional<long long> count = WebMailNewCount(page);
    if (!count) {
      WebMailEnd("The web-mail listing could not be read: it gives no number of new messages");
      return;
    }
    if (*count > kMaxNewMessages) {
      WebMailEnd("The web-mail service lists more than " + std::to_string(kMaxNewMessages) +
                 " new messages, more than one check fetches; nothing was fetched");
      return;
    }
    WebNewCount = std::int16_t(*count);
    SetProgress(100);
    if (WebNewCount == 0) {
      ShowDoneStatus = true;
      if (GetRegSetting("SayMsgs") == "1") AnnounceNewMail(0);
      EndTransfer();
      return;
    }
    MsgIndex = std::int32_t(GetMessageCount(mailbox));
    WebMsgUrls.clear();
    PlaySoundFile(AccountSoundFile);
    webListingOpen_ = true;
  }
  std::size_t from = 0;
  while (WebMsgUrls.size() < std::size_t(WebNewCount)) {
    WebMailRow row = FindNewMessageRow(page, from, WebMailImageHost);
    if (row.Result == WebMailRow::Kind::NoMore) {
      std::optional<std::string> next = NextListingPagePath(page);
      if (!next) break;
      if (webListingPages_ >= kMaxListingPages) {
        WebMailEnd("The web-mail listing has more than " + std::to_string(kMaxListingPages) +
                   " pages; the check was ended");
        return;
      }
      ++webListingPages_;
      WebMailNextListingPage(*next);
      return;
    }
    if (row.Result == WebMailRow::Kind::Broken) {
      webListingCut_ = true;
      break;
    }
    MessageRecord placeholder;
    placeholder.Subject = row.Subject;
    placeholder.Body = "HM";
    placeholder.DateReceived = platform::clock::Now();
    // A new record, known from now on by its store id: other programs may add or delete meanwhile.
    std::string placeholderId;
    OrvaneMsgIO::ForgetLockProblem();
    if (OrvaneMsgIO::StoreMessageWithResult(mailbox, OrvaneMsgIO::kNewMessage, placeholder, false, "U",
                                            &placeholderId) != OrvaneMsgIO::StoreResult::Stored) {
      const std::string why = OrvaneMsgIO::TakeLockProblem();
      WebMailEnd("A message could not be stored in the mailbox (" +
                 (why.empty() ? std::string("the disk may be full, or the mail folder cannot be written") : why) +
                 "); the check was ended");
      return;
    }
    WebMsgUrls.push_back({placeholderId, row.Path});
    from = row.Next;
  }
  webListingOpen_ = false;
  if (WebMsgUrls.empty()) {
    if (webListingCut_) {
      WebMailEnd("The web-mail listing could not be read; nothing was fetched");
      return;
    }
    // Announced, but not one of them listed.
    ShowDoneStatus = true;
    if (GetRegSetting("SayMsgs") == "1") AnnounceNewMail(0);
    EndTransfer();
    return;
  }
  WebMode = 2;
  webCurrent_ = 0;
  SetProgress(0);
  WebMailFetchMessage();
}

void TransferEngine::WebMailNextListingPage(const std::string& path) {
  WebMailActive = -1;
  webPath_ = path;
  webPending_ = NextPageRequest(WebMailPrefix(), path);
  ReconnectPending = -1;
  WebMailConnectSocket();
}

long TransferEngine::WebMailPlaceholderPosition(const std::string& storeId) const {
  if (storeId.empty()) return -1;
  const OrvaneMsgIO::MailboxIndex index = OrvaneMsgIO::ReadAllEmailInfo(CheckedMailbox());
  for (std::size_t i = 0; i < index.Records.size(); ++i)
    if (index.Records[i].Readable && index.Records[i].StoreId == storeId) return long(i);
  return -1;
}

// The page of the next placeholder still in the mailbox (one the user deleted or moved is
// passed over), or the end.
void TransferEngine::WebMailFetchMessage() {
  long position = -1;
  while (webCurrent_ < WebMsgUrls.size() &&
         (position = WebMailPlaceholderPosition(WebMsgUrls[webCurrent_].StoreId)) < 0)
    ++webCurrent_;
  if (webCurrent_ >= WebMsgUrls.size()) {
    WebMailFinish();
    return;
  }
  MsgIndex = std::int32_t(position);
  f_.Winsock1.Close();
  WebMailActive = -1;
  f_.SetMousePointer(platform::ui::vbArrowHourglass);
  SetStatus(LoadInterfaceText(112));
  f_.cmdCheckMail.SetCaption(LoadInterfaceText(102));
  WebMode = 2;
  webPath_ = WebMsgUrls[webCurrent_].Path;
  webRedirects_ = 0;
  WebMailConnectSocket();
}

void TransferEngine::WebMailMessagePage(const std::string& page) {
  WebMailActive = 0;
  if (webCurrent_ < WebMsgUrls.size()) {
    std::optional<MessageRecord> msg = ParseMessagePage(page);
    if (!msg) {
      // No message: the log-in page (the session is gone) or an error page ends the check, as
      // the pages still to come would say the same. Its placeholder stays.
      switch (WebMailPageKindOf(page)) {
        case WebMailPageKind::LogIn:
          WebMailEnd(kLogInFailed);
          return;
        case WebMailPageKind::Error:
          WebMailEnd(ErrorPageText(page));
          return;
        default:
          break;
      }
      ++webUnreadable_;
    } else {
      // The placeholder wherever it is now, found under the mailbox's lock; gone (the user
      // deleted or moved it), the text goes nowhere else.
      msg->DateReceived = platform::clock::Now();
      OrvaneMsgIO::ReplaceTarget placeholder;
      placeholder.StoreId = WebMsgUrls[webCurrent_].StoreId;
      OrvaneMsgIO::ForgetLockProblem();
      switch (OrvaneMsgIO::ReplaceMessage(CheckedMailbox(), placeholder, *msg)) {
        case OrvaneMsgIO::StoreResult::Stored:
          ++webStored_;
          break;
        case OrvaneMsgIO::StoreResult::TargetGone:
          break;
        default:
          ++webNotStored_;
          // A mailbox that cannot be locked ends the check: every later store would wait for it.
          if (const std::string why = OrvaneMsgIO::TakeLockProblem(); !why.empty()) {
            WebMailEnd("A message could not be stored in the mailbox (" + why + "); the check was ended");
            return;
          }
          break;
      }
    }
    ++webCurrent_;
  }
  WebMailFetchMessage();
}

void TransferEngine::WebMailFinish() {
  f_.Winsock1.Close();
  std::string status = LoadInterfaceText(110);
  std::vector<std::string> problems;
  if (webListingCut_) problems.push_back("the listing could not be read in full");
  if (webUnreadable_) problems.push_back(std::to_string(webUnreadable_) + " message page(s) could not be read");
  if (webNotStored_) problems.push_back(std::to_string(webNotStored_) + " message(s) could not be stored");
  for (std::size_t i = 0; i < problems.size(); ++i) status += (i == 0 ? " (" : "; ") + problems[i];
  if (!problems.empty()) status += ")";
  SetStatus(status);
  WebMailActive = 0;
  // The signals count the messages this check stored.
  if (GetRegSetting("SayMsgs") == "1") AnnounceNewMail(std::int16_t(webStored_));
  f_.IdleMinutes = 0;
  EndTransfer();
}

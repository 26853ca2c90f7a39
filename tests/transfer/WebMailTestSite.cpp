/*
 * Plays a small web-mail site for tests, answering requests from an account and a message list
 * kept in memory. The handler set in the constructor passes a request to Respond, which sorts it
 * by path, reads its query or form fields and builds a page, a redirect or a 404; the hook may
 * then change the response. Links in the pages come from ListingPath and MessagePath, so they lead
 * back to paths that KindOf knows. Respond reads the settings anew for each request, so a setter
 * affects the responses made after it.
 */
#include "transfer/WebMailTestSite.h"

#include <algorithm>

#include "mainwindow/BuildConfig.h"

namespace orvane::test {

namespace {

constexpr const char* kDisk = "192.0.2.10_d42";

// The "&" put in front lets the first field match like the others and keeps "page" from matching
// inside a longer name. For "msg" in "?disk=d&msg=m1&start=0" the match is at 7 and the value runs
// from 12 up to the "&" at 14, giving "m1". The value is not decoded, and an absent field reads
// like an empty one.
std::string QueryField(const std::string& path, const std::string& name) {
  std::size_t q = path.find('?');
  if (q == std::string::npos) return "";
  std::string query = "&" + path.substr(q + 1);
  std::size_t at = query.find("&" + name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 2;
  return query.substr(at, query.find('&', at) - at);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FormDecoded(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '+') {
      out += ' ';
    } else if (value[i] == '%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 && HexDigit(value[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, an "A". A "%" without two hex digits after it fails the test
      // above and stays as it is.
      out += char(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::optional<std::string> FormField(const std::string& body, const std::string& name) {
  std::string all = "&" + body;
  std::size_t at = all.find("&" + name + "=");
  if (at == std::string::npos) return std::nullopt;
  at += name.size() + 2;
  // The value is cut out before it is decoded, so an encoded "&" (%26) does not end it.
  return FormDecoded(all.substr(at, all.find('&', at) - at));
}

WebMailTestSite::WebMailTestSite() {
  // The handler keeps this, so the site must stay at its address while the server can call it. The
  // hook runs last and can override the framing too.
  server_.OnRequest([this](const HttpTestServer::Request& request) {
    HttpTestServer::Response response = Respond(request);
    if (hook_) hook_(request, response);
    return response;
  });
}

void WebMailTestSite::SetLogin(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
}
void WebMailTestSite::SetMessages(std::vector<Message> messages) { messages_ = std::move(messages); }
// ListingPage divides by this number, so it is at least 1.
void WebMailTestSite::SetRowsPerPage(int rows) { rowsPerPage_ = std::max(1, rows); }
void WebMailTestSite::SetCountText(std::optional<std::string> text) { countText_ = std::move(text); }
void WebMailTestSite::SetLoginRedirect(std::string location) { loginRedirect_ = std::move(location); }
void WebMailTestSite::SetFraming(HttpTestServer::Framing frame, std::size_t chunkSize) {
  frame_ = frame;
  chunkSize_ = chunkSize;
}
void WebMailTestSite::OnResponse(std::function<void(const HttpTestServer::Request&, HttpTestServer::Response&)> hook) {
  hook_ = std::move(hook);
}

std::string WebMailTestSite::PathOf(const std::string& target) {
  if (target.rfind("http://", 0) != 0) return target;
  std::size_t slash = target.find('/', 7);
  return slash == std::string::npos ? "/" : target.substr(slash);
}

WebMailTestSite::Page WebMailTestSite::KindOf(const HttpTestServer::Request& request) {
  const std::string path = PathOf(request.Target);
  if (path.rfind("/cgi-bin/start", 0) == 0) return Page::Login;
  if (path.rfind("/cgi-bin/HoTMaiL", 0) == 0) return Page::Listing;
  if (path.rfind("/cgi-bin/getmsg", 0) == 0) return Page::Message;
  return Page::Other;
}

std::vector<std::string> WebMailTestSite::RequestLines() const {
  std::vector<std::string> lines;
  for (const auto& r : server_.Requests()) lines.push_back(r.Method + " " + r.Target + " " + r.Version);
  return lines;
}

std::string WebMailTestSite::ListingPath(int page) const {
  return "/cgi-bin/HoTMaiL?disk=" + std::string(kDisk) + "&login=" + user_ + "&f=33792&curmbox=ACTIVE&page=" +
         std::to_string(page);
}

std::string WebMailTestSite::MessagePath(const std::string& id) {
  // The id goes in unencoded and QueryField reads it undecoded, so the two agree as long as it
  // holds no "&".
  return "/cgi-bin/getmsg?disk=" + std::string(kDisk) + "&msg=" + id + "&start=0&curmbox=ACTIVE";
}

std::string WebMailTestSite::WelcomePage() {
  return "<html>\n<head><title>Hotmail - Welcome</title></head>\n<body>\n"
         "<form method=post action=\"/cgi-bin/start\">Login name: <input name=login> Password: "
         "<input type=password name=passwd></form>\n</body>\n</html>\n";
}

std::string WebMailTestSite::ListingPage(int page) const {
  const int newCount = int(std::count_if(messages_.begin(), messages_.end(), [](const Message& m) { return m.New; }));
  // Rounds up: 41 messages at 20 a page give 60 / 20 = 3 pages. An empty mailbox still has one
  // page.
  const int pages = std::max(1, int((messages_.size() + std::size_t(rowsPerPage_) - 1) / std::size_t(rowsPerPage_)));
  std::string out = "<html>\n<head><title>Hotmail - Inbox</title></head>\n<body>\n<table><tr><td>Inbox: " +
                    std::to_string(messages_.size()) + " messages, " +
                    (countText_ ? *countText_ : std::to_string(newCount)) + " new</td></tr></table>\n<table>\n";
  // Page 2 at 20 rows starts at index 20. A page past the last gets no rows and no link.
  const std::size_t first = std::size_t(page - 1) * std::size_t(rowsPerPage_);
  for (std::size_t i = first; i < messages_.size() && i < first + std::size_t(rowsPerPage_); ++i) {
    const Message& m = messages_[i];
    out += "<tr><td><img src=\"http://" + std::string(WebMailImageHost) + (m.New ? "/newmail.gif" : "/oldmail.gif") +
           "\" width=16 height=16></td><td><a href=\"" + MessagePath(m.Id) + "\">Ann Sender</a></td><td>&nbsp;" +
           "ann@example.com&nbsp;</td><td>&nbsp;" + m.Subject + "&nbsp;</td><td>&nbsp;12/25/01&nbsp;</td></tr>\n";
  }
  out += "</table>\n<p>Page " + std::to_string(page) + " of " + std::to_string(pages);
  if (page < pages) out += " | <a href=\"" + ListingPath(page + 1) + "\">Next Page</a>";
  out += "</p>\n</body>\n</html>\n";
  return out;
}

std::string WebMailTestSite::MessagePage(const Message& m) const {
  // Subject, header and body go in without escaping, so the caller passes them as HTML.
  return "<html>\n<head><title>Hotmail - " + m.Subject + "</title></head>\n<body>\n<table><tr><td><tt><pre>\n" +
         m.Header + "\n</pre></tt></td></tr><tr><td><blockquote>" + m.Body +
         "</blockquote></td></tr><tr><td><a href=\"" + ListingPath(1) + "\">Back to Inbox</a></td></tr></table>\n"
         "</body>\n</html>\n";
}

WebMailTestSite::Message WebMailTestSite::PlainMessage(const std::string& id, const std::string& subject,
                                                       const std::string& bodyHtml) {
  Message m;
  m.Id = id;
  m.Subject = subject;
  m.Header = "From: Ann Sender &lt;ann@example.com&gt;  <a href=\"/cgi-bin/addresses?add=ann\">Save Address</a>"
             " to Addresses\nTo: bob@example.com\nSubject: " + subject +
             "\nDate: Tue, 25 Dec 2001 10:15:00 -0500";
  m.Body = bodyHtml;
  return m;
}

HttpTestServer::Response WebMailTestSite::Respond(const HttpTestServer::Request& request) const {
  HttpTestServer::Response response;
  const std::string path = PathOf(request.Target);
  switch (KindOf(request)) {
    case Page::Login: {
      // An absent field is nullopt, which equals no string, so both fields must be present and
      // match. Other requests to this path get the form.
      if (request.Method == "POST" && FormField(request.Body, "login") == user_ &&
          FormField(request.Body, "passwd") == password_) {
        std::string location = loginRedirect_ ? *loginRedirect_ : "http://" + std::string(WebMailHost) + ListingPath(1);
        std::string escaped;
        // The default address goes out with "&amp;" for each "&", so the client meets HTML
        // escaping in it; an address set by the test is sent unchanged.
        for (char c : location) escaped += c == '&' && !loginRedirect_ ? std::string("&amp;") : std::string(1, c);
        response = HttpTestServer::Redirect(escaped);
      } else {
        response = HttpTestServer::Page(WelcomePage());
      }
      break;
    }
    case Page::Listing: {
      std::string page = QueryField(path, "page");
      response = HttpTestServer::Page(ListingPage(page.empty() ? 1 : std::stoi(page)));
      break;
    }
    case Page::Message: {
      const std::string id = QueryField(path, "msg");
      auto it = std::find_if(messages_.begin(), messages_.end(), [&](const Message& m) { return m.Id == id; });
      if (it == messages_.end()) return HttpTestServer::Status(404, "Not Found", "<html>no such message</html>");
      response = HttpTestServer::Page(MessagePage(*it));
      break;
    }
    case Page::Other:
      return HttpTestServer::Status(404, "Not Found", "<html>not found</html>");
  }
  // The chosen framing applies to successful pages; a redirect keeps its own, and the 404 answers
  // have already returned.
  if (response.Status >= 200 && response.Status < 300) {
    response.Frame = frame_;
    response.ChunkSize = chunkSize_;
  }
  return response;
}

}  // namespace orvane::test

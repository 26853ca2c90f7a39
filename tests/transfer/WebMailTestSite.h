#pragma once
// A web-mail site of the shape the engine reads, on an HttpTestServer: the log-in form
// (/cgi-bin/start) answers a good log-in with a redirect to the listing and a bad one with the
// log-in page; the listing (/cgi-bin/HoTMaiL) shows a fixed number of rows per page with a
// "Next Page" link, the new messages marked with the new-mail icon; each message has a page
// (/cgi-bin/getmsg) with its header in <pre> and its body between the body cells. Requests may
// name the site by an absolute URL, as through a proxy. A test may change any response before
// it goes (faults, other framings) and act when a request comes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "transfer/HttpTestServer.h"

namespace orvane::test {

class WebMailTestSite {
 public:
  struct Message {
    std::string Id;        // in the address of its page
    std::string Subject;   // as the listing's subject cell shows it
    std::string Header;    // the header lines as the page shows them (HTML), LF line ends
    std::string Body;      // what the page holds between its body cells (HTML)
    bool New = true;
  };
  enum class Page { Login, Listing, Message, Other };

  WebMailTestSite();

  HttpTestServer& Server() { return server_; }
  std::uint16_t Port() const { return server_.Port(); }
  std::string Address() const { return server_.Address(); }

  // The account (defaults "bob" and "secret").
  void SetLogin(const std::string& user, const std::string& password);
  void SetMessages(std::vector<Message> messages);
  std::vector<Message>& Messages() { return messages_; }
  void SetRowsPerPage(int rows);
  // The text between "messages, " and "new" on the listing (the number of new ones when unset).
  void SetCountText(std::optional<std::string> text);
  // Where the log-in redirects to (a full URL to the listing when unset).
  void SetLoginRedirect(std::string location);
  // How every page goes on the wire.
  void SetFraming(HttpTestServer::Framing frame, std::size_t chunkSize = 0);
  // Called with every request and the response made for it, which it may change.
  void OnResponse(std::function<void(const HttpTestServer::Request&, HttpTestServer::Response&)> hook);

  // What a request asks for.
  static Page KindOf(const HttpTestServer::Request& request);
  // The path of a request target (an absolute URL loses its scheme and host).
  static std::string PathOf(const std::string& target);
  std::vector<HttpTestServer::Request> Requests() const { return server_.Requests(); }
  // The request lines, in order.
  std::vector<std::string> RequestLines() const;

  // The pages as the site writes them.
  std::string ListingPage(int page) const;  // 1 for the first
  std::string MessagePage(const Message& message) const;
  static std::string WelcomePage();
  std::string ListingPath(int page) const;
  static std::string MessagePath(const std::string& id);

  // A plain message: a header with From, To, Subject and Date, and the body as the page shows it.
  static Message PlainMessage(const std::string& id, const std::string& subject, const std::string& bodyHtml);

 private:
  HttpTestServer::Response Respond(const HttpTestServer::Request& request) const;

  HttpTestServer server_;
  std::string user_ = "bob", password_ = "secret";
  std::vector<Message> messages_;
  int rowsPerPage_ = 20;
  std::optional<std::string> countText_;
  std::optional<std::string> loginRedirect_;
  HttpTestServer::Framing frame_ = HttpTestServer::Framing::ContentLength;
  std::size_t chunkSize_ = 0;
  std::function<void(const HttpTestServer::Request&, HttpTestServer::Response&)> hook_;
};

// The form-encoded value decoded ("+" a blank, %XX a byte).
std::string FormDecoded(const std::string& value);
// The value of one field of a form-encoded body, decoded; nothing when absent.
std::optional<std::string> FormField(const std::string& body, const std::string& name);

}  // namespace orvane::test

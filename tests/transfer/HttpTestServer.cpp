/*
 * Answers HTTP requests inside the test process, and can break the answers on purpose. Bytes from
 * a connection gather in its session's input until Process can cut a whole request off the front;
 * the request is recorded, the handler picks a Response, and Answer turns that into pieces that
 * EnqueuePieces cuts and PumpPieces writes. A response's Kind decides whether it is serialized,
 * replaced, cut short or withheld. Everything runs on the Qt event loop, so a test has to keep the
 * loop turning.
 */
#include "transfer/HttpTestServer.h"

#include "PieceSender.h"

#include <algorithm>
#include <deque>

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace orvane::test {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Puts the lowest digit in first and each higher one before it: 26 gives "a", then "1a". The loop
// runs once before it tests n, so 0 gives "0" and not an empty string.
std::string Hex(std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[n % 16]);
    n /= 16;
  } while (n);
  return out;
}

using orvane::test::Piece;

}  // namespace

std::string HttpTestServer::Request::Header(const std::string& name) const {
  for (const auto& [field, value] : Headers)
    if (Lower(field) == Lower(name)) return value;
  return "";
}

// Each pass takes the text between two CR LFs, starting from the one that ends the request line. A
// request with no header lines has that CR LF at `end` itself, so the list stays empty.
std::vector<std::string> HttpTestServer::Request::HeaderLines() const {
  std::vector<std::string> lines;
  std::size_t end = Raw.find("\r\n\r\n");
  std::size_t at = Raw.find("\r\n");
  while (at != std::string::npos && at < end) {
    std::size_t next = Raw.find("\r\n", at + 2);
    lines.push_back(Raw.substr(at + 2, next - at - 2));
    at = next;
  }
  return lines;
}

HttpTestServer::Response HttpTestServer::Page(std::string body, Framing frame) {
  Response r;
  r.Headers = {{"Content-Type", "text/html"}};
  r.Body = std::move(body);
  r.Frame = frame;
  return r;
}

HttpTestServer::Response HttpTestServer::Redirect(std::string location, int status) {
  Response r;
  r.Status = status;
  r.Reason = "Found";
  r.Headers = {{"Location", std::move(location)}, {"Content-Type", "text/html"}};
  r.Body = "<html><body>Moved</body></html>";
  return r;
}

HttpTestServer::Response HttpTestServer::Status(int status, std::string reason, std::string body) {
  Response r;
  r.Status = status;
  r.Reason = std::move(reason);
  r.Headers = {{"Content-Type", "text/html"}};
  r.Body = std::move(body);
  return r;
}

HttpTestServer::Response HttpTestServer::Drop() {
  Response r;
  r.Kind = Response::Fault::Drop;
  return r;
}

HttpTestServer::Response HttpTestServer::DropInside(std::size_t at) {
  Response r;
  r.Kind = Response::Fault::DropInside;
  r.DropAt = at;
  return r;
}

HttpTestServer::Response HttpTestServer::Stall() {
  Response r;
  r.Kind = Response::Fault::Stall;
  return r;
}

HttpTestServer::Response HttpTestServer::Bytes(std::string bytes) {
  Response r;
  r.Kind = Response::Fault::Bytes;
  r.Bytes = std::move(bytes);
  return r;
}

std::string HttpTestServer::Serialized(const Response& r) {
  std::string out = "HTTP/1.1 " + std::to_string(r.Status) + " " + r.Reason + "\r\n";
  for (const auto& [field, value] : r.Headers) out += field + ": " + value + "\r\n";
  // An interim response ends at its empty line: no framing header and no body, even when Body is
  // set.
  if (r.Status >= 100 && r.Status < 200) return out + "\r\n";
  switch (r.Frame) {
    case Framing::ContentLength:
      out += "Content-Length: " + std::to_string(r.Body.size()) + "\r\n\r\n" + r.Body;
      break;
    case Framing::Chunked: {
      out += "Transfer-Encoding: chunked\r\n\r\n";
      // Ten bytes with a ChunkSize of 4 go out as chunks of 4, 4 and 2; an empty body is just the
      // closing zero chunk.
      const std::size_t size = r.ChunkSize ? r.ChunkSize : std::max<std::size_t>(r.Body.size(), 1);
      for (std::size_t at = 0; at < r.Body.size(); at += size) {
        std::string chunk = r.Body.substr(at, size);
        out += Hex(chunk.size()) + "\r\n" + chunk + "\r\n";
      }
      out += "0\r\n\r\n";
      break;
    }
    case Framing::Close:
      out += "Connection: close\r\n\r\n" + r.Body;
      break;
  }
  return out;
}

struct HttpTestServer::Impl {
  struct Session {
    int number = 0;
    QPointer<QTcpSocket> socket;
    std::string input;
    bool stalled = false;
    bool ended = false;
    std::deque<Piece> outgoing;
    bool sending = false;
  };

  std::function<Response(const Request&)> handler;
  std::function<std::vector<std::size_t>(const std::string&)> cuts;
  std::vector<Request> requests;
  // Declared last, so it is destroyed first: its sockets are gone before the handler, cuts and
  // requests that their callbacks reach through `this`.
  SessionServer<Session> net{[](Session&) {}, [this](Session& s, std::string bytes) {
                               s.input += bytes;
                               Process(s);
                             }};

  // Takes every whole request from the session's input.
  void Process(Session& s) {
    for (;;) {
      // Tested on every pass, since the answer to the previous request may have stalled or ended
      // the session with more input waiting.
      if (s.stalled || s.ended) return;
      std::size_t end = s.input.find("\r\n\r\n");
      if (end == std::string::npos) return;
      Request r;
      r.Session = s.number;
      std::string head = s.input.substr(0, end);
      std::size_t lineEnd = head.find("\r\n");
      std::string requestLine = head.substr(0, lineEnd);
      // The first and last blanks bound the target, so a target with blanks in it is kept whole.
      // With fewer than two blanks the three fields stay empty.
      std::size_t b1 = requestLine.find(' '), b2 = requestLine.rfind(' ');
      if (b1 != std::string::npos && b2 != b1) {
        r.Method = requestLine.substr(0, b1);
        r.Target = requestLine.substr(b1 + 1, b2 - b1 - 1);
        r.Version = requestLine.substr(b2 + 1);
      }
      std::size_t length = 0;
      for (std::size_t at = lineEnd; at != std::string::npos && at < head.size();) {
        std::size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(0, 1);
          r.Headers.emplace_back(line.substr(0, colon), value);
          if (Lower(line.substr(0, colon)) == "content-length") length = std::stoul(value);
        }
        at = next;
      }
      // Nothing has been taken from the input yet, so when the body is still incomplete the next
      // bytes start the parse again from the head.
      if (s.input.size() < end + 4 + length) return;
      r.Body = s.input.substr(end + 4, length);
      r.Raw = s.input.substr(0, end + 4 + length);
      s.input.erase(0, end + 4 + length);
      requests.push_back(r);
      Answer(s, handler ? handler(r) : Status(404, "Not Found"));
    }
  }

  void Answer(Session& s, const Response& r) {
    switch (r.Kind) {
      case Response::Fault::None: {
        std::string bytes = r.Before + Serialized(r);
        // A 1xx status does not close the connection here, because the final response still has to
        // follow it.
        Enqueue(s, Piece{bytes, r.Frame == Framing::Close && r.Status >= 200});
        return;
      }
      case Response::Fault::Drop:
        // The empty piece writes nothing but closes once the pieces queued before it have gone
        // out; stalled keeps requests arriving meanwhile unanswered.
        Enqueue(s, Piece{"", true});
        s.stalled = true;
        return;
      case Response::Fault::DropInside: {
        Response proper = r;
        proper.Kind = Response::Fault::None;
        std::string bytes = Serialized(proper);
        // A default response is 38 bytes long, so with DropAt 0 the client gets 19 of them and
        // then the close. A DropAt past the end sends the whole response.
        Enqueue(s, Piece{bytes.substr(0, r.DropAt ? r.DropAt : bytes.size() / 2), true});
        s.stalled = true;
        return;
      }
      case Response::Fault::Stall:
        s.stalled = true;
        return;
      case Response::Fault::Bytes:
        Enqueue(s, Piece{r.Bytes, false});
        return;
    }
  }

  void Enqueue(Session& s, Piece piece) { orvane::test::EnqueuePieces(s, std::move(piece), cuts); }
  void Pump(Session& s) { orvane::test::PumpPieces(s); }
};

HttpTestServer::HttpTestServer() : d_(std::make_unique<Impl>()) {}
HttpTestServer::~HttpTestServer() = default;

std::uint16_t HttpTestServer::Port() const { return d_->net.server.serverPort(); }

void HttpTestServer::OnRequest(std::function<Response(const Request&)> handler) { d_->handler = std::move(handler); }

void HttpTestServer::SetPieces(std::function<std::vector<std::size_t>(const std::string&)> cuts) {
  d_->cuts = std::move(cuts);
}

void HttpTestServer::SendBytewise() {
  SetPieces([](const std::string& bytes) {
    std::vector<std::size_t> all;
    for (std::size_t i = 1; i < bytes.size(); ++i) all.push_back(i);
    return all;
  });
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() const { return d_->requests; }
int HttpTestServer::Sessions() const { return int(d_->net.sessions.size()); }

bool HttpTestServer::SessionOpen(int session) const {
  if (session < 0 || std::size_t(session) >= d_->net.sessions.size()) return false;
  const auto& s = *d_->net.sessions[std::size_t(session)];
  // PumpPieces sets ended as soon as it asks for the close, so the session counts as closed
  // without waiting for the socket to finish.
  return !s.ended && s.socket && s.socket->state() == QAbstractSocket::ConnectedState;
}

}  // namespace orvane::test

#pragma once
// An HTTP/1.1 server on 127.0.0.1 (port chosen by the system) inside the test process. It reads
// each request whole (request line, header lines, a body of Content-Length bytes), keeps it,
// and answers what the test's handler says: with a Content-Length, in chunks, or up to its own
// close; or with a fault (a drop before or inside the response, silence, other bytes). Every
// response can be sent in pieces cut at chosen bytes. Connections are kept alive between
// requests unless the response runs to the close.
//
//   HttpTestServer server;
//   server.OnRequest([](const HttpTestServer::Request& r) { return HttpTestServer::Page("<html>..."); });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

class HttpTestServer {
 public:
  struct Request {
    int Session = 0;     // 0 for the first connection
    std::string Raw;     // every byte of the request as it came
    std::string Method;  // "GET", "POST", ...
    std::string Target;  // as written in the request line
    std::string Version;
    std::vector<std::pair<std::string, std::string>> Headers;  // in order, as written
    std::string Body;
    // The first header field of that name (any case); "" when there is none.
    std::string Header(const std::string& name) const;
    // The header lines as written, without their CR LF.
    std::vector<std::string> HeaderLines() const;
  };
  enum class Framing { ContentLength, Chunked, Close };
  struct Response {
    int Status = 200;
    std::string Reason = "OK";
    std::vector<std::pair<std::string, std::string>> Headers;  // besides the framing's own
    std::string Body;
    Framing Frame = Framing::ContentLength;
    std::size_t ChunkSize = 0;  // chunked: chunks of this many bytes (0: the body in one)
    std::string Before;         // bytes sent right before the response (an interim response)
    enum class Fault { None, Drop, DropInside, Stall, Bytes } Kind = Fault::None;
    std::size_t DropAt = 0;     // DropInside: the bytes sent before the close (0: half)
    std::string Bytes;          // Bytes: sent instead of the response
  };
  static Response Page(std::string body, Framing frame = Framing::ContentLength);
  static Response Redirect(std::string location, int status = 302);
  static Response Status(int status, std::string reason, std::string body = "");
  static Response Drop();                     // closes without answering
  static Response DropInside(std::size_t at = 0);  // part of the response, then closes
  static Response Stall();                    // answers nothing, ever
  static Response Bytes(std::string bytes);

  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t Port() const;
  std::string Address() const { return "127.0.0.1:" + std::to_string(Port()); }

  void OnRequest(std::function<Response(const Request&)> handler);
  // Sends every response in pieces: the cut offsets for a response's bytes.
  void SetPieces(std::function<std::vector<std::size_t>(const std::string& bytes)> cuts);
  // Every response one byte at a time.
  void SendBytewise();

  // ---- observations
  std::vector<Request> Requests() const;  // every request of every session, in order
  int Sessions() const;
  bool SessionOpen(int session) const;
  // The bytes of a response as they go on the wire (without the Before bytes).
  static std::string Serialized(const Response& response);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace orvane::test

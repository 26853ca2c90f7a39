#pragma once
// Reads one HTTP/1.1 response from a connection's bytes as they arrive (RFC 9112): the status
// line, the header fields, and the body, which ends after Content-Length bytes, with the last
// chunk of the chunked transfer coding, or when the server closes the connection. Interim 1xx
// responses are reported and passed over. A response is judged only once it is whole, however
// the bytes were cut into pieces on the way.
//
//   HttpResponseReader reader;
//   reader.Feed(piece);
//   for (auto e = reader.Next(); e != HttpResponseReader::Event::NeedMore; e = reader.Next()) ...
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class HttpResponseReader {
 public:
  // What Next() found.
  enum class Event {
    NeedMore,  // nothing new: more bytes (or the server's close) are needed
    Interim,   // a whole 1xx response (Status() tells which); the final one follows
    Headers,   // the final response's status line and header fields are whole
    Complete,  // the final response's body is whole (Body()); stays so
    Failed,    // the bytes are no readable response (Failure()); stays so
  };
  enum class Failure {
    None,
    NotHttp,       // no HTTP status line
    BadFraming,    // a header (a control character in a field), length or chunk that cannot be read
    TooLarge,      // the body (or the header block) is over the limit
    Closed,        // the server closed before anything of a response came
    Truncated,     // the server closed before the response was whole
  };

  // No page the web-mail exchange reads is larger.
  static constexpr std::size_t kMaxBody = 16u * 1024u * 1024u;
  static constexpr std::size_t kMaxHeaderBlock = 64u * 1024u;

  explicit HttpResponseReader(std::size_t maxBody = kMaxBody) : maxBody_(maxBody) {}

  // Forgets everything: the next bytes start a new response.
  void Reset();
  // More bytes of the connection.
  void Feed(std::string_view bytes);
  // The server closed the connection: a body that runs to the close is whole now.
  void PeerClosed();
  // The next thing that happened since the last call.
  Event Next();

  // Of the response reported last (the interim one after Interim, else the final one).
  int Status() const { return status_; }
  const std::string& StatusLine() const { return statusLine_; }
  // The first field of that name (any case), blanks around it removed; nothing when absent.
  std::optional<std::string> Header(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
  // The body with its transfer coding removed; whole once Next() said Complete.
  const std::string& Body() const { return body_; }
  std::string TakeBody() { return std::move(body_); }
  Failure FailureKind() const { return failure_; }
  // How many bytes of the connection the last interim response took.
  std::size_t InterimSize() const { return interimSize_; }
  // True once any byte of the present response has come.
  bool Started() const { return fed_ > responseStart_; }

 private:
  enum class Stage { StatusLine, Fields, LengthBody, ChunkSize, ChunkData, ChunkEnd, Trailers, CloseBody, Done, Failed };

  enum class Line { Whole, Incomplete, TooLong };

  Event Fail(Failure why);
  // The next line (without its CR LF or LF) from the unread bytes, when it is whole and no
  // longer than `limit`.
  Line TakeLine(std::string& line, std::size_t limit);
  // Nothing more will come: the failure for a response that is not whole yet.
  Event Unfinished();
  Event EndOfFields();
  // Body bytes from the unread ones, at most `most`.
  std::size_t TakeBodyBytes(std::uint64_t most);
  void Compact();
  std::uint64_t Position() const { return base_ + at_; }

  std::size_t maxBody_;
  std::string in_;           // bytes received and not yet thrown away
  std::size_t at_ = 0;       // how far in_ has been read
  std::uint64_t base_ = 0;   // bytes of the connection thrown away before in_
  std::uint64_t fed_ = 0;    // bytes of the connection received in all
  std::uint64_t responseStart_ = 0;  // where the present response began
  Stage stage_ = Stage::StatusLine;
  bool closed_ = false;
  bool completeReported_ = false;
  Failure failure_ = Failure::None;
  int status_ = 0;
  std::string statusLine_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::size_t headerBytes_ = 0;
  std::string body_;
  std::uint64_t remaining_ = 0;  // of the Content-Length body or the present chunk
  std::size_t interimSize_ = 0;
};

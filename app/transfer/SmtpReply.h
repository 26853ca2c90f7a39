#pragma once
// The SMTP server's replies gathered from the bytes as they arrive, in pieces of any size: a
// reply is whole once its last line is in (a line whose fourth character is "-" is followed
// by another, as in "250-" lists). Fed bytes only; it knows no socket and no state.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct SmtpServerReply {
  std::string Text;      // every line as it came, without the last line's end
  std::string LastLine;  // the line whose code counts, without its line end
  // More than a line or a reply may hold came without the reply's end: Text is what came, and
  // it is never a positive reply.
  bool TooLong = false;
};

class SmtpReplyReader {
 public:
  // A reply line may hold 512 bytes with its line end; a server that writes longer lines is
  // still understood up to this.
  static constexpr std::size_t kLongestLine = 4096;
  // A whole reply, every line of a "250-" list included.
  static constexpr std::size_t kLongestReply = 64 * 1024;

  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole reply taken off what was fed; nothing while its last line has not come.
  std::optional<SmtpServerReply> Next();
  // Forgets everything fed (a new connection).
  void Clear();
  // Bytes fed and not yet handed out as a reply.
  std::size_t Pending() const { return buffer_.size(); }

 private:
  SmtpServerReply Take(std::size_t end, bool tooLong);

  std::string buffer_;
  std::size_t lineStart_ = 0;  // where the reply's present line begins
  std::size_t scanned_ = 0;    // how far the search for that line's end has come
};

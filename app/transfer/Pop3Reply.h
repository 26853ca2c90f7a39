#pragma once
// Reads a POP3 server's replies from the connection's bytes as they arrive (RFC 1939): one-line
// replies, and the message text that follows the "+OK" status line of RETR, up to the line that
// holds "." alone, with the byte-stuffing undone. A reply is judged only once it is whole,
// however the bytes were cut into pieces on the way.
//
// Every reply is bounded, so a server that never ends one cannot fill the memory: a reply line
// may be kMaxLine bytes long; a message text twice the size its status line announced plus
// kSlack (room for servers that count bare LF line ends or leave out the dots they stuff), and
// never more than the hard limit, whatever was announced.
//
//   Pop3ReplyReader reader;
//   reader.Feed(piece);
//   for (auto e = reader.Next(); e != Pop3ReplyReader::Event::NeedMore; e = reader.Next()) ...
//   (after a RETR's "+OK" line: reader.ExpectText(announcedOctets), and the next event is Text)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Pop3ReplyReader {
 public:
  enum class Event {
    NeedMore,  // nothing whole yet: more bytes are needed
    Line,      // a whole reply line (Line())
    Text,      // a whole message text (TakeText())
    Failed,    // a reply went past its limit (FailureKind()); stays so
  };
  enum class Failure {
    None,
    LineTooLong,   // a reply line without its line end after kMaxLine bytes
    TextTooLarge,  // a message text past TextLimit() without its end
  };

  // RFC 1939 allows 512 bytes; servers write longer greetings, none this long.
  static constexpr std::size_t kMaxLine = 8 * 1024;
  // Well under what the store can take (a text's length is a signed 32-bit number there).
  static constexpr std::uint64_t kMaxText = 256ull * 1024 * 1024;
  static constexpr std::uint64_t kSlack = 1024 * 1024;

  explicit Pop3ReplyReader(std::uint64_t maxText = kMaxText) : maxText_(maxText) {}

  // Forgets everything: the next bytes start a new reply line.
  void Reset();
  // More bytes of the connection.
  void Feed(std::string_view bytes);
  // The status line just read said a message text follows, of `announced` octets (0: not said).
  void ExpectText(std::uint64_t announced);
  // The next whole reply, or what stops it.
  Event Next();

  // The reply line of the last Line event, without its line end.
  const std::string& Line() const { return line_; }
  // The text of the last Text event, byte-stuffing undone, the line end of its last line kept
  // (without the line "." that ended it).
  std::string TakeText() { return std::move(text_); }
  // While a message text arrives: how many of its bytes have come, and how many it may have.
  std::uint64_t TextBytesSoFar() const { return expectingText_ ? in_.size() - at_ : 0; }
  std::uint64_t TextLimit() const { return textLimit_; }
  Failure FailureKind() const { return failure_; }
  // Every byte fed since the last Reset.
  std::uint64_t BytesFed() const { return fed_; }

  // The most a text announced as `announced` octets may have.
  static std::uint64_t LimitFor(std::uint64_t announced, std::uint64_t maxText = kMaxText);

 private:
  Event Fail(Failure why);
  void Compact();

  std::uint64_t maxText_;
  std::string in_;          // bytes received and not yet thrown away
  std::size_t at_ = 0;      // how far in_ has been read
  std::uint64_t fed_ = 0;
  bool expectingText_ = false;
  std::uint64_t textLimit_ = 0;
  std::size_t scanFrom_ = 0;  // where the search for the text's end goes on (from at_)
  std::string line_;
  std::string text_;
  Failure failure_ = Failure::None;
};

// Byte-stuffing undone (RFC 1939): a line that begins with "." loses that first ".". Lines end
// in CR LF.
std::string Pop3Unstuffed(std::string_view text);

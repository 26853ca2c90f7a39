/*
 * Reads an HTTP response piece by piece, as the bytes come in, through a small state machine. Feed
 * adds bytes to one buffer and PeerClosed records the close; neither parses anything, so the
 * caller follows them with Next. Next goes on from the stage reached and returns at an interim
 * response, the end of the header fields, the end of the body, a failure, or when the buffer holds
 * too little. Lines and body bytes are taken from the same read position, which moves only forward
 * until used bytes are cut off. A failure or a completed response is final until Reset.
 */
#include "transfer/HttpResponse.h"

#include <algorithm>
#include <cstring>

namespace {

// The chunk-size line with its extensions; no server writes a longer one.
constexpr std::size_t kMaxChunkLine = 4096;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// Folds only the ASCII letters, so the result does not depend on the locale.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "HTTP/1.1 200 OK": the status code, or -1 when the line is no status line.
int StatusOf(std::string_view line) {
  // The length test comes first because the tests below index up to line[11]. "HTTP/1.1 200"
  // passes without a reason phrase; "HTTP/1.1 2000" does not, as a fourth digit stands where a
  // space must be.
  if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0) return -1;
  if (!IsDigit(line[5]) || line[6] != '.' || !IsDigit(line[7]) || line[8] != ' ') return -1;
  if (!IsDigit(line[9]) || !IsDigit(line[10]) || !IsDigit(line[11])) return -1;
  if (line.size() > 12 && line[12] != ' ') return -1;
  return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

// TAB is the one control character a field may hold.
bool HasControlCharacter(std::string_view line) {
  // Read as unsigned char: where char is signed, bytes from 0x80 up would be negative and count as
  // control characters.
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}

// The items of a comma-separated field value, trimmed, empty ones left out.
std::vector<std::string> ListItems(std::string_view value) {
  std::vector<std::string> items;
  std::size_t from = 0;
  // "<=" lets a trailing comma or an empty value make a last round on an empty rest, which adds no
  // item: "5,,6," gives "5" and "6".
  while (from <= value.size()) {
    std::size_t comma = value.find(',', from);
    std::string item = Trim(value.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
    if (!item.empty()) items.push_back(std::move(item));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return items;
}

}  // namespace

// The size limit is the one thing carried over to the fresh reader.
void HttpResponseReader::Reset() { *this = HttpResponseReader(maxBody_); }

void HttpResponseReader::Feed(std::string_view bytes) {
  if (stage_ == Stage::Done || stage_ == Stage::Failed) return;
  in_.append(bytes.data(), bytes.size());
  fed_ += bytes.size();
}

void HttpResponseReader::PeerClosed() { closed_ = true; }

// The first field of that name wins; later ones of the same name are not seen here.
std::optional<std::string> HttpResponseReader::Header(std::string_view name) const {
  for (const auto& [field, value] : headers_)
    if (SameNoCase(field, name)) return value;
  return std::nullopt;
}

// The unread input is dropped, while body_ and headers_ keep what they had. The Failed stage makes
// later calls of Feed do nothing and keeps failure_ at this first reason.
HttpResponseReader::Event HttpResponseReader::Fail(Failure why) {
  failure_ = why;
  stage_ = Stage::Failed;
  in_.clear();
  at_ = 0;
  return Event::Failed;
}

// Tells a connection closed before the first byte of this response from one cut off in the middle.
// The count starts at responseStart_, so an interim response already read does not make the next
// one look begun.
HttpResponseReader::Event HttpResponseReader::Unfinished() {
  return Fail(fed_ > responseStart_ ? Failure::Truncated : Failure::Closed);
}

HttpResponseReader::Line HttpResponseReader::TakeLine(std::string& line, std::size_t limit) {
  // A line of `limit` bytes and its CR LF: no further than that is searched.
  const std::size_t unread = in_.size() - at_;
  const std::size_t window = std::min<std::size_t>(unread, limit + 2);
  const void* found = window ? std::memchr(in_.data() + at_, '\n', window) : nullptr;
  // With a limit of 10, 11 unread bytes without LF may still be 10 and a CR, so more is awaited;
  // with 12 no line ending can come in time.
  if (!found) return unread > limit + 1 ? Line::TooLong : Line::Incomplete;
  const std::size_t lf = std::size_t(static_cast<const char*>(found) - in_.data());
  std::size_t end = lf;
  if (end > at_ && in_[end - 1] == '\r') --end;
  // Needed for a line ended by LF alone: the window leaves room for a CR, so such a line can be
  // one byte over the limit.
  if (end - at_ > limit) return Line::TooLong;
  line.assign(in_, at_, end - at_);
  at_ = lf + 1;
  return Line::Whole;
}

std::size_t HttpResponseReader::TakeBodyBytes(std::uint64_t most) {
  const std::size_t take = std::size_t(std::min<std::uint64_t>(in_.size() - at_, most));
  body_.append(in_, at_, take);
  at_ += take;
  return take;
}

// Erasing moves the rest of the buffer, so it waits until all of it is used or 65536 bytes are.
// base_ grows by what is cut, which keeps base_ + at_ the same place in the stream.
void HttpResponseReader::Compact() {
  if (at_ == 0 || (at_ < 65536 && at_ < in_.size())) return;
  in_.erase(0, at_);
  base_ += at_;
  at_ = 0;
}

HttpResponseReader::Event HttpResponseReader::EndOfFields() {
  if (status_ >= 100 && status_ < 200) {
    // Nothing was asked to switch protocols; any other 1xx has no body and a final response
    // follows it on the same connection.
    if (status_ == 101) return Fail(Failure::BadFraming);
    // Taken before responseStart_ moves, or the size would be zero. "HTTP/1.1 100 Continue" with
    // its line end and the empty line makes 25 bytes, and the next response starts at 25.
    interimSize_ = std::size_t(Position() - responseStart_);
    responseStart_ = Position();
    stage_ = Stage::StatusLine;
    return Event::Interim;
  }
  // These have no body whatever their fields say, so the length fields are not looked at.
  if (status_ == 204 || status_ == 304) {
    stage_ = Stage::Done;
    return Event::Headers;
  }
  std::string codings;
  bool haveCodings = false;
  std::vector<std::string> lengths;
  for (const auto& [field, value] : headers_) {
    if (SameNoCase(field, "Transfer-Encoding")) {
      haveCodings = true;
      // Several fields count as one list in their order: "gzip" and then "chunked" give
      // ",gzip,chunked", whose empty first item ListItems drops.
      codings += "," + value;
    } else if (SameNoCase(field, "Content-Length")) {
      for (auto& item : ListItems(value)) lengths.push_back(std::move(item));
      if (ListItems(value).empty()) return Fail(Failure::BadFraming);
    }
  }
  // A transfer coding takes precedence over Content-Length, whose values are then not compared.
  if (haveCodings) {
    // The body is chunked when chunked is the last coding; otherwise it runs to the close.
    std::vector<std::string> list = ListItems(codings);
    stage_ = !list.empty() && SameNoCase(list.back(), "chunked") ? Stage::ChunkSize : Stage::CloseBody;
    return Event::Headers;
  }
  if (!lengths.empty()) {
    // Repeats are accepted only when written alike: "5, 5" passes, "5, 6" and "5, 05" fail.
    for (const auto& l : lengths)
      if (l != lengths.front()) return Fail(Failure::BadFraming);
    const std::string& text = lengths.front();
    // Eighteen digits always fit in 64 bits, so stoull cannot throw for overflow; the digit test
    // keeps out signs and spaces.
    if (text.size() > 18 || !std::all_of(text.begin(), text.end(), IsDigit)) return Fail(Failure::BadFraming);
    remaining_ = std::stoull(text);
    if (remaining_ > maxBody_) return Fail(Failure::TooLarge);
    stage_ = remaining_ == 0 ? Stage::Done : Stage::LengthBody;
    return Event::Headers;
  }
  stage_ = Stage::CloseBody;
  return Event::Headers;
}

// Call it again after Headers or Interim, as the buffer may already hold what follows; NeedMore
// asks for Feed or PeerClosed first. Buffered bytes are used before the close is considered, so
// data that came just ahead of the close still counts.
HttpResponseReader::Event HttpResponseReader::Next() {
  // Chunk-size lines and empty chunks cost bytes without adding to the body: the bytes of one
  // response are bounded too.
  if (stage_ != Stage::Done && stage_ != Stage::Failed &&
      fed_ - responseStart_ > 2 * std::uint64_t(maxBody_) + kMaxHeaderBlock)
    return Fail(Failure::TooLarge);
  std::string line;
  for (;;) {
    switch (stage_) {
      case Stage::StatusLine:
      case Stage::Fields: {
        // One allowance covers the status line and all fields together. Once it is used up the
        // room is 0, and only the empty line that ends the block still fits.
        const std::size_t room = headerBytes_ < kMaxHeaderBlock ? kMaxHeaderBlock - headerBytes_ : 0;
        switch (TakeLine(line, room)) {
          case Line::TooLong:
            return Fail(Failure::TooLarge);
          case Line::Incomplete:
            if (closed_) return Unfinished();
            Compact();
            return Event::NeedMore;
          case Line::Whole:
            break;
        }
        // Counted as CR LF even when LF came alone. Empty lines before the status line count too,
        // so they cannot go on without end.
        headerBytes_ += line.size() + 2;
        if (stage_ == Stage::StatusLine) {
          // Empty lines before a status line are passed over.
          if (line.empty()) continue;
          status_ = StatusOf(line);
          if (status_ < 0) return Fail(Failure::NotHttp);
          statusLine_ = line;
          headers_.clear();
          stage_ = Stage::Fields;
          continue;
        }
        if (line.empty()) {
          headerBytes_ = 0;
          return EndOfFields();
        }
        // A bare CR or another control character in a field would go on into what the
        // exchange sends or shows (a redirect's address): such an answer is not read.
        if (HasControlCharacter(line)) return Fail(Failure::BadFraming);
        // Before the first field there is nothing to continue, and the line is dropped.
        if (line[0] == ' ' || line[0] == '\t') {
          // A folded line continues the field before it.
          if (!headers_.empty()) headers_.back().second += " " + Trim(line);
          continue;
        }
        // Only the first colon separates, so a value may hold others.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;  // no field: passed over
        headers_.emplace_back(Trim(std::string_view(line).substr(0, colon)),
                              Trim(std::string_view(line).substr(colon + 1)));
        continue;
      }
      case Stage::LengthBody:
      case Stage::ChunkData: {
        // At most remaining_ bytes are taken, so it cannot wrap below zero: with 10 left and 4 in
        // the buffer, 6 remain and more is awaited.
        remaining_ -= TakeBodyBytes(remaining_);
        if (remaining_ == 0) {
          stage_ = stage_ == Stage::LengthBody ? Stage::Done : Stage::ChunkEnd;
          continue;
        }
        if (closed_) return Unfinished();
        Compact();
        return Event::NeedMore;
      }
      case Stage::ChunkSize: {
        switch (TakeLine(line, kMaxChunkLine)) {
          case Line::TooLong:
            return Fail(Failure::BadFraming);
          case Line::Incomplete:
            if (closed_) return Unfinished();
            Compact();
            return Event::NeedMore;
          case Line::Whole:
            break;
        }
        std::size_t i = 0;
        std::uint64_t size = 0;
        for (; i < line.size() && HexValue(line[i]) >= 0; ++i) {
          size = size * 16 + std::uint64_t(HexValue(line[i]));
          // Checked at each digit, so a long row of digits is refused before size can overflow.
          // "1A" gives 1, then 1 * 16 + 10 = 26.
          if (size > maxBody_) return Fail(Failure::TooLarge);
        }
        if (i == 0) return Fail(Failure::BadFraming);
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i < line.size() && line[i] != ';') return Fail(Failure::BadFraming);
        // The limit holds for all chunks together, not just for this one.
        if (body_.size() + size > maxBody_) return Fail(Failure::TooLarge);
        remaining_ = size;
        stage_ = size == 0 ? Stage::Trailers : Stage::ChunkData;
        continue;
      }
      case Stage::ChunkEnd: {
        // With a limit of 0 only an empty line passes: data running beyond the announced chunk
        // size is a framing error.
        switch (TakeLine(line, 0)) {
          case Line::TooLong:
            return Fail(Failure::BadFraming);
          case Line::Incomplete:
            if (closed_) return Unfinished();
            return Event::NeedMore;
          case Line::Whole:
            break;
        }
        stage_ = Stage::ChunkSize;
        continue;
      }
      case Stage::Trailers: {
        switch (TakeLine(line, kMaxHeaderBlock)) {
          case Line::TooLong:
            return Fail(Failure::TooLarge);
          case Line::Incomplete:
            // The last chunk has come: a close before the end of the trailer loses nothing.
            if (closed_) {
              stage_ = Stage::Done;
              continue;
            }
            return Event::NeedMore;
          case Line::Whole:
            break;
        }
        // Trailer fields are read past and not added to headers_; the empty line ends the
        // response.
        if (line.empty()) stage_ = Stage::Done;
        continue;
      }
      case Stage::CloseBody: {
        // Checked before the bytes are taken, so body_ does not grow past the limit.
        if (body_.size() + (in_.size() - at_) > maxBody_) return Fail(Failure::TooLarge);
        TakeBodyBytes(in_.size() - at_);
        Compact();
        // Without a length the close is the only end mark, so a body cut short cannot be told from
        // a whole one here.
        if (closed_) {
          stage_ = Stage::Done;
          continue;
        }
        return Event::NeedMore;
      }
      case Stage::Done:
        return Event::Complete;
      case Stage::Failed:
        return Event::Failed;
    }
  }
}

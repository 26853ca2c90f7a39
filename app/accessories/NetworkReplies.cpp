#include "accessories/NetworkReplies.h"

#include <charconv>
#include <cmath>

#include "core/TextRoutines.h"

// ---- the password-change service ------------------------------------------------------------

void PasswordReplyReader::Reset() {
  pending_.clear();
  skipLf_ = false;
  overflowed_ = false;
}

void PasswordReplyReader::Feed(std::string_view bytes) {
  if (overflowed_) return;
  // Lines are taken as they come; more than a few long lines waiting means a flood.
  const std::size_t room = kMaxLine * 4 > pending_.size() ? kMaxLine * 4 - pending_.size() : 0;
  if (bytes.size() > room) overflowed_ = true;
  pending_.append(bytes.substr(0, room));
}

std::optional<std::string> PasswordReplyReader::NextLine() {
  if (skipLf_ && !pending_.empty()) {
    if (pending_[0] == '\n') pending_.erase(0, 1);
    skipLf_ = false;
  }
  std::size_t end = pending_.find_first_of("\r\n");
  if (end == std::string::npos || end > kMaxLine) {
    if (end != std::string::npos || pending_.size() > kMaxLine) overflowed_ = true;
    return std::nullopt;
  }
  std::string line = pending_.substr(0, end);
  const bool cr = pending_[end] == '\r';
  std::size_t next = end + 1;
  if (cr && next < pending_.size() && pending_[next] == '\n') ++next;
  else if (cr && next == pending_.size()) skipLf_ = true;
  pending_.erase(0, next);
  return line;
}

void PasswordReplyReader::DropRest() {
  // A LF still to come belongs to the line taken; it stays expected.
  pending_.clear();
}

bool IsPasswordReplyOk(std::string_view line) { return line.substr(0, 3) == "200"; }

bool FitsOnACommandLine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

std::string ShowableReply(std::string_view reply, std::initializer_list<std::string_view> secrets) {
  std::string out;
  for (char c : reply.substr(0, PasswordReplyReader::kMaxLine)) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) out += c;
  }
  for (std::string_view secret : secrets) {
    if (secret.empty()) continue;
    for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
      out.replace(at, secret.size(), "***");
  }
  return out;
}

// ---- the time server ------------------------------------------------------------------------

std::optional<std::int64_t> ReadTimeReply(std::string_view bytes) {
  if (bytes.size() != 4) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  std::int64_t since1900 = value;
  if ((value & 0x80000000u) == 0) since1900 += std::int64_t(1) << 32;
  return since1900 - kSecondsFrom1900To1970;
}

std::string TimeReplyFor(std::int64_t unixSeconds) {
  auto value = static_cast<std::uint32_t>(static_cast<std::uint64_t>(unixSeconds + kSecondsFrom1900To1970));
  std::string out(4, '\0');
  for (int i = 3; i >= 0; --i, value >>= 8) out[std::size_t(i)] = static_cast<char>(value & 0xFF);
  return out;
}

std::int64_t ClockOffsetSeconds(std::int64_t serverSeconds, std::int64_t arrivalMs, std::int64_t roundTripMs) {
  if (roundTripMs < 0) roundTripMs = 0;
  // The server's clock at our arrival: the middle of its second, plus the half trip back.
  const std::int64_t serverAtArrivalMs = serverSeconds * 1000 + 500 + roundTripMs / 2;
  const std::int64_t diff = serverAtArrivalMs - arrivalMs;
  // Rounded to the nearest second; a half second either way is within what the server's whole
  // seconds can tell, and counts as none.
  return diff >= 0 ? (diff + 499) / 1000 : -((-diff + 499) / 1000);
}

std::int64_t ZoneOffsetSeconds(int hours, int minutes, bool daylightSaving) {
  std::int64_t seconds = std::int64_t(hours) * 3600 + (hours < 0 ? -1 : 1) * std::int64_t(minutes) * 60;
  if (daylightSaving) seconds += 3600;
  return seconds;
}

// ---- the quote of the day -------------------------------------------------------------------

bool AppendQuotePiece(std::string& quote, std::string_view piece) {
  for (char c : piece) {
    if (quote.size() >= kMaxQuote) return false;
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F) continue;
    quote += c;
  }
  return quote.size() < kMaxQuote;
}

// ---- the update check -----------------------------------------------------------------------

namespace {

// The text from behind the "{" at `brace` to the next "}".
std::optional<std::string> BraceValue(std::string_view body, std::size_t brace) {
  if (brace == std::string_view::npos || brace >= body.size() || body[brace] != '{') return std::nullopt;
  std::size_t close = body.find('}', brace + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(body.substr(brace + 1, close - brace - 1));
}

std::optional<std::string> TagValue(std::string_view body, std::string_view tag) {
  std::size_t at = FindNoCase(body, tag);
  if (at == std::string_view::npos) return std::nullopt;
  return BraceValue(body, at + tag.size() - 1);
}

// Where the news tag `tag` ends: its first occurrence that does not go on with a digit.
std::size_t NewsTagEnd(std::string_view body, std::string_view tag) {
  for (std::size_t at = FindNoCase(body, tag); at != std::string_view::npos; at = FindNoCase(body, tag, at + 1)) {
    const std::size_t end = at + tag.size();
    if (end == body.size() || body[end] < '0' || body[end] > '9') return end;
  }
  return std::string_view::npos;
}

}  // namespace

UpdateReply ReadUpdateReply(std::string_view body, int ownBuild) {
  UpdateReply r;
  r.Complete = body.find("\r\nEND") != std::string_view::npos;
  r.Build = TagValue(body, "BUILD{");
  r.Version = TagValue(body, "VERSION{");
  std::size_t tagEnd = NewsTagEnd(body, "INFO" + std::to_string(ownBuild));
  if (tagEnd == std::string_view::npos) tagEnd = NewsTagEnd(body, "INFO");
  if (tagEnd != std::string_view::npos) r.Info = BraceValue(body, body.find('{', tagEnd));
  return r;
}

std::optional<double> ReadBuildNumber(std::string_view text) {
  const std::string t = TrimBlanks(text);
  std::size_t at = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
  const std::size_t digits = at;
  while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
  if (at == digits) return std::nullopt;
  if (at < t.size() && t[at] == '.') {
    const std::size_t fraction = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == fraction) return std::nullopt;
  }
  if (at != t.size()) return std::nullopt;
  double value = 0;
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  if (std::from_chars(first, t.data() + t.size(), value).ec != std::errc()) return std::nullopt;
  return value;
}

std::optional<long long> RoundedVersion(std::string_view text) {
  std::string t = TrimBlanks(text);
  std::size_t dot = t.find('.');
  std::string whole = t.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : t.substr(dot + 1);
  if (whole.empty() || whole.size() > 15) return std::nullopt;
  for (char c : whole + fraction)
    if (c < '0' || c > '9') return std::nullopt;
  long long value = std::stoll(whole);
  if (fraction.empty()) return value;
  const bool moreThanHalf = fraction[0] > '5' || (fraction[0] == '5' && fraction.find_first_not_of('0', 1) != std::string::npos);
  const bool half = fraction[0] == '5' && !moreThanHalf;
  if (moreThanHalf || (half && value % 2 == 1)) ++value;
  return value;
}

std::string PercentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

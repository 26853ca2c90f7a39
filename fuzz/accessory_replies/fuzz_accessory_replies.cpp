// What the network accessories read from their servers: the password-change service's reply
// lines (cut into pieces as the first byte says), the time server's four bytes, the quote text
// and the update server's HTTP reply with its tagged body. Every reader stays within its bounds
// and hands on nothing that could break a command line, a label or a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "accessories/NetworkReplies.h"
#include "transfer/HttpResponse.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool HasControl(const std::string& s, bool lineEndsAllowed) {
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (lineEndsAllowed && (c == '\r' || c == '\n' || c == '\t')) continue;
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

void PasswordReplies(const std::string& in, unsigned pieceSize) {
  PasswordReplyReader reader;
  std::string joined;
  for (std::size_t at = 0; at < in.size(); at += pieceSize) {
    reader.Feed(std::string_view(in).substr(at, pieceSize));
    while (auto line = reader.NextLine()) {
      Check(line->size() <= PasswordReplyReader::kMaxLine);
      Check(line->find_first_of("\r\n") == std::string::npos);
      joined += *line;
      const std::string shown = ShowableReply(*line, {"secret", "pw"});
      Check(!HasControl(shown, false));
      Check(shown.find("secret") == std::string::npos && shown.find("pw") == std::string::npos);
    }
  }
  // Lines are taken from the input in order: nothing is made up.
  std::string bare;
  for (char c : in)
    if (c != '\r' && c != '\n') bare += c;
  Check(bare.compare(0, joined.size(), joined) == 0 || reader.Overflowed());
}

void TimeReply(const std::string& in) {
  auto t = ReadTimeReply(in.substr(0, 4));
  Check(t.has_value() == (in.size() >= 4));
  if (!t) return;
  Check(*t >= -61505152 && *t <= 4233462143);
  Check(TimeReplyFor(*t) == in.substr(0, 4));
  // Offsets for arrivals within a century and trips of up to a minute.
  const std::int64_t arrivalMs = (*t % 3155760000) * 1000;
  const std::int64_t trip = in.size() > 4 ? static_cast<unsigned char>(in[4]) * 250 : 0;
  const std::int64_t offset = ClockOffsetSeconds(*t, arrivalMs, trip);
  const std::int64_t exact = *t - arrivalMs / 1000;
  Check(offset >= exact - 1 && offset <= exact + 32);
}

void Quote(const std::string& in) {
  std::string quote;
  for (std::size_t at = 0; at < in.size(); at += 7) AppendQuotePiece(quote, std::string_view(in).substr(at, 7));
  Check(quote.size() <= kMaxQuote);
  Check(!HasControl(quote, true));
}

void UpdateReplyOf(const std::string& in) {
  HttpResponseReader reader(kMaxUpdateReply);
  reader.Feed(in);
  reader.PeerClosed();
  using E = HttpResponseReader::Event;
  for (int i = 0; i < 8; ++i) {
    E e = reader.Next();
    if (e == E::NeedMore || e == E::Failed) break;
    if (e != E::Complete) continue;
    Check(reader.Body().size() <= kMaxUpdateReply);
    UpdateReply r = ReadUpdateReply(reader.Body(), 2);
    for (const auto* v : {&r.Build, &r.Version, &r.Info})
      if (*v) Check(v->value().find('}') == std::string::npos);
    if (r.Version) RoundedVersion(*r.Version);
    break;
  }
  // The tags straight from the bytes too, as a body.
  UpdateReply direct = ReadUpdateReply(in, 2);
  if (direct.Version) RoundedVersion(*direct.Version);
  const std::string encoded = PercentEncode(in.substr(0, 256));
  // Only letters, digits, "-._~" and escapes go into the request line.
  for (char c : encoded)
    Check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '~' || c == '%');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned pieceSize = 1 + data[0] % 16;
  const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  PasswordReplies(in, pieceSize);
  TimeReply(in);
  Quote(in);
  UpdateReplyOf(in);
  return 0;
}

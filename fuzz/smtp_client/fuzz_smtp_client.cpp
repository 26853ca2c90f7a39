// The SMTP reply reader fed a server's bytes in pieces the input chooses. Whatever the bytes: no
// crash; it never holds more than a reply may hold; every reply it hands out is whole (its last
// line is no "xyz-" continuation unless it was cut off as too long) and ends with its last line,
// without that line's end;
// and up to the first reply cut off as too long, the replies are the same whether the bytes
// come in one piece or in many.
//
// Input: byte 0 chooses the piece sizes (1 to 64 bytes, or all at once when 0); the rest is
// what the server sends.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "transfer/SmtpReply.h"

namespace {

struct Seen {
  std::string text;
  std::string last;
  bool tooLong;
};

void Check(const SmtpServerReply& r) {
  // Only an empty last line leaves the line end of the one before it.
  if (!r.LastLine.empty() && (r.Text.back() == '\n' || r.Text.back() == '\r')) __builtin_trap();
  if (r.Text.size() < r.LastLine.size() || r.Text.compare(r.Text.size() - r.LastLine.size(), std::string::npos, r.LastLine) != 0)
    __builtin_trap();
  if (r.LastLine.find('\n') != std::string::npos) __builtin_trap();
  if (!r.TooLong && r.LastLine.size() >= 4 && r.LastLine[3] == '-') __builtin_trap();
  if (r.Text.size() > SmtpReplyReader::kLongestReply + SmtpReplyReader::kLongestLine + 1) __builtin_trap();
}

std::vector<Seen> ReadAll(const std::string& bytes, std::size_t piece) {
  SmtpReplyReader reader;
  std::vector<Seen> out;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = piece ? std::min(piece, bytes.size() - at) : bytes.size() - at;
    reader.Feed(std::string_view(bytes).substr(at, n));
    at += n;
    while (auto r = reader.Next()) {
      Check(*r);
      out.push_back({r->Text, r->LastLine, r->TooLong});
    }
    // What waits is one unfinished reply, never more than a reply may hold.
    if (reader.Pending() > SmtpReplyReader::kLongestReply) __builtin_trap();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] ? 1 + data[0] % 64 : 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<Seen> whole = ReadAll(bytes, 0);
  const std::vector<Seen> pieces = ReadAll(bytes, piece);
  auto anyCut = [](const std::vector<Seen>& v) {
    for (const auto& r : v)
      if (r.tooLong) return true;
    return false;
  };
  for (std::size_t i = 0; i < whole.size() && i < pieces.size(); ++i) {
    if (whole[i].tooLong || pieces[i].tooLong) break;
    if (whole[i].text != pieces[i].text || whole[i].last != pieces[i].last) __builtin_trap();
  }
  if (!anyCut(whole) && !anyCut(pieces) && whole.size() != pieces.size()) __builtin_trap();
  return 0;
}

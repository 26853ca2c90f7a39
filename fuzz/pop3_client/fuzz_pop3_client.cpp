// The POP3 reply reader on whatever a server may send: reply lines and RETR texts, cut into
// pieces. The same bytes give the same replies however they are cut; no line is longer than
// its limit, no text past its limit, and the reader never holds much more than that. (The
// whole exchange end to end is fuzz_pop3_exchange.)
//
// Input: byte 0 chooses the hard limit of a text, byte 1 the size of the pieces; the rest is
// what the server sends. A line that begins "+OK text" is taken as a RETR status line: a text
// follows, of the size the number after it announces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "transfer/Pop3Reply.h"

namespace {

using Event = Pop3ReplyReader::Event;

std::uint64_t Announced(const std::string& line) {
  std::uint64_t n = 0;
  for (std::size_t i = 9; i < line.size() && i < 18 && line[i] >= '0' && line[i] <= '9'; ++i)
    n = n * 10 + std::uint64_t(line[i] - '0');
  return n;
}

// "L"/"T" and the reply, in order; "F" and the failure at the end.
std::vector<std::string> Read(const std::string& wire, std::size_t piece, std::uint64_t maxText) {
  Pop3ReplyReader reader(maxText);
  std::vector<std::string> out;
  const std::size_t step = piece ? piece : wire.size() + 1;
  for (std::size_t at = 0; at <= wire.size(); at += step) {
    const std::string_view bytes = std::string_view(wire).substr(at, step);
    reader.Feed(bytes);
    // Never much more than the limit is held.
    if (reader.TextBytesSoFar() > reader.TextLimit() + 5 + bytes.size()) std::abort();
    for (Event e = reader.Next(); e != Event::NeedMore; e = reader.Next()) {
      if (e == Event::Failed) {
        out.push_back("F" + std::to_string(int(reader.FailureKind())));
        if (reader.Next() != Event::Failed) std::abort();  // it stays failed
        return out;
      }
      if (e == Event::Line) {
        const std::string& line = reader.Line();
        if (line.size() >= Pop3ReplyReader::kMaxLine || line.find('\n') != std::string::npos) std::abort();
        if (!line.empty() && line.back() == '\r') std::abort();
        out.push_back("L" + line);
        if (line.rfind("+OK text", 0) == 0) reader.ExpectText(Announced(line));
      } else {
        const std::uint64_t limit = reader.TextLimit();
        std::string text = reader.TakeText();
        if (text.size() > limit) std::abort();
        // A text ends with a line end, or is empty.
        if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) std::abort();
        out.push_back("T" + text);
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t maxText = 16 + std::uint64_t(data[0]) * 97;
  const std::size_t piece = data[1] % 17;
  const std::string wire(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::vector<std::string> whole = Read(wire, 0, maxText);
  if (piece && Read(wire, piece, maxText) != whole) std::abort();
  if (Read(wire, 1, maxText) != whole) std::abort();
  return 0;
}

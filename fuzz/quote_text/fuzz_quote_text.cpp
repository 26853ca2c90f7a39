// The quote of the day comes from the network and goes into messages: as plain text it keeps
// no control characters but tabs and CR LF, as RTF text it stays 7-bit and cannot open or close
// a group; the rich part's quoted-printable keeps short lines and decodes to its input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "composer/MessageEntity.h"

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '=') {
      out += in[i];
    } else if (in.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else {
      if (i + 2 >= in.size() || Hex(in[i + 1]) < 0 || Hex(in[i + 2]) < 0) __builtin_trap();
      out += char(Hex(in[i + 1]) * 16 + Hex(in[i + 2]));
      i += 2;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string quote(reinterpret_cast<const char*>(data), size);

  std::string clean = CleanQuote(quote);
  for (std::size_t i = 0; i < clean.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(clean[i]);
    if (c == '\r' && (i + 1 >= clean.size() || clean[i + 1] != '\n')) __builtin_trap();
    if (c == '\n' && (i == 0 || clean[i - 1] != '\r')) __builtin_trap();
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) __builtin_trap();
  }

  std::string rtf = FillQuoteRtf("{\\rtf1 %%QUOTE%%}", quote);
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rtf[i]);
    if (c >= 0x80 || c < 0x20) __builtin_trap();
    if (c == '\\') {
      ++i;  // an escaped character or the first letter of a control word
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) __builtin_trap();
    if (depth == 0 && i + 1 < rtf.size()) __builtin_trap();  // the group closed early
  }
  if (depth != 0) __builtin_trap();

  std::string qp = QuotedPrintable(quote);
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i <= qp.size(); ++i) {
    if (i == qp.size() || qp.compare(i, 2, "\r\n") == 0) {
      if (i - lineStart > 76) __builtin_trap();
      lineStart = i + 2;
    }
  }
  if (DecodeQuotedPrintable(qp) != quote) __builtin_trap();
  return 0;
}

// Stored messages as the viewer reads them: the header, then the multipart walk and every
// listed part shown as the part list shows it, or the single body shown. The walk must stay in
// the body, move forward, and keep to its bounds; no decoder may grow its text, but for the
// reading of a declared character set as UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/HeaderParser.h"
#include "viewer/MimeParts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::size_t cut = raw.find("\r\n\r\n");
  std::string header = raw.substr(0, cut);
  std::string body = cut == std::string::npos ? std::string() : raw.substr(cut + 4);
  MessageRecord m = ParseHeaderBlock(header);
  std::string ct = GetHeaderField(m.HeaderBlock, "content-type");
  std::string cte = GetHeaderField(m.HeaderBlock, "content-transfer-encoding");
  std::string cd = GetHeaderField(m.HeaderBlock, "content-disposition");

  if (DecodeQuotedPrintable(body).size() > body.size()) __builtin_trap();
  if (HtmlToText(body).size() > body.size()) __builtin_trap();

  std::string boundary = BoundaryOf(ct);
  if (LowerMainValue(ct).rfind("multipart/", 0) == 0 && HasDelimiterLine(body, boundary)) {
    MimeWalkLimits limits;
    limits.maxParts = 200;
    limits.maxDepth = 8;
    auto parts = WalkMultipart(body, boundary, limits);
    if (parts.size() > limits.maxParts) __builtin_trap();
    std::size_t end = 0;
    for (const MimePart& p : parts) {
      // In the body, in order, never overlapping: the walk only moves forward.
      if (p.length == 0 || p.start < end || p.start + p.length > body.size()) __builtin_trap();
      if (p.item.empty() || p.item.size() > limits.maxItemLength) __builtin_trap();
      end = p.start + p.length;
      PartText part = SplitPartFile(body.substr(p.start, p.length) + "\r\n");
      PartView view = ViewOfPart(part);
      // A text read in its declared character set may grow to three bytes a byte as UTF-8.
      const std::size_t most = GetHeaderParam(GetHeaderField(part.head, "content-type"), "charset").empty()
                                   ? p.length : 3 * p.length;
      if (view.kind != PartView::Base64 && view.text.size() > most) __builtin_trap();
      SettledViewOfPart(part);
    }
    int chosen = DefaultPartIndex(parts);
    if (chosen >= int(parts.size())) __builtin_trap();
  } else {
    SinglePartView view = ViewOfSinglePart(ct, cte, cd, body);
    const std::size_t most = GetHeaderParam(ct, "charset").empty() ? body.size() : 3 * body.size();
    if (!view.base64 && !view.bodyAsIs && view.text.size() > most) __builtin_trap();
  }
  return 0;
}

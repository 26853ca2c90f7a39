#include "viewer/ShownText.h"

#include <algorithm>
#include <cstring>

#include "core/HeaderParser.h"
#include "platform/richtext/RichText.h"
#include "platform/richtext/Rtf.h"
#include "platform/text/Text.h"
#include "viewer/ShowMessage.h"

namespace {

// The parts as ShowMessage lists them: the part chosen first, then the others in list order.
// Each is read back as its part file would be (the part's text and CR LF).
bool VisitParts(std::string_view body, const std::string& boundary,
                const std::function<bool(const ShownText&)>& visit) {
  std::vector<MimePart> parts = WalkMultipart(body, boundary);
  if (parts.empty()) return false;
  int chosen = DefaultPartIndex(parts);
  if (chosen < 0) chosen = 0;
  auto fileText = [&](std::size_t i) {
    std::string text;
    text.reserve(parts[i].length + 2);
    text.append(body.substr(parts[i].start, parts[i].length));
    text += "\r\n";
    return SplitPartFile(std::move(text));
  };
  {
    SettledView first = SettledViewOfPart(fileText(std::size_t(chosen)));
    if (!first.base64 && visit({chosen, first.text, first.as})) return true;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (int(i) == chosen) continue;
    PartView view = ViewOfPart(fileText(i));
    if (view.kind != PartView::Base64 && visit({int(i), view.text, view.as})) return true;
  }
  return false;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The first place of the words, as FindNoCase finds it with `ignoreCase` (A to Z folded), but
// through memchr on the first character in either case: most messages are searched to the end.
std::size_t Find(std::string_view text, std::string_view words, bool ignoreCase) {
  if (!ignoreCase) return text.find(words);
  if (words.empty() || words.size() > text.size()) return words.empty() ? 0 : std::string_view::npos;
  const char lower = Lower(words[0]);
  const char upper = lower >= 'a' && lower <= 'z' ? char(lower - 'a' + 'A') : lower;
  const std::size_t last = text.size() - words.size();  // the last place the words can start
  auto next = [&](char c, std::size_t from) {
    const void* p = from <= last ? std::memchr(text.data() + from, c, last + 1 - from) : nullptr;
    return p ? std::size_t(static_cast<const char*>(p) - text.data()) : std::string_view::npos;
  };
  std::size_t atLower = next(lower, 0), atUpper = upper == lower ? std::string_view::npos : next(upper, 0);
  while (atLower != std::string_view::npos || atUpper != std::string_view::npos) {
    const std::size_t i = std::min(atLower, atUpper);
    std::size_t k = 1;
    while (k < words.size() && Lower(text[i + k]) == Lower(words[k])) ++k;
    if (k == words.size()) return i;
    if (i == atLower) atLower = next(lower, i + 1);
    else atUpper = next(upper, i + 1);
  }
  return std::string_view::npos;
}

// What the message box holds after the text went in by its property. Text that is not RTF
// shows unformatted by either, and its box text is had without building a document (which
// takes many times the text's size and seconds for a large one).
std::string BoxText(const ShownText& shown) {
  if (shown.as == ShownAs::PlainText || !platform::richtext::LooksLikeRtf(shown.text))
    return platform::richtext::TextAsSet(shown.text);
  platform::richtext::RichTextDocument box;
  box.SetTextRTF(std::string(shown.text));
  return box.Text();
}

// Whether the box's text may hold the words although the shown text does not. The box changes a
// plain text only by making every line end CR LF, a few characters U+FFFD or line ends, and, for
// text that is not UTF-8, each byte from 0x80 a Windows-1252 character: words without CR, LF
// and U+FFFD that are in the box's text are in the shown text too (read as Windows-1252 for
// words beyond ASCII when the text is not UTF-8). RTF is rendered, so it is always looked at.
bool MayHold(const ShownText& shown, std::string_view words, bool ignoreCase, bool plainWords, bool asciiWords) {
  if (!plainWords) return true;
  if (shown.as == ShownAs::RichText && platform::richtext::LooksLikeRtf(shown.text)) return true;
  if (asciiWords || platform::text::IsValidUtf8(shown.text))
    return Find(shown.text, words, ignoreCase) != std::string_view::npos;
  const std::string read = platform::text::FromQString(platform::text::ToQString(shown.text));
  return Find(read, words, ignoreCase) != std::string::npos;
}

}  // namespace

void VisitShownTexts(const MessageRecord& msg, const std::function<bool(const ShownText&)>& visit) {
  if (msg.Body.empty() || IsWebMailPlaceholder(msg.Body)) return;
  std::string ct = GetHeaderField(msg.HeaderBlock, "content-type");
  std::string cte = GetHeaderField(msg.HeaderBlock, "content-transfer-encoding");
  std::string cd = GetHeaderField(msg.HeaderBlock, "content-disposition");
  if (ShowsBase64Notice(ct, cte, cd)) return;
  if (LowerMainValue(ct).rfind("multipart/", 0) == 0) {
    std::string boundary = BoundaryOf(ct);
    if (HasDelimiterLine(msg.Body, boundary)) {
      VisitParts(msg.Body, boundary, visit);
      return;
    }
  }
  SinglePartView view = ViewOfSinglePart(ct, cte, cd, msg.Body);
  visit({-1, view.bodyAsIs ? std::string_view(msg.Body) : std::string_view(view.text), view.as});
}

bool FindInShownText(const MessageRecord& msg, std::string_view words, bool ignoreCase, ShownHit& hit) {
  if (words.empty()) {
    hit = {};
    return true;
  }
  const bool plainWords = words.find_first_of("\r\n") == std::string_view::npos &&
                          words.find("\xEF\xBF\xBD") == std::string_view::npos;
  const bool asciiWords = IsAscii(words);
  bool found = false;
  VisitShownTexts(msg, [&](const ShownText& shown) {
    if (!MayHold(shown, words, ignoreCase, plainWords, asciiWords)) return false;
    const std::string box = BoxText(shown);
    const std::size_t at = Find(box, words, ignoreCase);
    if (at == std::string::npos) return false;
    hit = {shown.part, long(at), long(words.size())};
    found = true;
    return true;
  });
  return found;
}

#include "viewer/ShownText.h"

#include <algorithm>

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

// The first place of the words and what the hit takes of the text: byte for byte, or with every
// letter folded when `ignoreCase`.
platform::text::FoldedHit Find(std::string_view text, std::string_view words, bool ignoreCase) {
  if (ignoreCase) return platform::text::FindIgnoringCase(text, words);
  const std::size_t at = text.find(words);
  return {at, at == std::string_view::npos ? 0 : words.size()};
}

bool Holds(std::string_view text, std::string_view words, bool ignoreCase) {
  return Find(text, words, ignoreCase).start != std::string_view::npos;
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
  // ASCII bytes are never part of another character, in UTF-8 or in Windows-1252.
  if (asciiWords || platform::text::IsValidUtf8(shown.text)) return Holds(shown.text, words, ignoreCase);
  const std::string read = platform::text::FromQString(platform::text::ToQString(shown.text));
  return Holds(read, words, ignoreCase);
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
    const platform::text::FoldedHit at = Find(box, words, ignoreCase);
    if (at.start == std::string::npos) return false;
    hit = {shown.part, long(at.start), long(at.length)};
    found = true;
    return true;
  });
  return found;
}

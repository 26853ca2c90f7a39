#include "viewer/MimeText.h"

#include "core/TextRoutines.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    // An "=" among the last two characters stays.
    if (c != '=' || i + 2 >= text.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (text[i + 1] == '\r' && text[i + 2] == '\n') {
      i += 3;  // a soft line break; an "=" that starts the next line is decoded too
      continue;
    }
    int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) {
      out.push_back(c);  // not an escape: kept as written
      ++i;
      continue;
    }
    out.push_back(char(hi * 16 + lo));
    i += 3;
  }
  return out;
}

std::string HtmlToText(const std::string& html) {
  // Removing the first tag again and again comes to one pass from the left: the text before a
  // removed tag holds no "<".
  std::string text;
  text.reserve(html.size());
  for (std::size_t i = 0; i < html.size();) {
    std::size_t lt = html.find('<', i);
    if (lt == std::string::npos) {
      text.append(html, i, std::string::npos);
      break;
    }
    text.append(html, i, lt - i);
    std::size_t gt = html.find('>', lt);
    if (gt == std::string::npos) break;  // cut before an unclosed "<"
    i = gt + 1;
  }
  text = ReplaceNoCase(text, "&lt;", "<");
  text = ReplaceNoCase(text, "&gt;", ">");
  text = ReplaceNoCase(text, "&amp;", "&");
  text = ReplaceNoCase(text, "&nbsp;", "   ");
  text = ReplaceNoCase(text, "&quot;", "\"");
  std::size_t end = text.size();
  while (end >= 2 && text.compare(end - 2, 2, "\r\n") == 0) end -= 2;
  std::size_t begin = 0;
  while (begin + 2 <= end && text.compare(begin, 2, "\r\n") == 0) begin += 2;
  return text.substr(begin, end - begin);
}

#include "viewer/Links.h"

#include "core/TextRoutines.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsMailAddress(std::string_view word) {
  std::size_t at = word.find('@');
  if (at == std::string_view::npos || at + 1 == word.size()) return false;
  if (word.find('@', at + 1) != std::string_view::npos) return false;
  std::size_t dot = word.find('.', at + 1);
  return dot != std::string_view::npos && dot + 1 != word.size();
}

}  // namespace

LinkTarget LinkUnderCaret(std::string_view text, long caret) {
  if (caret < 0 || std::size_t(caret) > text.size()) return {};
  const std::size_t c = std::size_t(caret);

  // The end: the first blank or CR LF at or after the caret.
  std::size_t blank = text.find(' ', c);
  std::size_t lineEnd = text.find("\r\n", c);
  std::size_t end = blank;
  if (blank == std::string_view::npos || (lineEnd != std::string_view::npos && lineEnd < blank)) end = lineEnd;
  if (end == std::string_view::npos) return {};  // the last word of the text
  if (end == c) return {};                       // the caret stands before a blank or a line end

  // The start: after the last blank or LF before the caret.
  std::size_t start = 0;
  bool delimited = false;
  for (std::size_t k = c; k > 0; --k) {
    if (text[k - 1] == ' ' || text[k - 1] == '\n') {
      start = k;
      delimited = true;
      break;
    }
  }
  if (!delimited) start = 0;
  // The caret right after a delimiter, or at the very start, is before the word's first letter.
  if ((delimited && start == c) || c == 0) return {};

  std::string word = TrimBlanks(text.substr(start, end - start));
  if (!word.empty() && (word.back() == ',' || word.back() == '.')) word.pop_back();
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
  if (word.empty()) return {};

  if (IsMailAddress(word)) {
    if (StartsWith(LowerCase(word), "mailto:")) word.erase(0, 7);
    return {LinkTarget::Mail, word};
  }
  std::string lower = LowerCase(word);
  if (StartsWith(lower, "http://") || StartsWith(lower, "https://") || StartsWith(lower, "ftp://"))
    return {LinkTarget::Web, word};
  std::size_t dot = word.find('.');
  if (dot != std::string::npos && dot > 0 && dot + 1 != word.size()) return {LinkTarget::Web, "http://" + word};
  return {};
}

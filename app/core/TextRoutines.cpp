#include "core/TextRoutines.h"

#include "platform/loop/DoEvents.h"
#include "platform/shell/Shell.h"

#include <algorithm>
#include <vector>


std::string NewLine = "\r\n";

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from) {
  if (what.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (text.size() < what.size()) return std::string_view::npos;
  const char first = Lower(what[0]);
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    if (Lower(text[i]) != first) continue;
    std::size_t k = 1;
    while (k < what.size() && Lower(text[i + k]) == Lower(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

std::string TrimBlanks(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

namespace {

// The length in bytes of the character that starts at `pos`: a whole UTF-8 sequence when one
// starts there, else the single byte (text from elsewhere, shown through Windows-1252).
std::size_t CharLength(const std::string& s, std::size_t pos) {
  const unsigned char c = static_cast<unsigned char>(s[pos]);
  std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (length == 1 || pos + length > s.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) return 1;
  // Overlong forms, surrogates and values past U+10FFFF are no characters: byte by byte.
  const unsigned char d = static_cast<unsigned char>(s[pos + 1]);
  if (length == 2 && c < 0xC2) return 1;
  if (length == 3 && ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))) return 1;
  if (length == 4 && ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90) || c > 0xF4)) return 1;
  return length;
}

// The byte position `count` characters after `pos`, or npos when the text ends before.
std::size_t AdvanceChars(const std::string& s, std::size_t pos, std::size_t count) {
  while (count > 0) {
    if (pos >= s.size()) return std::string::npos;
    pos += CharLength(s, pos);
    --count;
  }
  return pos;
}

// Links are written with every byte that is not plain ASCII escaped as UTF-8. Escaped bytes
// that form no UTF-8 character are taken as Latin-1, so the result is always readable text;
// bytes that came unescaped are kept as they came. A "%" without two hex digits stays.
std::string PercentDecoded(const std::string& s) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string bytes;
  std::vector<bool> escaped;
  bytes.reserve(s.size());
  escaped.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      bytes += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      escaped.push_back(true);
      i += 2;
    } else {
      bytes += s[i];
      escaped.push_back(false);
    }
  }
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = CharLength(bytes, i);
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (n == 1 && c >= 0x80 && escaped[i]) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out.append(bytes, i, n);
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string WrapText(std::string& text) {
  // Lengths are counted in characters, and a line is never cut inside one.
  std::string rest;
  rest.swap(text);
  std::string out;
  std::size_t pos = 0;  // start of the unwrapped rest
  for (;;) {
    // A long text must not freeze the windows; callers tolerate re-entry.
    platform::loop::DoEvents();
    // At most 80 characters left: nothing more to break.
    if (AdvanceChars(rest, pos, 81) == std::string::npos) break;
    // A line end beginning at character 90 or earlier (1-based): keep that line whole.
    // Looked for within those 90 characters only: a long line costs no scan of the rest per pass.
    std::size_t limit90 = AdvanceChars(rest, pos, 89);
    const std::size_t window = limit90 == std::string::npos ? rest.size() : std::min(rest.size(), limit90 + 2);
    std::size_t crlf = std::string_view(rest).substr(0, window).find("\r\n", pos);
    if (crlf != std::string::npos) {
      out.append(rest, pos, crlf - pos + 2);
      pos = crlf + 2;
      continue;
    }
    // The last blank among the first 80 characters.
    const std::size_t limit80 = AdvanceChars(rest, pos, 80);
    std::size_t blank = std::string_view(rest).substr(pos, limit80 - pos).rfind(' ');
    if (blank != std::string::npos) {
      blank += pos;
      out.append(rest, pos, blank - pos);
      out += "\r\n";
      pos = blank + 1;
    } else {
      const std::size_t cut = AdvanceChars(rest, pos, 75);
      out.append(rest, pos, cut - pos);
      out += "-\r\n";
      pos = cut;
    }
  }
  out.append(rest, pos, std::string::npos);
  return out;
}

std::string WrapLongLines(const std::string& text, std::size_t longest) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    out += line.size() > longest ? WrapText(line) : line;
    // CR LF, CR and LF each end a line, as in the text box.
    std::size_t next = end;
    if (next < text.size()) next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
    out.append(text, end, next - end);
    pos = next;
  }
  return out;
}

std::string ReplaceNoCase(const std::string& text, const std::string& find, const std::string& replacement) {
  if (find.empty()) return text;
  // The search goes on length(find) - 1 characters before the end of each replacement (never
  // before the start), so an occurrence the replacement forms with the text around it is
  // replaced as well. Built front to back: only the last length(find) - 1 characters of the
  // result can take part in a later match, so nothing is moved twice.
  const std::size_t f = find.size();
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;   // the unprocessed rest of text starts here
  std::size_t from = 0;  // search start within out + rest
  auto charAt = [&](std::size_t i) { return i < out.size() ? out[i] : text[pos + (i - out.size())]; };
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (;;) {
    std::size_t total = out.size() + (text.size() - pos);
    // A match that begins in the tail of the result.
    bool matched = false;
    for (std::size_t j = from; j < out.size() && j + f <= total; ++j) {
      std::size_t k = 0;
      while (k < f && lower(charAt(j + k)) == lower(find[k])) ++k;
      if (k == f) {
        std::size_t fromRest = f - (out.size() - j);
        out.resize(j);
        out += replacement;
        pos += fromRest;
        long long next = static_cast<long long>(j + replacement.size()) - static_cast<long long>(f) + 1;
        from = next < 0 ? 0 : static_cast<std::size_t>(next);
        matched = true;
        break;
      }
    }
    if (matched) continue;
    std::size_t start = from > out.size() ? pos + (from - out.size()) : pos;
    std::size_t k = FindNoCase(text, find, start);
    if (k == std::string::npos) {
      out.append(text, pos, std::string::npos);
      return out;
    }
    out.append(text, pos, k - pos);
    std::size_t i = out.size();
    out += replacement;
    pos = k + f;
    long long next = static_cast<long long>(i + replacement.size()) - static_cast<long long>(f) + 1;
    from = next < 0 ? 0 : static_cast<std::size_t>(next);
  }
}

std::string TextBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker) {
  std::size_t a = FindNoCase(text, startMarker);
  if (a == std::string::npos) return {};
  std::size_t from = a + startMarker.size();
  std::size_t b = endMarker.empty() ? std::string::npos : FindNoCase(text, endMarker, from);
  if (b == std::string::npos) return text.substr(from);
  return text.substr(from, b - from);
}

std::int16_t HexToInt(const std::string& text) {
  std::uint32_t value = 0;
  int taken = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else continue;
    if (taken < 8) value += static_cast<std::uint32_t>(d) << (4 * taken);
    ++taken;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::string TwoDigits(long number) {
  std::string s = std::to_string(number);
  return s.size() == 2 ? s : "0" + s;
}

std::string GetReplyAddress(const std::string& fromText, const std::string& replyToText) {
  std::string a = replyToText.find('@') != std::string::npos ? TrimBlanks(replyToText) : TrimBlanks(fromText);
  if (a.compare(0, 6, "From: ") == 0) a.erase(0, 6);
  std::size_t at = a.find('@');
  if (at == std::string::npos) return {};
  std::size_t lt = a.find('<');
  if (lt != std::string::npos && lt < at) {
    // "Name <a@b> (comment)": the address is what stands between the brackets.
    std::size_t gt = a.find('>', lt + 1);
    std::size_t end = gt != std::string::npos ? gt : a.size();
    return TrimBlanks(a.substr(lt + 1, end - lt - 1));
  }
  std::size_t marker = lt;
  if (marker == std::string::npos) marker = a.find('(');
  if (marker == std::string::npos) marker = a.find(' ');
  if (marker == std::string::npos) return a;
  if (marker > at) return TrimBlanks(a.substr(0, marker));
  // A name or comment in front of a bare address: the blank-separated word holding the "@".
  std::size_t b = a.rfind(' ', at);
  b = b == std::string::npos ? 0 : b + 1;
  std::size_t e = a.find(' ', at);
  if (e == std::string::npos) e = a.size();
  std::string word = a.substr(b, e - b);
  while (!word.empty() && (word.front() == '<' || word.front() == '(' || word.front() == '"')) word.erase(0, 1);
  while (!word.empty() && (word.back() == '>' || word.back() == ')' || word.back() == '"' || word.back() == ','))
    word.pop_back();
  return word;
}

std::string GetMailtoField(const std::string& url, const std::string& fieldName) {
  std::string taken;
  std::size_t q = url.find('?');
  if (fieldName.empty()) {
    taken = url.substr(0, q);
  } else {
    std::string query = q == std::string::npos ? url : url.substr(q + 1);
    std::string key = fieldName + "=";
    std::size_t from = 0, hit;
    for (;;) {
      hit = FindNoCase(query, key, from);
      if (hit == std::string::npos) return {};
      if (hit == 0 || query[hit - 1] == '&') break;
      from = hit + 1;
    }
    std::size_t start = hit + key.size();
    std::size_t amp = query.find('&', start);
    taken = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
  }
  // Decoded only once the fields are apart, so an escaped "&" or "?" is text, not a separator.
  return PercentDecoded(taken);
}

std::string OneLineLinkField(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
      out += ' ';  // U+0080 to U+009F
      ++i;
    } else {
      out += value[i];
    }
  }
  return out;
}

void ShellOpen(const std::string& target, const std::string& folder) {
  // Web addresses open freely; anything else must be a file the program wrote or ships itself
  // (the platform refuses other targets, so text from a message cannot start a program).
  if (platform::shell::IsOpenableAddress(target))
    platform::shell::ShellOpen(target, folder);
  else
    platform::shell::OpenOwnFile(target, folder);
}

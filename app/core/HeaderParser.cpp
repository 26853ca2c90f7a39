#include "core/HeaderParser.h"

#include <array>
#include <vector>

#include "core/Numbers.h"
#include "core/TextRoutines.h"

namespace {

bool IsFoldBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimHeaderBlanks(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsFoldBlank(text[b])) ++b;
  while (e > b && IsFoldBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// The end of the line that starts at `pos` (the position of its CR LF, or the text's end).
std::size_t LineEnd(const std::string& text, std::size_t pos) {
  std::size_t e = text.find("\r\n", pos);
  return e == std::string::npos ? text.size() : e;
}

}  // namespace

MessageRecord ParseHeaderBlock(std::string& headerText) {
  std::string t;
  t.reserve(headerText.size() + headerText.size() / 16);
  // Line ends: a bare LF becomes CR LF.
  for (std::size_t i = 0; i < headerText.size(); ++i) {
    char c = headerText[i];
    if (c == '\n' && (i == 0 || headerText[i - 1] != '\r')) t += '\r';
    t += c;
  }
  // Outer empty lines.
  std::size_t b = 0, e = t.size();
  for (;;) {
    bool changed = false;
    if (e - b >= 2 && t[b] == '\r' && t[b + 1] == '\n') b += 2, changed = true;
    if (e - b >= 2 && t[e - 2] == '\r' && t[e - 1] == '\n') e -= 2, changed = true;
    if (!changed) break;
  }
  t = t.substr(b, e - b);
  // Unfolding: a line end before a TAB goes, the TAB stays and becomes a blank below, so folded
  // words keep their separation ("multipart/mixed;<CRLF><TAB>boundary=..." included).
  std::string u;
  u.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\r' && i + 2 < t.size() && t[i + 1] == '\n' && t[i + 2] == '\t') {
      ++i;  // skip CR and LF; the TAB is copied next round
      continue;
    }
    u += t[i] == '\t' ? ' ' : t[i];
  }
  headerText = u;

  MessageRecord msg;
  msg.HeaderBlock = u;
  msg.To = GetHeaderField(u, "to");
  msg.From = GetHeaderField(u, "from");
  msg.DateText = GetHeaderField(u, "date");
  msg.MessageId = GetHeaderField(u, "message-id");
  msg.ContentType = GetHeaderField(u, "content-type");
  msg.Subject = GetHeaderField(u, "subject");
  msg.ReplyTo = GetHeaderField(u, "reply-to");
  msg.DateSent = ParseHeaderDate(msg.DateText);

  std::string p = GetHeaderField(u, "x-priority");
  if (p.empty()) p = GetHeaderField(u, "priority");
  if (p.empty()) p = GetHeaderField(u, "x-msmail-priority");
  std::string lp = LowerCase(p);
  std::uint8_t priority = 0;
  if (lp.find("normal") != std::string::npos) priority = 2;
  if (lp.find("high") != std::string::npos) priority = 3;
  if (lp.find("low") != std::string::npos) priority = 1;
  if (priority == 0 && !p.empty() && p[0] >= '0' && p[0] <= '9') {
    switch (p[0]) {
      case '1': priority = 3; break;
      case '2': case '3': case '4': priority = 2; break;
      case '5': priority = 1; break;
      default: break;
    }
  }
  msg.Priority = priority;
  return msg;
}

std::string GetHeaderField(const std::string& headerText, const std::string& fieldName) {
  std::string name = fieldName;
  if (!name.empty() && name.back() == ':') name.pop_back();
  if (name.empty()) return {};
  const std::string& t = headerText;
  std::size_t lineStart = 0;
  while (lineStart <= t.size()) {
    std::size_t end = LineEnd(t, lineStart);
    // A field line begins with the name, then optional blanks and the colon ("to" does not
    // match "Topic:", and continuation lines never start a field).
    if (end - lineStart >= name.size() && FindNoCase(std::string_view(t).substr(lineStart, name.size()), name) == 0) {
      std::size_t k = lineStart + name.size();
      while (k < end && IsFoldBlank(t[k])) ++k;
      if (k < end && t[k] == ':') {
        std::string value = TrimHeaderBlanks(std::string_view(t).substr(k + 1, end - k - 1));
        // Continuation: every following line that begins with a blank or a TAB.
        std::size_t next = end + 2;
        while (end < t.size() && next < t.size() && IsFoldBlank(t[next])) {
          std::size_t nextEnd = LineEnd(t, next);
          std::string part = TrimHeaderBlanks(std::string_view(t).substr(next, nextEnd - next));
          if (!part.empty()) {
            if (!value.empty()) value += ' ';
            value += part;
          }
          end = nextEnd;
          next = end + 2;
        }
        return value;
      }
    }
    if (end >= t.size()) break;
    lineStart = end + 2;
  }
  return {};
}

std::string GetHeaderParam(const std::string& headerValue, const std::string& paramName) {
  const std::string& v = headerValue;
  if (paramName.empty()) return {};
  // Walk the parameters: each starts at the value's start or after a ";" outside quotes, with
  // any blanks or TABs in front.
  std::size_t pos = 0;
  while (pos <= v.size()) {
    std::size_t start = pos;
    while (start < v.size() && IsFoldBlank(v[start])) ++start;
    // Name, optional blanks, "=".
    bool hit = false;
    std::size_t valueStart = 0;
    if (v.size() - start >= paramName.size() &&
        FindNoCase(std::string_view(v).substr(start, paramName.size()), paramName) == 0) {
      std::size_t k = start + paramName.size();
      while (k < v.size() && IsFoldBlank(v[k])) ++k;
      if (k < v.size() && v[k] == '=') {
        hit = true;
        valueStart = k + 1;
      }
    }
    // Find the end of this parameter (the next ";" outside a quoted string).
    std::size_t k = start;
    bool quoted = false;
    while (k < v.size()) {
      char c = v[k];
      if (quoted && c == '\\' && k + 1 < v.size()) {
        k += 2;
        continue;
      }
      if (c == '"') quoted = !quoted;
      else if (c == ';' && !quoted) break;
      ++k;
    }
    if (hit) {
      std::string text = TrimHeaderBlanks(std::string_view(v).substr(valueStart, k - valueStart));
      if (text.size() >= 2 && text.front() == '"') {
        // A quoted string: up to its closing quote, quoted pairs undone.
        std::string out;
        std::size_t i = 1;
        for (; i < text.size(); ++i) {
          if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
            continue;
          }
          if (text[i] == '"') break;
          out += text[i];
        }
        if (i < text.size()) return out;
      }
      return text;
    }
    if (k >= v.size()) break;
    pos = k + 1;
  }
  return {};
}

std::string HeaderMainValue(const std::string& headerValue) {
  std::size_t semi = headerValue.find(';');
  return TrimHeaderBlanks(std::string_view(headerValue).substr(0, semi));
}

bool ParseHeaderDateParts(const std::string& dateText, HeaderDate& out) {
  // Tokens separated by blanks, TABs and commas; the weekday is optional and the zone is not
  // needed (it is not applied).
  std::vector<std::string> tokens;
  std::string cur;
  for (char c : dateText) {
    if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
      if (!cur.empty()) tokens.push_back(cur), cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) tokens.push_back(cur);
  std::size_t i = 0;
  if (i < tokens.size() && !tokens[i].empty() && !(tokens[i][0] >= '0' && tokens[i][0] <= '9')) ++i;  // weekday
  if (tokens.size() < i + 4) return false;
  static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  auto day = WholeNumberInRange(tokens[i], 1, 31);
  std::string monthName = LowerCase(tokens[i + 1]);
  int month = 0;
  for (std::size_t m = 0; m < kMonths.size(); ++m)
    if (monthName == kMonths[m]) month = int(m) + 1;
  const std::string& yearText = tokens[i + 2];
  auto year = WholeNumberInRange(yearText, 0, 9999);
  if (!day || month == 0 || !year || yearText[0] == '+' || yearText[0] == '-') return false;
  int y = int(*year);
  // Two-digit years as RFC 5322 reads them; three digits count from 1900.
  if (yearText.size() == 2) y += y < 50 ? 2000 : 1900;
  else if (yearText.size() == 3) y += 1900;
  // Time of day: hours ":" minutes [":" seconds].
  const std::string& tt = tokens[i + 3];
  std::size_t c1 = tt.find(':');
  if (c1 == std::string::npos) return false;
  std::size_t c2 = tt.find(':', c1 + 1);
  auto hh = WholeNumberInRange(tt.substr(0, c1), 0, 23);
  auto mm = WholeNumberInRange(tt.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), 0, 59);
  std::optional<std::int64_t> ss = 0;
  if (c2 != std::string::npos) ss = WholeNumberInRange(tt.substr(c2 + 1), 0, 60);
  if (!hh || !mm || !ss) return false;
  for (char c : tt)
    if (!(c == ':' || (c >= '0' && c <= '9'))) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int maxDay = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (*day > maxDay || y < 100) return false;
  out.year = y;
  out.month = month;
  out.day = int(*day);
  out.hour = int(*hh);
  out.minute = int(*mm);
  out.second = int(*ss == 60 ? 59 : *ss);
  return true;
}

DateTime ParseHeaderDate(const std::string& dateText) {
  HeaderDate d;
  if (!ParseHeaderDateParts(dateText, d)) return {};
  return MakeDateTime(d.year, d.month, d.day, d.hour, d.minute, d.second);
}

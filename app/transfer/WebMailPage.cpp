/*
 * Turns the web-mail service's HTML pages into data by searching for fixed markers, without
 * building a tree of the page. A listing is walked by passing each row's Next back in as `from`,
 * and then going on to the page NextListingPagePath gives. A row's Path leads to a message page,
 * which ParseMessagePage splits into header and body and makes a MessageRecord. Titles, headers
 * and plain bodies share the same cleaning, tags first and entities second. No state is kept
 * between calls, so a caller holds the position in a listing itself.
 */
#include "transfer/WebMailPage.h"

#include "core/HeaderParser.h"
#include "core/Numbers.h"
#include "core/TextRoutines.h"

namespace {

constexpr std::size_t npos = std::string::npos;

constexpr const char* kCell = "</td></tr><tr><td>";
constexpr std::size_t kCellLead = 12;   // the page's markup after the first cell marker
constexpr std::size_t kCellTrail = 13;  // and before the second
constexpr const char* kSaveAddress = "  Save Address";
constexpr std::size_t kSaveAddressLength = 27;  // the link's text with what follows it

// Only the letters of `text` are folded, and only A to Z, so `what` must be given in lower case: a
// capital in it would never match.
bool StartsNoCase(const std::string& text, std::size_t at, std::string_view what) {
  if (at + what.size() > text.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != what[i]) return false;
  }
  return true;
}

// Every LF that does not follow a CR becomes CR LF; then the empty lines at both ends go.
std::string WithCrLfLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looks back in the input, not in `out`, so a CR LF already there gets no second CR. A lone CR
    // passes unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  std::size_t b = 0, e = out.size();
  while (e - b >= 2 && out.compare(b, 2, "\r\n") == 0) b += 2;
  while (e - b >= 2 && out.compare(e - 2, 2, "\r\n") == 0) e -= 2;
  return out.substr(b, e - b);
}

}  // namespace

std::string WithoutTags(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    std::size_t lt = text.find('<', at);
    if (lt == npos) {
      out.append(text, at, npos);
      break;
    }
    out.append(text, at, lt - at);
    std::size_t gt = text.find('>', lt);
    if (gt == npos) break;
    at = gt + 1;
  }
  return out;
}

std::string WithEntitiesDecoded(const std::string& text, bool nbspAsBlanks) {
  struct Entity {
    std::string_view name;
    std::string_view value;
  };
  static constexpr Entity kEntities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      bool matched = false;
      for (const auto& e : kEntities) {
        if (StartsNoCase(text, i, e.name)) {
          out += e.value;
          // Stepping over the whole entity in the input keeps this to one pass: "&amp;lt;" gives
          // "&lt;" and not "<".
          i += e.name.size();
          matched = true;
          break;
        }
      }
      if (!matched && nbspAsBlanks && StartsNoCase(text, i, "&nbsp;")) {
        out += "   ";
        i += 6;
        matched = true;
      }
      if (matched) continue;
    }
    // An "&" that starts no known entity is kept as it stands, and so is "&nbsp;" when
    // `nbspAsBlanks` is false.
    out += text[i++];
  }
  return out;
}

std::optional<long long> WebMailNewCount(const std::string& page) {
  if (LowerCase(page).find("<title>hotmail - welcome</title>") != npos) return 0;  // the log-in page came back
  if (FindNoCase(page, "messages, ") == npos) return 0;
  std::string count = TrimBlanks(TextBetween(page, "messages, ", "new"));
  if (LowerCase(count) == "no") return 0;
  auto n = ParseWholeNumber(count);
  // An unreadable count stays distinct from 0, so a caller can tell it from a page without new
  // mail.
  if (!n || *n < 0) return std::nullopt;
  return *n;
}

std::string WebMailPageTitle(const std::string& page) {
  const std::size_t open = FindNoCase(page, "<title");
  if (open == npos) return {};
  const std::size_t from = page.find('>', open);
  if (from == npos) return {};
  // Searched from the ">" on, so `to` is at least from + 1 and the length taken below cannot wrap.
  const std::size_t to = FindNoCase(page, "</title", from);
  if (to == npos) return {};
  std::string title = WithEntitiesDecoded(WithoutTags(page.substr(from + 1, to - from - 1)), true);
  for (char& c : title)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = ' ';
  title = TrimBlanks(title);
  constexpr std::size_t kLongest = 80;
  if (title.size() > kLongest) {
    // title[cut] is the first byte dropped. With a three-byte character at bytes 79 to 81 it is a
    // continuation byte, so cut moves back to 79 and the character goes whole.
    std::size_t cut = kLongest;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && ((unsigned char)title[cut] & 0xC0) == 0x80) --cut;
    title.resize(cut);
  }
  return title;
}

// The order of the tests decides: a page with "error" in its title is an Error even if it also
// holds "messages, ".
WebMailPageKind WebMailPageKindOf(const std::string& page) {
  const std::string title = LowerCase(WebMailPageTitle(page));
  if (title == "hotmail - welcome") return WebMailPageKind::LogIn;
  if (title.find("error") != npos) return WebMailPageKind::Error;
  if (FindNoCase(page, "messages, ") != npos) return WebMailPageKind::Listing;
  return WebMailPageKind::Other;
}

WebMailRow FindNewMessageRow(const std::string& page, std::size_t from, const std::string& imageHost) {
  WebMailRow row;
  const std::string icon = "http://" + imageHost + "/newmail.gif";
  std::size_t i = page.find(icon, from);
  if (i == npos) return row;
  // Set ahead of the remaining searches, so each early return below reports Broken with Path and
  // Subject still empty. Each search starts where the one before it matched, so the markers must
  // come in this order.
  row.Result = WebMailRow::Kind::Broken;
  std::size_t a = page.find("></td><td><", i);
  if (a == npos) return row;
  std::size_t q = page.find("/cgi-bin/getmsg?disk=", a);
  if (q == npos) return row;
  std::size_t s = page.find('>', q);
  if (s == npos) return row;
  // Up to the link's closing quote.
  std::string path = page.substr(q, s - 1 - q);
  // The subject is the cell after the sender's.
  std::size_t b = page.find("</td><td>", s);
  if (b == npos) return row;
  std::size_t c = page.find("&nbsp;", b);
  if (c == npos) return row;
  std::size_t d = page.find("&nbsp;</td>", c);
  if (d == npos) return row;
  std::size_t t = page.find("<td>&nbsp;", d);
  if (t == npos) return row;
  std::size_t u = page.find("&nbsp;</td>", t);
  if (u == npos) return row;
  row.Result = WebMailRow::Kind::Found;
  row.Path = std::move(path);
  // 10 is the length of "<td>&nbsp;". In a cell with a single "&nbsp;" that one serves both
  // markers, so u is t + 4 and the subject is empty; without the test the length would wrap.
  row.Subject = u >= t + 10 ? page.substr(t + 10, u - t - 10) : std::string();
  // Lies behind this row's icon, so a search from here cannot return the same row again.
  row.Next = u;
  return row;
}

std::optional<std::string> NextListingPagePath(const std::string& page) {
  const std::string marker = "| <a href=\"/cgi-bin/HoTMaiL?disk=";
  const std::string label = ">Next Page</a>";
  if (page.find(label) == npos) return std::nullopt;
  std::size_t m = page.find(marker);
  if (m == npos) return std::nullopt;
  std::size_t start = m + 11;  // the "/" after the opening quote
  std::size_t end = page.find(label, start);
  if (end == npos || end < start + 1) return std::nullopt;
  // Without the closing quote.
  return page.substr(start, end - 1 - start);
}

std::optional<MessageRecord> ParseMessagePage(const std::string& page) {
  std::size_t pre = page.find("<pre>");
  if (pre == npos) return std::nullopt;
  // The positions below count from just after "<pre>", not from the start of the page.
  const std::string rest = page.substr(pre + 5);
  std::size_t p = rest.find("</pre>");
  if (p == npos) return std::nullopt;
  // Without the line end before "</pre>".
  std::string header = rest.substr(0, p > 0 ? p - 1 : 0);
  std::size_t q = rest.find(kCell, p + 10);
  if (q == npos) return std::nullopt;
  std::size_t r = rest.find(kCell, q + 1);
  // The marker is 18 characters, so the markup around a body takes 18 + 12 + 13 = 43. With r at q
  // + 43 the body is empty; any less and its unsigned length would wrap.
  const std::size_t cell = std::char_traits<char>::length(kCell);
  // Shorter than the markup around a body: no page of this shape.
  if (r == npos || r < q + cell + kCellLead + kCellTrail) return std::nullopt;
  std::string body = rest.substr(q + cell + kCellLead, r - q - cell - kCellLead - kCellTrail);

  // Tags go before entities are decoded. The other way round, an address written as "&lt;name&gt;"
  // would turn into "<name>" and be removed as a tag.
  header = WithEntitiesDecoded(WithoutTags(header), false);
  std::size_t save = header.find(kSaveAddress);
  // Takes the 14 characters of the marker and the 13 after them, or fewer when the header ends
  // sooner.
  if (save != npos) header.erase(save, kSaveAddressLength);
  MessageRecord msg = ParseHeaderBlock(header);

  // A body that begins inside a tag gets that tag's "<" back.
  std::size_t gt = body.find('>'), lt = body.find('<');
  // A body cut to "b>Hi</b>" becomes "<b>Hi</b>", so WithoutTags can remove the whole tag instead
  // of leaving "b>" in the text.
  if (gt != npos && lt != npos && gt < lt) body.insert(0, "<");
  if (LowerCase(header).find("content-type: text/html") == npos)
    body = WithEntitiesDecoded(WithoutTags(body), true);
  msg.Body = WithCrLfLines(body);
  return msg;
}

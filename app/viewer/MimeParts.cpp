#include "viewer/MimeParts.h"

#include <cstring>
#include <utility>

#include "core/HeaderParser.h"
#include "core/OrvaneEncryption.h"
#include "core/TextRoutines.h"
#include "platform/files/Files.h"
#include "platform/text/Text.h"

namespace {

// One line of a body: [start, end) without its line end; `next` is where the following line
// starts (npos after the last line).
struct Line {
  std::size_t start = 0, end = 0, next = std::string_view::npos;
};

Line LineAt(std::string_view text, std::size_t pos) {
  Line line;
  line.start = pos;
  const void* lf = pos < text.size() ? std::memchr(text.data() + pos, '\n', text.size() - pos) : nullptr;
  if (lf) {
    std::size_t at = static_cast<const char*>(lf) - text.data();
    line.end = at;
    line.next = at + 1;
  } else {
    line.end = text.size();
  }
  if (line.end > line.start && text[line.end - 1] == '\r') --line.end;
  return line;
}

// The end of the text before the line that starts at `pos` (its CR LF or LF left out), never
// before `floor`.
std::size_t BeforeLineBreak(std::string_view text, std::size_t pos, std::size_t floor) {
  std::size_t end = pos;
  if (end > floor && text[end - 1] == '\n') {
    --end;
    if (end > floor && text[end - 1] == '\r') --end;
  }
  return end;
}

enum class Delimiter { None, Open, Close };

// Whether a line (without its line end) is "--" + boundary, optionally "--", then only blanks
// and TABs.
Delimiter DelimiterKind(std::string_view line, std::string_view boundary) {
  if (boundary.empty() || line.size() < boundary.size() + 2 || line[0] != '-' || line[1] != '-' ||
      line.compare(2, boundary.size(), boundary) != 0)
    return Delimiter::None;
  std::size_t k = boundary.size() + 2;
  Delimiter kind = Delimiter::Open;
  if (k + 2 <= line.size() && line[k] == '-' && line[k + 1] == '-') {
    kind = Delimiter::Close;
    k += 2;
  }
  while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
  return k == line.size() ? kind : Delimiter::None;
}

// Where a part's head ends: the first empty line (CR LF CR LF, or bare LF line ends). Gives the
// end of the head and the start of the body; npos for both when there is no empty line.
struct HeadEnd {
  std::size_t head = std::string_view::npos, body = std::string_view::npos;
};
HeadEnd FindHeadEnd(std::string_view text) {
  if (text.size() >= 2 && text[0] == '\r' && text[1] == '\n') return {0, 2};
  if (!text.empty() && text[0] == '\n') return {0, 1};
  for (std::size_t p = text.find('\n'); p != std::string_view::npos; p = text.find('\n', p + 1)) {
    std::size_t q = p + 1;
    if (q < text.size() && text[q] == '\r') ++q;
    if (q < text.size() && text[q] == '\n') return {p > 0 && text[p - 1] == '\r' ? p - 1 : p, q + 1};
  }
  return {};
}

// The head of a part's text: the text before its first empty line (all of it when it has none).
std::string_view HeadOf(std::string_view part) {
  HeadEnd end = FindHeadEnd(part);
  return end.head == std::string_view::npos ? part : part.substr(0, end.head);
}

// A head ready for the header routines, which read CR LF lines.
std::string HeadLines(std::string_view head) {
  bool bareLf = false;
  for (std::size_t p = head.find('\n'); p != std::string_view::npos && !bareLf; p = head.find('\n', p + 1))
    bareLf = p == 0 || head[p - 1] != '\r';
  if (!bareLf) return std::string(head);
  std::string out;
  out.reserve(head.size() + head.size() / 16);
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) out += '\r';
    out += head[i];
  }
  return out;
}

// An RFC 2231 value: the charset and language in front cut off, %XX escapes undone.
std::string DecodeExtendedValue(const std::string& value) {
  std::size_t first = value.find('\'');
  std::size_t second = first == std::string::npos ? std::string::npos : value.find('\'', first + 1);
  std::string v = second == std::string::npos ? value : value.substr(second + 1);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); };
    if (v[i] == '%' && i + 2 < v.size() && hex(v[i + 1]) && hex(v[i + 2])) {
      auto val = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
      out += static_cast<char>(val(v[i + 1]) * 16 + val(v[i + 2]));
      i += 2;
    } else {
      out += v[i];
    }
  }
  return out;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

}  // namespace

std::string LowerMainValue(const std::string& headerValue) { return LowerCase(HeaderMainValue(headerValue)); }

std::string BoundaryOf(const std::string& contentType) {
  std::string boundary = GetHeaderParam(contentType, "boundary");
  if (boundary.empty()) boundary = DecodeExtendedValue(GetHeaderParam(contentType, "boundary*"));
  return boundary;
}

bool HasDelimiterLine(std::string_view body, std::string_view boundary) {
  if (boundary.empty()) return false;
  for (std::size_t pos = 0;;) {
    Line line = LineAt(body, pos);
    if (DelimiterKind(body.substr(line.start, line.end - line.start), boundary) != Delimiter::None) return true;
    if (line.next == std::string_view::npos) return false;
    pos = line.next;
  }
}

std::vector<MimePart> WalkMultipart(std::string_view body, std::string_view boundary, const MimeWalkLimits& limits) {
  std::vector<MimePart> parts;
  if (boundary.empty() || limits.maxParts == 0) return parts;

  // The multipart containers the walk is inside, outermost first. A container whose own
  // delimiter never came is listed as an ordinary part when it ends.
  struct Level {
    std::string boundary;
    bool sawDelimiter;
    std::size_t containerStart;
  };
  std::vector<Level> levels;
  levels.push_back({std::string(boundary), true, 0});

  bool open = false;    // a part of the innermost container is being read
  bool inHead = false;  // ... and its head has not ended yet
  std::size_t partStart = 0;
  bool full = false;

  auto list = [&](std::size_t start, std::size_t end) {
    if (full || end <= start) return;
    MimePart part;
    part.start = start;
    part.length = end - start;
    std::string head = HeadLines(HeadOf(body.substr(start, end - start)));
    std::string ct = GetHeaderField(head, "content-type");
    part.type = LowerMainValue(ct);
    part.item = HeaderMainValue(ct);
    if (part.item.empty()) part.item = "MIME Part " + std::to_string(parts.size() + 1);
    if (part.item.size() > limits.maxItemLength) part.item.resize(limits.maxItemLength);
    parts.push_back(std::move(part));
    if (parts.size() >= limits.maxParts) full = true;
  };

  std::size_t pos = 0;
  while (!full) {
    Line line = LineAt(body, pos);
    std::string_view text = body.substr(line.start, line.end - line.start);
    Delimiter kind = Delimiter::None;
    std::size_t level = 0;
    if (text.size() >= 2 && text[0] == '-' && text[1] == '-') {
      for (std::size_t k = levels.size(); k-- > 0;) {
        kind = DelimiterKind(text, levels[k].boundary);
        if (kind != Delimiter::None) {
          level = k;
          break;
        }
      }
    }
    if (kind != Delimiter::None) {
      std::size_t end = BeforeLineBreak(body, line.start, open ? partStart : 0);
      if (open) list(partStart, end);
      open = inHead = false;
      // Containers inside the matched one end here.
      while (levels.size() > level + 1) {
        if (!levels.back().sawDelimiter) list(levels.back().containerStart, end);
        levels.pop_back();
      }
      levels.back().sawDelimiter = true;
      if (kind == Delimiter::Close) {
        levels.pop_back();
        if (levels.empty()) break;  // the rest is the epilogue
      } else {
        open = inHead = true;
        partStart = line.next == std::string_view::npos ? body.size() : line.next;
      }
    } else if (open && inHead && line.end == line.start && line.next != std::string_view::npos) {
      // The empty line after the head: a multipart part with a boundary of its own (one that
      // no container around it uses already) is opened instead of listed.
      inHead = false;
      std::string head = HeadLines(body.substr(partStart, BeforeLineBreak(body, line.start, partStart) - partStart));
      std::string ct = GetHeaderField(head, "content-type");
      if (LowerMainValue(ct).rfind("multipart/", 0) == 0 && levels.size() < limits.maxDepth) {
        std::string inner = BoundaryOf(ct);
        bool known = false;
        for (const Level& l : levels) known = known || l.boundary == inner;
        if (!inner.empty() && !known) {
          levels.push_back({inner, false, partStart});
          open = false;
        }
      }
    }
    if (line.next == std::string_view::npos) break;
    pos = line.next;
  }

  // A part or a container that never saw its closing delimiter ends with the body.
  if (!full) {
    if (open) list(partStart, body.size());
    while (levels.size() > 1) {
      if (!levels.back().sawDelimiter) list(levels.back().containerStart, body.size());
      levels.pop_back();
    }
  }
  return parts;
}

int DefaultPartIndex(const std::vector<MimePart>& parts) {
  for (const char* wanted : {"application/rtf", "text/html", "text/plain"}) {
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (parts[i].type == wanted) return int(i);
  }
  return -1;
}

PartText SplitPart(std::string_view partText) {
  PartText out;
  HeadEnd end = FindHeadEnd(partText);
  if (end.head == std::string_view::npos) {
    out.head = HeadLines(partText);
    return out;
  }
  out.head = HeadLines(partText.substr(0, end.head));
  out.body = std::string(partText.substr(end.body));
  return out;
}

PartText SplitPartFile(std::string text) {
  PartText out;
  HeadEnd end = FindHeadEnd(text);
  if (end.head == std::string_view::npos) {
    out.head = HeadLines(text);
    return out;
  }
  out.head = HeadLines(std::string_view(text).substr(0, end.head));
  text.erase(0, end.body);
  if (text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n') text.resize(text.size() - 2);
  out.body = std::move(text);
  return out;
}

PartText ReadPartFile(const std::string& path) {
  auto bytes = platform::files::ReadWholeFile(path);
  if (!bytes) return {};
  return SplitPartFile(std::move(*bytes));
}

std::string DecodeQuotedPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::size_t eq = text.find('=', i);
    if (eq == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, eq - i));
    if (eq + 2 < n && text[eq + 1] == '\r' && text[eq + 2] == '\n') {
      i = eq + 3;  // a soft line break
    } else if (eq + 1 < n && text[eq + 1] == '\n') {
      i = eq + 2;
    } else if (eq + 2 < n && IsHexDigit(text[eq + 1]) && IsHexDigit(text[eq + 2])) {
      out += static_cast<char>(HexValue(text[eq + 1]) * 16 + HexValue(text[eq + 2]));
      i = eq + 3;
    } else {
      out += '=';  // not an escape: kept as it stands
      i = eq + 1;
    }
  }
  return out;
}

namespace {

// What a removed tag does to the text around it. `tag` is what stands between "<" and ">".
enum class TagDoes {
  Nothing,
  LineBreak,  // a line break tag: one line break, always
  Block,      // a block starts or ends here: what follows goes on a line of its own
  Cell,       // a table cell: a blank before it unless it is its row's first
  Skip,       // a style, script or head element: nothing of what it holds is shown
};

// `name` is the element's name in lower case when it is one of those the text cares about.
TagDoes WhatTagDoes(std::string_view tag, std::string_view& name) {
  const bool closing = !tag.empty() && tag.front() == '/';
  if (closing) tag.remove_prefix(1);
  std::size_t n = 0;
  while (n < tag.size() && tag[n] != ' ' && tag[n] != '\t' && tag[n] != '\r' && tag[n] != '\n' && tag[n] != '/') ++n;
  // Every name below is short: a longer one is no element the text cares about (and is not
  // copied to be compared).
  char lower[12];
  if (n == 0 || n > sizeof lower) return TagDoes::Nothing;
  for (std::size_t k = 0; k < n; ++k) {
    const char c = tag[k];
    lower[k] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  const std::string_view got(lower, n);
  static constexpr std::string_view kBlocks[] = {"h1", "h2", "h3", "h4", "h5",  "h6",    "p",  "div",
                                                 "li", "ul", "ol", "table", "tr", "pre", "blockquote"};
  static constexpr std::string_view kSkipped[] = {"style", "script", "head"};
  if (got == "br") return TagDoes::LineBreak;
  for (std::string_view e : kBlocks)
    if (got == e) {
      name = e;
      return TagDoes::Block;
    }
  if (closing) return TagDoes::Nothing;
  if (got == "td" || got == "th") return TagDoes::Cell;
  for (std::string_view e : kSkipped)
    if (got == e) {
      name = e;
      while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t' || tag.back() == '\r' || tag.back() == '\n'))
        tag.remove_suffix(1);
      return tag.size() > n && tag.back() == '/' ? TagDoes::Nothing : TagDoes::Skip;  // "<script/>" holds nothing
    }
  return TagDoes::Nothing;
}

// Where the end tag of the element ("</" and its name, letter case ignored) starts at or after
// `from`; npos when there is none.
std::size_t FindEndTag(std::string_view text, std::string_view name, std::size_t from) {
  for (std::size_t lt = text.find("</", from); lt != std::string_view::npos; lt = text.find("</", lt + 2)) {
    const std::size_t k = lt + 2;
    if (text.size() - k < name.size() || FindNoCase(text.substr(k, name.size()), name) != 0) continue;
    const std::size_t after = k + name.size();
    if (after == text.size() || text[after] == '>' || text[after] == ' ' || text[after] == '\t' ||
        text[after] == '\r' || text[after] == '\n')
      return lt;
  }
  return std::string_view::npos;
}

// Whether the text holds the entity ("&" and its name), letter case ignored.
bool HoldsEntity(std::string_view text, std::string_view entity) {
  for (std::size_t i = 0; i + entity.size() <= text.size();) {
    const void* amp = std::memchr(text.data() + i, '&', text.size() - entity.size() + 1 - i);
    if (!amp) return false;
    const std::size_t at = static_cast<const char*>(amp) - text.data();
    if (FindNoCase(text.substr(at, entity.size()), entity) == 0) return true;
    i = at + 1;
  }
  return false;
}

}  // namespace

std::string HtmlToText(std::string_view text) {
  // Each tag goes: from a "<" to the first ">" after it; an unclosed "<" cuts the text there.
  // Block elements start and end lines and table cells stay apart, so the words of the mail
  // stay apart; style sheets, scripts and the head show nothing.
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  bool cellInRow = false;
  bool newLine = false;  // the next text goes on a line of its own
  auto endsLine = [&] { return out.empty() || out.back() == '\n'; };
  auto append = [&](std::string_view t) {
    if (t.empty()) return;
    if (newLine && !endsLine() && t.front() != '\n' && !(t.size() >= 2 && t[0] == '\r' && t[1] == '\n'))
      out += "\r\n";
    newLine = false;
    out.append(t);
  };
  std::string_view name;
  for (;;) {
    std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) {
      append(text.substr(i));
      break;
    }
    std::size_t gt = text.find('>', lt);
    append(text.substr(i, lt - i));
    if (gt == std::string_view::npos) break;
    i = gt + 1;
    switch (WhatTagDoes(text.substr(lt + 1, gt - lt - 1), name)) {
      case TagDoes::Nothing:
        break;
      case TagDoes::LineBreak:
        if (newLine && !endsLine()) out += "\r\n";
        newLine = false;
        out += "\r\n";
        break;
      case TagDoes::Block:
        if (name == "tr" || name == "table") cellInRow = false;
        newLine = true;
        break;
      case TagDoes::Cell:
        if (cellInRow) append(" ");
        cellInRow = true;
        break;
      case TagDoes::Skip: {
        std::size_t end = FindEndTag(text, name, i);
        if (end == std::string_view::npos) {
          if (name != "head") i = text.size();  // an unclosed style or script holds the rest
          break;
        }
        std::size_t close = text.find('>', end);
        i = close == std::string_view::npos ? text.size() : close + 1;
        break;
      }
    }
  }
  // Each entity in turn; a pass is only run on a text that holds its entity (most hold few of
  // them), so the text is not searched and copied five times over.
  static const std::pair<std::string, std::string> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&nbsp;", "   "}, {"&quot;", "\""}};
  for (const auto& [entity, replacement] : kEntities)
    if (HoldsEntity(out, entity)) out = ReplaceNoCase(out, entity, replacement);
  std::size_t b = 0, e = out.size();
  while (e - b >= 2 && out[e - 2] == '\r' && out[e - 1] == '\n') e -= 2;
  while (e - b >= 2 && out[b] == '\r' && out[b + 1] == '\n') b += 2;
  return out.substr(b, e - b);
}

namespace {

// Whether a header value has the parameter, even an empty one, also in its RFC 2231 forms
// (param*=, param*0=, param*0*=): a file name is a file name however it is written.
bool HasParameter(std::string_view value, std::string_view param) {
  // Each parameter starts at the value's start or after a ";" outside quotes.
  auto startsHere = [&](std::size_t k) {
    while (k < value.size() && (value[k] == ' ' || value[k] == '\t' || value[k] == '\r' || value[k] == '\n')) ++k;
    if (value.size() - k <= param.size() || FindNoCase(value.substr(k, param.size()), param) != 0) return false;
    k += param.size();
    while (k < value.size() && (value[k] == ' ' || value[k] == '\t')) ++k;
    return k < value.size() && (value[k] == '=' || value[k] == '*');
  };
  if (startsHere(0)) return true;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';' && startsHere(i + 1)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ShowsBase64Notice(const std::string& contentType, const std::string& transferEncoding,
                       const std::string& contentDisposition) {
  if (LowerMainValue(transferEncoding) != "base64") return false;
  const std::string type = LowerMainValue(contentType);
  const bool text = type.empty() || type == "text/plain" || type == "text/html";
  return !text || LowerMainValue(contentDisposition) == "attachment" || HasParameter(contentType, "name") ||
         HasParameter(contentDisposition, "filename");
}

std::string DecodeBase64Whole(std::string_view text) {
  text = text.substr(0, text.find('\0'));  // the library reads up to the first NUL
  std::string out = DecodeBase64Text(std::string(text));
  // The characters the library keeps (the alphabet and "="); those after the last whole group
  // it drops, where a sender left out the padding.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 64;
    return -1;
  };
  std::size_t kept = 0;
  for (char c : text) kept += value(c) >= 0;
  const std::size_t rest = kept % 4;
  if (rest < 2) return out;
  int last[3] = {0, 0, 0};
  std::size_t found = 0;
  for (std::size_t i = text.size(); i-- > 0 && found < rest;)
    if (int v = value(text[i]); v >= 0) last[rest - 1 - found++] = v;
  auto x = [](int v) { return v == 64 ? 0 : v; };  // "=" counts as 0, as in a group
  out += static_cast<char>((x(last[0]) << 2) | (x(last[1]) >> 4));
  if (rest == 3 && last[2] != 64) out += static_cast<char>(((x(last[1]) & 15) << 4) | (x(last[2]) >> 2));
  return out;
}

bool UndoTransferEncoding(const std::string& transferEncoding, std::string_view body, std::string& out) {
  const std::string cte = LowerMainValue(transferEncoding);
  if (cte == "base64") out = DecodeBase64Whole(body);
  else if (cte == "quoted-printable") out = DecodeQuotedPrintable(body);
  else return false;
  return true;
}

namespace {

// Character sets whose texts the message box reads right as they are: it reads UTF-8 as UTF-8
// and any other bytes as Windows-1252.
bool BoxReadsAsItIs(const std::string& charset) {
  static const char* const kSets[] = {"utf-8",  "utf8",       "us-ascii",   "ascii",   "iso-8859-1",
                                      "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1",
                                      "windows-1252", "cp1252", "x-cp1252", "ansi_x3.4-1968"};
  for (const char* set : kSets)
    if (charset == set) return true;
  return false;
}

// Whether a text of plain ASCII reads the same in the set: every set but the 16- and 32-bit
// ones and those that write other characters with ASCII bytes.
bool AsciiReadsTheSame(const std::string& charset) {
  for (const char* wide : {"utf-16", "utf-32", "ucs-", "ucs2", "ucs4", "unicode", "utf-7", "hz", "iso-2022"})
    if (charset.rfind(wide, 0) == 0) return false;
  return true;
}

bool IsPlainAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\x1B') return false;
  return true;
}

}  // namespace

std::string CharsetToRead(const std::string& contentType, std::string_view text) {
  std::string charset = LowerCase(TrimBlanks(GetHeaderParam(contentType, "charset")));
  if (charset.empty() || BoxReadsAsItIs(charset)) return {};
  if (LowerMainValue(contentType).rfind("text/", 0) != 0) return {};
  if (AsciiReadsTheSame(charset) && IsPlainAscii(text)) return {};
  return charset;
}

bool ToDeclaredCharset(const std::string& contentType, std::string& text) {
  const std::string charset = CharsetToRead(contentType, text);
  if (charset.empty()) return false;
  auto utf8 = platform::text::Utf8FromCharset(text, charset);
  if (!utf8) return false;  // a set the platform does not know: the bytes as they are
  text = std::move(*utf8);
  return true;
}

std::string Base64Notice(const std::string& contentType, const std::string& contentDisposition) {
  return "Base64 File Attachment\r\n\r\nContent Filename: \"" + GetHeaderParam(contentDisposition, "filename") +
         "\"\r\nContent Name: \"" + GetHeaderParam(contentType, "name") + "\"\r\nMIME Type: \"" +
         HeaderMainValue(contentType) + "\"";
}

std::string Base64LengthLine(std::size_t encodedLength) {
  std::size_t decoded = (encodedLength + 3) / 4 * 3;
  return "Encoded length: " + std::to_string(encodedLength) + " bytes, decoded length: " + std::to_string(decoded) +
         " bytes.";
}

std::string MessageLengthLine(std::size_t length) { return "Message Length: " + std::to_string(length) + " bytes"; }

PartView ViewOfPart(PartText part) {
  PartView view;
  std::string ct = GetHeaderField(part.head, "content-type");
  std::string cte = GetHeaderField(part.head, "content-transfer-encoding");
  std::string cd = GetHeaderField(part.head, "content-disposition");
  if (ShowsBase64Notice(ct, cte, cd)) {
    view.kind = PartView::Base64;
    view.as = ShownAs::RichText;
    view.text = Base64Notice(ct, cd);
    view.status = Base64LengthLine(part.body.size());
    return view;
  }
  view.base64Text = UndoTransferEncoding(cte, part.body, part.body) && LowerMainValue(cte) == "base64";
  ToDeclaredCharset(ct, part.body);
  if (LowerMainValue(ct) == "text/html") {
    view.kind = PartView::Html;
    view.as = ShownAs::PlainText;
    view.text = HtmlToText(part.body);
  } else {
    view.kind = PartView::Other;
    view.as = ShownAs::RichText;
    view.text = std::move(part.body);
  }
  view.status = MessageLengthLine(view.text.size());
  return view;
}

SettledView SettledViewOfPart(PartText part) {
  SettledView view;
  std::string ct = GetHeaderField(part.head, "content-type");
  std::string cte = GetHeaderField(part.head, "content-transfer-encoding");
  if (ShowsBase64Notice(ct, cte, GetHeaderField(part.head, "content-disposition"))) {
    view.base64 = true;
    view.as = ShownAs::RichText;
    view.text = "Base64 MIME File Attachment";
    return view;
  }
  view.base64Text = UndoTransferEncoding(cte, part.body, part.body) && LowerMainValue(cte) == "base64";
  ToDeclaredCharset(ct, part.body);
  if (LowerMainValue(ct) == "text/html") {
    view.as = ShownAs::PlainText;
    view.text = HtmlToText(part.body);
  } else {
    view.as = ShownAs::RichText;
    view.text = std::move(part.body);
  }
  view.status = MessageLengthLine(view.text.size());
  return view;
}

SinglePartView ViewOfSinglePart(const std::string& contentType, const std::string& transferEncoding,
                                const std::string& contentDisposition, std::string_view body) {
  SinglePartView view;
  if (ShowsBase64Notice(contentType, transferEncoding, contentDisposition)) {
    view.base64 = true;
    view.as = ShownAs::RichText;
    view.text = Base64Notice(contentType, contentDisposition);
    view.status = Base64LengthLine(body.size());
    return view;
  }
  bool decoded = UndoTransferEncoding(transferEncoding, body, view.text);
  view.base64Text = decoded && LowerMainValue(transferEncoding) == "base64";
  if (!decoded) {
    // Copied only when it is to be read in another set: a large body is shown as it stands.
    if (!CharsetToRead(contentType, body).empty()) {
      view.text = std::string(body);
      decoded = ToDeclaredCharset(contentType, view.text);
      if (!decoded) view.text.clear();
    }
  } else {
    ToDeclaredCharset(contentType, view.text);
  }
  std::string type = LowerMainValue(contentType);
  if (type == "text/html") {
    view.as = ShownAs::PlainText;
    view.text = HtmlToText(decoded ? std::string_view(view.text) : body);
    decoded = true;
  } else {
    view.as = type == "application/rtf" ? ShownAs::RichText : ShownAs::PlainText;
  }
  view.bodyAsIs = !decoded;
  view.status = MessageLengthLine(decoded ? view.text.size() : body.size());
  return view;
}

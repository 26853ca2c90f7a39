/*
 * Reads and edits text made of "[section]" headers with "key=value" lines below them. The text is
 * cut into line offsets, a section is found as a span of those lines, and then a value is returned
 * or a changed copy of the text is built, leaving the other lines as they were. ProfileContents
 * parses once for repeated lookups and follows the same matching rules. The two
 * PrivateProfileString functions put file reading and atomic replacement around this. Names
 * compare without regard to case or outer blanks, and the first match wins.
 */
#include "platform/profile/Profile.h"

#include <cerrno>
#include <vector>

#include <sys/stat.h>

#include "platform/files/Files.h"
#include "platform/text/Text.h"

namespace platform::profile {
namespace {

struct Line {
  std::size_t start;    // offset of the line in the content
  std::size_t end;      // offset of its end, before CR LF / LF
  std::size_t next;     // offset of the next line
};

// Offsets count from the start of content, not from `from`, so they can be used directly for
// edits. "a\r\nb" gives {0, 1, 3} and {3, 4, 4}; a final line break adds no empty line after it.
std::vector<Line> SplitLines(std::string_view content, std::size_t from) {
  std::vector<Line> lines;
  std::size_t pos = from;
  while (pos < content.size()) {
    std::size_t nl = content.find('\n', pos);
    std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
    std::size_t end = nl == std::string_view::npos ? content.size() : nl;
    if (end > pos && content[end - 1] == '\r') --end;
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The section name of a "[name]" line (text up to the first "]"), or nullopt for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the "]" is ignored: "[ a ] x" gives "a". "[]" gives an empty name, which no lookup
  // can ask for but which still ends the section before it.
  return TrimBlanks(line.substr(1, close - 1));
}

// The key and raw value of a "key=value" line, or nullopt for other lines.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = TrimBlanks(line.substr(0, eq));
  // A line such as "[half=1" is no header, lacking its "]", and is not taken as a key either.
  if (!key.empty() && key.front() == '[') return std::nullopt;
  // The first "=" divides the line, so "a=b=c" has the value "b=c". The value is still untrimmed;
  // Unquote does that.
  return std::make_pair(key, line.substr(eq + 1));
}

// Removes one matching pair of quotes at most and keeps blanks inside it. A lone quote character
// stays, since a pair needs two characters.
std::string Unquote(std::string_view value) {
  value = TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// Without skipping the UTF-8 byte order mark, a header on the first line would not begin with "["
// and its section would be missed.
std::size_t BodyStart(std::string_view content) { return content.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

// Where a section's lines are: index of its header line, and one past its last line.
struct SectionSpan {
  std::size_t header;
  std::size_t end;
};

// The span stops at the next header even if that repeats the same name, so keys under a repeated
// header are not found.
std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view content,
                                       std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionName(content.substr(lines[i].start, lines[i].end - lines[i].start));
    if (!name || !text::EqualsIgnoreCase(*name, section)) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && !SectionName(content.substr(lines[j].start, lines[j].end - lines[j].start))) ++j;
    return SectionSpan{i, j};
  }
  return std::nullopt;
}

// The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

std::optional<std::string_view> SectionNameOfLine(std::string_view line) { return SectionName(line); }

std::size_t ByteOrderMarkLength(std::string_view content) { return BodyStart(content); }

std::optional<std::string> LookupProfileValue(std::string_view content, std::string_view section,
                                              std::string_view key) {
  std::string_view wantSection = TrimBlanks(section), wantKey = TrimBlanks(key);
  if (wantSection.empty() || wantKey.empty()) return std::nullopt;
  auto lines = SplitLines(content, BodyStart(content));
  auto span = FindSection(lines, content, wantSection);
  if (!span) return std::nullopt;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    auto kv = KeyValue(content.substr(lines[i].start, lines[i].end - lines[i].start));
    // A key with nothing after "=" yields an empty string, which callers can tell from nullopt for
    // a missing key.
    if (kv && text::EqualsIgnoreCase(kv->first, wantKey)) return Unquote(kv->second);
  }
  return std::nullopt;
}

std::optional<std::string> UpdateProfileText(std::string_view content, std::string_view section,
                                             std::string_view key, std::string_view value) {
  // A line break inside any part would split the entry into extra lines and could create keys or
  // headers of its own.
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return std::nullopt;
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  // Refuses names that could not be read back: "]" would cut the section name short, "=" would cut
  // the key, and KeyValue rejects a key starting with "[".
  if (section.empty() || key.empty() || section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos || key.front() == '[')
    return std::nullopt;

  // Written so that reading gives back exactly `value`.
  std::string stored(value);
  bool blankAtEnd = !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                                       value.back() == '\t');
  bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  // Reading trims outer blanks and strips one pair of quotes, so an extra pair protects such
  // values: "x" with its quotes is stored as ""x"" and comes back as "x", quotes included.
  if (blankAtEnd || quoted) stored = "\"" + stored + "\"";

  // Starts as an exact copy, so offsets taken from content fit it. The replace and insert paths
  // below each make a single edit before returning, because an edit shifts the offsets behind it.
  std::string out(content);
  auto lines = SplitLines(content, BodyStart(content));
  auto span = FindSection(lines, content, section);
  if (!span) {
    // Gives the new header a line of its own when the text ends without a line break.
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out += "[" + std::string(section) + "]\r\n" + std::string(key) + "=" + stored + "\r\n";
    return out;
  }
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    std::string_view line = content.substr(lines[i].start, lines[i].end - lines[i].start);
    auto kv = KeyValue(line);
    if (!kv || !text::EqualsIgnoreCase(kv->first, key)) continue;
    // In place, keeping the key as it was written and the line's own ending.
    std::string replacement = std::string(kv->first) + "=" + stored;
    out.replace(lines[i].start, lines[i].end - lines[i].start, replacement);
    return out;
  }
  // After the last line of the section that is not blank.
  std::size_t last = span->header;
  // Keeps blank lines that separate sections below the new key. In "[a]\r\nx=1\r\n\r\n[b]" the key
  // goes in at offset 10, right after x=1; a section without entries gets it directly under its
  // header.
  for (std::size_t i = span->header + 1; i < span->end; ++i)
    if (!TrimBlanks(content.substr(lines[i].start, lines[i].end - lines[i].start)).empty()) last = i;
  std::size_t at = lines[last].next;
  std::string insert = std::string(key) + "=" + stored + "\r\n";
  if (at == content.size() && (content.empty() || content.back() != '\n')) insert = "\r\n" + insert;
  out.insert(at, insert);
  return out;
}

namespace {
// The lower-cased name when it is all ASCII.
std::optional<std::string> AsciiLower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    auto u = static_cast<unsigned char>(c);
    // A single byte of a multi-byte character cannot be lower-cased alone, so such names are left
    // to text::EqualsIgnoreCase.
    if (u >= 0x80) return std::nullopt;
    if (u >= 'A' && u <= 'Z') c = char(u - 'A' + 'a');
  }
  return lower;
}
}  // namespace

ProfileContents::ProfileContents(std::string_view content) {
  auto lines = SplitLines(content, BodyStart(content));
  Section* current = nullptr;
  for (const Line& l : lines) {
    std::string_view line = content.substr(l.start, l.end - l.start);
    if (auto name = SectionName(line)) {
      const long index = long(sections_.size());
      sections_.push_back({std::string(*name), {}});
      current = &sections_.back();
      // emplace does not overwrite an existing entry, so a repeated name keeps pointing at its
      // first section, as in FindSection.
      if (auto lower = AsciiLower(*name)) asciiIndex_.emplace(std::move(*lower), index);
      else otherNames_.push_back(index);
      continue;
    }
    // Entries above the first header belong to no section and are dropped.
    if (!current) continue;
    if (auto kv = KeyValue(line)) current->keys.emplace_back(std::string(kv->first), Unquote(kv->second));
  }
}

long ProfileContents::Find(std::string_view section) const {
  std::string_view want = TrimBlanks(section);
  if (want.empty()) return -1;
  auto lower = AsciiLower(want);
  // The index holds ASCII names only, so other names are compared with each section in file order.
  if (!lower) {
    for (long i = 0; i < long(sections_.size()); ++i)
      if (text::EqualsIgnoreCase(sections_[std::size_t(i)].name, want)) return i;
    return -1;
  }
  long found = -1;
  auto it = asciiIndex_.find(*lower);
  if (it != asciiIndex_.end()) found = it->second;
  // Names beyond ASCII compare by the general rule; the earliest match wins.
  for (long index : otherNames_) {
    // otherNames_ is in ascending order, so nothing after this point can come before the ASCII
    // match. With that match at 4 and others at 2 and 7, 2 is compared and 7 ends the loop.
    if (found >= 0 && index > found) break;
    if (text::EqualsIgnoreCase(sections_[std::size_t(index)].name, want)) return index;
  }
  return found;
}

bool ProfileContents::HasSection(std::string_view section) const { return Find(section) >= 0; }

std::optional<std::string> ProfileContents::Lookup(std::string_view section, std::string_view key) const {
  std::string_view wantKey = TrimBlanks(key);
  if (wantKey.empty()) return std::nullopt;
  long index = Find(section);
  if (index < 0) return std::nullopt;
  for (const auto& [k, v] : sections_[std::size_t(index)].keys)
    if (text::EqualsIgnoreCase(k, wantKey)) return v;
  return std::nullopt;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& path) {
  auto content = files::ReadWholeFile(path);
  // The default comes back unchanged, without trimming or unquoting. It stands in for an
  // unreadable file as well as a missing key, but not for a key whose value is empty.
  if (!content) return std::string(defaultValue);
  auto value = LookupProfileValue(*content, section, key);
  return value ? *value : std::string(defaultValue);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path) {
  std::string content;
  if (auto existing = files::ReadWholeFile(path)) {
    content = std::move(*existing);
  } else {
    struct stat st;
    // Only a path that does not exist may start from empty text; otherwise the replacement would
    // wipe out content that merely could not be read. lstat looks at a link itself, so a link with
    // a missing target counts as there.
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return false;  // there, but unreadable
  }
  auto updated = UpdateProfileText(content, section, key, value);
  if (!updated) return false;
  // Storing 1 where the line already reads "a=1" writes nothing, while "a = 1" is rewritten
  // because the blanks differ.
  if (*updated == content && files::FileExists(path)) return true;
  return files::ReplaceFileAtomically(path, *updated, 0600);
}

}  // namespace platform::profile

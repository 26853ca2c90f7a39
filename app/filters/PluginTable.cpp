/*
 * Reads and edits the plug-in table, either one key at a time through the profile functions or as
 * a whole text in memory. Append and Remove build the complete new contents first and replace the
 * file once, so the count and the sections change together. The count decides which sections are
 * entries at all: readers stop at it, a new entry takes it as its number, and a removal closes the
 * gap so that numbers keep running from 0.
 */
#include "filters/PluginTable.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/Numbers.h"
#include "core/Settings.h"
#include "filters/IniText.h"
#include "platform/files/Files.h"
#include "platform/profile/Profile.h"
#include "platform/text/Text.h"

namespace PluginTable {
namespace {

const char kKind[] = "plg";

std::string Get(const std::string& section, const std::string& key) { return GetTocValue(section, key, kKind); }

bool Set(const std::string& section, const std::string& key, const std::string& value) {
  return platform::profile::WritePrivateProfileString(section, key, value, TablePath());
}

// A number past the cap is told apart from a damaged value by parsing it a second time: "12" gives
// 12 and "20000" gives 10000, while "-3" and "abc" give 0.
long CountOf(std::string_view len) {
  auto n = WholeNumberInRange(len, 0, kMaxPlugins);
  if (n) return long(*n);
  auto any = ParseWholeNumber(len);
  return any && *any > kMaxPlugins ? kMaxPlugins : 0;
}

}  // namespace

// Takes one hook at a time; a value that combines several bits matches no case and gives false.
bool Entry::Has(Hook hook) const {
  switch (hook) {
    case kInit: return Init;
    case kStart: return Start;
    case kSendProc: return SendProc;
    case kCFilter: return CFilter;
    case kAFilter: return AFilter;
    case kDispProc: return DispProc;
    case kCheck: return Check;
  }
  return false;
}

std::string TablePath() { return TocFilePath(kKind); }
std::string Section(long n) { return "Plug" + std::to_string(n); }

long Count() { return CountOf(Get("TOC", "len")); }

namespace {
// A missing key reads as empty, so a section that does not exist gives an entry with its number,
// empty texts and no hooks. A flag is on only when its value is exactly "1".
Entry ReadFrom(const platform::profile::ProfileContents& table, long n) {
  const std::string s = Section(n);
  auto get = [&](const char* key) { return table.Lookup(s, key).value_or(""); };
  Entry e;
  e.Number = n;
  e.Class = get("class");
  e.Name = get("name");
  e.Version = get("version");
  e.Init = get("init") == "1";
  e.Start = get("start") == "1";
  e.SendProc = get("sendproc") == "1";
  e.CFilter = get("cfilter") == "1";
  e.AFilter = get("afilter") == "1";
  e.DispProc = get("dispproc") == "1";
  e.Check = get("check") == "1";
  return e;
}

platform::profile::ProfileContents ReadTable() {
  return platform::profile::ProfileContents(platform::files::ReadWholeFile(TablePath()).value_or(""));
}
}  // namespace

// Does not check n against the count, and reads the whole file for one entry; ReadAll is the
// cheaper way to go through the table.
Entry Read(long n) { return ReadFrom(ReadTable(), n); }

std::vector<Entry> ReadAll() {
  // One read of the file for the whole table.
  const auto table = ReadTable();
  const long n = CountOf(table.Lookup("TOC", "len").value_or(""));
  std::vector<Entry> entries;
  for (long i = 0; i < n; ++i) entries.push_back(ReadFrom(table, i));
  return entries;
}

std::string FlagValue(long n, const char* key) { return Get(Section(n), key); }

std::optional<long> Append(const std::string& progId, const std::string& name, const std::string& version,
                           std::int32_t flags) {
  // The whole entry is made in memory and written in one replace: a value the table cannot hold
  // (a line break in a name) leaves no count raised over a half-written entry, which would put
  // the rows out of step with the plug-in numbers.
  const std::string path = TablePath();
  std::string text;
  if (auto read = platform::files::ReadWholeFile(path)) {
    text = std::move(*read);
  } else {
    // Only a path that does not exist may start from an empty text. Going on after another read
    // failure would replace the existing table with one that holds just the new entry.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;  // there, but unreadable
  }
  // Numbers start at 0, so the old count is the first free one: with "len" 3 the entries are Plug0
  // to Plug2, the new one becomes Plug3 and "len" becomes 4.
  const long n = CountOf(platform::profile::LookupProfileValue(text, "TOC", "len").value_or(""));
  if (n >= kMaxPlugins) return std::nullopt;
  const std::string s = Section(n);
  std::vector<std::pair<std::string, std::string>> writes = {
      {"TOC", "len"}, {s, "class"}, {s, "name"}, {s, "version"}};
  std::vector<std::string> values = {std::to_string(n + 1), progId, name, version};
  // Keys and values are two parallel lists, so each key added here needs its value pushed in the
  // same step.
  for (const HookKey& h : kHookKeys) {
    writes.emplace_back(s, h.Key);
    values.push_back((flags & h.Bit) ? "1" : "0");
  }
  for (std::size_t i = 0; i < writes.size(); ++i) {
    auto updated = platform::profile::UpdateProfileText(text, writes[i].first, writes[i].second, values[i]);
    if (!updated) return std::nullopt;
    text = std::move(*updated);
  }
  if (!platform::files::ReplaceFileAtomically(path, text, 0600)) return std::nullopt;
  return n;
}

bool SetFlag(long n, const char* key, bool on) { return Set(Section(n), key, on ? "1" : "0"); }
bool SetName(long n, const std::string& name) { return Set(Section(n), "name", name); }

std::optional<std::string> ContentsAfterRemove(std::string_view contents, long n) {
  std::vector<std::string> lines = filters::IniLines(contents);
  // Remembered now because the joining below drops empty lines, and with them the one that stands
  // for the closing line break.
  const bool endsWithBreak = !contents.empty() && contents.back() == '\n';
  const std::string header = "[" + Section(n) + "]";
  std::size_t at = lines.size();
  // The search stops at the first match, and an exact header anywhere wins over an earlier one in
  // other letter case, since the second loop runs only when this one found nothing.
  for (std::size_t i = 0; i < lines.size() && at == lines.size(); ++i)
    if (lines[i] == header) at = i;
  // A header typed by hand in other letter case is the same entry.
  for (std::size_t i = 0; i < lines.size() && at == lines.size(); ++i)
    if (filters::IsIniHeaderLine(lines[i]) && platform::text::EqualsIgnoreCase(lines[i], header)) at = i;
  if (at == lines.size()) return std::nullopt;
  // The cut ends at the next line that starts with "[", even one that is not a plain header
  // because text follows the bracket, so that line and what comes after it stay.
  std::size_t end = at + 1;
  while (end < lines.size() && (lines[end].empty() || lines[end].front() != '[')) ++end;
  lines.erase(lines.begin() + long(at), lines.begin() + long(end));

  std::string joined;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!joined.empty()) joined += "\r\n";
    joined += line;
  }
  if (endsWithBreak) joined += "\r\n";

  // "len" goes down by one; a count that is 0 already (or damaged) stays as it is.
  long newLen = -1;
  if (auto len = platform::profile::LookupProfileValue(joined, "TOC", "len")) {
    auto value = WholeNumberInRange(*len, 1, kMaxPlugins);
    if (value) {
      newLen = long(*value) - 1;
      if (auto updated = platform::profile::UpdateProfileText(joined, "TOC", "len", std::to_string(newLen)))
        joined = std::move(*updated);
    }
  }
  // The later entries move down by one (upward, so a header changed is never found again).
  std::vector<std::string> out = filters::IniLines(joined);
  // With "len" 5 and entry 2 removed, newLen is 4 and the loop turns Plug3 into Plug2 and Plug4
  // into Plug3. When "len" was not lowered newLen is still -1, and no header is renumbered.
  for (long i = n + 1; i <= newLen; ++i) {
    const std::string from = "[" + Section(i) + "]";
    for (std::string& line : out)
      if (filters::IsIniHeaderLine(line) && platform::text::EqualsIgnoreCase(line, from)) line = "[" + Section(i - 1) + "]";
  }
  std::string result;
  for (std::size_t i = 0; i < out.size(); ++i) {
    result += out[i];
    if (i + 1 < out.size()) result += "\r\n";
  }
  return result;
}

// Nothing is written until the new contents are complete, so each failure return leaves the file
// as it was.
bool Remove(long n, std::string* error) {
  const std::string path = TablePath();
  auto contents = platform::files::ReadWholeFile(path);
  if (!contents) {
    if (error) *error = "The plug-in table " + path + " could not be read.";
    return false;
  }
  auto after = ContentsAfterRemove(*contents, n);
  if (!after) {
    if (error) *error = "The plug-in table holds no entry " + Section(n) + "; nothing was removed.";
    return false;
  }
  if (!platform::files::ReplaceFileAtomically(path, *after, 0600)) {
    if (error) *error = "The plug-in table " + path + " could not be rewritten; it was left as it was.";
    return false;
  }
  return true;
}

}  // namespace PluginTable

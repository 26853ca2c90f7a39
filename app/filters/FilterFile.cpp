#include "filters/FilterFile.h"

#include <algorithm>

#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "filters/IniText.h"
#include "mainwindow/AccountRemoval.h"
#include "platform/files/Files.h"
#include "platform/profile/Profile.h"
#include "platform/text/Text.h"

namespace filters {
namespace {

const std::string kMain = "main";

bool Flag(const KeyReader& read, const std::string& section, const std::string& key) {
  return read(section, key) == "1";
}

bool Write(const std::string& path, const std::string& section, const std::string& key, const std::string& value) {
  return platform::profile::WritePrivateProfileString(section, key, value, path);
}


// The filter a section is, as the engine and the editor look filters up: "filt" and the number
// as they write it, in any letter case.
std::optional<long> FilterNumberOf(const std::optional<std::string>& section) {
  if (!section || section->size() < 5 || !platform::text::EqualsIgnoreCase(section->substr(0, 4), "filt"))
    return std::nullopt;
  const std::string digits = section->substr(4);
  auto n = WholeNumberInRange(digits, 0, kMaxFilterNumber);
  if (!n || digits != std::to_string(*n)) return std::nullopt;
  return long(*n);
}

// Every filter number that has a section in the contents, once each, in order.
std::vector<long> FilterSections(std::string_view contents) {
  std::vector<long> numbers;
  for (const auto& section : IniSections(contents, IniLines(contents)))
    if (auto n = FilterNumberOf(section)) numbers.push_back(*n);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// The highest filter number that has a section in the file.
std::optional<long> HighestFilterSection(const std::string& path) {
  auto contents = platform::files::ReadWholeFile(path);
  if (!contents) return std::nullopt;
  const std::vector<long> numbers = FilterSections(*contents);
  if (numbers.empty()) return std::nullopt;
  return numbers.back();
}

}  // namespace

std::string FilterFilePath() { return UserDataDir + "ovfilt.ini"; }

bool FilterDefinition::HasConditions() const {
  return !BodyKeywords.empty() || !SubjectKeywords.empty() || !FromKeywords.empty() || !HeaderKeywords.empty() ||
         !ToKeywords.empty() || !ConditionPlugins.empty();
}

KeyReader FileKeyReader(const std::string& path) {
  return [path](const std::string& section, const std::string& key) { return ReadIniValue(section, key, path); };
}

std::string FilterSection(long n) { return "filt" + std::to_string(n); }

std::vector<std::string> ReadList(const KeyReader& read, const std::string& section, const std::string& key) {
  std::vector<std::string> values;
  for (long i = 0;; ++i) {
    std::string value = read(section, key + std::to_string(i));
    if (value.empty()) break;
    values.push_back(std::move(value));
  }
  return values;
}

FilterDefinition ReadFilter(const KeyReader& read, long n) {
  const std::string s = FilterSection(n);
  FilterDefinition f;
  f.BodyKeywords = ReadList(read, s, "keybody");
  f.SubjectKeywords = ReadList(read, s, "keysubj");
  f.FromKeywords = ReadList(read, s, "keyfrom");
  f.HeaderKeywords = ReadList(read, s, "keyhead");
  f.ToKeywords = ReadList(read, s, "keyto");
  f.ConditionPlugins = ReadList(read, s, "plugin");
  f.ActionPlugins = ReadList(read, s, "plugina");
  for (const std::string& value : ReadList(read, s, "tofilter")) {
    auto number = ParseWholeNumber(value);
    if (!number) break;
    f.Mailboxes.push_back(long(*number));
  }
  f.UseAnd = !platform::text::EqualsIgnoreCase(read(s, "boolean"), "False");
  f.PlaySound = Flag(read, s, "playen");
  f.ShowAlert = Flag(read, s, "txtalen");
  f.Delete = Flag(read, s, "delete");
  f.Copy = Flag(read, s, "copyen");
  f.Move = Flag(read, s, "moveen");
  f.AutoReply = Flag(read, s, "areply");
  f.SoundFile = read(s, "playfle");
  f.AlertText = read(s, "txtaltxt");
  f.CopyTo = read(s, "copyto");
  f.MoveTo = read(s, "moveto");
  return f;
}

std::optional<long> FilterLength(std::string_view lengthValue) {
  auto n = ParseWholeNumber(lengthValue);
  if (!n || *n < -1000000000LL || *n > 1000000000LL) return std::nullopt;
  return long(*n);
}

bool WriteList(const std::string& path, const std::string& section, const std::string& key,
               const std::vector<std::string>& values) {
  bool ok = true;
  for (std::size_t i = 0; i < values.size(); ++i) ok = Write(path, section, key + std::to_string(i), values[i]) && ok;
  return Write(path, section, key + std::to_string(values.size()), "") && ok;
}

bool SaveFilter(const std::string& path, long n, const FilterDefinition& f, std::string* error) {
  if (!AccountRemoval::FilterFileWritable(path, error)) return false;
  const std::string s = FilterSection(n);
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  bool ok = true;
  ok = WriteList(path, s, "keybody", f.BodyKeywords) && ok;
  ok = WriteList(path, s, "keysubj", f.SubjectKeywords) && ok;
  ok = WriteList(path, s, "keyfrom", f.FromKeywords) && ok;
  ok = WriteList(path, s, "keyhead", f.HeaderKeywords) && ok;
  ok = WriteList(path, s, "keyto", f.ToKeywords) && ok;
  ok = Write(path, s, "playen", flag(f.PlaySound)) && ok;
  ok = Write(path, s, "txtalen", flag(f.ShowAlert)) && ok;
  ok = Write(path, s, "delete", flag(f.Delete)) && ok;
  ok = Write(path, s, "moveen", flag(f.Move)) && ok;
  ok = Write(path, s, "copyen", flag(f.Copy)) && ok;
  ok = Write(path, s, "playfle", f.SoundFile) && ok;
  ok = Write(path, s, "txtaltxt", f.AlertText) && ok;
  ok = Write(path, s, "moveto", f.MoveTo) && ok;
  ok = Write(path, s, "copyto", f.CopyTo) && ok;
  ok = Write(path, s, "areply", flag(f.AutoReply)) && ok;
  ok = Write(path, s, "boolean", f.UseAnd ? "True" : "False") && ok;
  ok = WriteList(path, s, "plugin", f.ConditionPlugins) && ok;
  ok = WriteList(path, s, "plugina", f.ActionPlugins) && ok;
  std::vector<std::string> mailboxes;
  for (long m : f.Mailboxes) mailboxes.push_back(std::to_string(m));
  ok = WriteList(path, s, "tofilter", mailboxes) && ok;
  return ok;
}

std::optional<long> AppendFilter(const std::string& path, const FilterDefinition& filter, std::string* error) {
  if (!AccountRemoval::FilterFileWritable(path, error)) return std::nullopt;
  long n = 0;
  if (auto length = FilterLength(ReadIniValue(kMain, "length", path))) {
    // A count past the last filter number (or below 0) leaves no number that is free: no
    // existing filter is written over.
    if (*length < 0 || *length > kMaxFilterNumber) return std::nullopt;
    n = *length;
  }
  // A "length" that is missing, no number or too low (a deletion stops renumbering at a gap)
  // would name a filter that is there: the new one goes after the highest that is.
  if (auto highest = HighestFilterSection(path)) {
    if (*highest >= kMaxFilterNumber) return std::nullopt;
    n = std::max(n, *highest + 1);
  }
  if (!Write(path, kMain, "length", std::to_string(n + 1))) return std::nullopt;
  if (!SaveFilter(path, n, filter)) return std::nullopt;
  return n;
}

bool SetFilterLength(const std::string& path, long length, std::string* error) {
  if (!AccountRemoval::FilterFileWritable(path, error)) return false;
  return Write(path, kMain, "length", std::to_string(length));
}

std::string ContentsAfterDelete(std::string_view contents, long n) {
  std::vector<std::string> lines = IniLines(contents);
  // Sections as the engine and the editor find them.
  const std::vector<std::optional<std::string>> sections = IniSections(contents, lines);
  const std::size_t bom = platform::profile::ByteOrderMarkLength(contents);
  std::vector<bool> cut(lines.size(), false);
  // The deleted filter's header (every one of its name) is marked; an old "deleted" section goes
  // with it, as every deletion cuts them.
  std::vector<bool> marked(lines.size(), false);
  for (std::size_t i = 0; i < lines.size(); ++i)
    marked[i] = FilterNumberOf(sections[i]) == n ||
                (sections[i] && platform::text::EqualsIgnoreCase(*sections[i], "deleted"));
  // The later filters move down by one, up to the first number that has no header. A renamed
  // header is written plainly; a byte-order mark before it stays.
  for (long i = n + 1; i <= kMaxFilterNumber + 1; ++i) {
    bool found = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (marked[k] || FilterNumberOf(sections[k]) != i) continue;
      lines[k] = (k == 0 ? lines[k].substr(0, std::min(bom, lines[k].size())) : std::string()) + "[" +
                 FilterSection(i - 1) + "]";
      found = true;
    }
    if (!found) break;
  }
  // A marked section runs up to the next line that opens a section.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!marked[i]) continue;
    cut[i] = true;
    for (std::size_t k = i + 1; k < lines.size() && !sections[k]; ++k) cut[k] = true;
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (cut[i] || lines[i].empty()) continue;
    if (!out.empty()) out += "\r\n";
    out += lines[i];
  }
  out += "\r\n";
  if (n != 0) {
    auto length = platform::profile::LookupProfileValue(out, kMain, "length");
    auto value = length ? FilterLength(*length) : std::nullopt;
    // Never below 0: a count that is already 0 stays so.
    if (value && *value > 0) {
      if (auto lowered = platform::profile::UpdateProfileText(out, kMain, "length", std::to_string(*value - 1)))
        out = std::move(*lowered);
    }
  }
  return out;
}

bool DeleteFilter(const std::string& path, long n, std::string* error) {
  std::string why;
  if (!AccountRemoval::FilterFileWritable(path, &why)) {
    if (error) *error = why;
    return false;
  }
  std::string contents;
  if (platform::files::FileExists(path)) {
    auto read = platform::files::ReadWholeFile(path);
    if (!read) {
      if (error) *error = "The filter file " + path + " could not be read.";
      return false;
    }
    contents = std::move(*read);
  } else {
    // Nothing to delete; a rewrite would only create the file with an empty line.
    return true;
  }
  const std::string after = ContentsAfterDelete(contents, n);
  if (!platform::files::ReplaceFileAtomically(path, after, 0600)) {
    if (error) *error = "The filter file " + path + " could not be rewritten; it was left as it was.";
    return false;
  }
  return true;
}

RenumberedFilters FiltersAfterRemoval(std::string_view contents, long removed) {
  RenumberedFilters out{std::string(contents), {}};
  // Every section the engine and the editor read as a filter, once.
  const std::vector<long> numbers = FilterSections(contents);
  auto lookup = [&out](const std::string& section, const std::string& key) {
    return platform::profile::LookupProfileValue(out.Contents, section, key).value_or("");
  };
  auto set = [&out](const std::string& section, const std::string& key, const std::string& value) {
    if (auto changed = platform::profile::UpdateProfileText(out.Contents, section, key, value))
      out.Contents = std::move(*changed);
  };
  for (long k : numbers) {
    const std::string s = FilterSection(k);
    // The mailboxes as the readers take them: up to the first entry that is empty or no number.
    std::vector<long> boxes;
    bool changed = false;
    for (long i = 0;; ++i) {
      auto box = ParseWholeNumber(lookup(s, "tofilter" + std::to_string(i)));
      if (!box) break;
      if (*box == removed) {
        changed = true;
      } else {
        if (*box > removed) changed = true;
        boxes.push_back(long(*box > removed ? *box - 1 : *box));
      }
    }
    if (changed) {
      for (std::size_t i = 0; i < boxes.size(); ++i) set(s, "tofilter" + std::to_string(i), std::to_string(boxes[i]));
      set(s, "tofilter" + std::to_string(boxes.size()), "");
    }
    bool lost = false;
    for (auto [key, flag] : {std::pair{"copyto", "copyen"}, std::pair{"moveto", "moveen"}}) {
      auto target = ParseWholeNumber(lookup(s, key));
      if (!target || *target < removed) continue;
      if (*target == removed) {
        set(s, key, "");
        if (lookup(s, flag) == "1") lost = true;
      } else {
        set(s, key, std::to_string(*target - 1));
      }
    }
    if (lost) out.LostTarget.push_back(k);
  }
  return out;
}

}  // namespace filters

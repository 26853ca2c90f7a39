#pragma once
// Profile (INI) files: "[section]" lines and "key=value" lines, kept as bytes.
//
// Reading: section and key names compare without regard to case; the first matching section is
// the one used and the first matching key in it wins. Blanks (spaces, tabs) around names and
// values are removed, then one pair of enclosing quotes ("..." or '...') around the value. A
// missing file, section or key reads as the default. Lines may end in CR LF or LF alone; a UTF-8
// byte-order mark at the start is skipped. Values are returned whole, however long.
//
// Writing: replaces the first matching key of the first matching section in place, appends a new
// key after the last line of its section, a new section at the end of the file, and creates the
// file (mode 0600) when it is missing. Lines written end in CR LF; every other line of the file is
// kept byte for byte. An empty value writes "key=". A value that would not read back as written
// (blanks at either end, or enclosed in a pair of quotes) is written inside double quotes, so it
// does. Refused, writing nothing: a section, key or value holding CR, LF or NUL (an injected line
// would change another setting), an empty section or key, a section holding "]", a key holding
// "=" or starting with "[". The file is replaced atomically.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::profile {

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& path);

// True when the file now holds the value. False when refused, or when the file exists but
// cannot be read (it is then left alone) or cannot be written.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path);

// The section name a line opens, as the readers take it: blanks around the line and around the
// name trimmed, the name ending at the first "]". Nothing for any other line.
std::optional<std::string_view> SectionNameOfLine(std::string_view line);
// The length of the UTF-8 byte-order mark the contents begin with (0 when none); the readers skip it.
std::size_t ByteOrderMarkLength(std::string_view content);

// The same rules on file contents in memory (used by the functions above and the fuzz target).
std::optional<std::string> LookupProfileValue(std::string_view content, std::string_view section,
                                              std::string_view key);
// The new contents, or nullopt when the write is refused.
std::optional<std::string> UpdateProfileText(std::string_view content, std::string_view section,
                                             std::string_view key, std::string_view value);

// A whole file parsed once, for a reader that looks up many keys: Lookup gives exactly what
// LookupProfileValue gives on the same contents.
class ProfileContents {
 public:
  explicit ProfileContents(std::string_view content);
  std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;

 private:
  // The first section of a name (-1 when none).
  long Find(std::string_view section) const;
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // in file order, values unquoted
  };
  std::vector<Section> sections_;  // in file order; a later one of the same name is never read
  std::unordered_map<std::string, long> asciiIndex_;  // lower-cased ASCII name -> first section
  std::vector<long> otherNames_;                      // sections whose names are not all ASCII
};

}  // namespace platform::profile

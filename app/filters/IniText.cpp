/*
 * Splits a text into lines and tells which of them open a section, so that a caller can cut or
 * change whole lines by index. The two results run in parallel: entry i of the sections belongs to
 * line i.
 */
#include "filters/IniText.h"

#include <algorithm>

#include "platform/profile/Profile.h"

namespace filters {

std::vector<std::string> IniLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // The test is <= so that a closing line break still yields one more, empty line: "a\n" gives "a"
  // and "", and an empty text gives one empty line.
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

bool IsIniHeaderLine(const std::string& line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

std::vector<std::optional<std::string>> IniSections(std::string_view text, const std::vector<std::string>& lines) {
  const std::size_t bom = platform::profile::ByteOrderMarkLength(text);
  std::vector<std::optional<std::string>> sections(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (i == 0) line.remove_prefix(std::min(bom, line.size()));
    if (auto name = platform::profile::SectionNameOfLine(line)) sections[i] = std::string(*name);
  }
  return sections;
}

}  // namespace filters

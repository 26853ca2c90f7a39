#pragma once
// The line rules that the whole-file edits of the filter file and the plug-in table share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace filters {

// The lines of a text without their ends (LF, or CR LF); a text that ends in a line break ends
// in an empty line.
std::vector<std::string> IniLines(std::string_view text);
// A line whose whole text is a bracketed section name.
bool IsIniHeaderLine(const std::string& line);
// The section each line of `text` (its IniLines) opens, exactly as the profile reader takes it:
// blanks trimmed, the name ending at the first "]", a byte-order mark before the first line no
// part of it. Nothing for a line that opens no section.
std::vector<std::optional<std::string>> IniSections(std::string_view text, const std::vector<std::string>& lines);

}  // namespace filters

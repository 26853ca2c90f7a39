#pragma once
// The line rules that the whole-file edits of the filter file and the plug-in table share.
#include <string>
#include <string_view>
#include <vector>

namespace filters {

// The lines of a text without their ends (LF, or CR LF); a text that ends in a line break ends
// in an empty line.
std::vector<std::string> IniLines(std::string_view text);
// A line whose whole text is a bracketed section name.
bool IsIniHeaderLine(const std::string& line);

}  // namespace filters

#pragma once
// A spelling dictionary's contents with the given groups (by word length), the others empty.
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

inline std::string Dictionary(const std::vector<std::pair<int, std::string>>& groups) {
  std::string line;
  for (int length = 19; length >= 1; --length) {
    line += ' ';
    for (const auto& [l, text] : groups)
      if (l == length) line += text;
  }
  return line + "\r\n";
}

}  // namespace orvane::test

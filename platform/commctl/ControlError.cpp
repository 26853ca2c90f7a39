/*
 * Folds only the letters A to Z, whatever the locale; other bytes, accented letters included, must
 * match exactly.
 */
#include "platform/commctl/ControlError.h"

namespace platform::commctl {

std::string FoldKey(const std::string& key) {
  std::string folded = key;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

bool SameKey(const std::string& a, const std::string& b) { return FoldKey(a) == FoldKey(b); }

}  // namespace platform::commctl

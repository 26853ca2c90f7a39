// Any bytes as an INI file with a section, key and value to write: reading never crashes, and a
// write that is accepted reads back exactly the value written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/profile/Profile.h"

using namespace platform::profile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Layout: three length bytes, then the section, key and value, then the file.
  if (size < 3) return 0;
  std::size_t lengths[3] = {data[0] % 16u, data[1] % 16u, data[2] % 64u};
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    std::size_t n = lengths[i] < rest.size() ? lengths[i] : rest.size();
    parts[i] = rest.substr(0, n);
    rest.remove_prefix(n);
  }
  std::string_view file = rest;
  LookupProfileValue(file, parts[0], parts[1]);
  if (auto updated = UpdateProfileText(file, parts[0], parts[1], parts[2])) {
    auto back = LookupProfileValue(*updated, parts[0], parts[1]);
    if (!back || *back != parts[2]) std::abort();
  }
  return 0;
}

// Any bytes as a registry file: parsing never crashes, and whatever could be read is written in
// a form that reads back to the same tree (serialising it again gives the same bytes).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/RegistryFile.h"

using namespace platform::registry::format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ParseResult first = Parse(bytes, "HKEY_CURRENT_USER");
  std::string written = Serialize(*first.root, "HKEY_CURRENT_USER");
  ParseResult second = Parse(written, "HKEY_CURRENT_USER");
  if (!second.ok) std::abort();
  if (Serialize(*second.root, "HKEY_CURRENT_USER") != written) std::abort();
  return 0;
}

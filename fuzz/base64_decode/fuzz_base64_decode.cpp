// Any text through the lenient decoder into a buffer of exactly the documented size, then the
// bytes back through the encoder and decoder unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "storelib/src/Base64.h"

using namespace orvane::storelib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first NUL
  std::size_t alphabet = 0;
  for (const char* p = text.c_str(); *p; ++p) alphabet += Base64CharValue(static_cast<unsigned char>(*p)) != 0;
  std::vector<unsigned char> decoded(3 * (alphabet / 4));
  std::size_t count = Base64DecodeTo(text.c_str(), decoded.data());
  if (count > decoded.size()) std::abort();

  std::vector<char> encoded(Base64EncodedSize(count) + 1);
  Base64EncodeTo(decoded.data(), count, encoded.data());
  encoded.back() = '\0';
  std::vector<unsigned char> again(count);
  if (Base64DecodeTo(encoded.data(), again.data()) != count) std::abort();
  if (count != 0 && std::memcmp(again.data(), decoded.data(), count) != 0) std::abort();
  return 0;
}

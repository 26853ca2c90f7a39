// Any bytes as a desktop entry file and as an Exec line: reading never crashes, and arguments
// cut from the input come back unchanged through quoting and reading.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/DesktopEntry.h"

using namespace platform::desktop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseDesktopEntry(text);
  ParseExecLine(text);
  // The input cut at every byte 0x01 into arguments.
  std::vector<std::string> args;
  std::string current;
  for (char c : text) {
    if (c == '\x01') {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  args.push_back(current);
  auto back = ParseExecLine(BuildExecLine(args));
  if (!back || *back != args) std::abort();
  return 0;
}

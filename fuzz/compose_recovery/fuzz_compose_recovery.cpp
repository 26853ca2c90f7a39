// The recovery file is read at a start after whatever ended the last session: reading it never
// fails badly, and what the next end writes of the windows read back reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "composer/ComposeRecovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  KeptComposeFile parsed = ParseKeptComposeWindows(bytes);
  if (parsed.Windows.size() > size) __builtin_trap();
  for (const KeptComposeWindow& w : parsed.Windows) {
    if (w.Account < -1 || w.SignatureIndex < -1) __builtin_trap();
  }

  KeptComposeFile again = ParseKeptComposeWindows(FormatKeptComposeWindows(parsed.Windows));
  if (again.Damaged) __builtin_trap();
  if (again.Windows != parsed.Windows) __builtin_trap();
  return 0;
}

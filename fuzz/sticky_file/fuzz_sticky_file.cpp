// A sticky file is whatever the user opens: reading it never fails badly, and what a note
// writes back reads back the same (title and body without the marker bytes, the colour kept).
#include <cstddef>
#include <cstdint>
#include <string>

#include "accessories/StickyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = StickyFile::Parse(bytes);
  if (!parsed) {
    if (bytes.find(StickyFile::kTitleEnd) != std::string::npos) __builtin_trap();
    return 0;
  }
  if (parsed->Title.find(StickyFile::kTitleEnd) != std::string::npos) __builtin_trap();
  if (parsed->Body.find(StickyFile::kBodyEnd) != std::string::npos) __builtin_trap();
  if (parsed->BackColour && (*parsed->BackColour < 0 || *parsed->BackColour > 0xFFFFFF)) __builtin_trap();

  long colour = parsed->BackColour.value_or(StickyFile::kDefaultBackColour);
  std::string written = StickyFile::Compose(parsed->Title, parsed->Body, colour);
  auto again = StickyFile::Parse(written);
  if (!again) __builtin_trap();
  if (again->Title != StickyFile::WithoutMarkers(parsed->Title)) __builtin_trap();
  if (again->Body != StickyFile::WithoutMarkers(parsed->Body)) __builtin_trap();
  if (again->BackColour != colour) __builtin_trap();
  return 0;
}

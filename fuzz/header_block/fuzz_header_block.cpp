// Header blocks from the network: parse, then read fields, parameters and the date.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/HeaderParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string block = text;
  MessageRecord m = ParseHeaderBlock(block);
  // Normalising twice changes nothing more.
  std::string again = block;
  ParseHeaderBlock(again);
  if (again != block) __builtin_trap();
  GetHeaderField(text, "to");
  GetHeaderField(text, "content-type");
  GetHeaderParam(m.ContentType, "boundary");
  GetHeaderParam(m.ContentType, "charset");
  GetHeaderParam(text, "name");
  HeaderMainValue(m.ContentType);
  ParseHeaderDate(m.DateText);
  ParseHeaderDate(text);
  return 0;
}

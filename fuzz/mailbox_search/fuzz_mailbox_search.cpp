// Any bytes as a mailbox file, searched for a store id: the search, the text copy and the cut stay
// inside the file. Input: id length (1 byte), the id, a text length (1 byte), then the file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "storelib/src/MailboxFile.h"

using namespace orvane::storelib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  std::size_t idLength = static_cast<unsigned char>(input[0]) % 18;
  input.remove_prefix(1);
  if (input.size() < idLength + 1) return 0;
  std::string id(input.substr(0, idLength));
  std::uint32_t length = static_cast<unsigned char>(input[idLength]);
  std::string_view file = input.substr(idLength + 1);

  auto at = FindStoredEmail(file, id.c_str());
  if (at && (*at + kRecordHeadSize > file.size() || file[*at] != kRecordStart ||
             file[*at + kRecordHeadSize - 1] != kTextStart))
    std::abort();
  auto text = StoredEmailText(file, id.c_str(), length);
  if (text && text->size() != length) std::abort();
  auto cut = CutStoredEmail(file, id.c_str(), length);
  if (cut && cut->size() != file.size() - kRecordHeadSize - length) std::abort();
  if (text.has_value() != cut.has_value()) std::abort();
  return 0;
}

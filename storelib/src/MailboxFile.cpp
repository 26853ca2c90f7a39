/*
 * Finds a stored email in a mailbox held in memory by searching for record heads and comparing
 * store ids, then returns its text or a copy of the file without it. The text's length comes from
 * the caller, and a length that runs past the file's end fails. With duplicate ids the first match
 * is used.
 */
#include "storelib/src/MailboxFile.h"

#include <cstring>

namespace orvane::storelib {

std::optional<std::size_t> FindStoredEmail(std::string_view file, const char* storeId) {
  if (storeId == nullptr) return std::nullopt;
  std::size_t wantedSize = std::strlen(storeId);
  if (wantedSize > kStoreIdSize) return std::nullopt;
  for (std::size_t p = 0; p < file.size(); ++p) {
    const void* hit = std::memchr(file.data() + p, kRecordStart, file.size() - p);
    if (hit == nullptr) return std::nullopt;
    p = std::size_t(static_cast<const char*>(hit) - file.data());
    // Too few bytes remain for a whole head, and a later start would have fewer still, so the
    // search ends.
    if (file.size() - p - 1 < kRecordHeadSize - 1) return std::nullopt;
    // A 0x05 that does not open a record is an ordinary byte: the search goes on at the next
    // byte, so a real record that starts within the next 17 bytes is still found.
    if (file[p + kRecordHeadSize - 1] != kTextStart) continue;
    std::string_view id = file.substr(p + 1, kStoreIdSize);
    std::size_t nul = id.find('\0');
    // An id shorter than its field ends at the first NUL; one that fills the field has none.
    if (nul != std::string_view::npos) id = id.substr(0, nul);
    if (id.size() == wantedSize && std::memcmp(id.data(), storeId, wantedSize) == 0) return p;
  }
  return std::nullopt;
}

std::optional<std::string_view> StoredEmailText(std::string_view file, const char* storeId,
                                                std::uint32_t length) {
  std::optional<std::size_t> at = FindStoredEmail(file, storeId);
  if (!at) return std::nullopt;
  std::size_t textAt = *at + kRecordHeadSize;
  // The search only accepts whole heads, so `textAt` is at most the file's size and the
  // subtraction cannot wrap.
  if (file.size() - textAt < length) return std::nullopt;
  return file.substr(textAt, length);
}

std::optional<std::string> CutStoredEmail(std::string_view file, const char* storeId,
                                          std::uint32_t length) {
  std::optional<std::size_t> at = FindStoredEmail(file, storeId);
  if (!at) return std::nullopt;
  std::size_t textAt = *at + kRecordHeadSize;
  if (file.size() - textAt < length) return std::nullopt;
  std::string result;
  // Head and text are cut together.
  result.reserve(file.size() - kRecordHeadSize - length);
  result.append(file.substr(0, *at));
  result.append(file.substr(textAt + length));
  return result;
}

}  // namespace orvane::storelib

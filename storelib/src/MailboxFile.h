#pragma once
// The mailbox file in memory: StoredEmail records (0x05, a 16-byte store id, 0x06, the text)
// with any other bytes before, between and after them. A text's length lives only in the index.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::storelib {

inline constexpr char kRecordStart = 0x05;
inline constexpr char kTextStart = 0x06;
inline constexpr std::size_t kStoreIdSize = 16;
inline constexpr std::size_t kRecordHeadSize = 1 + kStoreIdSize + 1;

// The offset of the first record (its 0x05) whose store id, read up to its first NUL, equals
// `storeId`; nullopt when there is none.
std::optional<std::size_t> FindStoredEmail(std::string_view file, const char* storeId);

// The `length` text bytes of the found record; nullopt when not found or when fewer than
// `length` bytes follow its text marker.
std::optional<std::string_view> StoredEmailText(std::string_view file, const char* storeId,
                                                std::uint32_t length);

// The new file contents with the found record's 18 + `length` bytes cut out.
std::optional<std::string> CutStoredEmail(std::string_view file, const char* storeId,
                                          std::uint32_t length);

}  // namespace orvane::storelib

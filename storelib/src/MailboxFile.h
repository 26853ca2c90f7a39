#pragma once
// The mailbox file in memory: StoredEmail records (0x05, a 16-byte store id, 0x06, the text)
// with any other bytes before, between and after them. A text's length lives only in the index.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The record heads of a mailbox file of `size` bytes in file order, as the search meets them,
// read in pieces through `read(offset, buffer, count)` (false: the read failed) so a big file
// is never held whole. `head(offset, id)` gets each head's offset and its 16 id bytes (not cut
// at a NUL) and returns false to stop. A 0x05 that does not open a record is passed over; one
// with fewer than 17 bytes after it ends the scan, as it ends the search. Only heads that begin
// in [from, to) are looked at, so a scan can go on in pieces where the last one stopped. False
// when a read failed.
template <typename Read, typename Head>
bool ScanRecordHeadsIn(std::uint64_t size, std::uint64_t from, std::uint64_t to, Read&& read, Head&& head,
                       std::size_t block = std::size_t(1) << 20) {
  if (to > size) to = size;
  std::string buffer;
  std::uint64_t base = from;  // the file offset of buffer[0]
  std::uint64_t p = from;     // the next offset to look at
  auto load = [&](std::uint64_t at) {
    base = at;
    std::uint64_t n = size - base < block ? size - base : block;
    buffer.resize(std::size_t(n));
    return read(base, buffer.data(), buffer.size());
  };
  while (p < to) {
    if (p < base || p >= base + buffer.size()) {
      if (!load(p)) return false;
    }
    const std::size_t at = std::size_t(p - base);
    const std::size_t limit = to - base < buffer.size() ? std::size_t(to - base) : buffer.size();
    const void* hit = std::memchr(buffer.data() + at, kRecordStart, limit - at);
    if (hit == nullptr) {
      p = base + limit;
      continue;
    }
    p = base + std::uint64_t(static_cast<const char*>(hit) - buffer.data());
    if (size - p - 1 < kRecordHeadSize - 1) return true;
    if (p + kRecordHeadSize > base + buffer.size()) {
      // The head runs past the piece in memory: read on from the 0x05.
      if (!load(p)) return false;
    }
    const std::size_t h = std::size_t(p - base);
    if (buffer[h + kRecordHeadSize - 1] == kTextStart &&
        !head(p, std::string_view(buffer.data() + h + 1, kStoreIdSize)))
      return true;
    ++p;
  }
  return true;
}

// The same over the whole file.
template <typename Read, typename Head>
bool ScanRecordHeads(std::uint64_t size, Read&& read, Head&& head, std::size_t block = std::size_t(1) << 20) {
  return ScanRecordHeadsIn(size, 0, size, read, head, block);
}

// The offset of the first record whose store id (up to its first NUL) equals `storeId`, found
// by ScanRecordHeads; nullopt when there is none or a read failed.
template <typename Read>
std::optional<std::uint64_t> FindStoredEmailBy(std::uint64_t size, const char* storeId, Read&& read) {
  if (storeId == nullptr) return std::nullopt;
  const std::size_t wantedSize = std::strlen(storeId);
  if (wantedSize > kStoreIdSize) return std::nullopt;
  std::optional<std::uint64_t> found;
  bool ok = ScanRecordHeads(size, read, [&](std::uint64_t at, std::string_view id) {
    std::size_t nul = id.find('\0');
    if (nul != std::string_view::npos) id = id.substr(0, nul);
    if (id.size() != wantedSize || std::memcmp(id.data(), storeId, wantedSize) != 0) return true;
    found = at;
    return false;
  });
  if (!ok) return std::nullopt;
  return found;
}

// The `length` text bytes of the found record; nullopt when not found or when fewer than
// `length` bytes follow its text marker.
std::optional<std::string_view> StoredEmailText(std::string_view file, const char* storeId,
                                                std::uint32_t length);

// The new file contents with the found record's 18 + `length` bytes cut out.
std::optional<std::string> CutStoredEmail(std::string_view file, const char* storeId,
                                          std::uint32_t length);

}  // namespace orvane::storelib

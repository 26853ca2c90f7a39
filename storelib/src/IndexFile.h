#pragma once
// The index file in memory: a 32-bit record count, then EmailInfo records back to back. Each
// record is its RecordLength, seven NUL-terminated strings (Subject, From, Date, Received,
// Status, StoreId, Uidl) and the integers Priority and Length. Integers are little-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::storelib {

// Index fields as handed in; a NULL string stands for "".
struct EmailInfoFields {
  const char* subject = nullptr;
  std::int32_t priority = 0;
  const char* from = nullptr;
  const char* date = nullptr;
  const char* received = nullptr;
  const char* status = nullptr;
  const char* uidl = nullptr;
  const char* storeId = nullptr;
  std::int32_t length = 0;
};

// Where GetEmailInfo copies a record. A NULL pointer, or a NULL buffer behind a string output,
// skips that field. Each string buffer holds kFieldBufferSize bytes.
struct EmailInfoOutputs {
  char** subject = nullptr;
  std::int32_t* priority = nullptr;
  char** from = nullptr;
  char** date = nullptr;
  char** received = nullptr;
  char** status = nullptr;
  char** uidl = nullptr;
  char** storeId = nullptr;
  std::int32_t* length = nullptr;
};

inline constexpr std::size_t kFieldBufferSize = 256;
// A file shorter than this holds no readable record.
inline constexpr std::size_t kMinimumReadableIndex = 5;

std::uint32_t ReadLittleEndian32(std::string_view bytes, std::size_t at);
void WriteLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value);

// The offset of record `index`'s RecordLength field, checking that every record before it and
// the target's own RecordLength field lie inside the file.
std::optional<std::size_t> WalkToRecord(std::string_view file, std::uint32_t index);

// One encoded record, RecordLength first; nullopt when the strings are too long to count.
std::optional<std::string> EncodeEmailInfo(const EmailInfoFields& fields);

// Copies record `index` field by field into `out`; fields copied before a failure stay copied.
bool ReadEmailInfo(std::string_view file, std::uint32_t index, const EmailInfoOutputs& out);

// One record as the one-pass reader finds it: its fields whole (no 255-byte cut), as views
// into the file that was read.
struct EmailInfoView {
  bool readable = false;  // false: ReadEmailInfo fails for this index (a field runs past the end)
  std::string_view subject, from, date, received, status, storeId, uidl;
  std::int32_t priority = 0;
  std::int32_t length = 0;
};

// Every record of an index file in one pass. `records` holds one entry for each index that the
// walk of ReadEmailInfo reaches; every index from records.size() up to recordCount fails there
// (a damaged count never makes the reader go past the file). For each index the entry is
// readable exactly when ReadEmailInfo succeeds, with the same fields.
struct EmailInfoList {
  std::uint32_t recordCount = 0;  // as the file claims it; 0 for a file shorter than 4 bytes
  std::vector<EmailInfoView> records;
};
EmailInfoList ReadAllEmailInfo(std::string_view file);

// Record `index` as ReadEmailInfo reads it, its fields whole, as views into `file`; nullopt
// where ReadEmailInfo fails.
std::optional<EmailInfoView> ReadEmailInfoView(std::string_view file, std::uint32_t index);

// The offset just past the last of the RecordCount records, when every one of them lies inside
// the file; nullopt otherwise (or for a file shorter than 5 bytes).
std::optional<std::size_t> EndOfRecords(std::string_view file);

// The same walk over a file that is not in memory: `read32(offset, value)` reads the integer at
// `offset`, false when it cannot. `fileSize` is at least 5.
template <typename Read32>
std::optional<std::uint64_t> EndOfRecordsBy(std::uint64_t fileSize, std::uint32_t count, Read32&& read32) {
  std::uint64_t pos = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint64_t remaining = fileSize - pos;
    std::uint32_t length = 0;
    if (remaining < 4 || !read32(pos, length)) return std::nullopt;
    std::uint64_t step = std::uint64_t{length} + 4;
    if (step > remaining) return std::nullopt;
    pos += step;
  }
  return pos;
}

// The new file contents after appending a record to `file`, which starts afresh when it is
// shorter than 5 bytes. The record goes right after the last counted record: bytes behind it
// (what an interrupted append leaves) are dropped. When the counted records do not all lie
// inside the file it goes at the file's end. Fails when RecordCount would overflow.
std::optional<std::string> AppendEmailInfo(std::string_view file, const EmailInfoFields& fields);

// The new file contents with record `index` replaced; when the old record claims more bytes than
// the file holds, nothing follows the new one.
std::optional<std::string> ReplaceEmailInfo(std::string_view file, std::uint32_t index,
                                            const EmailInfoFields& fields);

// The new file contents with record `index` cut out and RecordCount lowered by one.
std::optional<std::string> RemoveEmailInfo(std::string_view file, std::uint32_t index);

}  // namespace orvane::storelib

/*
 * Encodes, finds and rewrites EmailInfo records in an index held as bytes in memory. A record is
 * reached by stepping over the RecordLength of each one before it, starting behind the count, and
 * one shared parser then takes its fields apart for the three readers. The views that two of the
 * readers return point into the caller's bytes and last only as long as those do. Append, replace
 * and remove leave the input alone and build a new string, which the caller has to store.
 */
#include "storelib/src/IndexFile.h"

#include <algorithm>
#include <cstring>

namespace orvane::storelib {
namespace {

// A string_view must not be built from a null pointer, so null is turned into an empty view here.
std::string_view OrEmpty(const char* s) { return s == nullptr ? std::string_view() : s; }

void AppendLittleEndian32(std::string& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
}

// At most 255 bytes are copied so that the closing NUL fits in the 256-byte buffer: a 300-byte
// subject loses its last 45 bytes.
void CopyField(std::string_view field, char** out) {
  if (out == nullptr || *out == nullptr) return;
  std::size_t n = field.size() < kFieldBufferSize - 1 ? field.size() : kFieldBufferSize - 1;
  std::memcpy(*out, field.data(), n);
  (*out)[n] = '\0';
}

}  // namespace

// The caller must make sure that four bytes exist at `at`. Going through unsigned char keeps bytes
// above 0x7F from being sign-extended into the higher ones; 01 02 00 00 reads as 513.
std::uint32_t ReadLittleEndian32(std::string_view bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// `pos` never passes the file's end, so the subtractions below cannot wrap. With a first record of
// RecordLength 15, record 1 is found at 4 + 15 + 4 = 23.
std::optional<std::size_t> WalkToRecord(std::string_view file, std::uint32_t index) {
  if (file.size() < kMinimumReadableIndex) return std::nullopt;
  if (index >= ReadLittleEndian32(file, 0)) return std::nullopt;
  std::size_t pos = 4;
  for (std::uint32_t i = 0; i < index; ++i) {
    std::size_t remaining = file.size() - pos;
    if (remaining < 4) return std::nullopt;
    // Added in 64 bits: in 32 bits a RecordLength of 0xFFFFFFFF plus 4 would wrap to 3 and pass
    // the check below.
    std::uint64_t step = std::uint64_t{ReadLittleEndian32(file, pos)} + 4;
    if (step > remaining) return std::nullopt;
    pos += static_cast<std::size_t>(step);
  }
  // Only the target's RecordLength field has to fit; whether its fields do is left to the parser.
  if (file.size() - pos < 4) return std::nullopt;
  return pos;
}

std::optional<std::string> EncodeEmailInfo(const EmailInfoFields& fields) {
  // Disk order: the store id comes before the uidl.
  const std::string_view strings[] = {OrEmpty(fields.subject), OrEmpty(fields.from),
                                      OrEmpty(fields.date),    OrEmpty(fields.received),
                                      OrEmpty(fields.status),  OrEmpty(fields.storeId),
                                      OrEmpty(fields.uidl)};
  // Seven NULs and two 4-byte integers make 15. RecordLength leaves out its own four bytes, so 40
  // bytes of text give a RecordLength of 55 and 59 bytes in the file.
  std::uint64_t recordLength = 15;
  for (std::string_view s : strings) recordLength += s.size();
  if (recordLength > UINT32_MAX) return std::nullopt;

  std::string record;
  record.reserve(static_cast<std::size_t>(recordLength) + 4);
  AppendLittleEndian32(record, static_cast<std::uint32_t>(recordLength));
  for (std::string_view s : strings) {
    record.append(s);
    record.push_back('\0');
  }
  // The casts keep the bit pattern, so a priority of -1 is stored as four 0xFF bytes and reads
  // back as -1.
  AppendLittleEndian32(record, static_cast<std::uint32_t>(fields.priority));
  AppendLittleEndian32(record, static_cast<std::uint32_t>(fields.length));
  return record;
}

namespace {

// The fields of the record whose RecordLength field is at `at`, in disk order. The target's
// RecordLength is not trusted: its fields are bounded by the end of the file only. `onString`
// gets each string (0 Subject ... 6 Uidl in disk order) as it is found, so a caller that copies
// them keeps those found before a failure.
template <typename OnString>
bool ParseRecordAt(std::string_view file, std::size_t at, OnString&& onString, std::int32_t* priority,
                   std::int32_t* length) {
  // The caller guarantees that the four bytes at `at` exist, so `pos` is at most the file's size.
  // When it equals the size, memchr searches zero bytes and the parse fails.
  std::size_t pos = at + 4;
  for (int field = 0; field < 7; ++field) {
    const void* nul = std::memchr(file.data() + pos, '\0', file.size() - pos);
    if (nul == nullptr) return false;
    std::size_t end = static_cast<const char*>(nul) - file.data();
    onString(field, file.substr(pos, end - pos));
    pos = end + 1;
  }
  if (file.size() - pos < 4) return false;
  // Handed over before Length is checked, so a caller can receive Priority although the parse then
  // fails.
  if (priority != nullptr) *priority = static_cast<std::int32_t>(ReadLittleEndian32(file, pos));
  pos += 4;
  if (file.size() - pos < 4) return false;
  if (length != nullptr) *length = static_cast<std::int32_t>(ReadLittleEndian32(file, pos));
  return true;
}

}  // namespace

bool ReadEmailInfo(std::string_view file, std::uint32_t index, const EmailInfoOutputs& out) {
  std::optional<std::size_t> at = WalkToRecord(file, index);
  if (!at) return false;
  // Disk order: the store id comes before the uidl.
  char** const targets[] = {out.subject, out.from,    out.date, out.received,
                            out.status,  out.storeId, out.uidl};
  return ParseRecordAt(
      file, *at, [&](int field, std::string_view text) { CopyField(text, targets[field]); }, out.priority,
      out.length);
}

EmailInfoList ReadAllEmailInfo(std::string_view file) {
  EmailInfoList list;
  // A 4-byte file still reports its count but gets no entries.
  if (file.size() >= 4) list.recordCount = ReadLittleEndian32(file, 0);
  if (file.size() < kMinimumReadableIndex) return list;
  // The smallest record takes 19 bytes: a damaged count reserves no more than the file can hold.
  list.records.reserve(std::min<std::size_t>(list.recordCount, file.size() / 19 + 1));
  std::size_t pos = 4;
  for (std::uint32_t i = 0; i < list.recordCount; ++i) {
    // The same steps as WalkToRecord, taken once for all records.
    std::size_t remaining = file.size() - pos;
    if (remaining < 4) break;
    // The entry is added before the record's own length is checked: a record that claims too much
    // may still parse, and the walk ends only after it.
    EmailInfoView& view = list.records.emplace_back();
    std::string_view* const fields[] = {&view.subject, &view.from,    &view.date, &view.received,
                                        &view.status,  &view.storeId, &view.uidl};
    view.readable = ParseRecordAt(
        file, pos, [&](int field, std::string_view text) { *fields[field] = text; }, &view.priority,
        &view.length);
    // A failed parse may have filled some fields, and those are cleared; ReadEmailInfo, in
    // contrast, keeps what it copied.
    if (!view.readable) view = EmailInfoView{};
    std::uint64_t step = std::uint64_t{ReadLittleEndian32(file, pos)} + 4;
    if (step > remaining) break;
    pos += static_cast<std::size_t>(step);
  }
  return list;
}

std::optional<EmailInfoView> ReadEmailInfoView(std::string_view file, std::uint32_t index) {
  std::optional<std::size_t> at = WalkToRecord(file, index);
  if (!at) return std::nullopt;
  EmailInfoView view;
  std::string_view* const fields[] = {&view.subject, &view.from,    &view.date, &view.received,
                                      &view.status,  &view.storeId, &view.uidl};
  if (!ParseRecordAt(
          file, *at, [&](int field, std::string_view text) { *fields[field] = text; }, &view.priority,
          &view.length))
    return std::nullopt;
  view.readable = true;
  return view;
}

// A count of 0 gives 4, the offset just behind the count itself.
std::optional<std::size_t> EndOfRecords(std::string_view file) {
  if (file.size() < kMinimumReadableIndex) return std::nullopt;
  // The reader can return true each time because EndOfRecordsBy calls it only when four bytes
  // remain at `at`.
  auto end = EndOfRecordsBy(file.size(), ReadLittleEndian32(file, 0), [&](std::uint64_t at, std::uint32_t& v) {
    v = ReadLittleEndian32(file, static_cast<std::size_t>(at));
    return true;
  });
  if (!end) return std::nullopt;
  return static_cast<std::size_t>(*end);
}

std::optional<std::string> AppendEmailInfo(std::string_view file, const EmailInfoFields& fields) {
  std::optional<std::string> record = EncodeEmailInfo(fields);
  if (!record) return std::nullopt;
  std::string result;
  // The new file begins with a count of 1 for the record appended below; the few old bytes are not
  // kept.
  if (file.size() < kMinimumReadableIndex) {
    result.assign(4, '\0');
    WriteLittleEndian32(result, 0, 1);
  } else {
    std::uint32_t count = ReadLittleEndian32(file, 0);
    // One more would wrap the count to 0 and hide all the records.
    if (count == UINT32_MAX) return std::nullopt;
    // If the counted records end at 42 in a 50-byte file, the last 8 bytes are dropped and the new
    // record starts at 42. If the walk fails, no end is known and all bytes are kept.
    std::size_t end = EndOfRecords(file).value_or(file.size());
    result.reserve(end + record->size());
    result.assign(file.substr(0, end));
    WriteLittleEndian32(result, 0, count + 1);
  }
  result.append(*record);
  return result;
}

std::optional<std::string> ReplaceEmailInfo(std::string_view file, std::uint32_t index,
                                            const EmailInfoFields& fields) {
  std::optional<std::size_t> at = WalkToRecord(file, index);
  if (!at) return std::nullopt;
  std::optional<std::string> record = EncodeEmailInfo(fields);
  if (!record) return std::nullopt;
  std::uint64_t oldSize = std::uint64_t{ReadLittleEndian32(file, *at)} + 4;
  std::string_view rest;
  // `rest` holds the records after the replaced one, which keep their indexes. It stays empty when
  // the old length runs past the file, since no next record can be located then.
  if (oldSize <= file.size() - *at) rest = file.substr(*at + static_cast<std::size_t>(oldSize));
  std::string result;
  result.reserve(*at + record->size() + rest.size());
  result.append(file.substr(0, *at));
  result.append(*record);
  result.append(rest);
  return result;
}

std::optional<std::string> RemoveEmailInfo(std::string_view file, std::uint32_t index) {
  std::optional<std::size_t> at = WalkToRecord(file, index);
  if (!at) return std::nullopt;
  std::uint64_t oldSize = std::uint64_t{ReadLittleEndian32(file, *at)} + 4;
  // Without a believable end there is no telling which bytes to keep, so removal fails where
  // replacement would go on.
  if (oldSize > file.size() - *at) return std::nullopt;
  std::string result;
  result.reserve(file.size() - static_cast<std::size_t>(oldSize));
  result.append(file.substr(0, *at));
  // The later records move up, so each index above the removed one drops by one.
  result.append(file.substr(*at + static_cast<std::size_t>(oldSize)));
  // index < RecordCount, so the count is at least 1.
  WriteLittleEndian32(result, 0, ReadLittleEndian32(file, 0) - 1);
  return result;
}

}  // namespace orvane::storelib

// The ten exported functions: argument checks, whole-file read, the change in memory, atomic
// rewrite. Every function that changes a file holds its mailbox's lock from its first read to its
// last write, so writers in other processes (or threads) never work from the same old state. No exception crosses the C boundary: running out of memory is an ordinary 0.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "storelib/include/OrvaneAPI.h"
#include "storelib/src/Base64.h"
#include "storelib/src/Blowfish.h"
#include "storelib/src/FileIO.h"
#include "storelib/src/IndexFile.h"
#include "storelib/src/MailboxFile.h"
#include "storelib/src/RandomBytes.h"
#include "storelib/src/StoreLock.h"

using namespace orvane::storelib;

namespace {

template <typename Body>
int32_t Guarded(Body body) {
  try {
    return body() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

EmailInfoFields Fields(const char* subject, int32_t priority, const char* from, const char* date,
                       const char* received, const char* status, const char* uidl,
                       const char* storeId, int32_t length) {
  return EmailInfoFields{subject, priority, from, date, received, status, uidl, storeId, length};
}

// The end of the counted records of an index file, read through a small window rather than
// whole: only the length fields are needed.
std::optional<std::uint64_t> EndOfRecordsOf(const UpdatableFile& file, std::uint32_t count) {
  constexpr std::size_t kWindow = 64 * 1024;
  std::string window;
  std::uint64_t windowStart = 0;
  return EndOfRecordsBy(file.Size(), count, [&](std::uint64_t at, std::uint32_t& value) {
    if (at < windowStart || at + 4 > windowStart + window.size()) {
      std::uint64_t n = std::min<std::uint64_t>(kWindow, file.Size() - at);
      if (n < 4) return false;
      window.resize(static_cast<std::size_t>(n));
      if (!file.ReadAt(at, window.data(), window.size())) return false;
      windowStart = at;
    }
    value = ReadLittleEndian32(window, static_cast<std::size_t>(at - windowStart));
    return true;
  });
}

// Where the last in-place append left a file: its identity just after, and its count. The next
// append to the same file, unchanged since, goes on from there without walking its records, so
// adding a record costs the same however many the file holds. Anything that touched the file
// meanwhile shows in its identity, and the walk is taken again.
struct AppendPoint {
  std::string path;
  FileIdentity identity;
  std::uint32_t count = 0;
};

std::mutex& AppendPointLock() {
  static std::mutex lock;
  return lock;
}

std::optional<AppendPoint>& LastAppendPoint() {
  static std::optional<AppendPoint> point;
  return point;
}

// Adds a record without rewriting the file: the record is appended behind the last one and the
// count at the start is raised after it, so the cost does not grow with the mailbox. Only for a
// sound file that ends with its last counted record; nullopt leaves the call to the rewrite.
std::optional<bool> AppendInPlace(const char* path, const EmailInfoFields& fields) {
  UpdatableFile file;
  if (file.Open(path) != ReadResult::Ok || file.Size() < kMinimumReadableIndex) return std::nullopt;
  std::string oldHead(4, '\0');
  if (!file.ReadAt(0, oldHead.data(), 4)) return std::nullopt;
  std::uint32_t count = ReadLittleEndian32(oldHead, 0);
  if (count == UINT32_MAX) return false;
  std::lock_guard<std::mutex> guard(AppendPointLock());
  std::optional<AppendPoint>& last = LastAppendPoint();
  FileIdentity now;
  const bool known = last && file.Identity(now) && last->path == path && last->identity == now && last->count == count;
  if (!known) {
    std::optional<std::uint64_t> end = EndOfRecordsOf(file, count);
    if (!end || *end != file.Size()) return std::nullopt;
  }
  std::optional<std::string> record = EncodeEmailInfo(fields);
  if (!record) return false;
  std::string head(4, '\0');
  WriteLittleEndian32(head, 0, count + 1);
  last.reset();
  if (!file.AppendThenOverwriteStart(*record, head, oldHead)) return false;
  AppendPoint after{path, {}, count + 1};
  if (file.Identity(after.identity)) last = std::move(after);
  return true;
}

// A change of the status letter alone, to one of the same length (marking a message read,
// unread or queued), is written over the old letter in place when it lies within one disk
// sector: one small write that lands whole, in place of a rewrite of the whole index. Any other
// change is left to the rewrite (nullopt).
std::optional<bool> UpdateStatusInPlace(const char* path, std::uint32_t index, const EmailInfoFields& fields) {
  constexpr std::uint64_t kSector = 512;
  UpdatableFile file;
  std::string bytes;
  if (file.Open(path) != ReadResult::Ok || !file.ReadAll(bytes)) return std::nullopt;
  std::optional<std::size_t> at = WalkToRecord(bytes, index);
  std::optional<EmailInfoView> old = ReadEmailInfoView(bytes, index);
  std::optional<std::string> record = EncodeEmailInfo(fields);
  if (!at || !old || !record) return std::nullopt;
  std::uint64_t oldSize = std::uint64_t{ReadLittleEndian32(bytes, *at)} + 4;
  if (oldSize != record->size() || oldSize > bytes.size() - *at) return std::nullopt;
  std::string_view before = std::string_view(bytes).substr(*at, record->size());
  std::size_t first = 0;
  while (first < before.size() && before[first] == (*record)[first]) ++first;
  if (first == before.size()) return true;  // nothing changes
  std::size_t last = before.size() - 1;
  while (before[last] == (*record)[last]) --last;
  std::size_t statusStart = static_cast<std::size_t>(old->status.data() - bytes.data()) - *at;
  if (first < statusStart || last >= statusStart + old->status.size()) return std::nullopt;
  if ((*at + first) / kSector != (*at + last) / kSector) return std::nullopt;
  std::size_t n = last - first + 1;
  return file.Overwrite(*at + first, std::string_view(*record).substr(first, n), before.substr(first, n));
}

bool ReadIndex(const char* path, std::string& file) {
  return ReadWholeFile(path, file) == ReadResult::Ok && file.size() >= kMinimumReadableIndex;
}

}  // namespace

extern "C" {

int32_t GetEmailInfoCount(const char* path, int32_t* count) {
  return Guarded([&] {
    if (path == nullptr || count == nullptr) return false;
    std::string head;
    if (ReadFileStart(path, 4, head) != ReadResult::Ok || head.size() < 4) return false;
    *count = static_cast<int32_t>(ReadLittleEndian32(head, 0));
    return true;
  });
}

int32_t GetEmailInfo(const char* path, uint32_t index, char** subject, int32_t* priority,
                     char** from, char** date, char** received, char** status, char** uidl,
                     char** storeId, int32_t* length) {
  return Guarded([&] {
    if (path == nullptr) return false;
    std::string file;
    if (!ReadIndex(path, file)) return false;
    return ReadEmailInfo(file, index,
                         EmailInfoOutputs{subject, priority, from, date, received, status, uidl,
                                          storeId, length});
  });
}

int32_t AddEmailInfo(const char* path, const char* subject, int32_t priority, const char* from,
                     const char* date, const char* received, const char* status, const char* uidl,
                     const char* storeId, int32_t length) {
  return Guarded([&] {
    if (path == nullptr) return false;
    const EmailInfoFields fields =
        Fields(subject, priority, from, date, received, status, uidl, storeId, length);
    StoreLock lock(path);
    if (!lock.Held()) return false;
    if (std::optional<bool> done = AppendInPlace(path, fields)) return *done;
    std::string file;
    // Only a missing file starts a new index; one that exists but cannot be read is kept.
    ReadResult read = ReadWholeFile(path, file);
    if (read == ReadResult::Failed) return false;
    if (read == ReadResult::Missing) file.clear();
    auto updated = AppendEmailInfo(file, fields);
    return updated && ReplaceFileAtomically(path, *updated);
  });
}

int32_t UpdateEmailInfo(const char* path, uint32_t index, const char* subject, int32_t priority,
                        const char* from, const char* date, const char* received,
                        const char* status, const char* uidl, const char* storeId,
                        int32_t length) {
  return Guarded([&] {
    if (path == nullptr) return false;
    const EmailInfoFields fields =
        Fields(subject, priority, from, date, received, status, uidl, storeId, length);
    StoreLock lock(path);
    if (!lock.Held()) return false;
    if (std::optional<bool> done = UpdateStatusInPlace(path, index, fields)) return *done;
    std::string file;
    if (!ReadIndex(path, file)) return false;
    auto updated = ReplaceEmailInfo(file, index, fields);
    return updated && ReplaceFileAtomically(path, *updated);
  });
}

int32_t DeleteEmailInfo(const char* path, uint32_t index) {
  return Guarded([&] {
    if (path == nullptr) return false;
    StoreLock lock(path);
    if (!lock.Held()) return false;
    std::string file;
    if (!ReadIndex(path, file)) return false;
    auto updated = RemoveEmailInfo(file, index);
    return updated && ReplaceFileAtomically(path, *updated);
  });
}

int32_t GetStoredEmail(const char* path, const char* storeId, uint32_t length, char** text) {
  return Guarded([&] {
    if (path == nullptr || storeId == nullptr || text == nullptr || *text == nullptr) return false;
    // The file is searched in pieces and only the text itself is copied out.
    ReadOnlyFile file;
    if (file.Open(path) != ReadResult::Ok || file.Size() == 0 || file.Size() < length) return false;
    auto read = [&](std::uint64_t at, char* out, std::size_t count) { return file.ReadAt(at, out, count); };
    std::optional<std::uint64_t> at = FindStoredEmailBy(file.Size(), storeId, read);
    if (!at) return false;
    const std::uint64_t textAt = *at + kRecordHeadSize;
    if (file.Size() - textAt < length) return false;
    if (!file.ReadAt(textAt, *text, length)) return false;
    (*text)[length] = '\0';
    return true;
  });
}

int32_t DeleteStoredEmail(const char* path, const char* storeId, uint32_t length) {
  return Guarded([&] {
    if (path == nullptr || storeId == nullptr) return false;
    StoreLock lock(path);
    if (!lock.Held()) return false;
    // Searched in pieces, and the new file streamed from the old one around the cut record.
    ReadOnlyFile file;
    if (file.Open(path) != ReadResult::Ok || file.Size() == 0 || file.Size() < length) return false;
    auto read = [&](std::uint64_t at, char* out, std::size_t count) { return file.ReadAt(at, out, count); };
    std::optional<std::uint64_t> at = FindStoredEmailBy(file.Size(), storeId, read);
    if (!at) return false;
    const std::uint64_t textAt = *at + kRecordHeadSize;
    if (file.Size() - textAt < length) return false;
    const std::uint64_t after = textAt + length;
    if (!ReplaceFileFromPieces(path, file.Descriptor(), {{0, *at}, {after, file.Size() - after}})) return false;
    // A program that knows no lock may have appended a text while the new file was made.
    CarryOverGrowth(path, file.Descriptor(), file.Size());
    return true;
  });
}

int32_t Base64Encode(const unsigned char* data, int32_t count, char** text) {
  return Guarded([&] {
    if (data == nullptr || text == nullptr || *text == nullptr) return false;
    if (count > 0) Base64EncodeTo(data, static_cast<std::size_t>(count), *text);
    return true;
  });
}

int32_t Base64Decode(const char* text, unsigned char** data, int32_t* count) {
  return Guarded([&] {
    if (text == nullptr || data == nullptr || *data == nullptr || count == nullptr) return false;
    *count = static_cast<int32_t>(Base64DecodeTo(text, *data));
    return true;
  });
}

int32_t BlowfishCryptCBC(const unsigned char* key, int32_t keyLength, unsigned char** iv,
                         int32_t makeIv, const unsigned char* data, int32_t dataLength,
                         unsigned char** out, int32_t encrypt) {
  return Guarded([&] {
    if (out == nullptr || iv == nullptr || key == nullptr || *iv == nullptr || data == nullptr ||
        *out == nullptr)
      return false;
    if (makeIv != 0 && encrypt == 0) return false;
    // The schedule first: should it fail, the caller's IV buffer has not been touched yet.
    BlowfishCipher cipher(kStoreRounds, key, keyLength > 0 ? static_cast<std::size_t>(keyLength) : 0);
    unsigned char start[kBlockSize];
    if (makeIv != 0) {
      if (!FillRandomBytes(start, kBlockSize)) return false;
      std::memcpy(*iv, start, kBlockSize);
    } else {
      std::memcpy(start, *iv, kBlockSize);
    }
    if (dataLength > 0) {
      std::size_t count = static_cast<std::size_t>(dataLength);
      if (encrypt != 0)
        CbcEncrypt(cipher, start, data, count, *out);
      else
        CbcDecrypt(cipher, start, data, count, *out);
    }
    return true;
  });
}

}  // extern "C"

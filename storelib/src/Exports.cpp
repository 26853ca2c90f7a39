// The ten exported functions: argument checks, whole-file read, the change in memory, atomic
// rewrite. No exception crosses the C boundary: running out of memory is an ordinary 0.
#include <cstring>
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

// Adds a record without rewriting the file: the record is appended behind the last one and the
// count at the start is raised after it, so the cost does not grow with the mailbox. Only for a
// sound file that ends with its last counted record; nullopt leaves the call to the rewrite.
std::optional<bool> AppendInPlace(const char* path, const EmailInfoFields& fields) {
  UpdatableFile file;
  if (file.Open(path) != ReadResult::Ok) return std::nullopt;
  const std::string& bytes = file.Bytes();
  if (bytes.size() < kMinimumReadableIndex) return std::nullopt;
  std::uint32_t count = ReadLittleEndian32(bytes, 0);
  if (count == UINT32_MAX) return false;
  std::optional<std::size_t> end = EndOfRecords(bytes);
  if (!end || *end != bytes.size()) return std::nullopt;
  std::optional<std::string> record = EncodeEmailInfo(fields);
  if (!record) return false;
  std::string head(4, '\0');
  WriteLittleEndian32(head, 0, count + 1);
  return file.AppendThenOverwriteStart(*record, head);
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
    std::string file;
    if (!ReadIndex(path, file)) return false;
    auto updated = ReplaceEmailInfo(
        file, index,
        Fields(subject, priority, from, date, received, status, uidl, storeId, length));
    return updated && ReplaceFileAtomically(path, *updated);
  });
}

int32_t DeleteEmailInfo(const char* path, uint32_t index) {
  return Guarded([&] {
    if (path == nullptr) return false;
    std::string file;
    if (!ReadIndex(path, file)) return false;
    auto updated = RemoveEmailInfo(file, index);
    return updated && ReplaceFileAtomically(path, *updated);
  });
}

int32_t GetStoredEmail(const char* path, const char* storeId, uint32_t length, char** text) {
  return Guarded([&] {
    if (path == nullptr || storeId == nullptr || text == nullptr || *text == nullptr) return false;
    std::string file;
    if (ReadWholeFile(path, file) != ReadResult::Ok || file.empty()) return false;
    auto found = StoredEmailText(file, storeId, length);
    if (!found) return false;
    std::memcpy(*text, found->data(), found->size());
    (*text)[found->size()] = '\0';
    return true;
  });
}

int32_t DeleteStoredEmail(const char* path, const char* storeId, uint32_t length) {
  return Guarded([&] {
    if (path == nullptr || storeId == nullptr) return false;
    std::string file;
    if (ReadWholeFile(path, file) != ReadResult::Ok || file.empty()) return false;
    auto updated = CutStoredEmail(file, storeId, length);
    return updated && ReplaceFileAtomically(path, *updated);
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

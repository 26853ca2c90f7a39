// Any index file, mailbox file and note as a crash, a power cut or another program may leave
// them: opening the mailbox recovers them without crashing, and afterwards the note is gone and
// every record after the noted count can be read and has its text whole, as the store library
// finds it.
//
// Input: two bytes (little-endian) for the index's length and the index bytes, two bytes for the
// mailbox file's length and its bytes, then one byte for the note: 0 none, 1 the rest as the note
// itself, otherwise a note made for the index as it is up to a record count taken from the next
// byte (so the recovery's walk over the run is reached), with the mailbox size from the next two.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Mailbox.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "platform/files/Files.h"
#include "storelib/src/IndexFile.h"
#include "storelib/src/MailboxFile.h"

namespace files = platform::files;

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
  std::string Bytes(std::size_t n) {
    n = std::min(n, size - at);
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
  std::string Rest() { return Bytes(size - at); }
};

const std::string& Folder() {
  static const std::string folder = [] {
    auto made = files::MakePrivateTempFolder("fuzz-recovery");
    if (!made) std::abort();
    return *made + "/";
  }();
  return folder;
}

void Write(const std::string& path, const std::string& bytes) {
  files::DeleteFile(path);
  if (!files::CreateFileExclusively(path, bytes)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UserDataDir = Folder();
  Input in{data, size};
  const std::size_t indexLength = in.Next() | (std::size_t(in.Next()) << 8);
  const std::string index = in.Bytes(indexLength);
  const std::size_t boxLength = in.Next() | (std::size_t(in.Next()) << 8);
  const std::string box = in.Bytes(boxLength);
  const std::uint8_t noteKind = in.Next();
  const std::string indexPath = OrvaneMsgIO::MailboxFilePath(1, 1), boxPath = OrvaneMsgIO::MailboxFilePath(1, 2);
  const std::string notePath = indexPath + ".pending";
  Write(indexPath, index);
  Write(boxPath, box);
  files::DeleteFile(notePath);

  std::uint32_t notedCount = 0;
  if (noteKind == 1) {
    Write(notePath, in.Rest());
  } else if (noteKind >= 2) {
    OrvaneMsgIO::RunStart start;
    start.count = std::min<std::uint32_t>(in.Next(), index.size() >= 4 ? orvane::storelib::ReadLittleEndian32(index, 0) : 0);
    // Where that many records end, when they lie inside the file.
    std::uint64_t end = 4;
    for (std::uint32_t i = 0; i < start.count && end + 4 <= index.size(); ++i)
      end += 4 + orvane::storelib::ReadLittleEndian32(index, std::size_t(end));
    start.indexEnd = end;
    const std::uint32_t boxSize = in.Next() | (std::uint32_t(in.Next()) << 8);
    start.mailboxSize = boxSize == 0xFFFF ? -1 : std::min<std::int64_t>(boxSize, std::int64_t(box.size()));
    notedCount = start.count;
    Write(notePath, OrvaneMsgIO::RunNote(index, start));
  }

  OrvaneMsgIO::ForgetStoreState();
  const bool recovered = OrvaneMsgIO::RecoverInterruptedStores(1);
  if (recovered && noteKind != 0 && files::FileExists(notePath)) std::abort();
  if (recovered && noteKind >= 2) {
    auto after = files::ReadWholeFile(indexPath);
    auto texts = files::ReadWholeFile(boxPath);
    if (!texts) texts.emplace();
    if (after) {
      auto list = orvane::storelib::ReadAllEmailInfo(*after);
      for (std::size_t i = notedCount; i < list.records.size(); ++i) {
        const auto& r = list.records[i];
        if (!r.readable || r.length < 0) std::abort();
        std::string id(r.storeId);
        if (!orvane::storelib::StoredEmailText(*texts, id.c_str(), std::uint32_t(r.length))) std::abort();
      }
    }
  }
  OrvaneMsgIO::ForgetStoreState();
  return 0;
}

#include "core/OrvaneMsgIO.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include "core/HeaderParser.h"
#include "core/Mailbox.h"
#include "core/MailboxLock.h"
#include "core/MainWindowSync.h"
#include "core/OrvaneEncryption.h"
#include "core/Settings.h"
#include "core/StoreLibrary.h"
#include "core/TextRoutines.h"
#include "platform/files/Files.h"
#include "storelib/src/FileIO.h"
#include "storelib/src/IndexFile.h"
#include "storelib/src/MailboxFile.h"

namespace files = platform::files;

namespace OrvaneMsgIO {

std::string MailboxPassword;

namespace {

constexpr const char kStoreIdAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-";
constexpr std::size_t kFieldBuffer = 256;

struct Field {
  char buffer[kFieldBuffer] = {};
  char* ptr = buffer;
  std::string Text() const { return std::string(buffer, strnlen(buffer, kFieldBuffer)); }
};

// The start of a mailbox file as far as the lock test needs it: the whole lock head when the
// file has one, else its first byte. Opening one message of a big mailbox must not read all of
// it. nullopt when the file cannot be read; `size` gets the file's size.
std::optional<std::string> ReadMailboxHead(const std::string& path, std::uint64_t& size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  size = std::uint64_t(st.st_size);
  std::string head;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    std::size_t from = head.size();
    head.append(chunk, std::size_t(n));
    // Unlocked: the first byte says all; locked: read on to the head's closing 0x11.
    if (head[0] != kMailboxLockByte) break;
    if (head.find(kMailboxLockByte, from == 0 ? 1 : from) != std::string::npos) break;
  }
  ::close(fd);
  return head;
}

std::string Trimmed(const std::string& s) { return TrimBlanks(s); }

// What a store needs to know of an index file: the unique ids (for the duplicate test) and the
// store ids (a new id must not name a text already there) of its records. Kept between stores
// while the file is unchanged, so storing does not read the whole index each time; a change
// made by anyone else shows in the file's identity, size or times, and the file is read again.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec modified {};
  struct timespec changed {};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

struct KnownIds {
  FileStamp stamp;
  std::unordered_set<std::string> uidls;     // trimmed, never empty
  std::unordered_set<std::string> storeIds;
  // The file as it was read: its claimed count, its size, and where its counted records end
  // (nullopt when they do not all lie inside the file). A record is added in place only to a
  // file that ends with its last counted record.
  std::uint32_t count = 0;
  std::uint64_t fileSize = 0;
  std::optional<std::uint64_t> end;
};

std::unordered_map<std::string, KnownIds>& KnownIdsCache() {
  static std::unordered_map<std::string, KnownIds> cache;
  return cache;
}

KnownIds& KnownIdsOf(const std::string& indexPath) {
  auto& cache = KnownIdsCache();
  FileStamp stamp = StampOf(indexPath);
  auto it = cache.find(indexPath);
  if (it != cache.end() && it->second.stamp == stamp) return it->second;
  if (cache.size() >= 16) cache.clear();
  KnownIds& ids = cache[indexPath];
  ids = KnownIds{};
  ids.stamp = stamp;
  auto bytes = files::ReadWholeFile(indexPath);
  if (!bytes) return ids;
  ids.fileSize = bytes->size();
  ids.end = orvane::storelib::EndOfRecords(*bytes);
  // One pass over the index however many records it claims; the ids of the records that read,
  // up to the first that does not (as ReadIndexRecords).
  orvane::storelib::EmailInfoList list = orvane::storelib::ReadAllEmailInfo(*bytes);
  ids.count = list.recordCount;
  for (const auto& r : list.records) {
    if (!r.readable) break;
    std::string uidl = Trimmed(std::string(r.uidl));
    if (!uidl.empty()) ids.uidls.insert(std::move(uidl));
    ids.storeIds.emplace(r.storeId);
  }
  return ids;
}

bool IsEncrypted(const MessageRecord& msg) {
  return LowerCase(HeaderMainValue(msg.ContentType)) == "application/ov-crypt";
}

// A stored text's header parsed into the record, with the index's dates; returns where the
// header ends (npos: the whole text is header).
std::size_t ReadStoredHeader(const std::string& stored, const std::string& date, const std::string& received,
                             MessageRecord& msg) {
  std::size_t sep = stored.find("\r\n\r\n");
  std::string header = sep == std::string::npos ? stored : stored.substr(0, sep);
  msg = ParseHeaderBlock(header);
  // A date that does not read leaves the field at zero; the message still opens.
  msg.DateReceived = platform::clock::ParseGeneralDate(received).value_or(DateTime{});
  msg.DateSent = platform::clock::ParseGeneralDate(date).value_or(DateTime{});
  return sep;
}

// The body after the header, decrypted when the message is encrypted and `decrypt` is set.
bool ReadStoredBody(const std::string& stored, std::size_t sep, MessageRecord& msg, bool decrypt) {
  if (decrypt && IsEncrypted(msg)) return OrvaneEncryption::DecryptStoredMessage(stored, msg);
  msg.Body = sep == std::string::npos ? std::string() : stored.substr(sep + 4);
  return true;
}

// The mailbox whose index file `path` is ("ovtoc" n ".dat" in UserDataDir); nullopt for another
// file.
std::optional<long> MailboxOfIndexPath(const std::string& path) {
  const std::string prefix = UserDataDir + "ovtoc", suffix = ".dat";
  if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
      path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
    return std::nullopt;
  std::string digits = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
      (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  return std::stol(digits);
}

}  // namespace

void ForgetKnownIds(const std::string& indexPath) { KnownIdsCache().erase(indexPath); }

std::string MailboxFilePath(long mailbox, int kind) {
  if (kind == 1) return UserDataDir + "ovtoc" + std::to_string(mailbox) + ".dat";
  if (kind == 2) return UserDataDir + "ovmbx" + std::to_string(mailbox) + ".dat";
  return {};
}

std::string NewStoreId() {
  std::string id(16, '0');
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1) {
    // The system's random source failing is not expected; fall back to the byte values alone.
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(i * 37 + 11);
  }
  for (std::size_t i = 0; i < 16; ++i) id[i] = kStoreIdAlphabet[random[i] & 63];
  return id;
}

MailboxIndex ReadAllEmailInfoFile(const std::string& indexPath) {
  MailboxIndex index;
  if (auto mailbox = MailboxOfIndexPath(indexPath)) {
    [[maybe_unused]] Mailbox opened(*mailbox);  // a run cut short is put right first
  }
  auto bytes = files::ReadWholeFile(indexPath);
  if (!bytes) return index;
  index.Opened = true;
  index.FileSize = bytes->size();
  orvane::storelib::EmailInfoList list = orvane::storelib::ReadAllEmailInfo(*bytes);
  index.RecordCount = list.recordCount;
  index.Records.resize(list.records.size());
  for (std::size_t i = 0; i < list.records.size(); ++i) {
    const auto& v = list.records[i];
    IndexRecord& r = index.Records[i];
    r.Readable = v.readable;
    if (!v.readable) continue;
    r.Subject = v.subject;
    r.From = v.from;
    r.Date = v.date;
    r.Received = v.received;
    r.Status = v.status;
    r.StoreId = v.storeId;
    r.Uidl = v.uidl;
    r.Priority = v.priority;
    r.Length = v.length;
  }
  return index;
}

MailboxIndex ReadAllEmailInfo(long mailbox) { return ReadAllEmailInfoFile(MailboxFilePath(mailbox, 1)); }

std::vector<IndexRecord> ReadIndexRecords(const std::string& indexPath) {
  MailboxIndex index = ReadAllEmailInfoFile(indexPath);
  std::vector<IndexRecord> records = std::move(index.Records);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!records[i].Readable) {
      records.resize(i);
      break;
    }
  }
  return records;
}

long GetMessageCount(long mailbox) {
  std::int32_t count = 0;
  const std::string path = Mailbox(mailbox).IndexPath();
  if (!StoreLib::GetEmailInfoCount(path.c_str(), &count) || count < 0) return 0;
  return count;
}

std::string GetMessageStatus(long number, long mailbox) {
  if (number < 0) return {};
  const std::string path = Mailbox(mailbox).IndexPath();
  Field status;
  if (!StoreLib::GetEmailInfo(path.c_str(), std::uint32_t(number), nullptr, nullptr, nullptr, nullptr, nullptr,
                              &status.ptr, nullptr, nullptr, nullptr))
    return {};
  return status.Text();
}

std::string GetMessageUidl(long number, long mailbox) {
  if (number < 0) return {};
  const std::string path = Mailbox(mailbox).IndexPath();
  Field uidl;
  if (!StoreLib::GetEmailInfo(path.c_str(), std::uint32_t(number), nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, &uidl.ptr, nullptr, nullptr))
    return {};
  return uidl.Text();
}

bool SetMessageStatus(long number, long mailbox, const std::string& status) {
  if (number < 0 || number > 0xFFFFFFFFL) return false;
  // Read the record whole (the library's fields stop at 255 bytes) so a long subject or sender
  // is written back byte for byte; only this record is taken out of the file.
  Mailbox box(mailbox);
  const std::string& path = box.IndexPath();
  if (!box.Settled() || !SettleRunOf(path)) return false;
  auto bytes = files::ReadWholeFile(path);
  if (!bytes) return false;
  auto r = orvane::storelib::ReadEmailInfoView(*bytes, std::uint32_t(number));
  if (!r) return false;
  std::string newStatus = status.substr(0, status.find('\0'));
  return StoreLib::UpdateEmailInfo(path.c_str(), std::uint32_t(number), std::string(r->subject).c_str(),
                                   r->priority, std::string(r->from).c_str(), std::string(r->date).c_str(),
                                   std::string(r->received).c_str(), newStatus.c_str(), std::string(r->uidl).c_str(),
                                   std::string(r->storeId).c_str(), r->length) != 0;
}

bool CheckMailboxLock(long mailbox, const std::string& mailboxFileBytes) {
  MailboxLockInfo lock = ReadMailboxLock(mailboxFileBytes);
  if (!lock.locked) return true;
  for (;;) {
    if (MailboxPassword.empty()) {
      ShowPasswordDialog();
      if (MailboxPassword.empty()) return false;
    }
    if (MailboxLockMatches(lock, MailboxPassword)) return true;
    MailboxPassword.clear();
  }
}

int StoreMessage(long mailbox, long number, const MessageRecord& msg, const std::string& status) {
  return StoreMessageWithResult(mailbox, number, msg, false, status) == StoreResult::Stored ? 1 : 0;
}

StoreResult StoreMessageWithResult(long mailbox, long number, const MessageRecord& msg, bool deferSync,
                                   const std::string& status) {
  return StoreMessageText(mailbox, number, msg, msg.HeaderBlock + "\r\n\r\n" + msg.Body, deferSync, status);
}

StoreResult StoreMessageText(long mailbox, long number, const MessageRecord& msg, std::string_view text,
                             bool deferSync, const std::string& status) {
  std::string indexPath = MailboxFilePath(mailbox, 1);
  std::string boxPath = MailboxFilePath(mailbox, 2);
  if (!Mailbox(mailbox).Settled()) return StoreResult::Failed;
  KnownIds& known = KnownIdsOf(indexPath);
  std::string uidl = Trimmed(msg.Uidl);
  if (!uidl.empty() && known.uidls.count(uidl)) return StoreResult::AlreadyStored;
  // A fresh identifier that no record of this mailbox uses. A text no record points at could
  // carry it too, but with 96 random bits that is not to be expected.
  std::string storeId;
  do storeId = NewStoreId();
  while (known.storeIds.count(storeId));

  std::string record;
  const std::size_t textSize = text.size();
  if (textSize > std::size_t(INT32_MAX)) return StoreResult::Failed;
  record.reserve(textSize + 20);
  record.append("\x05").append(storeId).append("\x06");
  record.append(text).append("\r\n");

  long count = GetMessageCount(mailbox);
  const bool replacing = number >= 0 && number < count;
  // A deferred store adds its record in place, unforced, to an index that ends with its last
  // counted record. Everything else goes through the library, which forces each change to the
  // disk: the deferred stores before it are forced first, so that no record reaches the disk
  // before its text.
  const bool deferred = deferSync && !replacing && known.end && *known.end == known.fileSize &&
                        known.fileSize >= orvane::storelib::kMinimumReadableIndex && known.count < UINT32_MAX &&
                        long(known.count) == count;
  if (!deferred && !SettleRunOf(indexPath)) return StoreResult::Failed;
  // The size before the append: a failed index write cuts the file back to it, which needs no
  // free space (a full disk is the likely cause).
  std::optional<long long> sizeBefore = files::FileSize(boxPath);
  if (deferred && !RunIsOpen(indexPath) &&
      !BeginRun(indexPath, boxPath, RunStart{known.count, known.fileSize, sizeBefore.value_or(-1)}))
    return StoreResult::Failed;
  bool appended = deferred ? files::AppendToFileUnsynced(boxPath, record) : files::AppendToFile(boxPath, record);
  if (!appended) return StoreResult::Failed;
  auto cutBack = [&] {
    if (sizeBefore)
      files::TruncateFile(boxPath, *sizeBefore);
    else
      files::DeleteFile(boxPath);
  };

  const std::int32_t textLength = std::int32_t(textSize);
  const std::string newStatus = status.substr(0, status.find('\0'));
  std::string sent = platform::clock::FormatGeneralDate(msg.DateSent);
  std::int32_t result = 0;
  std::string oldStatus;
  if (replacing) {
    Field oldId, oldStatusField;
    std::int32_t oldLength = 0;
    bool haveOld = StoreLib::GetEmailInfo(indexPath.c_str(), std::uint32_t(number), nullptr, nullptr, nullptr,
                                          nullptr, nullptr, &oldStatusField.ptr, nullptr, &oldId.ptr, &oldLength) != 0;
    oldStatus = oldStatusField.Text();
    std::string received = platform::clock::FormatGeneralDate(msg.DateReceived);
    // The index first: the old text is cut only once the record points at the new one.
    result = StoreLib::UpdateEmailInfo(indexPath.c_str(), std::uint32_t(number), msg.Subject.c_str(), msg.Priority,
                                       msg.From.c_str(), sent.c_str(), received.c_str(), newStatus.c_str(),
                                       msg.Uidl.c_str(), storeId.c_str(), textLength);
    if (!result) {
      cutBack();
      return StoreResult::Failed;
    }
    if (haveOld && oldLength >= 0)
      StoreLib::DeleteStoredEmail(boxPath.c_str(), oldId.Text().c_str(), std::uint32_t(oldLength));
    // The replaced record's ids are gone: read the index afresh next time.
    KnownIdsCache().erase(indexPath);
  } else {
    std::string now = platform::clock::FormatGeneralDate(platform::clock::Now());
    if (deferred) {
      orvane::storelib::EmailInfoFields fields{msg.Subject.c_str(), msg.Priority, msg.From.c_str(), sent.c_str(),
                                               now.c_str(), newStatus.c_str(), msg.Uidl.c_str(), storeId.c_str(),
                                               textLength};
      auto entry = orvane::storelib::EncodeEmailInfo(fields);
      orvane::storelib::UpdatableFile file;
      std::string oldHead(4, '\0'), head(4, '\0');
      orvane::storelib::WriteLittleEndian32(oldHead, 0, known.count);
      orvane::storelib::WriteLittleEndian32(head, 0, known.count + 1);
      std::string onDisk(4, '\0');
      // The file must still be the one read: its size and its count.
      result = entry && file.Open(indexPath.c_str()) == orvane::storelib::ReadResult::Ok &&
               file.Size() == known.fileSize && file.ReadAt(0, onDisk.data(), 4) && onDisk == oldHead &&
               file.AppendThenOverwriteStart(*entry, head, oldHead, false);
      if (result) {
        known.count += 1;
        known.fileSize = file.Size();
        known.end = known.fileSize;
      }
    } else {
      result = StoreLib::AddEmailInfo(indexPath.c_str(), msg.Subject.c_str(), msg.Priority, msg.From.c_str(),
                                      sent.c_str(), now.c_str(), newStatus.c_str(), msg.Uidl.c_str(), storeId.c_str(),
                                      textLength);
    }
    if (!result) {
      // No record points at the new text: the mailbox file goes back to what it was.
      cutBack();
      KnownIdsCache().erase(indexPath);
      return StoreResult::Failed;
    }
    if (deferred) {
      // Our own change: the known ids stay valid for the file as it is now.
      if (!uidl.empty()) known.uidls.insert(uidl);
      known.storeIds.insert(storeId);
      known.stamp = StampOf(indexPath);
    } else {
      KnownIdsCache().erase(indexPath);
    }
  }
  if (MainWindowSync::ShownMailbox() == mailbox) {
    // A new row and its counts are for an unread message; any other status is shown as the
    // list is built.
    if (newStatus == "U")
      MainWindowSync::MessageStored(number, msg, replacing, oldStatus);
    else
      MainWindowSync::RefreshList();
  }
  return StoreResult::Stored;
}

std::unordered_set<std::string> StoredUidls(long mailbox) {
  Mailbox box(mailbox);
  // Until a run cut short is put right, no record counts as stored.
  if (!box.Settled()) return {};
  return KnownIdsOf(box.IndexPath()).uidls;
}

void ForgetStoreState() {
  KnownIdsCache().clear();
  ForgetRuns();
}

bool LoadMessage(long mailbox, long number, MessageRecord& msg, bool markRead, bool decrypt) {
  Mailbox box(mailbox);
  const std::string& boxPath = box.BoxPath();
  const std::string& indexPath = box.IndexPath();
  if (number < 0 || !files::FileExists(boxPath)) return false;
  Field date, received, storeId;
  std::int32_t length = 0;
  if (!StoreLib::GetEmailInfo(indexPath.c_str(), std::uint32_t(number), nullptr, nullptr, nullptr, &date.ptr,
                              &received.ptr, nullptr, nullptr, &storeId.ptr, &length) ||
      length < 0)
    return false;
  std::uint64_t fileSize = 0;
  auto head = ReadMailboxHead(boxPath, fileSize);
  if (!head) return false;
  bool unlocked = CheckMailboxLock(mailbox, *head);
  head.reset();
  if (!unlocked) return false;
  // A damaged index may claim any length: no text is longer than the file holding it, so no
  // buffer is reserved for one.
  if (std::uint64_t(length) > fileSize) return false;
  std::string stored(std::size_t(length) + 1, '\0');
  char* buffer = stored.data();
  if (!StoreLib::GetStoredEmail(boxPath.c_str(), storeId.Text().c_str(), std::uint32_t(length), &buffer)) return false;
  stored.resize(std::size_t(length));

  std::size_t sep = ReadStoredHeader(stored, date.Text(), received.Text(), msg);
  if (markRead) MarkReadIfUnread(mailbox, number);
  return ReadStoredBody(stored, sep, msg, decrypt);
}

void MarkReadIfUnread(long mailbox, long number) {
  if (GetMessageStatus(number, mailbox) != "U") return;
  // The row shows what the index holds: a status that could not be written stays unread.
  if (!SetMessageStatus(number, mailbox, "R")) return;
  if (MainWindowSync::ShownMailbox() == mailbox) MainWindowSync::MessageMarkedRead(number);
}

std::string GetMessageStoreId(long number, long mailbox) {
  if (number < 0) return {};
  const std::string path = Mailbox(mailbox).IndexPath();
  Field storeId;
  if (!StoreLib::GetEmailInfo(path.c_str(), std::uint32_t(number), nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, &storeId.ptr, nullptr))
    return {};
  return storeId.Text();
}

bool MailboxScan::Open(long mailbox) {
  mailbox_ = mailbox;
  lockRefused_ = false;
  index_ = {};
  file_.clear();
  offsets_.clear();
  Mailbox box(mailbox);
  auto bytes = files::ReadWholeFile(box.BoxPath());
  if (!bytes) return false;
  if (!CheckMailboxLock(mailbox, *bytes)) {
    lockRefused_ = true;
    return false;
  }
  file_ = std::move(*bytes);
  index_ = ReadAllEmailInfo(mailbox);
  // The first record head of each id, wherever it lies, is the one the library's own search
  // would find.
  for (const auto& [id, at] : TextPlaces(file_)) offsets_.emplace(std::string(id), at);
  return true;
}

bool MailboxScan::Load(long number, MessageRecord& msg) const {
  if (number < 0 || number >= Count()) return false;
  const IndexRecord& r = index_.Records[std::size_t(number)];
  if (!r.Readable || r.Length < 0 || r.StoreId.size() > orvane::storelib::kStoreIdSize) return false;
  auto at = offsets_.find(r.StoreId);
  if (at == offsets_.end()) return false;
  std::size_t textAt = at->second + orvane::storelib::kRecordHeadSize;
  if (file_.size() - textAt < std::size_t(r.Length)) return false;
  std::string stored = file_.substr(textAt, std::size_t(r.Length));
  std::size_t sep = ReadStoredHeader(stored, r.Date, r.Received, msg);
  return ReadStoredBody(stored, sep, msg, true);
}

void DeleteMessage(long mailbox, long number, bool refresh) {
  if (mailbox < 0 || number < 0) return;
  Mailbox box(mailbox);
  if (!box.Settled()) return;
  const std::string& boxPath = box.BoxPath();
  const std::string& indexPath = box.IndexPath();
  std::string head;
  if (files::FileExists(boxPath)) {
    std::uint64_t fileSize = 0;
    auto read = ReadMailboxHead(boxPath, fileSize);
    if (!read) return;  // a mailbox file that cannot be read deletes nothing
    head = std::move(*read);
  }
  if (!CheckMailboxLock(mailbox, head)) return;
  Field storeId;
  std::int32_t length = 0;
  if (!StoreLib::GetEmailInfo(indexPath.c_str(), std::uint32_t(number), nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, &storeId.ptr, &length))
    return;
  std::string id = storeId.Text();
  if (id.size() < 16 || !SettleRunOf(indexPath)) return;
  // The record first: should cutting the text fail, only an unreferenced text is left behind.
  if (StoreLib::DeleteEmailInfo(indexPath.c_str(), std::uint32_t(number)) && length >= 0)
    StoreLib::DeleteStoredEmail(boxPath.c_str(), id.c_str(), std::uint32_t(length));
  if (refresh && MainWindowSync::ShownMailbox() == mailbox) MainWindowSync::RefreshList();
}

bool ChangeMessageUidls(long mailbox, const std::vector<UidlChange>& changes) {
  if (changes.empty()) return true;
  Mailbox box(mailbox);
  const std::string& path = box.IndexPath();
  if (!box.Settled() || !SettleRunOf(path)) return false;
  auto bytes = files::ReadWholeFile(path);
  if (!bytes) return false;
  std::unordered_map<std::string, const std::string*> to;  // by StoreId, NUL, the id it has now
  for (const UidlChange& c : changes) to[c.StoreId + '\0' + c.From] = &c.To;
  const std::string_view file = *bytes;
  const orvane::storelib::EmailInfoList list = orvane::storelib::ReadAllEmailInfo(file);
  // The records walked as the library walks them; a changed one is encoded anew, every other
  // byte is kept.
  std::string out(file.substr(0, std::min<std::size_t>(4, file.size())));
  std::size_t pos = 4;
  bool changed = false;
  for (const auto& r : list.records) {
    const std::size_t remaining = file.size() - pos;
    const std::uint64_t step = std::uint64_t{orvane::storelib::ReadLittleEndian32(file, pos)} + 4;
    const std::size_t size = step > remaining ? remaining : std::size_t(step);
    auto it = r.readable ? to.find(std::string(r.storeId) + '\0' + std::string(r.uidl)) : to.end();
    if (it == to.end()) {
      out.append(file.substr(pos, size));
    } else {
      const std::string subject(r.subject), from(r.from), date(r.date), received(r.received), status(r.status),
          storeId(r.storeId);
      auto record = orvane::storelib::EncodeEmailInfo({subject.c_str(), r.priority, from.c_str(), date.c_str(),
                                                       received.c_str(), status.c_str(), it->second->c_str(),
                                                       storeId.c_str(), r.length});
      if (!record) return false;
      out.append(*record);
      changed = true;
    }
    pos += size;
  }
  if (!changed) return true;
  if (pos < file.size()) out.append(file.substr(pos));
  if (!files::ReplaceFileAtomically(path, out)) return false;
  ForgetKnownIds(path);
  return true;
}

}  // namespace OrvaneMsgIO

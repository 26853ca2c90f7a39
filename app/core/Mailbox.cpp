#include "core/Mailbox.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include "core/MainWindowSync.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "platform/files/Files.h"
#include "storelib/src/FileIO.h"
#include "storelib/src/IndexFile.h"
#include "storelib/src/MailboxFile.h"
#include "storelib/src/StoreLock.h"

namespace files = platform::files;
namespace store = orvane::storelib;

namespace OrvaneMsgIO {

namespace {

struct OpenRun {
  std::string boxPath;
  RunStart start;
  std::uint64_t fingerprint = 0;  // of the index's bytes before the run
  // The store ids of the run's own texts: a record of the run's range with another id is
  // another writer's.
  std::unordered_set<std::string> own;
  // The files as the run's last store left them; a store that finds them otherwise settles the
  // run first, so no other writer's record lies between the run's own.
  std::uint32_t count = 0;
  files::FileState index, box;
};

// The files' identities and sizes: what any other writer's change alters.
bool SameFile(const files::FileState& a, const files::FileState& b) {
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size;
}

// Index path -> every run of deferred stores not yet forced to the disk.
std::unordered_map<std::string, OpenRun>& OpenRuns() {
  static std::unordered_map<std::string, OpenRun> runs;
  return runs;
}

// Index path -> poisoned runs whose records could not be taken out yet (a file could not be
// cut); the next open tries again, and none of their records is believed meanwhile.
std::unordered_map<std::string, OpenRun>& PoisonedRuns() {
  static std::unordered_map<std::string, OpenRun> runs;
  return runs;
}

bool& SyncFailed() {
  static bool failed = false;
  return failed;
}

std::string NotePath(const std::string& indexPath) { return indexPath + ".pending"; }

bool RemoveNote(const std::string& indexPath) {
  const std::string note = NotePath(indexPath);
  return files::DeleteFile(note) || !files::FileExists(note);
}

// What tells the index's records before a run from any others of the same sizes (FNV-1a over
// the records, not the count before them, which the run raises).
std::uint64_t Fingerprint(std::string_view index, std::uint64_t end) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  if (end > index.size()) return 0;
  for (unsigned char c : index.substr(std::min<std::size_t>(4, std::size_t(end)), std::size_t(end) - std::min<std::size_t>(4, std::size_t(end))))
    h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// A note: "count indexEnd mailboxSize fingerprint\n". A note without the fingerprint (written by
// an earlier version) reads, but never counts as matching the files.
struct Note {
  RunStart start;
  std::optional<std::uint64_t> fingerprint;
};

std::optional<Note> ReadNote(const std::string& path) {
  auto text = files::ReadWholeFile(path);
  if (!text) return std::nullopt;
  Note note;
  unsigned long long count = 0, end = 0, print = 0;
  long long size = -1;
  char tail = 0;
  if (std::sscanf(text->c_str(), "%llu %llu %lld %llx%c", &count, &end, &size, &print, &tail) == 5 &&
      tail == '\n') {
    note.fingerprint = print;
  } else if (std::sscanf(text->c_str(), "%llu %llu %lld%c", &count, &end, &size, &tail) != 4 || tail != '\n') {
    return std::nullopt;
  }
  if (count > UINT32_MAX || size < -1) return std::nullopt;
  note.start.count = std::uint32_t(count);
  note.start.indexEnd = end;
  note.start.mailboxSize = size;
  return note;
}

// The record at `pos` when it is whole: its length field spans exactly its seven strings and
// two integers. Its store id and text length go to the outputs.
std::optional<std::uint64_t> WholeRecordAt(std::string_view index, std::uint64_t pos, std::string_view& storeId,
                                           std::int32_t& length) {
  using store::ReadLittleEndian32;
  if (pos > index.size() || index.size() - pos < 4) return std::nullopt;
  const std::uint64_t recordLength = ReadLittleEndian32(index, std::size_t(pos));
  if (recordLength < 15 || recordLength > index.size() - pos - 4) return std::nullopt;
  std::string_view body = index.substr(std::size_t(pos) + 4, std::size_t(recordLength));
  std::size_t at = 0;
  for (int field = 0; field < 7; ++field) {
    std::size_t nul = body.find('\0', at);
    if (nul == std::string_view::npos || nul + 1 > body.size() - 8) return std::nullopt;
    if (field == 5) storeId = body.substr(at, nul - at);
    at = nul + 1;
  }
  if (body.size() - at != 8) return std::nullopt;
  length = std::int32_t(ReadLittleEndian32(body, at + 4));
  return pos + 4 + recordLength;
}

}  // namespace

std::unordered_map<std::string_view, std::size_t> TextPlaces(std::string_view box) {
  std::unordered_map<std::string_view, std::size_t> places;
  for (std::size_t p = 0; p + store::kRecordHeadSize <= box.size();) {
    const void* hit = std::memchr(box.data() + p, store::kRecordStart, box.size() - p);
    if (!hit) break;
    p = std::size_t(static_cast<const char*>(hit) - box.data());
    if (p + store::kRecordHeadSize > box.size()) break;
    if (box[p + store::kRecordHeadSize - 1] == store::kTextStart) {
      std::string_view id = box.substr(p + 1, store::kStoreIdSize);
      places.emplace(id.substr(0, id.find('\0')), p);
    }
    ++p;
  }
  return places;
}

namespace {

// Where the text of a record (its store id and length) ends in the mailbox file `box` when it is
// whole there as the library's search finds it (the first head with that id): all its bytes are
// there, closed by the CR LF the program writes after a text, by the next record's head or by the
// file's end (as a program appending the library's way leaves it). The end counts the CR LF.
std::optional<std::uint64_t> WholeTextEnd(std::string_view box,
                                          const std::unordered_map<std::string_view, std::size_t>& places,
                                          std::string_view storeId, std::int32_t length) {
  if (storeId.empty() || length < 0) return std::nullopt;
  auto at = places.find(storeId);
  if (at == places.end()) return std::nullopt;
  const std::uint64_t textAt = at->second + store::kRecordHeadSize;
  if (textAt > box.size() || box.size() - textAt < std::uint64_t(length)) return std::nullopt;
  const std::uint64_t end = textAt + std::uint64_t(length);
  const std::string_view after = box.substr(std::size_t(end));
  if (after.substr(0, 2) == "\r\n") return end + 2;
  // Without the line end, a text whose last byte is a zero is taken for the zeros a power cut
  // leaves where data never reached the disk.
  if (length > 0 && box[std::size_t(end) - 1] == '\0') return std::nullopt;
  if (after.empty() || (after.size() >= store::kRecordHeadSize && after[0] == store::kRecordStart &&
                        after[store::kRecordHeadSize - 1] == store::kTextStart))
    return end;
  return std::nullopt;
}

// Writes the index anew as `bytes` through the one rewrite; an index that another program
// changed since it was read as `indexRead` is left as it is (and the note stays).
bool RewriteIndex(const std::string& indexPath, const files::FileState& indexRead, std::string_view bytes) {
  files::Replacement rewrite;
  rewrite.path = indexPath;
  rewrite.readAs = indexRead;
  rewrite.write = [&](int fd) {
    for (std::string_view rest = bytes; !rest.empty();) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      rest.remove_prefix(std::size_t(n));
    }
    return true;
  };
  return files::ReplaceFilesIfUnchanged({rewrite}).outcome == files::ReplaceOutcome::Replaced;
}

// A note that does not fit the files any more (they were changed since by something that did
// not recover the run first): every record of the index is checked against the mailbox file,
// and those whose text is not there whole are taken out, and so are the ids of `drop` (a run's
// own records that must not count). False when the files could not be read or the index not
// rewritten.
bool CheckEveryRecord(const std::string& indexPath, const std::string& boxPath, const std::string& index,
                      const files::FileState& indexRead, const std::unordered_set<std::string>* drop = nullptr) {
  std::optional<std::string> box = files::FileExists(boxPath) ? files::ReadWholeFile(boxPath) : std::string();
  if (!box) return false;
  const auto places = TextPlaces(*box);
  const auto readable = store::ReadAllEmailInfo(index);  // what the library itself can read
  const std::uint32_t count = index.size() >= 4 ? store::ReadLittleEndian32(index, 0) : 0;
  std::string kept(4, '\0');
  std::uint32_t keptCount = 0, walked = 0;
  std::uint64_t pos = 4;
  for (; walked < count; ++walked) {
    std::string_view storeId;
    std::int32_t length = 0;
    auto next = WholeRecordAt(index, pos, storeId, length);
    if (!next) break;  // the rest of the index does not read: none of it counts
    const bool whole = walked < readable.records.size() && readable.records[walked].readable &&
                       WholeTextEnd(*box, places, storeId, length) &&
                       !(drop && drop->count(std::string(storeId)));
    if (whole) {
      kept.append(index, std::size_t(pos), std::size_t(*next - pos));
      ++keptCount;
    }
    pos = *next;
  }
  if (keptCount == count && pos == index.size()) return true;
  store::WriteLittleEndian32(kept, 0, keptCount);
  return RewriteIndex(indexPath, indexRead, kept);
}

// True when every one of the first `count` records of `index` has its text whole in the first
// `cut` bytes of the mailbox file `box`.
bool KeptTextsLieBefore(const std::string& index, std::uint64_t end, std::uint32_t count, std::string_view box,
                        std::uint64_t cut) {
  if (count == 0) return true;
  if (box.size() < cut) return false;
  box = box.substr(0, std::size_t(cut));
  const auto places = TextPlaces(box);
  std::uint64_t pos = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view storeId;
    std::int32_t length = 0;
    auto next = WholeRecordAt(std::string_view(index).substr(0, std::size_t(end)), pos, storeId, length);
    if (!next || length < 0) return false;
    auto at = places.find(storeId);
    if (at == places.end() || box.size() - at->second - store::kRecordHeadSize < std::uint64_t(length)) return false;
    pos = *next;
  }
  return true;
}

// The check and cut-back of a run that a note says may have been cut short. Every record of the
// run's range whose text is whole stays, whoever wrote it; the others are taken out. With
// `believe` false (the run's sync failed) the run's own records (`own`; all of the range when
// it is not known) are taken out too, whatever the files now hold. After a crash the run's own
// records are not known, and none is needed: another writer's record is whole. False when the
// files could not be put right (they are left as they were, and so is the note).
bool RecoverRun(const std::string& indexPath, const std::string& boxPath, const RunStart& start,
                std::optional<std::uint64_t> fingerprint, bool believe,
                const std::unordered_set<std::string>* own = nullptr) {
  using store::ReadLittleEndian32;
  if (!files::FileExists(indexPath)) return true;  // no record left that could count
  const files::FileState indexRead = files::StateOf(indexPath);
  auto index = files::ReadWholeFile(indexPath);
  if (!index) return false;  // unreadable now: the note stays for another try
  const std::uint32_t count = index->size() >= 4 ? ReadLittleEndian32(*index, 0) : 0;
  // The records before the run must be where the note says, and the mailbox file must still
  // begin as it did; else the files were changed in another way since.
  std::optional<std::uint64_t> before;
  if (index->size() >= start.indexEnd && index->size() >= store::kMinimumReadableIndex && count >= start.count)
    before = store::EndOfRecordsBy(index->size(), start.count, [&](std::uint64_t at, std::uint32_t& v) {
      v = ReadLittleEndian32(*index, std::size_t(at));
      return true;
    });
  const std::uint64_t boxFrom = start.mailboxSize < 0 ? 0 : std::uint64_t(start.mailboxSize);
  const std::optional<long long> boxSize = files::FileSize(boxPath);
  std::optional<std::string> whole;
  if (!boxSize)
    whole.emplace();
  else if (!(whole = files::ReadWholeFile(boxPath)))
    return false;
  const bool ours = before && *before == start.indexEnd && fingerprint &&
                    Fingerprint(*index, start.indexEnd) == *fingerprint && whole->size() >= boxFrom &&
                    (boxSize || start.mailboxSize <= 0);
  const bool dropOwn = !believe && own;
  if (!ours) return CheckEveryRecord(indexPath, boxPath, *index, indexRead, dropOwn ? own : nullptr);
  // Each text found as the library's search finds it.
  const auto places = TextPlaces(*whole);
  const auto readable = store::ReadAllEmailInfo(*index);

  // Each record of the run's range, in order. `tail` is where the index can be cut: the end of
  // the last record kept before the first taken out.
  std::string keptRecords;
  std::uint64_t pos = start.indexEnd, tail = start.indexEnd, boxCut = boxFrom;
  std::uint32_t kept = start.count, walked = start.count;
  bool takenOut = false, keptAfter = false;
  for (; walked < count; ++walked) {
    std::string_view storeId;
    std::int32_t length = 0;
    auto next = WholeRecordAt(*index, pos, storeId, length);
    if (!next) break;  // the rest of the index does not read: none of it counts
    std::optional<std::uint64_t> textEnd;
    const bool mine = !believe && (!own || own->count(std::string(storeId)));
    if (!mine && walked < readable.records.size() && readable.records[walked].readable)
      textEnd = WholeTextEnd(*whole, places, storeId, length);
    if (textEnd) {
      keptRecords.append(*index, std::size_t(pos), std::size_t(*next - pos));
      ++kept;
      if (takenOut) keptAfter = true;
      else tail = *next;
      boxCut = std::max(boxCut, *textEnd);
    } else {
      takenOut = true;
    }
    pos = *next;
  }
  bool ok = true;
  std::string rewritten;
  const std::string* keptIndex = &*index;
  std::uint64_t keptEnd = tail;
  if (keptAfter) {
    // A record taken out before one that stays: the index is written anew without it.
    rewritten = index->substr(0, std::size_t(start.indexEnd)) + keptRecords;
    store::WriteLittleEndian32(rewritten, 0, kept);
    ok = RewriteIndex(indexPath, indexRead, rewritten);
    keptIndex = &rewritten;
    keptEnd = rewritten.size();
  } else if (kept != count || tail != index->size()) {
    // The index first: no record may point past the end of the mailbox file for a moment.
    ok = files::TruncateFile(indexPath, (long long)tail);
    if (ok && kept != count) {
      store::UpdatableFile file;
      std::string head(4, '\0'), oldHead = index->substr(0, 4);
      store::WriteLittleEndian32(head, 0, kept);
      ok = file.Open(indexPath.c_str()) == store::ReadResult::Ok && file.Overwrite(0, head, oldHead);
    }
  }
  // The mailbox file is cut back only when every text the kept records point at lies before the
  // cut (it may have been changed in another way since the note was made).
  if (ok && boxCut < whole->size() && KeptTextsLieBefore(*keptIndex, keptEnd, kept, *whole, boxCut)) {
    if (boxCut == 0 && start.mailboxSize < 0)
      ok = files::DeleteFile(boxPath);
    else
      ok = files::TruncateFile(boxPath, (long long)boxCut);
  }
  return ok && files::SyncFile(indexPath) && (!files::FileExists(boxPath) || files::SyncFile(boxPath));
}

// Recovers the note of `indexPath`, if there is one. True when there was none or it is dealt
// with; `changed` tells whether the index or the mailbox file changed.
bool RecoverNote(const std::string& indexPath, const std::string& boxPath, bool& changed) {
  changed = false;
  if (RunIsOpen(indexPath)) return true;  // our own run, still going: its note is ours
  auto poisoned = PoisonedRuns().find(indexPath);
  const bool hasNote = files::FileExists(NotePath(indexPath));
  if (poisoned == PoisonedRuns().end() && !hasNote) return true;
  // The check and its cut-back write the files: under the mailbox's lock, as every writer.
  store::StoreLock lock(indexPath, LockWait());
  if (!lock.Held()) return false;
  if (!files::FileExists(NotePath(indexPath)) && poisoned == PoisonedRuns().end()) return true;
  std::optional<Note> note;
  if (poisoned != PoisonedRuns().end()) note = Note{poisoned->second.start, poisoned->second.fingerprint};
  else note = ReadNote(NotePath(indexPath));
  // A note that does not read was never finished: nothing was stored after it. Even so every
  // record is checked before the note goes.
  bool ok;
  if (note) {
    ok = poisoned == PoisonedRuns().end()
             ? RecoverRun(indexPath, boxPath, note->start, note->fingerprint, true)
             : RecoverRun(indexPath, boxPath, note->start, note->fingerprint, false, &poisoned->second.own);
  } else {
    const files::FileState indexRead = files::StateOf(indexPath);
    auto index = files::ReadWholeFile(indexPath);
    ok = !files::FileExists(indexPath) || (index && CheckEveryRecord(indexPath, boxPath, *index, indexRead));
  }
  changed = true;
  ForgetKnownIds(indexPath);
  if (!ok) return false;
  if (poisoned != PoisonedRuns().end()) PoisonedRuns().erase(poisoned);
  return RemoveNote(indexPath);
}

}  // namespace

Mailbox::Mailbox(long number)
    : number_(number), indexPath_(MailboxFilePath(number, 1)), boxPath_(MailboxFilePath(number, 2)) {
  bool changed = false;
  settled_ = RecoverNote(indexPath_, boxPath_, changed);
}

bool RunIsOpen(const std::string& indexPath) { return OpenRuns().count(indexPath) != 0; }

std::string RunNote(std::string_view index, const RunStart& start) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)Fingerprint(index, start.indexEnd));
  return std::to_string(start.count) + " " + std::to_string(start.indexEnd) + " " +
         std::to_string(start.mailboxSize) + " " + hex + "\n";
}

bool BeginRun(const std::string& indexPath, const std::string& boxPath, const RunStart& start) {
  auto index = files::ReadWholeFile(indexPath);
  if (!index || index->size() != start.indexEnd) return false;
  if (!files::ReplaceFileAtomically(NotePath(indexPath), RunNote(*index, start))) return false;
  OpenRun& run = OpenRuns()[indexPath] = OpenRun{};
  run.boxPath = boxPath;
  run.start = start;
  run.fingerprint = Fingerprint(*index, start.indexEnd);
  run.count = start.count;
  run.index = files::StateOf(indexPath);
  run.box = files::StateOf(boxPath);
  return true;
}

void RunStoreBegins(const std::string& indexPath, const std::string& storeId) {
  auto it = OpenRuns().find(indexPath);
  if (it != OpenRuns().end()) it->second.own.insert(storeId);
}

void RunStoreEnded(const std::string& indexPath, std::uint32_t count) {
  auto it = OpenRuns().find(indexPath);
  if (it == OpenRuns().end()) return;
  it->second.count = count;
  it->second.index = files::StateOf(indexPath);
  it->second.box = files::StateOf(it->second.boxPath);
}

bool RunLeftAsItWas(const std::string& indexPath, std::uint32_t count) {
  auto it = OpenRuns().find(indexPath);
  if (it == OpenRuns().end()) return true;
  const OpenRun& run = it->second;
  return run.count == count && SameFile(run.index, files::StateOf(indexPath)) &&
         SameFile(run.box, files::StateOf(run.boxPath));
}

bool SettleRunOf(const std::string& indexPath) { return !RunIsOpen(indexPath) || FlushStoredMessages(); }

bool TakeSyncFailure() {
  bool failed = SyncFailed();
  SyncFailed() = false;
  return failed;
}

bool SyncFailurePending() { return SyncFailed(); }

void ForgetRuns() {
  OpenRuns().clear();
  PoisonedRuns().clear();
  SyncFailed() = false;
}

namespace {

// Forces the run into `indexPath` to the disk and removes its note; false when it is not on the
// disk (its records are then taken out again) or the note stayed. `shownChanged` is set when
// the shown mailbox changed.
bool FlushRun(const std::string& indexPath, bool& shownChanged) {
  auto it = OpenRuns().find(indexPath);
  if (it == OpenRuns().end()) return true;
  OpenRun run = std::move(it->second);
  OpenRuns().erase(it);
  // The texts before the records that point at them; a file someone removed meanwhile has
  // nothing left to keep.
  const bool synced = (files::SyncFile(run.boxPath) || !files::FileExists(run.boxPath)) &&
                      (files::SyncFile(indexPath) || !files::FileExists(indexPath));
  if (synced && RemoveNote(indexPath)) return true;
  // On the disk, but the note stays: the next open checks the run and removes it.
  if (synced) return false;
  // The disk did not take the run. A later sync may report success without the data being
  // there, so none of its own records may count: they are taken out now (another writer's
  // stay), and the note stays until the next open has checked what is left.
  SyncFailed() = true;
  OpenRun& poisoned = PoisonedRuns()[indexPath] = std::move(run);
  store::StoreLock lock(indexPath, LockWait());
  if (lock.Held() && RecoverRun(indexPath, poisoned.boxPath, poisoned.start, poisoned.fingerprint, false, &poisoned.own))
    PoisonedRuns().erase(indexPath);
  ForgetKnownIds(indexPath);
  shownChanged = shownChanged || MailboxFilePath(MainWindowSync::ShownMailbox(), 1) == indexPath;
  return false;
}

}  // namespace

bool SettleRun(const std::string& indexPath) {
  bool shownChanged = false;
  const bool ok = FlushRun(indexPath, shownChanged);
  if (shownChanged) MainWindowSync::RefreshList();
  return ok;
}

bool FlushStoredMessages() {
  bool ok = true;
  bool shownChanged = false;
  std::vector<std::string> open;
  for (const auto& [indexPath, run] : OpenRuns()) open.push_back(indexPath);
  for (const std::string& indexPath : open) ok = FlushRun(indexPath, shownChanged) && ok;
  if (shownChanged) MainWindowSync::RefreshList();
  return ok;
}

bool RecoverInterruptedStores(long mailbox) {
  const std::string indexPath = MailboxFilePath(mailbox, 1);
  bool changed = false;
  bool ok = RecoverNote(indexPath, MailboxFilePath(mailbox, 2), changed);
  if (changed && MainWindowSync::ShownMailbox() == mailbox) MainWindowSync::RefreshList();
  return ok;
}

}  // namespace OrvaneMsgIO

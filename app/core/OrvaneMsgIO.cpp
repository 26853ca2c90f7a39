#include "core/OrvaneMsgIO.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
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
#include "core/StoreLockWait.h"
#include "core/StoreLibrary.h"
#include "core/TextRoutines.h"
#include "platform/files/Files.h"
#include "platform/loop/Timer.h"
#include "storelib/src/FileIO.h"
#include "storelib/src/IndexFile.h"
#include "storelib/src/MailboxFile.h"
#include "storelib/src/StoreLock.h"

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
  bool read = false;  // the file was there and read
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
  ids.read = true;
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

// ---- what is kept of a mailbox's files between calls, against their stamps ----------------
//
// Opening, marking or deleting one message must not cost the whole mailbox. What one pass over
// a file found (where each index record begins, where each text begins) is kept with the
// file's stamp; a file whose stamp differs, changed by anyone, is read again. What the store
// itself changed it writes down at once. A place kept is only ever a hint: the bytes found
// there are checked before they are used.

FileStamp StampOfDescriptor(int fd) {
  FileStamp stamp;
  struct stat st;
  if (::fstat(fd, &st) != 0) return stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

class OpenFile {
 public:
  explicit OpenFile(const std::string& path, int flags = O_RDONLY)
      : fd_(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC)) {
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool Ok() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The descriptor, now the caller's to close.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  FileStamp Stamp() const { return StampOfDescriptor(fd_); }
  bool ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
      ssize_t n = ::pread(fd_, out + done, count - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += std::size_t(n);
    }
    return true;
  }
  // The whole file; false on a short read.
  bool ReadAll(std::uint64_t size, std::string& bytes) const {
    bytes.resize(std::size_t(size));
    return ReadAt(0, bytes.data(), bytes.size());
  }

 private:
  int fd_;
};

// Where the records of an index file begin: offsets[i] is record i's RecordLength field, for
// every record the library's walk reaches.
struct IndexPlaces {
  FileStamp stamp;
  std::uint32_t count = 0;
  std::uint64_t size = 0;
  std::vector<std::uint64_t> offsets;
};

std::unordered_map<std::string, IndexPlaces>& IndexPlacesCache() {
  static std::unordered_map<std::string, IndexPlaces> cache;
  return cache;
}

IndexPlaces PlacesOfIndex(std::string_view bytes) {
  IndexPlaces places;
  places.size = bytes.size();
  if (bytes.size() < 4) return places;
  places.count = orvane::storelib::ReadLittleEndian32(bytes, 0);
  std::uint64_t pos = 4;
  for (std::uint32_t i = 0; i < places.count; ++i) {
    const std::uint64_t remaining = bytes.size() - pos;
    if (remaining < 4) break;
    places.offsets.push_back(pos);
    const std::uint64_t step = std::uint64_t(orvane::storelib::ReadLittleEndian32(bytes, std::size_t(pos))) + 4;
    if (step > remaining) break;
    pos += step;
  }
  return places;
}

void RememberIndex(const std::string& path, std::string_view bytes, const FileStamp& stamp) {
  auto& cache = IndexPlacesCache();
  if (cache.size() >= 16 && !cache.count(path)) cache.clear();
  IndexPlaces places = PlacesOfIndex(bytes);
  places.stamp = stamp;
  cache[path] = std::move(places);
}

// The places of an open index file; read whole (and kept) when they are not known for its
// stamp. nullptr when the file cannot be read.
const IndexPlaces* IndexPlacesOf(const std::string& path, const OpenFile& file) {
  const FileStamp stamp = file.Stamp();
  auto& cache = IndexPlacesCache();
  auto it = cache.find(path);
  if (it != cache.end() && it->second.stamp == stamp && stamp.size >= 0) return &it->second;
  std::string bytes;
  if (stamp.size < 0 || !file.ReadAll(std::uint64_t(stamp.size), bytes)) return nullptr;
  // Kept only when nothing changed the file while it was read.
  RememberIndex(path, bytes, file.Stamp() == stamp ? stamp : FileStamp{});
  return &cache[path];
}

// One record as the library reads it (its fields whole), the record's offset and the offset of
// its status field; read through the kept places. nullopt where GetEmailInfo fails.
struct PlacedRecord {
  IndexRecord record;
  std::uint64_t offset = 0;        // its RecordLength field
  std::uint64_t statusOffset = 0;  // its Status field
  std::uint64_t size = 0;          // RecordLength + 4
};

// The record whose RecordLength field begins `window`, read in sequence as the library reads it;
// nullopt when its fields do not lie inside the window.
std::optional<PlacedRecord> ParsePlacedRecord(std::string_view window, std::uint64_t offset) {
  if (window.size() < 4) return std::nullopt;
  PlacedRecord placed;
  placed.offset = offset;
  placed.size = std::uint64_t(orvane::storelib::ReadLittleEndian32(window, 0)) + 4;
  std::string_view values[7];
  std::size_t at = 4;
  for (int i = 0; i < 7; ++i) {
    std::size_t nul = window.find('\0', at);
    if (nul == std::string_view::npos) return std::nullopt;
    values[i] = window.substr(at, nul - at);
    if (i == 4) placed.statusOffset = offset + at;
    at = nul + 1;
  }
  if (window.size() - at < 8) return std::nullopt;
  IndexRecord& r = placed.record;
  r.Subject = values[0];
  r.From = values[1];
  r.Date = values[2];
  r.Received = values[3];
  r.Status = values[4];
  r.StoreId = values[5];
  r.Uidl = values[6];
  r.Priority = std::int32_t(orvane::storelib::ReadLittleEndian32(window, at));
  r.Length = std::int32_t(orvane::storelib::ReadLittleEndian32(window, at + 4));
  return placed;
}

// Record `number` of an open index file, read through its kept places: one small read in
// place of the whole file. The library's rules hold (a record's fields are bounded by the end
// of the file only); the rare record that does not read within its own length is read from the
// whole file.
std::optional<PlacedRecord> ReadPlacedRecord(const std::string& path, const OpenFile& file, long number) {
  if (number < 0 || number > long(UINT32_MAX)) return std::nullopt;
  const IndexPlaces* places = IndexPlacesOf(path, file);
  if (!places || places->size < orvane::storelib::kMinimumReadableIndex) return std::nullopt;
  if (std::uint64_t(number) >= places->count || std::size_t(number) >= places->offsets.size()) return std::nullopt;
  const std::uint64_t offset = places->offsets[std::size_t(number)];
  char lengthBytes[4];
  if (!file.ReadAt(offset, lengthBytes, 4)) return std::nullopt;
  const std::uint64_t recordSize =
      std::uint64_t(orvane::storelib::ReadLittleEndian32(std::string_view(lengthBytes, 4), 0)) + 4;
  const std::uint64_t available = places->size - offset;
  std::string window(std::size_t(std::min(recordSize, available)), '\0');
  if (!file.ReadAt(offset, window.data(), window.size())) return std::nullopt;
  if (auto placed = ParsePlacedRecord(window, offset)) return placed;
  // Fields that run past the record's own length: the whole rest of the file, as the library.
  window.resize(std::size_t(available));
  if (!file.ReadAt(offset, window.data(), window.size())) return std::nullopt;
  return ParsePlacedRecord(window, offset);
}

std::optional<IndexRecord> ReadOneRecord(const std::string& path, long number) {
  OpenFile file(path);
  if (!file.Ok()) return std::nullopt;
  auto placed = ReadPlacedRecord(path, file, number);
  if (!placed) return std::nullopt;
  return std::move(placed->record);
}

// Where each text of a mailbox file begins (the first record head of each store id, as the
// library's search finds it), found by one pass over the file in pieces. The pass may stop
// part way (an open needs one text, the rest is found while the program is idle): every head
// that begins before `scanned` is known then.
struct TextPlacesOfFile {
  FileStamp stamp;
  std::unordered_map<std::string, std::uint64_t> places;
  std::uint64_t scanned = 0;
  bool complete = false;  // no head can begin at `scanned` or later
  // Ids whose first text a delete cut out: a later one, if any, lies at or after the offset.
  std::unordered_map<std::string, std::uint64_t> lostFrom;
};

std::unordered_map<std::string, TextPlacesOfFile>& TextPlacesCache() {
  static std::unordered_map<std::string, TextPlacesOfFile> cache;
  return cache;
}

// The places of an open mailbox file: the kept ones when its stamp is unchanged (or `rescan`
// is false and they are kept at all), else a pass begun afresh; nullptr when it has no size.
TextPlacesOfFile* TextPlacesOf(const std::string& path, const OpenFile& file, bool rescan) {
  const FileStamp stamp = file.Stamp();
  auto& cache = TextPlacesCache();
  auto it = cache.find(path);
  if (!rescan && it != cache.end() && it->second.stamp == stamp) return &it->second;
  if (stamp.size < 0) return nullptr;
  if (cache.size() >= 16 && it == cache.end()) cache.clear();
  TextPlacesOfFile& kept = cache[path];
  kept = TextPlacesOfFile{};
  kept.stamp = stamp;
  return &kept;
}

constexpr std::uint64_t kScanPiece = std::uint64_t(16) << 20;

// Goes on with the pass from where it stopped, up to `upTo` or until `wanted` (when given) is
// found. False when the file could not be read, or changed meanwhile (the places are then
// begun afresh).
bool ScanOn(TextPlacesOfFile& t, const OpenFile& file, std::uint64_t upTo, const std::string* wanted = nullptr) {
  if (t.complete) return true;
  const std::uint64_t size = std::uint64_t(std::max<off_t>(t.stamp.size, 0));
  if (upTo > size) upTo = size;
  auto read = [&](std::uint64_t at, char* out, std::size_t count) { return file.ReadAt(at, out, count); };
  std::uint64_t stopped = UINT64_MAX;
  bool ok = orvane::storelib::ScanRecordHeadsIn(size, t.scanned, upTo, read, [&](std::uint64_t at, std::string_view id) {
    id = id.substr(0, id.find('\0'));
    // A later text of an id whose first was cut is not known to be its first now.
    if (!t.lostFrom.empty() && t.lostFrom.count(std::string(id))) return true;
    t.places.emplace(std::string(id), at);
    if (wanted && id == *wanted) {
      stopped = at + 1;
      return false;
    }
    return true;
  });
  if (!ok || !(file.Stamp() == t.stamp)) {
    t = TextPlacesOfFile{};
    t.stamp = file.Stamp();
    return false;
  }
  if (stopped != UINT64_MAX) {
    t.scanned = stopped;
    return true;
  }
  t.scanned = upTo;
  // A head needs 18 bytes: none begins in the file's last 17.
  if (size < orvane::storelib::kRecordHeadSize || t.scanned + orvane::storelib::kRecordHeadSize > size) {
    t.scanned = size < orvane::storelib::kRecordHeadSize ? 0 : size - orvane::storelib::kRecordHeadSize + 1;
    t.complete = true;
  }
  return true;
}

// Where the first text of `id` begins, the pass going on as far as it must; nullopt when the
// file holds none (or could not be read).
std::optional<std::uint64_t> PlaceOf(TextPlacesOfFile& t, const OpenFile& file, const std::string& id) {
  auto it = t.places.find(id);
  if (it != t.places.end()) return it->second;
  if (auto lost = t.lostFrom.find(id); lost != t.lostFrom.end()) {
    // Its first text was cut: the library now finds the next one, anywhere after that place.
    const std::uint64_t from = lost->second;
    const std::uint64_t size = std::uint64_t(std::max<off_t>(t.stamp.size, 0));
    std::optional<std::uint64_t> found;
    auto read = [&](std::uint64_t at, char* out, std::size_t count) { return file.ReadAt(at, out, count); };
    bool ok = orvane::storelib::ScanRecordHeadsIn(size, from, size, read, [&](std::uint64_t at, std::string_view head) {
      if (head.substr(0, head.find('\0')) != id) return true;
      found = at;
      return false;
    });
    if (!ok || !(file.Stamp() == t.stamp)) return std::nullopt;
    t.lostFrom.erase(id);
    if (found) t.places.emplace(id, *found);
    return found;
  }
  while (!t.complete) {
    const std::uint64_t before = t.scanned;
    if (!ScanOn(t, file, t.scanned + kScanPiece, &id)) return std::nullopt;
    if (t.scanned <= before && !t.complete) return std::nullopt;
    it = t.places.find(id);
    if (it != t.places.end()) return it->second;
  }
  return std::nullopt;
}

// The text of the record with this store id and length, as GetStoredEmail gives it, read from
// its own place in the file.
std::optional<std::string> ReadStoredText(const std::string& boxPath, const std::string& storeId, std::uint32_t length) {
  OpenFile file(boxPath);
  if (!file.Ok()) return std::nullopt;
  const FileStamp stamp = file.Stamp();
  const std::uint64_t size = std::uint64_t(std::max<off_t>(stamp.size, 0));
  if (size == 0 || size < length || storeId.size() > orvane::storelib::kStoreIdSize) return std::nullopt;
  for (bool rescan : {false, true}) {
    TextPlacesOfFile* places = TextPlacesOf(boxPath, file, rescan);
    if (!places) return std::nullopt;
    auto place = PlaceOf(*places, file, storeId);
    if (!place) {
      // A whole pass over the file as it is: it is not there. Else the file changed meanwhile.
      if (places->complete && places->stamp == stamp) return std::nullopt;
      continue;
    }
    const std::uint64_t at = *place, textAt = at + orvane::storelib::kRecordHeadSize;
    if (textAt > size || size - textAt < length) {
      if (rescan) return std::nullopt;
      continue;  // a place kept from before may be stale: found afresh
    }
    std::string bytes(std::size_t(length) + orvane::storelib::kRecordHeadSize, '\0');
    if (!file.ReadAt(at, bytes.data(), bytes.size())) return std::nullopt;
    std::string_view id = std::string_view(bytes).substr(1, orvane::storelib::kStoreIdSize);
    id = id.substr(0, id.find('\0'));
    if (bytes[0] == orvane::storelib::kRecordStart && bytes[orvane::storelib::kRecordHeadSize - 1] == orvane::storelib::kTextStart &&
        id == storeId)
      return bytes.substr(orvane::storelib::kRecordHeadSize);
    // The place was stale although the stamp looked the same: find it afresh.
  }
  return std::nullopt;
}

// A text appended by the store at `at` of a mailbox file whose stamp was `before`: the bytes
// before it are unchanged, the pass goes on over the new ones when it is next needed.
void RememberAppendedText(const std::string& boxPath, const FileStamp& before) {
  auto& cache = TextPlacesCache();
  auto it = cache.find(boxPath);
  if (it == cache.end()) return;
  if (!(it->second.stamp == before) || before.size < 0) {
    cache.erase(it);
    return;
  }
  // A head may now begin in what were the file's last 17 bytes.
  TextPlacesOfFile& t = it->second;
  t.complete = false;
  t.stamp = StampOf(boxPath);
}

// True when cutting these ranges out of the file would join bytes into a record head that
// was not there (a 0x05 within 17 bytes before a cut, its 0x06 after it): only a damaged or
// crafted file does that, and its places are then found afresh.
bool HeadAcrossCuts(const OpenFile& file, std::uint64_t size, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& cuts) {
  constexpr std::size_t kSpan = orvane::storelib::kRecordHeadSize - 1;
  // The new file's bytes around each join: up to 17 kept bytes before it and 17 after it.
  for (std::size_t c = 0; c < cuts.size(); ++c) {
    std::string joined;
    std::uint64_t keptFrom = c == 0 ? 0 : cuts[c - 1].first + cuts[c - 1].second;
    std::uint64_t at = cuts[c].first;
    std::uint64_t before = std::min<std::uint64_t>(kSpan, at - std::min(at, keptFrom));
    joined.resize(std::size_t(before));
    if (before && !file.ReadAt(at - before, joined.data(), joined.size())) return true;
    // After the join: the kept bytes that follow, across any further cuts that come at once.
    std::uint64_t next = at + cuts[c].second;
    for (std::size_t d = c + 1; joined.size() < before + kSpan && next < size; ++d) {
      const std::uint64_t stop = d < cuts.size() ? cuts[d].first : size;
      const std::uint64_t take = std::min<std::uint64_t>(stop - next, before + kSpan - joined.size());
      const std::size_t from = joined.size();
      joined.resize(from + std::size_t(take));
      if (take && !file.ReadAt(next, joined.data() + from, std::size_t(take))) return true;
      if (d >= cuts.size()) break;
      next = cuts[d].first + cuts[d].second;
    }
    // A head that began there in the old file ran into the cut: it is gone.
    std::string old(std::size_t(before + kSpan), '\0');
    if (at + kSpan > size || !file.ReadAt(at - before, old.data(), old.size())) return true;
    for (std::size_t q = 0; q < before; ++q) {
      if (joined[q] != orvane::storelib::kRecordStart) continue;
      if (q + kSpan < joined.size() && joined[q + kSpan] == orvane::storelib::kTextStart) return true;
      if (old[q + kSpan] == orvane::storelib::kTextStart) return true;
    }
  }
  return false;
}

// The places after the sorted, apart ranges `cuts` were taken out of the file: those after a cut
// move down by what was cut before them; an id whose first text was cut may have a later one,
// found when it is asked for.
void MovePlacesDown(TextPlacesOfFile& t, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& cuts,
                    const FileStamp& now) {
  auto moved = [&](std::uint64_t at, bool& inside) {
    auto next = std::upper_bound(cuts.begin(), cuts.end(), std::make_pair(at, UINT64_MAX));
    std::uint64_t before = 0;
    inside = false;
    for (auto c = cuts.begin(); c != next; ++c) {
      if (at < c->first + c->second) {
        inside = true;
        return c->first - before;
      }
      before += c->second;
    }
    return at - before;
  };
  bool inside = false;
  for (auto& [id, from] : t.lostFrom) from = moved(from, inside);
  std::unordered_map<std::string, std::uint64_t> places;
  places.reserve(t.places.size());
  for (const auto& [id, at] : t.places) {
    const std::uint64_t to = moved(at, inside);
    if (inside)
      t.lostFrom[id] = to;
    else
      places.emplace(id, to);
  }
  t.places = std::move(places);
  t.scanned = moved(t.scanned, inside);
  t.stamp = now;
}

// The mailbox whose places are found while the program is idle, a piece at each tick.
struct IdleScan {
  std::string boxPath;
  platform::loop::Timer* timer = nullptr;
};

IdleScan& Idle() {
  static IdleScan idle;
  return idle;
}

void IdleScanTick() {
  IdleScan& idle = Idle();
  bool more = false;
  if (!idle.boxPath.empty()) {
    OpenFile file(idle.boxPath);
    TextPlacesOfFile* t = file.Ok() ? TextPlacesOf(idle.boxPath, file, false) : nullptr;
    if (t && !t->complete) {
      const std::uint64_t before = t->scanned;
      more = ScanOn(*t, file, t->scanned + kScanPiece) && !t->complete && t->scanned > before;
    }
  }
  if (!more) {
    idle.boxPath.clear();
    if (idle.timer) idle.timer->SetEnabled(false);
  }
}

// Closes a descriptor on a thread of its own: the last close of a file that was replaced frees
// its blocks then.
void CloseAside(int fd) {
  if (fd < 0) return;
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (...) {
    ::close(fd);
  }
}

bool NoRoomError(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG; }

// Writes all of `bytes` to `fd`; false with errno set.
bool WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

// The new contents of a mailbox file, streamed from the old one without the cut ranges, to
// `fd`; false with errno set on failure.
bool WriteMailboxWithout(const OpenFile& box, std::uint64_t size,
                         const std::vector<std::pair<std::uint64_t, std::uint64_t>>& cuts, int fd) {
  bool ok = true;
  std::uint64_t from = 0, written = 0;
  // The disk starts writing each piece as soon as it is copied, so the sync at the end waits for
  // the last pieces only, not for the whole file.
  constexpr std::uint64_t kPiece = std::uint64_t(32) << 20;
  auto copy = [&](std::uint64_t at, std::uint64_t count) {
    while (ok && count > 0) {
      const std::uint64_t step = std::min(count, kPiece);
      ok = orvane::storelib::CopyFileBytes(box.Fd(), at, step, fd);
      if (ok) ::sync_file_range(fd, off_t(written), off_t(step), SYNC_FILE_RANGE_WRITE);
      written += step;
      at += step;
      count -= step;
    }
  };
  for (const auto& [at, count] : cuts) {
    if (at > from) copy(from, at - from);
    from = at + count;
  }
  if (size > from) copy(from, size - from);
  return ok;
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
  std::string whole;
  OpenFile file(indexPath);
  const FileStamp stamp = file.Ok() ? file.Stamp() : FileStamp{};
  if (!file.Ok() || stamp.size < 0 || !file.ReadAll(std::uint64_t(stamp.size), whole)) return index;
  const std::string* bytes = &whole;
  // The list is built from this pass: where its records lie is kept for the commands on them.
  RememberIndex(indexPath, whole, file.Stamp() == stamp ? stamp : FileStamp{});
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

namespace {
// The library's 255-byte cut of an output field.
std::string AsLibraryField(const std::string& field) { return field.substr(0, kFieldBuffer - 1); }
}  // namespace

std::string GetMessageStatus(long number, long mailbox) {
  if (number < 0) return {};
  auto r = ReadOneRecord(Mailbox(mailbox).IndexPath(), number);
  return r ? AsLibraryField(r->Status) : std::string();
}

std::string GetMessageUidl(long number, long mailbox) {
  if (number < 0) return {};
  auto r = ReadOneRecord(Mailbox(mailbox).IndexPath(), number);
  return r ? AsLibraryField(r->Uidl) : std::string();
}

bool SetMessageStatus(long number, long mailbox, const std::string& status) {
  if (number < 0 || number > 0xFFFFFFFFL) return false;
  StatusChange change;
  change.Number = number;
  change.Status = status;
  return SetMessagesStatus(mailbox, {change}).Written == 1;
}


StatusResult SetMessagesStatus(long mailbox, const std::vector<StatusChange>& changes) {
  StatusResult result;
  result.Done.assign(changes.size(), false);
  ForgetLockProblem();
  Mailbox box(mailbox);
  const std::string& path = box.IndexPath();
  if (changes.empty()) return result;
  if (!box.Settled()) {
    result.LockProblem = TakeLockProblem();
    return result;
  }
  // From the reads of the records to the last write.
  ForgetLockProblem();
  orvane::storelib::StoreLock lock(path, LockWait());
  if (!lock.Held() || !SettleRunOf(path)) {
    result.LockProblem = TakeLockProblem();
    return result;
  }
  OpenFile file(path, O_RDWR);
  if (!file.Ok()) return result;
  // Every record first: a list that is out of date changes nothing.
  struct Write {
    std::size_t change;
    std::uint64_t at;
    std::string bytes, old;
  };
  std::vector<Write> inPlace;
  std::vector<std::pair<std::size_t, IndexRecord>> rewrites;
  for (std::size_t c = 0; c < changes.size(); ++c) {
    const StatusChange& change = changes[c];
    auto placed = ReadPlacedRecord(path, file, change.Number);
    if (change.CheckStoreId && (!placed || placed->record.StoreId != change.StoreId)) {
      result.OutOfDate = true;
      result.Done.assign(changes.size(), false);
      return result;
    }
    if (!placed) continue;
    const std::string status = change.Status.substr(0, change.Status.find('\0'));
    const std::string& old = placed->record.Status;
    if (status == old) {
      result.Done[c] = true;
      continue;
    }
    // A letter for a letter within one disk sector is written over the old one, a write that
    // lands whole; anything else is a rewrite of the index.
    constexpr std::uint64_t kSector = 512;
    if (status.size() == old.size() && placed->statusOffset / kSector == (placed->statusOffset + old.size() - 1) / kSector)
      inPlace.push_back({c, placed->statusOffset, status, old});
    else
      rewrites.emplace_back(c, std::move(placed->record));
  }
  if (!inPlace.empty()) {
    const FileStamp before = file.Stamp();
    auto write = [&](std::uint64_t at, const std::string& bytes) {
      return ::pwrite(file.Fd(), bytes.data(), bytes.size(), off_t(at)) == ssize_t(bytes.size());
    };
    std::size_t written = 0;
    bool ok = true;
    for (; written < inPlace.size() && ok; ++written) ok = write(inPlace[written].at, inPlace[written].bytes);
    if (!ok) --written;
    // One sync for the whole command.
    ok = ok && ::fdatasync(file.Fd()) == 0;
    if (!ok) {
      for (std::size_t i = 0; i < written; ++i) write(inPlace[i].at, inPlace[i].old);
      ::fdatasync(file.Fd());
    } else {
      for (const Write& w : inPlace) result.Done[w.change] = true;
    }
    // Only status letters changed: the records stay where they were.
    auto& cache = IndexPlacesCache();
    auto it = cache.find(path);
    if (it != cache.end() && it->second.stamp == before) it->second.stamp = file.Stamp();
  }
  if (!rewrites.empty()) {
    // Statuses of another length: the records read whole (the library's fields stop at 255 bytes)
    // and written back byte for byte, all in one rewrite of the index.
    const files::FileState state = files::StateOfDescriptor(file.Fd());
    std::string bytes;
    std::optional<std::string> updated;
    if (file.ReadAll(std::uint64_t(state.size), bytes)) updated = std::move(bytes);
    for (auto& [c, r] : rewrites) {
      if (!updated) break;
      const std::string status = changes[c].Status.substr(0, changes[c].Status.find('\0'));
      updated = orvane::storelib::ReplaceEmailInfo(
          *updated, std::uint32_t(changes[c].Number),
          {r.Subject.c_str(), r.Priority, r.From.c_str(), r.Date.c_str(), r.Received.c_str(), status.c_str(),
           r.Uidl.c_str(), r.StoreId.c_str(), r.Length});
    }
    files::Replacement rewrite;
    rewrite.path = path;
    rewrite.readAs = state;
    rewrite.write = [&](int fd) { return WriteAllTo(fd, *updated); };
    if (updated && files::ReplaceFilesIfUnchanged({rewrite}).outcome == files::ReplaceOutcome::Replaced) {
      for (auto& [c, r] : rewrites) result.Done[c] = true;
      ForgetKnownIds(path);
    }
  }
  for (bool done : result.Done) result.Written += done ? 1 : 0;
  return result;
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

namespace {

// The store of a message's text and its index record: a new record, or with `target` the one the
// caller names, found under the lock.
StoreResult StoreTextAs(long mailbox, const ReplaceTarget* target, const MessageRecord& msg, std::string_view text,
                        bool deferSync, const std::string& status, std::string* storedId);

}  // namespace

int StoreMessage(long mailbox, long, const MessageRecord& msg, const std::string& status, std::string* storedId) {
  return StoreTextAs(mailbox, nullptr, msg, msg.HeaderBlock + "\r\n\r\n" + msg.Body, false, status, storedId) ==
                 StoreResult::Stored
             ? 1
             : 0;
}

StoreResult StoreMessageWithResult(long mailbox, long, const MessageRecord& msg, bool deferSync,
                                   const std::string& status, std::string* storedId) {
  return StoreTextAs(mailbox, nullptr, msg, msg.HeaderBlock + "\r\n\r\n" + msg.Body, deferSync, status, storedId);
}

StoreResult StoreMessageText(long mailbox, long, const MessageRecord& msg, std::string_view text, bool deferSync,
                             const std::string& status, std::string* storedId) {
  return StoreTextAs(mailbox, nullptr, msg, text, deferSync, status, storedId);
}

StoreResult ReplaceMessage(long mailbox, const ReplaceTarget& target, const MessageRecord& msg,
                           const std::string& status, std::string* storedId) {
  return StoreTextAs(mailbox, &target, msg, msg.HeaderBlock + "\r\n\r\n" + msg.Body, false, status, storedId);
}

namespace {

StoreResult StoreTextAs(long mailbox, const ReplaceTarget* target, const MessageRecord& msg, std::string_view text,
                        bool deferSync, const std::string& status, std::string* storedId) {
  std::string indexPath = MailboxFilePath(mailbox, 1);
  std::string boxPath = MailboxFilePath(mailbox, 2);
  if (!Mailbox(mailbox).Settled()) return StoreResult::Failed;
  const std::size_t textSize = text.size();
  if (textSize > std::size_t(INT32_MAX)) return StoreResult::Failed;
  const std::int32_t textLength = std::int32_t(textSize);
  const std::string newStatus = status.substr(0, status.find('\0'));
  const std::string sent = platform::clock::FormatGeneralDate(msg.DateSent);
  std::string storeId, oldStatus;
  const bool replacing = target != nullptr;
  long number = -1;
  {
    // Held from the reads the store depends on (the ids, the count, where the files end, the
    // record replaced) to its last write; never across a call of the store library's writers,
    // which take it themselves.
    orvane::storelib::StoreLock lock(indexPath, LockWait());
    if (!lock.Held()) return StoreResult::Failed;
    KnownIds& known = KnownIdsOf(indexPath);
    std::string uidl = Trimmed(msg.Uidl);

    // The record replaced is the one the caller read, found now: one that was deleted, replaced
    // or moved off the number the caller names meanwhile is not written over.
    files::FileState indexState;
    std::string indexBytes;
    std::string oldId, oldUidl;
    std::int32_t oldLength = -1;
    if (replacing) {
      if (target->StoreId.empty()) return StoreResult::TargetGone;
      if (!SettleRunOf(indexPath)) return StoreResult::Failed;
      OpenFile indexFile(indexPath);
      if (!indexFile.Ok()) return files::FileExists(indexPath) ? StoreResult::Failed : StoreResult::TargetGone;
      indexState = files::StateOfDescriptor(indexFile.Fd());
      if (!indexFile.ReadAll(std::uint64_t(indexState.size), indexBytes)) return StoreResult::Failed;
      if (target->Number >= 0) {
        if (target->Number > long(UINT32_MAX)) return StoreResult::TargetGone;
        auto view = orvane::storelib::ReadEmailInfoView(indexBytes, std::uint32_t(target->Number));
        if (!view || view->storeId != target->StoreId) return StoreResult::TargetGone;
        number = target->Number;
      } else {
        const orvane::storelib::EmailInfoList list = orvane::storelib::ReadAllEmailInfo(indexBytes);
        for (std::size_t i = 0; i < list.records.size() && number < 0; ++i)
          if (list.records[i].readable && list.records[i].storeId == target->StoreId) number = long(i);
        if (number < 0) return StoreResult::TargetGone;
      }
      auto old = orvane::storelib::ReadEmailInfoView(indexBytes, std::uint32_t(number));
      if (!old) return StoreResult::TargetGone;
      oldStatus = AsLibraryField(std::string(old->status));
      oldId = AsLibraryField(std::string(old->storeId));
      oldUidl = Trimmed(std::string(old->uidl));
      oldLength = old->length;
    }
    // A unique id another record holds is stored already; the record replaced may hold it.
    if (!uidl.empty() && known.uidls.count(uidl) && !(replacing && uidl == oldUidl)) return StoreResult::AlreadyStored;
    // A fresh identifier that no record of this mailbox uses. A text no record points at could
    // carry it too, but with 96 random bits that is not to be expected.
    do storeId = NewStoreId();
    while (known.storeIds.count(storeId));

    std::string record;
    record.reserve(textSize + 20);
    record.append("\x05").append(storeId).append("\x06");
    record.append(text).append("\r\n");

    const long count = GetMessageCount(mailbox);
    // An add takes the number the index gives it now.
    if (!replacing) number = count;
    // An index that ends with its last counted record takes a new one in place; a deferred store
    // does so unforced. Anything else is a rewrite, forced: the deferred stores before it are
    // forced first, so that no record reaches the disk before its text.
    const bool inPlace = !replacing && known.read && known.end && *known.end == known.fileSize &&
                         known.fileSize >= orvane::storelib::kMinimumReadableIndex && known.count < UINT32_MAX &&
                         long(known.count) == count;
    const bool deferred = deferSync && inPlace;
    if (!deferred && !SettleRunOf(indexPath)) return StoreResult::Failed;
    // Another writer changed the files since the run's last store: the run is forced to the disk
    // and a new one begins after that writer's record, so no recovery of ours can take it out.
    if (deferred && !RunLeftAsItWas(indexPath, known.count) && !SettleRun(indexPath)) return StoreResult::Failed;
    std::optional<long long> sizeBefore = files::FileSize(boxPath);
    const FileStamp boxBefore = StampOf(boxPath);
    if (deferred && !RunIsOpen(indexPath) &&
        !BeginRun(indexPath, boxPath, RunStart{known.count, known.fileSize, sizeBefore.value_or(-1)}))
      return StoreResult::Failed;
    if (deferred) RunStoreBegins(indexPath, storeId);
    // At the file's real end, wherever that is now.
    const std::optional<long long> at = files::AppendToFileEnd(boxPath, record, !deferred);
    if (!at) return StoreResult::Failed;
    // A failed store takes back its own bytes, and only while the file still ends with them.
    auto cutBack = [&] {
      if (files::CutBackAppended(boxPath, *at, record) && *at == 0 && !sizeBefore) files::DeleteFile(boxPath);
    };

    if (replacing) {
      const std::string received = platform::clock::FormatGeneralDate(msg.DateReceived);
      auto newIndex = orvane::storelib::ReplaceEmailInfo(
          indexBytes, std::uint32_t(number),
          {msg.Subject.c_str(), msg.Priority, msg.From.c_str(), sent.c_str(), received.c_str(), newStatus.c_str(),
           msg.Uidl.c_str(), storeId.c_str(), textLength});
      if (!newIndex) {
        cutBack();
        return StoreResult::Failed;
      }
      // The index first: the old text is cut only once the record points at the new one. Both
      // through the one rewrite, so nothing another writer adds is lost.
      std::vector<files::Replacement> rewrite(2);
      rewrite[0].path = indexPath;
      rewrite[0].readAs = indexState;
      rewrite[0].write = [&](int fd) { return WriteAllTo(fd, *newIndex); };
      OpenFile box(boxPath);
      const files::FileState boxState = box.Ok() ? files::StateOfDescriptor(box.Fd()) : files::FileState{};
      std::vector<std::pair<std::uint64_t, std::uint64_t>> cuts;
      if (box.Ok() && oldLength >= 0 && !oldId.empty()) {
        const std::uint64_t size = std::uint64_t(boxState.size);
        auto read = [&](std::uint64_t from, char* out, std::size_t n) { return box.ReadAt(from, out, n); };
        auto found = orvane::storelib::FindStoredEmailBy(size, oldId.c_str(), read);
        const std::uint64_t cut = orvane::storelib::kRecordHeadSize + std::uint64_t(oldLength);
        if (found && size >= std::uint64_t(oldLength) && size - *found >= cut) cuts.emplace_back(*found, cut);
      }
      rewrite[1].path = boxPath;
      rewrite[1].readAs = boxState;
      rewrite[1].grownFrom = box.Ok() ? box.Fd() : -1;
      if (!cuts.empty())
        rewrite[1].write = [&](int fd) { return WriteMailboxWithout(box, std::uint64_t(boxState.size), cuts, fd); };
      const files::ReplaceResult replaced = files::ReplaceFilesIfUnchanged(rewrite);
      KnownIdsCache().erase(indexPath);
      if (replaced.replaced == 0) {
        cutBack();
        return StoreResult::Failed;
      }
    } else {
      const std::string now = platform::clock::FormatGeneralDate(platform::clock::Now());
      const orvane::storelib::EmailInfoFields fields{msg.Subject.c_str(), msg.Priority, msg.From.c_str(),
                                                     sent.c_str(),        now.c_str(),  newStatus.c_str(),
                                                     msg.Uidl.c_str(),    storeId.c_str(), textLength};
      bool result = false;
      if (inPlace) {
        auto entry = orvane::storelib::EncodeEmailInfo(fields);
        orvane::storelib::UpdatableFile file;
        std::string oldHead(4, '\0'), head(4, '\0');
        orvane::storelib::WriteLittleEndian32(oldHead, 0, known.count);
        orvane::storelib::WriteLittleEndian32(head, 0, known.count + 1);
        std::string onDisk(4, '\0');
        // The file must still be the one read: its size and its count.
        result = entry && file.Open(indexPath.c_str()) == orvane::storelib::ReadResult::Ok &&
                 file.Size() == known.fileSize && file.ReadAt(0, onDisk.data(), 4) && onDisk == oldHead &&
                 file.AppendThenOverwriteStart(*entry, head, oldHead, !deferred);
        if (result) {
          known.count += 1;
          known.fileSize = file.Size();
          known.end = known.fileSize;
        }
      } else {
        // As the library adds: a missing index starts anew, one that cannot be read is kept.
        OpenFile indexFile(indexPath);
        const bool exists = files::FileExists(indexPath);
        const files::FileState indexState = indexFile.Ok() ? files::StateOfDescriptor(indexFile.Fd()) : files::StateOf(indexPath);
        std::string bytes;
        if ((exists && (!indexFile.Ok() || !indexFile.ReadAll(std::uint64_t(indexState.size), bytes))) ||
            (!exists && indexState.exists)) {
          result = false;
        } else if (auto updated = orvane::storelib::AppendEmailInfo(bytes, fields)) {
          files::Replacement rewrite;
          rewrite.path = indexPath;
          rewrite.readAs = indexState;
          rewrite.write = [&](int fd) { return WriteAllTo(fd, *updated); };
          result = files::ReplaceFilesIfUnchanged({rewrite}).outcome == files::ReplaceOutcome::Replaced;
        }
      }
      if (!result) {
        // No record points at the new text: the mailbox file goes back to what it was.
        cutBack();
        KnownIdsCache().erase(indexPath);
        return StoreResult::Failed;
      }
      if (deferred) RunStoreEnded(indexPath, known.count);
      if (sizeBefore) RememberAppendedText(boxPath, boxBefore);
      if (inPlace) {
        // Our own change: the known ids stay valid for the file as it is now.
        if (!uidl.empty()) known.uidls.insert(uidl);
        known.storeIds.insert(storeId);
        known.stamp = StampOf(indexPath);
      } else {
        KnownIdsCache().erase(indexPath);
      }
    }
  }
  if (MainWindowSync::ShownMailbox() == mailbox) {
    // A new row and its counts are for an unread message; any other status is shown as the
    // list is built.
    if (newStatus == "U")
      MainWindowSync::MessageStored(number, msg, replacing, oldStatus, storeId);
    else
      MainWindowSync::RefreshList();
  }
  if (storedId) *storedId = storeId;
  return StoreResult::Stored;
}

}  // namespace

std::unordered_set<std::string> StoredUidls(long mailbox) {
  Mailbox box(mailbox);
  // Until a run cut short is put right, no record counts as stored.
  if (!box.Settled()) return {};
  return KnownIdsOf(box.IndexPath()).uidls;
}

void FindTextPlacesWhileIdle(long mailbox) {
  IdleScan& idle = Idle();
  if (mailbox < 0) return;
  idle.boxPath = MailboxFilePath(mailbox, 2);
  if (!idle.timer) {
    // Never destroyed: a timer that outlived the application object would touch its dead loop.
    idle.timer = new platform::loop::Timer;
    idle.timer->TimerEvent = [] { IdleScanTick(); };
    idle.timer->SetInterval(1);
  }
  idle.timer->SetEnabled(true);
}

bool FindingTextPlaces() { return !Idle().boxPath.empty(); }

void ForgetStoreState() {
  Idle().boxPath.clear();
  if (Idle().timer) Idle().timer->SetEnabled(false);
  KnownIdsCache().clear();
  IndexPlacesCache().clear();
  TextPlacesCache().clear();
  ForgetRuns();
}

bool LoadMessage(long mailbox, long number, MessageRecord& msg, bool markRead, bool decrypt) {
  Mailbox box(mailbox);
  const std::string& boxPath = box.BoxPath();
  const std::string& indexPath = box.IndexPath();
  if (number < 0 || !files::FileExists(boxPath)) return false;
  auto record = ReadOneRecord(indexPath, number);
  if (!record || record->Length < 0) return false;
  std::uint64_t fileSize = 0;
  auto head = ReadMailboxHead(boxPath, fileSize);
  if (!head) return false;
  bool unlocked = CheckMailboxLock(mailbox, *head);
  head.reset();
  if (!unlocked) return false;
  // Only the message's own bytes are read, from where its text begins.
  auto stored = ReadStoredText(boxPath, AsLibraryField(record->StoreId), std::uint32_t(record->Length));
  if (!stored) return false;

  std::size_t sep = ReadStoredHeader(*stored, AsLibraryField(record->Date), AsLibraryField(record->Received), msg);
  // The record read before the lock's password was asked for, wherever it is now.
  if (markRead) MarkReadIfUnread(mailbox, number, record->StoreId);
  return ReadStoredBody(*stored, sep, msg, decrypt);
}

void MarkReadIfUnread(long mailbox, long number, const std::string& storeId) {
  if (!storeId.empty() && GetMessageStoreId(number, mailbox) != storeId) {
    // Moved down by a delete meanwhile (a password asked for while the message was read lets
    // other events run): it is marked where it is now, and nothing else is.
    number = -1;
    const MailboxIndex index = ReadAllEmailInfo(mailbox);
    for (std::size_t i = 0; i < index.Records.size() && number < 0; ++i)
      if (index.Records[i].Readable && index.Records[i].StoreId == storeId) number = long(i);
    if (number < 0) return;
  }
  if (number < 0 || GetMessageStatus(number, mailbox) != "U") return;
  StatusChange change;
  change.Number = number;
  change.Status = "R";
  change.CheckStoreId = !storeId.empty();
  change.StoreId = storeId;
  // The row shows what the index holds: a status that could not be written stays unread.
  if (SetMessagesStatus(mailbox, {change}).Written != 1) return;
  if (MainWindowSync::ShownMailbox() == mailbox)
    MainWindowSync::MessageMarkedRead(number, storeId.empty() ? GetMessageStoreId(number, mailbox) : storeId);
}

std::string GetMessageStoreId(long number, long mailbox) {
  if (number < 0) return {};
  auto r = ReadOneRecord(Mailbox(mailbox).IndexPath(), number);
  return r ? AsLibraryField(r->StoreId) : std::string();
}

bool MailboxScan::Open(long mailbox) {
  mailbox_ = mailbox;
  lockRefused_ = false;
  index_ = {};
  Mailbox box(mailbox);
  boxPath_ = box.BoxPath();
  std::uint64_t size = 0;
  auto head = ReadMailboxHead(boxPath_, size);
  if (!head) return false;
  if (!CheckMailboxLock(mailbox, *head)) {
    lockRefused_ = true;
    return false;
  }
  index_ = ReadAllEmailInfo(mailbox);
  // Where every text begins, found by one pass over the file in pieces (kept for later opens,
  // and already done when the program was idle since the list was shown): each load then reads
  // only its own text.
  OpenFile file(boxPath_);
  TextPlacesOfFile* places = file.Ok() ? TextPlacesOf(boxPath_, file, false) : nullptr;
  while (places && !places->complete) {
    const std::uint64_t before = places->scanned;
    if (!ScanOn(*places, file, places->scanned + kScanPiece) || places->scanned <= before) break;
  }
  return true;
}

bool MailboxScan::Load(long number, MessageRecord& msg) const {
  if (number < 0 || number >= Count()) return false;
  const IndexRecord& r = index_.Records[std::size_t(number)];
  if (!r.Readable || r.Length < 0 || r.StoreId.size() > orvane::storelib::kStoreIdSize) return false;
  // The first text of the id, as the library's own search finds it, read from its place.
  auto stored = ReadStoredText(boxPath_, r.StoreId, std::uint32_t(r.Length));
  if (!stored) return false;
  std::size_t sep = ReadStoredHeader(*stored, r.Date, r.Received, msg);
  return ReadStoredBody(*stored, sep, msg, true);
}

void RemoveStoreLeftovers() {
  if (UserDataDir.empty()) return;
  std::set<std::string> targets;
  for (const char* kind : {"ovtoc", "ovmbx"}) {
    // The program's temporaries begin with "."; the store library's do not.
    for (const char* dot : {".", ""}) {
      for (const std::string& name : files::ListFiles(UserDataDir + dot + kind + "*.dat.tmp-??????")) {
        // ["."] "ovtoc" digits ".dat" + the temporary's mark: the file it was to replace.
        const std::size_t skip = *dot ? 1 : 0;
        const std::size_t end = name.find(".dat.tmp-");
        const std::string fileName = name.substr(skip, end + 4 - skip);
        const std::string digits = fileName.substr(5, fileName.size() - 9);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            !files::IsTemporaryNameOf(name, fileName))
          continue;
        targets.insert(fileName);
      }
    }
  }
  for (const std::string& fileName : targets) {
    // Under the mailbox's lock: no writer of it is at work, and a temporary that is still
    // locked (a writer that knows no mailbox lock) stays all the same.
    orvane::storelib::StoreLock lock(UserDataDir + fileName, std::chrono::milliseconds(200));
    if (lock.Held()) files::RemoveLeftoverTemporaries(UserDataDir + fileName);
  }
}

std::string DeleteProblemText(const DeleteResult& r, long count) {
  const bool one = count <= 1;
  if (r.NoRoom)
    return one ? "The message's text could not be removed from the mailbox file for lack of room on the disk, so the "
                 "message was not deleted; it is still in the mailbox."
               : "The messages' texts could not be removed from the mailbox file for lack of room on the disk, so "
                 "the messages were not deleted; they are still in the mailbox.";
  if (!r.LockProblem.empty())
    return one ? "The message could not be deleted (" + r.LockProblem + "); it is still in the mailbox."
               : "The messages could not be deleted (" + r.LockProblem + "); they are still in the mailbox.";
  if (r.Failed)
    return one ? "The message could not be deleted (the disk reported an error); it is still in the mailbox."
               : "The messages could not be deleted (the disk reported an error); they are still in the mailbox.";
  if (r.ChangedMeanwhile)
    return one ? "The mailbox changed meanwhile (another program wrote to it while the message was being deleted), so "
                 "nothing was deleted; the message is still in the mailbox."
               : "The mailbox changed meanwhile (another program wrote to it while the messages were being deleted), "
                 "so nothing was deleted; the messages are still in the mailbox.";
  if (r.OutOfDate)
    return one ? "The message was not deleted: the mailbox had changed meanwhile."
               : "The messages were not deleted: the mailbox had changed meanwhile.";
  if (r.TextsLeft)
    return one ? "The message was deleted, but its text could not be removed from the mailbox file (the disk "
                 "reported an error)."
               : "The messages were deleted, but their texts could not be removed from the mailbox file (the disk "
                 "reported an error).";
  return {};
}

void DeleteMessage(long mailbox, long number, bool refresh) {
  if (mailbox < 0 || number < 0) return;
  DeleteMessages(mailbox, {number});
  if (refresh && MainWindowSync::ShownMailbox() == mailbox) MainWindowSync::RefreshList();
}

DeleteResult DeleteMessages(long mailbox, const std::vector<long>& requested, const std::vector<std::string>& storeIds) {
  DeleteResult result;
  if (mailbox < 0) return result;
  const bool checkIds = !storeIds.empty();
  // Highest first, each number once, with the store id it is expected to hold.
  std::vector<std::pair<long, std::string>> numbers;
  for (std::size_t i = 0; i < requested.size(); ++i)
    if (requested[i] >= 0 && requested[i] <= long(UINT32_MAX))
      numbers.emplace_back(requested[i], checkIds && i < storeIds.size() ? storeIds[i] : std::string());
  std::sort(numbers.begin(), numbers.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  numbers.erase(std::unique(numbers.begin(), numbers.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                numbers.end());
  if (numbers.empty()) return result;
  ForgetLockProblem();
  Mailbox box(mailbox);
  if (!box.Settled()) {
    result.Failed = true;
    result.LockProblem = TakeLockProblem();
    return result;
  }
  const std::string& boxPath = box.BoxPath();
  const std::string& indexPath = box.IndexPath();
  std::string head;
  if (files::FileExists(boxPath)) {
    std::uint64_t fileSize = 0;
    auto read = ReadMailboxHead(boxPath, fileSize);
    if (!read) {  // a mailbox file that cannot be read deletes nothing
      result.Failed = true;
      return result;
    }
    head = std::move(*read);
  }
  // The lock may ask for its password, while other events run: the files are read after it.
  if (!CheckMailboxLock(mailbox, head)) {
    result.LockRefused = true;
    return result;
  }
  // From the reads of both files to the last rename: another writer waits meanwhile.
  ForgetLockProblem();
  orvane::storelib::StoreLock storeLock(indexPath, LockWait());
  if (!storeLock.Held()) {
    result.Failed = true;
    result.LockProblem = TakeLockProblem();
    return result;
  }
  if (!SettleRunOf(indexPath)) {
    result.Failed = true;
    result.LockProblem = TakeLockProblem();
    return result;
  }
  OpenFile indexFile(indexPath);
  const FileStamp indexStamp = indexFile.Ok() ? indexFile.Stamp() : FileStamp{};
  // What the files must still be just before they are replaced: another program may write to
  // them while the new contents are made.
  const files::FileState indexState = indexFile.Ok() ? files::StateOfDescriptor(indexFile.Fd()) : files::FileState{};
  std::string index;
  if (!indexFile.Ok() || indexStamp.size < 0 || !indexFile.ReadAll(std::uint64_t(indexStamp.size), index) ||
      index.size() < orvane::storelib::kMinimumReadableIndex) {
    // No index, nothing to delete; a list that names messages is out of date then.
    result.OutOfDate = checkIds;
    return result;
  }

  // The records to take out of the index, and their texts.
  struct Gone {
    std::uint64_t at = 0, size = 0;  // the record in the index
    std::string storeId;
    std::int32_t length = 0;
    long number = 0;
  };
  std::vector<Gone> gone;
  for (const auto& [number, expected] : numbers) {
    auto view = orvane::storelib::ReadEmailInfoView(index, std::uint32_t(number));
    // A row of a record that does not read (kept as such) names no store id.
    if (checkIds && (view ? std::string(view->storeId) != expected : !expected.empty())) {
      result.OutOfDate = true;
      return result;
    }
    // As one delete: a record that does not read, or whose store id is short, stays.
    if (!view) continue;
    std::string id = AsLibraryField(std::string(view->storeId));
    auto at = orvane::storelib::WalkToRecord(index, std::uint32_t(number));
    if (id.size() < 16 || !at) continue;
    const std::uint64_t size = std::uint64_t(orvane::storelib::ReadLittleEndian32(index, *at)) + 4;
    if (size > index.size() - *at) continue;
    // Records whose bytes overlap one already taken (only in a damaged file) stay as well.
    if (!gone.empty() && *at + size > gone.back().at) continue;
    gone.push_back({*at, size, std::move(id), view->length, number});
  }
  if (gone.empty()) return result;
  const std::uint32_t countBefore = orvane::storelib::ReadLittleEndian32(index, 0);

  // Where their texts lie, from the places found in one pass (kept against the file's stamp).
  OpenFile boxFile(boxPath);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> cuts;
  FileStamp boxStamp;
  std::uint64_t boxSize = 0;
  TextPlacesOfFile* places = nullptr;
  const files::FileState boxState = boxFile.Ok() ? files::StateOfDescriptor(boxFile.Fd()) : files::StateOf(boxPath);
  if (boxFile.Ok()) {
    boxStamp = boxFile.Stamp();
    boxSize = std::uint64_t(std::max<off_t>(boxStamp.size, 0));
    places = TextPlacesOf(boxPath, boxFile, false);
    // A kept place is checked against the file's bytes; one that does not hold its head any
    // more means the file changed unseen, and the places are found afresh.
    auto headAt = [&](std::uint64_t at, const std::string& id) {
      char bytes[orvane::storelib::kRecordHeadSize];
      if (at + sizeof bytes > boxSize || !boxFile.ReadAt(at, bytes, sizeof bytes)) return false;
      std::string_view found(bytes + 1, orvane::storelib::kStoreIdSize);
      found = found.substr(0, found.find('\0'));
      return bytes[0] == orvane::storelib::kRecordStart &&
             bytes[orvane::storelib::kRecordHeadSize - 1] == orvane::storelib::kTextStart && found == id;
    };
    for (int pass = 0; pass < 2 && places; ++pass) {
      cuts.clear();
      bool stale = false;
      std::unordered_set<std::string> seen;
      for (const Gone& g : gone) {
        if (g.length < 0 || boxSize == 0 || boxSize < std::uint64_t(g.length) || !seen.insert(g.storeId).second) continue;
        auto place = PlaceOf(*places, boxFile, g.storeId);
        if (!place) continue;
        const std::uint64_t at = *place, end = at + orvane::storelib::kRecordHeadSize + std::uint64_t(g.length);
        if (end > boxSize) continue;
        if (!headAt(at, g.storeId)) {
          stale = true;
          break;
        }
        cuts.emplace_back(at, end - at);
      }
      if (!stale) break;
      places = pass == 0 ? TextPlacesOf(boxPath, boxFile, true) : nullptr;
      cuts.clear();
    }
    std::sort(cuts.begin(), cuts.end());
    // Texts that overlap (only in a damaged file): the first is cut, the other left.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> apart;
    for (const auto& c : cuts)
      if (apart.empty() || c.first >= apart.back().first + apart.back().second) apart.push_back(c);
    cuts = std::move(apart);
  }

  // The new index, held once: it is small beside the mailbox file.
  std::string newIndex;
  newIndex.reserve(index.size());
  newIndex.append(index, 0, 4);
  orvane::storelib::WriteLittleEndian32(
      newIndex, 0, orvane::storelib::ReadLittleEndian32(index, 0) - std::uint32_t(gone.size()));
  std::uint64_t from = 4;
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    newIndex.append(index, std::size_t(from), std::size_t(it->at - from));
    from = it->at + it->size;
  }
  newIndex.append(index, std::size_t(from), std::string::npos);

  // Both new files go to the disk beside the old ones, then both old ones are checked and the
  // index is replaced, then the mailbox file (checked again). Anything before the index's
  // rename changes nothing at all; a kill between the two renames leaves texts that no record
  // points at, every message still whole.
  std::vector<files::Replacement> rewrite(2);
  rewrite[0].path = indexPath;
  rewrite[0].readAs = indexState;
  rewrite[0].write = [&](int fd) { return WriteAllTo(fd, newIndex); };
  rewrite[1].path = boxPath;
  rewrite[1].readAs = boxState;
  rewrite[1].grownFrom = boxFile.Ok() ? boxFile.Fd() : -1;
  if (!cuts.empty()) rewrite[1].write = [&](int fd) { return WriteMailboxWithout(boxFile, boxSize, cuts, fd); };
  const files::ReplaceResult replaced = files::ReplaceFilesIfUnchanged(rewrite);
  if (replaced.replaced == 0) {
    if (replaced.outcome == files::ReplaceOutcome::ChangedMeanwhile)
      result.ChangedMeanwhile = true;
    else
      (NoRoomError(replaced.error) ? result.NoRoom : result.Failed) = true;
    return result;
  }
  result.Deleted = long(gone.size());
  result.CountBefore = long(std::int32_t(countBefore));
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) result.DeletedNumbers.push_back(it->number);
  KnownIdsCache().erase(indexPath);
  RememberIndex(indexPath, newIndex, StampOf(indexPath));
  if (cuts.empty()) return result;
  if (replaced.outcome != files::ReplaceOutcome::Replaced) {
    // The texts stay in the mailbox file with no record: on a failure the user hears of it; a
    // file that another program changed after the index was replaced is kept as it is now.
    result.TextsLeft = replaced.outcome == files::ReplaceOutcome::Failed;
    TextPlacesCache().erase(boxPath);
    return result;
  }
  // The places of the texts that stay move down by what was cut before them.
  // (The ids whose first text went are kept to a bound: past it the places are found afresh.)
  if (places && places->stamp == boxStamp && places->lostFrom.size() < 4096 && !HeadAcrossCuts(boxFile, boxSize, cuts))
    MovePlacesDown(*places, cuts, StampOf(boxPath));
  else
    TextPlacesCache().erase(boxPath);
  // The old file goes when it is closed: freeing a big file's blocks and cached pages takes
  // long, and the window need not wait for it.
  CloseAside(boxFile.Release());
  return result;
}

namespace {

files::ReplaceOutcome ChangeUidlsOnce(const std::string& path, const std::vector<UidlChange>& changes) {
  OpenFile opened(path);
  if (!opened.Ok()) return files::ReplaceOutcome::Failed;
  const files::FileState state = files::StateOfDescriptor(opened.Fd());
  std::string whole;
  if (!opened.ReadAll(std::uint64_t(state.size), whole)) return files::ReplaceOutcome::Failed;
  const std::optional<std::string> bytes = std::move(whole);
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
      if (!record) return files::ReplaceOutcome::Failed;
      out.append(*record);
      changed = true;
    }
    pos += size;
  }
  if (!changed) return files::ReplaceOutcome::Replaced;
  if (pos < file.size()) out.append(file.substr(pos));
  files::Replacement index;
  index.path = path;
  index.readAs = state;
  index.write = [&](int fd) { return WriteAllTo(fd, out); };
  const files::ReplaceOutcome outcome = files::ReplaceFilesIfUnchanged({index}).outcome;
  if (outcome == files::ReplaceOutcome::Replaced) ForgetKnownIds(path);
  return outcome;
}

}  // namespace

bool ChangeMessageUidls(long mailbox, const std::vector<UidlChange>& changes) {
  if (changes.empty()) return true;
  Mailbox box(mailbox);
  const std::string& path = box.IndexPath();
  if (!box.Settled()) return false;
  orvane::storelib::StoreLock lock(path, LockWait());
  if (!lock.Held() || !SettleRunOf(path)) return false;
  // A file that another program changed while the new one was made is read again: the change
  // is the same whatever else the file holds.
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (ChangeUidlsOnce(path, changes)) {
      case files::ReplaceOutcome::Replaced:
        return true;
      case files::ReplaceOutcome::ChangedMeanwhile:
        continue;
      case files::ReplaceOutcome::Failed:
        return false;
    }
  }
  return false;
}


}  // namespace OrvaneMsgIO

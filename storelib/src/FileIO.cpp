/*
 * Reads, replaces and edits files through raw descriptors; opening for reading or for changes in
 * place accepts regular files only. The transfers run in loops that finish partial reads and
 * writes and retry after EINTR, so a caller sees either the full count or a failure. Both
 * replacement functions share one path, in which a callback fills a temporary file that is then
 * flushed and renamed over the target; one callback writes memory, the other copies pieces of an
 * open source. The two file classes each own one descriptor and remember the size found at
 * opening, which a successful append in place moves along.
 */
#include "storelib/src/FileIO.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::storelib {
namespace {

// Closes its descriptor on every way out of a scope. Copying is off because two owners would close
// the same number twice, and by the second time it may belong to another file.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void Release() { fd_ = -1; }
  // fd_ becomes -1 even when close fails, so the destructor does nothing after an explicit Close.
  bool Close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// On Ok the caller owns `fd`; on failure nothing stays open and `fd` is negative. The type is
// checked on the open descriptor, not on the path, so the file checked is the file that gets read.
ReadResult OpenRegular(const char* path, int& fd, off_t& size) {
  // O_NONBLOCK: opening a FIFO or device in place of a store file must not hang the program.
  fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return ReadResult::Failed;
  }
  size = st.st_size;
  return ReadResult::Ok;
}

// A read of 0 bytes before `count` is reached means the file ended early and counts as failure.
bool ReadExactly(int fd, char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A write may take only part: if 4096 of 10000 bytes go out, the next call starts at byte 4096
// with 5904 left.
bool WriteAll(int fd, const char* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// "/a/b" gives "/a", "/b" gives "/" and "b" gives ".", so the result can be opened as a folder in
// each case.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

ReadResult ReadStart(const char* path, std::size_t limit, std::string& bytes) {
  if (path == nullptr) return ReadResult::Failed;
  int raw = -1;
  off_t size = 0;
  ReadResult opened = OpenRegular(path, raw, size);
  if (opened != ReadResult::Ok) return opened;
  FileDescriptor fd(raw);
  std::size_t want = static_cast<std::size_t>(size);
  // With a limit of 4096, a 5000-byte file yields 4096 bytes and a 100-byte file yields 100.
  if (static_cast<unsigned long long>(size) > limit) want = limit;
  bytes.assign(want, '\0');
  // The count was fixed when the file was opened: bytes appended since are not read, and a file
  // that shrank below it is Failed.
  if (!ReadExactly(fd.get(), bytes.data(), want)) return ReadResult::Failed;
  return ReadResult::Ok;
}

}  // namespace

ReadResult ReadWholeFile(const char* path, std::string& bytes) {
  // The largest size_t as the limit leaves the file's own size to decide.
  return ReadStart(path, static_cast<std::size_t>(-1), bytes);
}

ReadResult ReadFileStart(const char* path, std::size_t limit, std::string& bytes) {
  return ReadStart(path, limit, bytes);
}

namespace {

// pread takes its offset as an argument and leaves the descriptor's position alone, which is why
// the const ReadAt methods can share one descriptor.
bool PreadExactly(int fd, std::uint64_t offset, char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The common steps of a whole-file replacement: `write(fd)` fills the temporary file.
template <typename Write>
bool ReplaceFileWith(const char* path, Write&& write, int* error) {
  auto fail = [&](int e) {
    if (error) *error = e;
    return false;
  };
  if (path == nullptr || *path == '\0') return fail(EINVAL);
  std::string target = path;
  struct stat st {};
  mode_t mode = 0600;
  bool replacing = false;
  // The link is resolved first because a rename onto `path` would replace the link itself. A link
  // that leads nowhere fails in realpath.
  if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) == nullptr) return fail(errno);
    target = resolved;
  }
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(EINVAL);
    mode = st.st_mode & 07777;
    replacing = true;
  }

  // The temporary file sits in the target's folder because rename cannot cross file systems.
  std::string temp = target + ".tmp-XXXXXX";
  int raw = ::mkostemp(temp.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (raw < 0) return fail(errno);
  FileDescriptor fd(raw);
  // Held until it is renamed or removed: what is left of a killed rewrite is unlocked, and only
  // that is removed as a leftover.
  [[maybe_unused]] int locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  if (replacing) {
    // Keeps the owner when a privileged caller rewrites someone else's file; failing is harmless.
    [[maybe_unused]] int ignored = ::fchown(fd.get(), st.st_uid, st.st_gid);
  }
  // Cleared so that a failed step which sets no errno is seen as 0 below and reported as EIO.
  errno = 0;
  // The order matters: fchmod follows the fchown above, since a change of owner can clear the
  // set-user-ID bits, and fsync precedes the rename, so the name never moves to contents that were
  // not flushed.
  bool ok = write(fd.get()) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
  // Saved now because unlink and close can overwrite errno.
  int saved = errno;
  // Renamed while still open and locked; closed after.
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    fd.Close();
    return fail(saved != 0 ? saved : EIO);
  }
  fd.Close();
  // The rename only lasts a power cut once the folder entry is on disk too.
  int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const char* path, std::string_view bytes) {
  return ReplaceFileWith(path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, nullptr);
}

// Asks the kernel to copy first and changes to the buffer for good once that is refused. `from`
// and `count` carry over, so bytes the kernel already copied are not copied again. The bytes land
// at the target's current position, or at its end when it was opened with O_APPEND.
bool CopyFileBytes(int source, std::uint64_t offset, std::uint64_t count, int target) {
  off_t from = static_cast<off_t>(offset);
  bool kernel = true;
  while (count > 0) {
    if (kernel) {
      // One request asks for at most 1 GiB: a count of 2.5 GiB goes as 1, 1 and 0.5 GiB when each
      // request is met in full.
      std::size_t step = count > (std::uint64_t(1) << 30) ? std::size_t(1) << 30 : std::size_t(count);
      ssize_t n = ::copy_file_range(source, &from, target, nullptr, step, 0);
      if (n > 0) {
        count -= std::uint64_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // Another file system, an old kernel or a special file: copy through a buffer instead.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)) {
        kernel = false;
        continue;
      }
      if (n == 0) errno = EIO;  // the source ended early
      return false;
    }
    constexpr std::size_t kBuffer = std::size_t(1) << 20;
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    while (count > 0) {
      std::size_t step = count > kBuffer ? kBuffer : std::size_t(count);
      if (!PreadExactly(source, std::uint64_t(from), buffer.get(), step)) {
        if (errno == 0) errno = EIO;
        return false;
      }
      if (!WriteAll(target, buffer.get(), step)) {
        if (errno == 0) errno = EIO;
        return false;
      }
      from += static_cast<off_t>(step);
      count -= step;
    }
  }
  return true;
}

// If 1000 bytes were read and the old file now has 1200, the 200 bytes from offset 1000 are
// appended. The old contents are still reachable through `old` although the path now names another
// file.
bool CarryOverGrowth(const char* path, int old, std::uint64_t readSize) {
  struct stat st {};
  if (old < 0 || ::fstat(old, &st) != 0 || std::uint64_t(st.st_size) <= readSize) return true;
  // copy_file_range refuses an O_APPEND target with EBADF, so this copy goes through the buffer.
  int raw = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (raw < 0) return false;
  FileDescriptor fd(raw);
  return CopyFileBytes(old, readSize, std::uint64_t(st.st_size) - readSize, fd.get()) && ::fdatasync(fd.get()) == 0;
}

// Each copy moves the temporary file's position on, which places the pieces back to back in the
// order given. `source` may be the very file being replaced, because it is only read.
bool ReplaceFileFromPieces(const char* path, int source, const std::vector<FilePiece>& pieces, int* error) {
  return ReplaceFileWith(
      path,
      [&](int fd) {
        for (const FilePiece& piece : pieces)
          if (!CopyFileBytes(source, piece.offset, piece.count, fd)) return false;
        return true;
      },
      error);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadResult ReadOnlyFile::Open(const char* path) {
  // An object that is already open refuses, as a second descriptor would overwrite and leak the
  // first.
  if (path == nullptr || fd_ >= 0) return ReadResult::Failed;
  int raw = -1;
  off_t size = 0;
  ReadResult opened = OpenRegular(path, raw, size);
  if (opened != ReadResult::Ok) return opened;
  fd_ = raw;
  size_ = static_cast<std::uint64_t>(size);
  return ReadResult::Ok;
}

bool ReadOnlyFile::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
  return fd_ >= 0 && PreadExactly(fd_, offset, out, count);
}

UpdatableFile::~UpdatableFile() {
  if (fd_ >= 0) ::close(fd_);
}

ReadResult UpdatableFile::Open(const char* path) {
  if (path == nullptr || fd_ >= 0) return ReadResult::Failed;
  int fd = ::open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  // Closes the descriptor on the early return below; Release hands it over once fd_ holds it.
  FileDescriptor guard(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Failed;
  size_ = static_cast<std::uint64_t>(st.st_size);
  fd_ = fd;
  guard.Release();
  return ReadResult::Ok;
}

bool UpdatableFile::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool UpdatableFile::ReadAll(std::string& bytes) const {
  // size_ is the size known to this object, so bytes another writer appended since Open are not
  // read.
  bytes.assign(static_cast<std::size_t>(size_), '\0');
  return fd_ >= 0 && ReadAt(0, bytes.data(), bytes.size());
}

// Asks the descriptor, not the path, so the answer is about the opened file even after a
// replacement took its name.
bool UpdatableFile::Identity(FileIdentity& identity) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  identity = FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
                          std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec),
                          std::int64_t(st.st_ctim.tv_sec), std::int64_t(st.st_ctim.tv_nsec)};
  return true;
}

bool UpdatableFile::WriteAt(std::string_view data, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool UpdatableFile::AppendThenOverwriteStart(std::string_view tail, std::string_view head, std::string_view oldHead,
                                             bool durable) {
  // Head and old head must match in length so that putting the old one back covers exactly what
  // was overwritten.
  if (fd_ < 0 || head.size() != oldHead.size() || head.size() > size_) return false;
  auto settle = [&] { return !durable || ::fdatasync(fd_) == 0; };
  // The appended bytes reach the disk before the head that makes them count.
  if (WriteAt(tail, size_) && settle()) {
    if (WriteAt(head, 0) && settle()) {
      // With 100 bytes in the file and a tail of 30, the tail fills offsets 100 to 129 and size_
      // becomes 130. It changes only on success, so the truncation below still cuts at 100.
      size_ += tail.size();
      return true;
    }
    // The old head back first: the appended bytes must not count for a moment longer.
    WriteAt(oldHead, 0);
  }
  [[maybe_unused]] int cut = ::ftruncate(fd_, static_cast<off_t>(size_));
  settle();
  return false;
}

// The range must lie inside the file, so size_ needs no change. Both the write and the put-back
// are flushed, and a put-back still returns false.
bool UpdatableFile::Overwrite(std::uint64_t offset, std::string_view bytes, std::string_view old) {
  if (fd_ < 0 || bytes.size() != old.size() || offset + bytes.size() > size_) return false;
  if (WriteAt(bytes, offset) && ::fdatasync(fd_) == 0) return true;
  WriteAt(old, offset);
  ::fdatasync(fd_);
  return false;
}

}  // namespace orvane::storelib

#pragma once
// Whole-file reads and atomic whole-file replacement for the store files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::storelib {

enum class ReadResult { Ok, Missing, Failed };

// Reads a regular file whole. Missing only when the file itself does not exist; a short read,
// a folder or any other error is Failed. Throws std::bad_alloc when the file does not fit.
ReadResult ReadWholeFile(const char* path, std::string& bytes);

// Reads at most `limit` bytes from the start of a regular file.
ReadResult ReadFileStart(const char* path, std::size_t limit, std::string& bytes);

// Writes `bytes` to a new file beside `path`, flushes it and renames it over `path`, so a failure
// at any step leaves the old contents in place. Keeps the old file's permission bits (0600 for a
// new file). A symbolic link is followed: its target is replaced, the link stays. The temporary
// file (name + ".tmp-" + six characters) is locked (flock) for as long as it exists, so a removal
// of leftovers never takes one that is being written.
bool ReplaceFileAtomically(const char* path, std::string_view bytes);

// A piece of another file: `count` bytes from `offset`.
struct FilePiece {
  std::uint64_t offset = 0, count = 0;
};
// The same replacement with the new contents streamed from the open file `source`: the pieces
// one after the other, copied by the kernel where it can, never held in memory whole. With
// `error` the errno of a failure is given back (ENOSPC: the disk had no room for the copy).
bool ReplaceFileFromPieces(const char* path, int source, const std::vector<FilePiece>& pieces, int* error = nullptr);
// After `path` was replaced by a new file made from the open old file `old` as it was at `readSize`
// bytes: whatever was appended to the old file since (by a writer that knows no lock) is appended
// to the new one and made durable, so it is not lost with the old file. True when there was
// nothing to carry or it is carried.
bool CarryOverGrowth(const char* path, int old, std::uint64_t readSize);
// Copies `count` bytes at `offset` of `source` to the end of `target`; false with errno set.
bool CopyFileBytes(int source, std::uint64_t offset, std::uint64_t count, int target);

// A regular file opened for reading in pieces.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  // Missing only when the file does not exist; anything that is no regular file is Failed.
  ReadResult Open(const char* path);
  std::uint64_t Size() const { return size_; }
  int Descriptor() const { return fd_; }
  // Reads `count` bytes at `offset`; false on a short read.
  bool ReadAt(std::uint64_t offset, char* out, std::size_t count) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// What tells one state of a file from another without reading it: any write, truncation or
// replacement changes at least one of these.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A regular file opened for reading and for changes in place. Each change is made durable
// before the call returns, and a failed change puts back what it overwrote.
class UpdatableFile {
 public:
  UpdatableFile() = default;
  ~UpdatableFile();
  UpdatableFile(const UpdatableFile&) = delete;
  UpdatableFile& operator=(const UpdatableFile&) = delete;

  // Opens the file for reading and writing. Missing only when the file does not exist; a file
  // that cannot be opened for writing, or is no regular file, is Failed.
  ReadResult Open(const char* path);
  std::uint64_t Size() const { return size_; }
  // Reads `count` bytes at `offset`; false on a short read.
  bool ReadAt(std::uint64_t offset, char* out, std::size_t count) const;
  // Reads the file whole.
  bool ReadAll(std::string& bytes) const;
  // The open file's identity as it is now; false when it cannot be taken.
  bool Identity(FileIdentity& identity) const;

  // Appends `tail` at the end of the file and makes it durable, then writes `head` over the
  // file's first bytes (which held `oldHead`) and makes that durable. The file's old contents
  // stay valid at every moment: until `head` is written the appended bytes lie past whatever
  // the head describes. On any failure the head and the old size are put back. With `durable`
  // false the same writes are made without forcing them to the disk: for a caller that forces
  // a run of them later and can tell, after a crash, which of them reached it.
  bool AppendThenOverwriteStart(std::string_view tail, std::string_view head, std::string_view oldHead,
                                bool durable = true);
  // Writes `bytes` over the same number of bytes at `offset` (which held `old`) and makes it
  // durable; on failure `old` is put back.
  bool Overwrite(std::uint64_t offset, std::string_view bytes, std::string_view old);

 private:
  bool WriteAt(std::string_view data, std::uint64_t offset);
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace orvane::storelib

#pragma once
// Whole-file reads and atomic whole-file replacement for the store files.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::storelib {

enum class ReadResult { Ok, Missing, Failed };

// Reads a regular file whole. Missing only when the file itself does not exist; a short read,
// a folder or any other error is Failed. Throws std::bad_alloc when the file does not fit.
ReadResult ReadWholeFile(const char* path, std::string& bytes);

// Reads at most `limit` bytes from the start of a regular file.
ReadResult ReadFileStart(const char* path, std::size_t limit, std::string& bytes);

// Writes `bytes` to a new file beside `path`, flushes it and renames it over `path`, so a failure
// at any step leaves the old contents in place. Keeps the old file's permission bits (0600 for a
// new file). A symbolic link is followed: its target is replaced, the link stays.
bool ReplaceFileAtomically(const char* path, std::string_view bytes);

// A regular file opened for reading and for changes in place, read whole by Open.
class UpdatableFile {
 public:
  UpdatableFile() = default;
  ~UpdatableFile();
  UpdatableFile(const UpdatableFile&) = delete;
  UpdatableFile& operator=(const UpdatableFile&) = delete;

  // Opens the file for reading and writing and reads it whole. Missing only when the file does
  // not exist; a file that cannot be opened for writing, or is no regular file, is Failed.
  ReadResult Open(const char* path);
  const std::string& Bytes() const { return bytes_; }

  // Appends `tail` at the end of the file and makes it durable, then writes `head` over the
  // file's first head.size() bytes and makes that durable. The file's old contents stay valid
  // at every moment: until `head` is written the appended bytes lie past whatever the head
  // describes. On any failure the head and the old size are put back and false is returned.
  bool AppendThenOverwriteStart(std::string_view tail, std::string_view head);

 private:
  int fd_ = -1;
  std::string bytes_;
};

}  // namespace orvane::storelib

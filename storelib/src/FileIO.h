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

}  // namespace orvane::storelib

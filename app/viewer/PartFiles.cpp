/*
 * Creates, records and removes the private folders that hold part files, and writes the files
 * themselves. MakePartFolder gets the parent from PartFoldersHome, makes a uniquely named folder
 * in it and records its path in one set shared by the whole process. Both removal functions work
 * from that set, and a path that is not in it is left alone. WritePartFile stands apart: it takes
 * a full path and does not consult the set.
 */
#include "viewer/PartFiles.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/files/Files.h"

namespace {

// Kept for the whole run (never destroyed), so a window destroyed late still finds it.
std::set<std::string>& Folders() {
  static auto* folders = new std::set<std::string>();
  return *folders;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// A runtime folder is only used when it is the user's own and nobody else's.
bool PrivateFolderOfUser(const std::string& path) {
  struct stat st;
  if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

// Tries the runtime folder, then an absolute XDG_CACHE_HOME, then .cache under HOME. With only
// HOME=/home/u set, the result is /home/u/.cache/orvane.
std::string PartFoldersHome() {
  std::string base = Env("XDG_RUNTIME_DIR");
  if (!PrivateFolderOfUser(base)) {
    base = Env("XDG_CACHE_HOME");
    if (base.empty() || base[0] != '/') {
      std::string home = Env("HOME");
      if (home.empty()) return "";
      base = home + "/.cache";
    }
  }
  std::string folder = base + "/orvane";
  if (!platform::files::CreateFolderPath(folder, 0700)) return "";
  // Our own folder must be private too, whatever made it.
  struct stat st;
  // lstat does not follow a symbolic link, so a link standing in the folder's place fails the
  // directory test.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return "";
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return "";
  return folder;
}

std::optional<std::string> MakePartFolder() {
  std::string home = PartFoldersHome();
  if (home.empty()) return std::nullopt;
  std::string templ = home + "/viewer-XXXXXX";
  // mkdtemp writes the final name over the X's in templ, so templ is the real path from here on.
  if (!::mkdtemp(templ.data())) return std::nullopt;
  ::chmod(templ.c_str(), 0700);
  Folders().insert(templ);
  return templ;
}

void RemovePartFolder(const std::string& folder) {
  if (folder.empty()) return;
  auto& folders = Folders();
  auto it = folders.find(folder);
  if (it == folders.end()) return;  // only folders made here are ever removed
  // A folder that could not be removed and still exists stays in the set, so RemoveAllPartFolders
  // tries it again.
  if (platform::files::RemoveFolderTree(folder) || !platform::files::FolderExists(folder)) folders.erase(it);
}

void RemoveAllPartFolders() {
  // This is a copy, because RemovePartFolder erases from the set and would invalidate the loop's
  // iterator.
  auto folders = Folders();
  for (const std::string& folder : folders) RemovePartFolder(folder);
}

const std::set<std::string>& PartFolders() { return Folders(); }

bool WritePartFile(const std::string& path, std::string_view text, bool lineEnd) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  static const char kLineEnd[] = "\r\n";
  iovec pieces[2] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>(kLineEnd), lineEnd ? 2u : 0u}};
  int count = 2;
  iovec* at = pieces;
  bool ok = true;
  while (count > 0) {
    if (at->iov_len == 0) {
      ++at, --count;
      continue;
    }
    ssize_t n = ::writev(fd, at, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    std::size_t left = static_cast<std::size_t>(n);
    // writev may take only some of the bytes. With 10 bytes of text and a line end, a return of 11
    // skips the first piece and leaves just the LF to write.
    while (count > 0 && left >= at->iov_len) {
      left -= at->iov_len;
      ++at, --count;
    }
    if (count > 0) {
      at->iov_base = static_cast<char*>(at->iov_base) + left;
      at->iov_len -= left;
    }
  }
  // close comes first in the expression so that it runs after a failed write too, and its own
  // error counts as a failure.
  ok = (::close(fd) == 0) && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

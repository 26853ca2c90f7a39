#include "platform/files/Files.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform::files {
namespace {

std::string g_commandLine;
std::vector<std::string> g_arguments;

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string ParentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

SyncHook& TheSyncHook() {
  static SyncHook hook;
  return hook;
}

// fsync (or fdatasync) through the test hook.
bool SyncDescriptor(int fd, const std::string& path, bool dataOnly = false) {
  if (TheSyncHook() && !TheSyncHook()(path)) {
    errno = EIO;
    return false;
  }
  return (dataOnly ? ::fdatasync(fd) : ::fsync(fd)) == 0;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  // The XDG rules ignore a relative path.
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return StripTrailingSlashes(v);
  return fallback;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? StripTrailingSlashes(home) : std::string("/");
}

bool MatchFrom(std::string_view name, std::size_t n, std::string_view pat, std::size_t p) {
  // Iterative wildcard match with one backtrack point for the last "*".
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || (pat[p] != '*' && pat[p] == name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace

namespace {

// The whole regular file open at `fd` (closed here), read on to its end.
std::optional<std::string> ReadOpenFile(int fd, bool ownOnly) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (ownOnly && st.st_uid != ::geteuid())) {
    ::close(fd);
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string out;
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return std::nullopt;  // short read: the file shrank or could not be read
    }
    got += static_cast<std::size_t>(n);
  }
  // A file that grew while we read it is read on to its end.
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // O_NONBLOCK so that a pipe or device under the name cannot make the open wait for ever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  return ReadOpenFile(fd, false);
}

std::optional<std::string> ReadOwnFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  return ReadOpenFile(fd, true);
}

bool MakeFilePrivate(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

namespace {
ReplaceHook& TheReplaceHook() {
  static ReplaceHook hook;
  return hook;
}
}  // namespace

ReplaceHook SetReplaceHook(ReplaceHook hook) {
  ReplaceHook old = std::move(TheReplaceHook());
  TheReplaceHook() = std::move(hook);
  return old;
}

namespace {

// A symbolic link (a settings file kept elsewhere) stays a link: its target is replaced.
std::string LinkTarget(const std::string& path) {
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
  }
  return path;
}

FileState StateFromStat(const struct stat& st) {
  FileState s;
  s.exists = S_ISREG(st.st_mode);
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modifiedSec = st.st_mtim.tv_sec;
  s.modifiedNsec = st.st_mtim.tv_nsec;
  s.changedSec = st.st_ctim.tv_sec;
  s.changedNsec = st.st_ctim.tv_nsec;
  return s;
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporaryRandom = 6;  // mkostemp's XXXXXX

// A new temporary file beside `target`, locked by this process until it is closed: a removal of
// leftovers never takes it. -1 with errno set when none could be made.
int MakeLockedTemporary(const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = ParentOf(target) + "/." + BaseNameOf(target) + std::string(kTemporaryMark) + "XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // Between its making and its lock a remover may have taken it: it must still be ours, under
    // its name, once locked. A file system without locks gets none (a remover, which needs the
    // lock itself, then leaves every temporary there alone).
    struct stat mine {}, named {};
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno != EWOULDBLOCK && errno != EINTR) return fd;
    if (locked && ::fstat(fd, &mine) == 0 && ::lstat(temp.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FileState StateOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return StateFromStat(st);
}

FileState StateOfDescriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return StateFromStat(st);
}

bool IsTemporaryNameOf(std::string_view name, std::string_view fileName) {
  // The program's own start with "."; the store library's do not.
  const std::size_t dot = !name.empty() && name[0] == '.' ? 1 : 0;
  const std::size_t stem = dot + fileName.size() + kTemporaryMark.size();
  if (name.size() != stem + kTemporaryRandom || name.substr(dot, fileName.size()) != fileName ||
      name.substr(dot + fileName.size(), kTemporaryMark.size()) != kTemporaryMark)
    return false;
  for (char c : name.substr(stem))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::size_t RemoveLeftoverTemporaries(const std::string& requestedPath) {
  const std::string path = LinkTarget(requestedPath);
  const std::string folder = ParentOf(path), fileName = BaseNameOf(path);
  std::size_t removed = 0;
  std::vector<std::string> names = ListFiles(folder + "/." + fileName + std::string(kTemporaryMark) + "??????");
  for (std::string& name : ListFiles(folder + "/" + fileName + std::string(kTemporaryMark) + "??????"))
    names.push_back(std::move(name));
  for (const std::string& name : names) {
    if (!IsTemporaryNameOf(name, fileName)) continue;
    const std::string left = folder + "/" + name;
    int fd = ::open(left.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // A lock held means a replacement is writing it now; the name must still be the file locked.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(left.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino && ::unlink(left.c_str()) == 0)
      ++removed;
    ::close(fd);
  }
  if (removed) SyncFolder(folder);
  return removed;
}

namespace {

// What the open old file `old` grew by past `readSize`, appended to the new file at `path`.
void CarryOver(const std::string& path, int old, long long readSize) {
  struct stat st {};
  if (::fstat(old, &st) != 0 || st.st_size <= readSize) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  std::string buffer(std::size_t(1) << 16, '\0');
  for (off_t at = off_t(readSize); at < st.st_size;) {
    const ssize_t n = ::pread(old, buffer.data(), std::min<std::size_t>(buffer.size(), std::size_t(st.st_size - at)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !WriteAll(fd, std::string_view(buffer.data(), std::size_t(n)))) break;
    at += n;
  }
  SyncDescriptor(fd, path, true);
  ::close(fd);
}

}  // namespace

ReplaceResult ReplaceFilesIfUnchanged(const std::vector<Replacement>& replacements) {
  ReplaceResult result;
  struct Made {
    std::string target, temp;
    int fd = -1;
  };
  std::vector<Made> made(replacements.size());
  auto dropAll = [&](std::size_t from) {
    for (std::size_t i = from; i < made.size(); ++i) {
      if (made[i].fd < 0) continue;
      ::unlink(made[i].temp.c_str());
      ::close(made[i].fd);
      made[i].fd = -1;
    }
  };
  auto fail = [&](int error, std::size_t from) {
    dropAll(from);
    result.outcome = ReplaceOutcome::Failed;
    result.error = error ? error : EIO;
    return result;
  };
  // Every new file written and on the disk first.
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    const Replacement& r = replacements[i];
    made[i].target = LinkTarget(r.path);
    if (!r.write) continue;
    errno = 0;
    if (r.path.empty() || (TheReplaceHook() && !TheReplaceHook()(r.path))) return fail(errno, 0);
    RemoveLeftoverTemporaries(made[i].target);
    mode_t mode = r.newFileMode & 07777;
    struct stat old;
    if (::stat(made[i].target.c_str(), &old) == 0) {
      if (!S_ISREG(old.st_mode)) return fail(EINVAL, 0);
      mode = old.st_mode & 07777;
    }
    made[i].fd = MakeLockedTemporary(made[i].target, made[i].temp);
    if (made[i].fd < 0) return fail(errno, 0);
    errno = 0;
    const bool ok = r.write(made[i].fd) && ::fchmod(made[i].fd, mode) == 0 && SyncDescriptor(made[i].fd, made[i].target);
    if (!ok) return fail(errno, 0);
  }
  // Then each rename, with every file not yet replaced still as it was read just before it.
  auto unchangedFrom = [&](std::size_t from) {
    for (std::size_t i = from; i < replacements.size(); ++i)
      if (!(StateOf(made[i].target) == replacements[i].readAs)) return false;
    return true;
  };
  for (std::size_t i = 0; i < replacements.size(); ++i) {
    if (!unchangedFrom(i)) {
      dropAll(i);
      result.outcome = ReplaceOutcome::ChangedMeanwhile;
      return result;
    }
    if (made[i].fd < 0) continue;
    if (::rename(made[i].temp.c_str(), made[i].target.c_str()) != 0) return fail(errno, i);
    if (replacements[i].grownFrom >= 0) CarryOver(made[i].target, replacements[i].grownFrom, replacements[i].readAs.size);
    ::close(made[i].fd);
    made[i].fd = -1;
    ++result.replaced;
    // The new name only lasts a power cut once the folder's entry is on the disk too; the file
    // is replaced by now, so a failure here cannot be undone.
    SyncFolder(ParentOf(made[i].target));
  }
  result.outcome = ReplaceOutcome::Replaced;
  return result;
}

bool ReplaceFileAtomically(const std::string& requestedPath, std::string_view bytes, mode_t newFileMode) {
  if (requestedPath.empty()) return false;
  if (TheReplaceHook() && !TheReplaceHook()(requestedPath)) return false;
  std::string path = LinkTarget(requestedPath);
  std::string folder = ParentOf(path);
  mode_t mode = newFileMode & 07777;
  struct stat old;
  if (::stat(path.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return false;
    mode = old.st_mode & 07777;
  }
  std::string temp;
  int fd = MakeLockedTemporary(path, temp);
  if (fd < 0) return false;
  // Renamed while still locked: once closed, a removal of leftovers could take it.
  bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && SyncDescriptor(fd, path);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    ::close(fd);
    return false;
  }
  ::close(fd);
  // The new name only lasts a power cut once the folder's entry is on the disk too. The file is
  // replaced by now, so a failure here cannot be undone and is not reported.
  SyncFolder(folder);
  return true;
}

bool ReplacePrivateFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  if (TheReplaceHook() && !TheReplaceHook()(path)) return false;
  struct stat old;
  if (::lstat(path.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) return false;
  std::string temp;
  int fd = MakeLockedTemporary(path, temp);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0400) == 0 && WriteAll(fd, bytes) && ::fchmod(fd, 0600) == 0 && SyncDescriptor(fd, path);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    ::close(fd);
    return false;
  }
  ::close(fd);
  SyncFolder(ParentOf(path));
  return true;
}

bool PrivateFileWhole(const std::string& temporaryPath) {
  struct stat st;
  return ::lstat(temporaryPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600;
}

namespace {

bool Append(const std::string& path, std::string_view bytes, mode_t newFileMode, bool sync, long long* at = nullptr) {
  bool created = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, newFileMode & 07777);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  off_t oldSize = st.st_size;
  const bool written = WriteAll(fd, bytes);
  // With O_APPEND each write lands at the end as it is then: the offset after it tells where.
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  const off_t start = written && end >= off_t(bytes.size()) ? end - off_t(bytes.size()) : oldSize;
  if (at) *at = (long long)start;
  bool ok = written && (!sync || SyncDescriptor(fd, path, true));
  // Only our own bytes are cut, and only while the file still ends with them.
  if (!ok && end >= 0 && ::fstat(fd, &st) == 0 && st.st_size == end && ::ftruncate(fd, start) != 0) {
    // Nothing more can be done; the caller hears of the failure.
  }
  ok = (::close(fd) == 0) && ok;
  // A file made here is only found after a power cut once the folder's entry is on disk too.
  if (ok && created && sync) ok = SyncFolder(ParentOf(path));
  return ok;
}

}  // namespace

bool AppendToFile(const std::string& path, std::string_view bytes, mode_t newFileMode) {
  return Append(path, bytes, newFileMode, true);
}

bool AppendToFileUnsynced(const std::string& path, std::string_view bytes, mode_t newFileMode) {
  return Append(path, bytes, newFileMode, false);
}

std::optional<long long> AppendToFileEnd(const std::string& path, std::string_view bytes, bool sync, mode_t newFileMode) {
  long long at = -1;
  if (!Append(path, bytes, newFileMode, sync, &at)) return std::nullopt;
  return at;
}

bool CutBackAppended(const std::string& path, long long at, std::string_view bytes) {
  if (at < 0) return false;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == at + (long long)bytes.size();
  // The bytes must be the ones written there, not another writer's that took their place.
  std::string tail(std::size_t(1) << 16, '\0');
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const std::size_t step = std::min(tail.size(), bytes.size() - done);
    const ssize_t n = ::pread(fd, tail.data(), step, off_t(at + (long long)done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0 && std::string_view(tail.data(), std::size_t(n)) == bytes.substr(done, std::size_t(n));
    done += n > 0 ? std::size_t(n) : 0;
  }
  ok = ok && ::ftruncate(fd, off_t(at)) == 0;
  ::close(fd);
  return ok;
}

bool SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SyncDescriptor(fd, path);
  ok = (::close(fd) == 0) && ok;
  // A file made since the folder was last synced is only found after a power cut once the
  // folder's entry is on disk too.
  return ok && SyncFolder(ParentOf(path));
}

bool SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = SyncDescriptor(fd, StripTrailingSlashes(folder));
  ok = (::close(fd) == 0) && ok;
  return ok;
}

SyncHook SetSyncHook(SyncHook hook) {
  SyncHook old = std::move(TheSyncHook());
  TheSyncHook() = std::move(hook);
  return old;
}

bool TruncateFile(const std::string& path, long long size) {
  if (size < 0) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size <= st.st_size && ::ftruncate(fd, size) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok;
}

bool CreateFileExclusively(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<long long> FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<long long>(st.st_size);
}

bool DeleteFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

namespace {
RenameHook& TheRenameHook() {
  static RenameHook hook;
  return hook;
}
}  // namespace

RenameHook SetRenameHook(RenameHook hook) {
  RenameHook old = std::move(TheRenameHook());
  TheRenameHook() = std::move(hook);
  return old;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (TheRenameHook() && !TheRenameHook()(from, to)) {
    errno = EIO;
    return false;
  }
  long rc = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (rc == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails when the target exists.
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

bool CreateFolder(const std::string& path, mode_t mode) {
  std::string p = StripTrailingSlashes(path);
  if (p.empty()) return false;
  return ::mkdir(p.c_str(), mode) == 0;
}

bool CreateFolderPath(const std::string& path, mode_t mode) {
  std::string p = StripTrailingSlashes(path);
  if (p.empty()) return false;
  if (FolderExists(p)) return true;
  std::string parent = ParentOf(p);
  if (parent != p && !FolderExists(parent) && !CreateFolderPath(parent, mode)) return false;
  if (::mkdir(p.c_str(), mode) == 0) return true;
  return errno == EEXIST && FolderExists(p);
}

bool NameMatchesPattern(std::string_view name, std::string_view pattern) {
  if (MatchFrom(name, 0, pattern, 0)) return true;
  // "name.*" also matches "name": the Windows reading of a trailing ".*".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return MatchFrom(name, 0, pattern.substr(0, pattern.size() - 2), 0);
  return false;
}

std::vector<std::string> ListFiles(const std::string& pattern) {
  std::string folder = ".";
  std::string namePattern = pattern;
  auto slash = pattern.find_last_of('/');
  if (slash != std::string::npos) {
    folder = slash == 0 ? "/" : pattern.substr(0, slash);
    namePattern = pattern.substr(slash + 1);
  }
  if (namePattern.empty()) namePattern = "*";
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!NameMatchesPattern(name, namePattern)) continue;
    if (FileExists(folder + "/" + name)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> MakePrivateTempFolder(const std::string& hint) {
  std::string base = EnvOr("XDG_RUNTIME_DIR", "");
  if (base.empty() || !FolderExists(base)) base = EnvOr("TMPDIR", "/tmp");
  std::string safeHint;
  for (char c : hint)
    safeHint += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  if (safeHint.empty()) safeHint = "orvane";
  std::string templ = base + "/" + safeHint + "-XXXXXX";
  if (!::mkdtemp(templ.data())) return std::nullopt;
  ::chmod(templ.c_str(), 0700);
  return templ;
}

bool RemoveFolderTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !ec;
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string ExecutableFolder() {
  std::string exe = ExecutablePath();
  if (exe.empty()) return "";
  return ParentOf(exe);
}

std::string CurrentFolder() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

void SetCommandLine(int argc, const char* const* argv) {
  g_arguments.clear();
  g_commandLine.clear();
  for (int i = 1; i < argc; ++i) {
    g_arguments.emplace_back(argv[i] ? argv[i] : "");
    if (i > 1) g_commandLine += ' ';
    g_commandLine += g_arguments.back();
  }
}

const std::string& CommandLine() { return g_commandLine; }
const std::vector<std::string>& CommandLineArguments() { return g_arguments; }

std::string ConfigHome() { return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config"); }
std::string DataHome() { return EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"); }

}  // namespace platform::files

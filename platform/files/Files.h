#pragma once
// Files and folders as the program uses them: whole files of bytes, paths with "/".
// No function throws; each reports failure by its result and leaves what was there intact.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace platform::files {

// The whole file, or nullopt when it is missing, unreadable, not a regular file, or when fewer
// bytes could be read than the file holds (a short read is a failure, never half a file).
std::optional<std::string> ReadWholeFile(const std::string& path);
// As ReadWholeFile for a file that must be the user's own: a symbolic link at the name is never
// followed, and a file of another owner is not read.
std::optional<std::string> ReadOwnFile(const std::string& path);
// Gives the regular file at the name (never a link's target) mode 0600.
bool MakeFilePrivate(const std::string& path);

// Replaces the file's contents with `bytes`: writes a temporary file in the same folder, flushes
// it to disk and renames it over `path`. The new file keeps the old file's mode; a file that did
// not exist gets `newFileMode`. On any failure the old file is left as it was and false is
// returned. A symbolic link keeps pointing where it did: the file it points to is replaced.
// Its temporary file is locked as ReplaceFilesIfUnchanged's are. Every whole-file rewrite of
// the program goes through this function, or through ReplaceFilesIfUnchanged (the store's).
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode = 0600);

// As ReplaceFileAtomically for a file that is the user's alone: the new file has mode 0600
// whatever the old one had, and the name itself is replaced (a symbolic link there is replaced
// by the file, never followed). Its temporary file is named and locked as
// ReplaceFileAtomically's, and the same hooks see it; it is read-only (0400) until every byte is
// written, then 0600, so a leftover of a killed write tells whether it is whole.
bool ReplacePrivateFile(const std::string& path, std::string_view bytes);
// True when `temporaryPath`, a leftover temporary file of ReplacePrivateFile, holds every byte
// of its write.
bool PrivateFileWhole(const std::string& temporaryPath);

// What tells one state of a file from another without reading it: a write, a truncation or a
// replacement changes at least one of these. `exists` false: there was no regular file.
struct FileState {
  bool exists = false;
  unsigned long long device = 0, inode = 0;
  long long size = 0;
  long long modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path);  // after following links
FileState StateOfDescriptor(int fd);

// One file of ReplaceFilesIfUnchanged: its new contents are written by `write` (to the
// descriptor of a temporary file beside it); an empty `write` only checks the file.
struct Replacement {
  std::string path;
  FileState readAs;  // the file as it was when its contents were read
  std::function<bool(int fd)> write;
  mode_t newFileMode = 0600;
  // The open old file the new contents were made from (-1: none): what it grew by past
  // readAs.size when it is renamed over (a writer that knows no lock appended) is carried over to
  // the end of the new file.
  int grownFrom = -1;
};
enum class ReplaceOutcome {
  Replaced,          // every file with new contents was replaced
  ChangedMeanwhile,  // a file was not as read any more: no further file was replaced
  Failed,            // a new file could not be written or renamed: no further file was replaced
};
struct ReplaceResult {
  ReplaceOutcome outcome = ReplaceOutcome::Failed;
  std::size_t replaced = 0;  // how many of the files with new contents were replaced, in order
  int error = 0;             // the errno of a failure (ENOSPC: no room for a new file)
};
// Replaces several files together, each as ReplaceFileAtomically does: every new file is
// written beside its file as "." + name + ".tmp-" + six characters, and on the disk, before
// any is renamed; just before each rename, every file not yet replaced must still be as it was
// read, or nothing more is replaced and the new files are removed. A temporary file is locked
// by its writer (flock) for as long as it exists. Leftover temporaries of the files are
// removed first (RemoveLeftoverTemporaries). The replace hook sees every file with contents.
ReplaceResult ReplaceFilesIfUnchanged(const std::vector<Replacement>& files);
// Removes the temporary files that a replacement of `path` left behind when it was killed: the
// names ReplaceFilesIfUnchanged and ReplaceFileAtomically use for it, and the store library's
// (name + ".tmp-" + six characters, no leading "."), regular files of this user that no process
// holds locked. A replacement under way holds its file locked and is
// never touched. Returns how many were removed.
std::size_t RemoveLeftoverTemporaries(const std::string& path);
// True when `name` (no folder) is a temporary file name of a replacement of `fileName` (the
// program's or the store library's).
bool IsTemporaryNameOf(std::string_view name, std::string_view fileName);

// Appends `bytes`, creating the file with `newFileMode` when missing. When the write fails part
// way the file is cut back to its old length, so no half record is left behind.
bool AppendToFile(const std::string& path, std::string_view bytes, mode_t newFileMode = 0600);
// As AppendToFile, without waiting for the bytes to reach the disk: for many appends that are
// made safe together afterwards with SyncFile.
bool AppendToFileUnsynced(const std::string& path, std::string_view bytes, mode_t newFileMode = 0600);
// As AppendToFile (AppendToFileUnsynced without `sync`), giving where the bytes begin: the end
// of the file as it was when they were written, whoever wrote before them. nullopt on failure.
std::optional<long long> AppendToFileEnd(const std::string& path, std::string_view bytes, bool sync,
                                         mode_t newFileMode = 0600);
// Takes back `bytes` appended at `at`: the file is cut back to `at` only when it still ends with
// exactly those bytes there (nothing was written after them). False when it was not cut.
bool CutBackAppended(const std::string& path, long long at, std::string_view bytes);
// Waits until the file's contents, and its name in its folder, are on the disk. False when the
// file cannot be opened or the system reports a failure.
bool SyncFile(const std::string& path);
// Waits until the folder's entries (names made, renamed or removed in it) are on the disk.
bool SyncFolder(const std::string& folder);
// Tests make syncs fail: the hook sees the path of every file or folder before it is synced
// (SyncFile, SyncFolder, the syncs of AppendToFile and ReplaceFileAtomically) and returns false
// to make that sync report a failure, as a disk that lost the data does. Returns the previous
// hook; an empty one removes it.
using SyncHook = std::function<bool(const std::string& path)>;
SyncHook SetSyncHook(SyncHook hook);
// Cuts a file back to its first `size` bytes; false when it is shorter or cannot be changed.
bool TruncateFile(const std::string& path, long long size);

// Creates a new file with mode 0600 holding `bytes`; fails when anything already has that name
// (also a dangling symbolic link). For temporary files that must not be someone else's.
bool CreateFileExclusively(const std::string& path, std::string_view bytes);

bool FileExists(const std::string& path);    // a regular file (after following links)
bool FolderExists(const std::string& path);  // a folder (after following links)
std::optional<long long> FileSize(const std::string& path);

// Removes a file (not a folder). False when it did not exist or could not be removed.
bool DeleteFile(const std::string& path);

// Renames `from` to `to`; fails, changing nothing, when `to` already exists.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Tests make renames fail: the hook sees every RenameNoReplace first and returns false to make
// that rename fail without touching anything (true lets it run). Returns the previous hook; an
// empty one removes it.
using RenameHook = std::function<bool(const std::string& from, const std::string& to)>;
RenameHook SetRenameHook(RenameHook hook);
// Tests make whole-file replacements fail (as on a full disk): the hook sees the path of every
// ReplaceFileAtomically first and returns false to make it fail without touching anything.
using ReplaceHook = std::function<bool(const std::string& path)>;
ReplaceHook SetReplaceHook(ReplaceHook hook);

// Creates the last level of `path` (the parent must exist). False when it already exists, the
// parent is missing or the folder cannot be made. A trailing "/" is allowed.
bool CreateFolder(const std::string& path, mode_t mode = 0700);
// Creates every missing level of `path`; true when the folder exists afterwards.
bool CreateFolderPath(const std::string& path, mode_t mode = 0700);

// Names (not paths) of the regular files in a folder whose names match a pattern, sorted.
// `pattern` is "folder/name-pattern"; in the name pattern "*" matches any run of characters and
// "?" one character; a pattern ending in ".*" also matches names without a dot ("*.*" is
// everything). Matching keeps letter case, as file names do here. A missing folder gives none.
std::vector<std::string> ListFiles(const std::string& pattern);
// The matching rule of ListFiles on one name, for callers that match names themselves.
bool NameMatchesPattern(std::string_view name, std::string_view pattern);

// A new private folder (mode 0700, created exclusively with a random name starting with
// `hint`) under $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp. nullopt when none can be made.
// Files put in it should be created with CreateFileExclusively (0600).
std::optional<std::string> MakePrivateTempFolder(const std::string& hint = "orvane");
// Removes a folder and everything in it; used for private temporary folders.
bool RemoveFolderTree(const std::string& path);

// The folder holding the running executable (no trailing "/"), "" when it cannot be found.
std::string ExecutableFolder();
// The full path of the running executable, "" when it cannot be found.
std::string ExecutablePath();
// The process's current folder (no trailing "/" except for "/" itself).
std::string CurrentFolder();

// The command line as the program sees it: the arguments after the program name joined by
// single blanks ("" without arguments). main() records argv with SetCommandLine first.
void SetCommandLine(int argc, const char* const* argv);
const std::string& CommandLine();
// The arguments one by one, as recorded.
const std::vector<std::string>& CommandLineArguments();

// $XDG_CONFIG_HOME (default ~/.config) and $XDG_DATA_HOME (default ~/.local/share), no trailing
// "/". Read from the environment on every call.
std::string ConfigHome();
std::string DataHome();

}  // namespace platform::files

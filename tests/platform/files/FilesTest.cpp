/*
 * Runs the platform::files functions on real files, folders, pipes and links, and checks what they
 * return as well as what is left on disk: contents, mode bits and names. Several cases make a call
 * fail and then check that the existing data is untouched. The command line and XDG tests change
 * state shared by the whole process; XDG_DATA_HOME is put back at the end. XDG_RUNTIME_DIR,
 * XDG_CONFIG_HOME, XDG_DATA_HOME and HOME must be set beforehand, since their values are used
 * without a null check.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/Files.h"
#include "support/TestEnvironment.h"

using namespace platform::files;
using orvane::test::MakeTempDir;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {
// The mask drops the file type and keeps the permission, set-id and sticky bits. A path that
// cannot be examined gives 0, which matches none of the modes expected below. Links are followed.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
}  // namespace

TEST(Files, ReadWholeFile) {
  std::string dir = MakeTempDir("files");
  // The length is given because the text holds a NUL: without it the string would end after the a.
  // The six bytes also cover line ends and a byte that is not valid UTF-8.
  std::string bytes("a\0b\r\n\xFF", 6);
  WriteFileBytes(dir + "/f", bytes);
  EXPECT_EQ(ReadWholeFile(dir + "/f"), bytes);
  WriteFileBytes(dir + "/empty", "");
  // An empty file is a success with no bytes, which differs from the missing file on the next
  // line, where there is no value at all.
  EXPECT_EQ(ReadWholeFile(dir + "/empty"), "");
  EXPECT_FALSE(ReadWholeFile(dir + "/missing"));
  EXPECT_FALSE(ReadWholeFile(dir));  // a folder is not a file
  // A pipe is not waited on; a file that gives fewer bytes than its size says is a failure
  // (sysfs files report 4096 bytes and hold a few).
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  // Nobody has the other end of this pipe open, so an ordinary blocking open would hang the test
  // here, for reading and for appending alike.
  EXPECT_FALSE(ReadWholeFile(dir + "/pipe"));
  EXPECT_FALSE(AppendToFile(dir + "/pipe", "x"));
  // The check runs just where this file exists and reports 4096 bytes; elsewhere it is skipped.
  if (FileSize("/sys/kernel/uevent_seqnum").value_or(0) == 4096) {
    EXPECT_FALSE(ReadWholeFile("/sys/kernel/uevent_seqnum"));
  }
  // Files that report no size (as /proc does) are read to their end.
  auto status = ReadWholeFile("/proc/self/status");
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("Pid:"), std::string::npos);
}

TEST(Files, ReplaceAtomicallyKeepsModeAndLeavesNoTemporaryFiles) {
  std::string dir = MakeTempDir("files");
  std::string path = dir + "/ovtoc0.dat";
  ASSERT_TRUE(ReplaceFileAtomically(path, "one"));
  EXPECT_EQ(ModeOf(path), 0600u);
  // A mode other than the 0600 of a new file shows that the second replacement takes over the old
  // file's mode instead of applying the default again.
  chmod(path.c_str(), 0644);
  ASSERT_TRUE(ReplaceFileAtomically(path, "two"));
  EXPECT_EQ(ReadFileBytes(path), "two");
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(ListFiles(dir + "/*"), std::vector<std::string>{"ovtoc0.dat"});
  EXPECT_EQ(ListFiles(dir + "/.*").size(), 0u);  // no temporary file left behind
  EXPECT_EQ(ReadFileBytes(path), "two");
  // Through a symbolic link: the link stays, its target gets the new contents.
  std::string target = dir + "/real.ini";
  WriteFileBytes(target, "old");
  ASSERT_EQ(symlink(target.c_str(), (dir + "/link.ini").c_str()), 0);
  ASSERT_TRUE(ReplaceFileAtomically(dir + "/link.ini", "new"));
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the target's type.
  ASSERT_EQ(lstat((dir + "/link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(target), "new");
  // A missing folder or a folder in the way fails and changes nothing.
  EXPECT_FALSE(ReplaceFileAtomically(dir + "/nofolder/x", "y"));
  mkdir((dir + "/sub").c_str(), 0700);
  EXPECT_FALSE(ReplaceFileAtomically(dir + "/sub", "y"));
  EXPECT_TRUE(FolderExists(dir + "/sub"));
}

TEST(Files, AppendCreatesAndAppends) {
  std::string dir = MakeTempDir("files");
  std::string path = dir + "/ovmbx0.dat";
  ASSERT_TRUE(AppendToFile(path, "ab"));
  // The literal is split because a hex escape takes in all hex digits that follow, and c and d are
  // hex digits. With the 2 bytes already there, these 3 give the size of 5 checked below.
  ASSERT_TRUE(AppendToFile(path, std::string("\x05" "cd", 3)));
  EXPECT_EQ(ReadFileBytes(path), "ab\x05" "cd");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(FileSize(path), 5);
  EXPECT_FALSE(AppendToFile(dir, "x"));
  EXPECT_FALSE(AppendToFile(dir + "/no/x", "x"));
}

TEST(Files, UnsyncedAppendSyncAndCutBack) {
  std::string dir = MakeTempDir("files");
  std::string path = dir + "/ovmbx1.dat";
  ASSERT_TRUE(AppendToFileUnsynced(path, "head"));
  ASSERT_TRUE(AppendToFileUnsynced(path, "+tail"));
  EXPECT_EQ(ReadFileBytes(path), "head+tail");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_TRUE(SyncFile(path));
  EXPECT_FALSE(SyncFile(dir + "/missing"));
  EXPECT_FALSE(SyncFile(dir));
  EXPECT_FALSE(AppendToFileUnsynced(dir, "x"));
  // Back to the size before an append; never longer.
  EXPECT_TRUE(TruncateFile(path, 4));
  EXPECT_EQ(ReadFileBytes(path), "head");
  // The file is down to 4 bytes, and the system's own truncate would grow it to 10 with zero
  // bytes, so the refusal has to come from TruncateFile.
  EXPECT_FALSE(TruncateFile(path, 10));
  EXPECT_FALSE(TruncateFile(path, -1));
  EXPECT_EQ(ReadFileBytes(path), "head");
  EXPECT_TRUE(TruncateFile(path, 0));
  EXPECT_EQ(FileSize(path), 0);
  EXPECT_FALSE(TruncateFile(dir + "/missing", 0));
}

TEST(Files, ExistsDeleteRenameNoReplace) {
  std::string dir = MakeTempDir("files");
  WriteFileBytes(dir + "/a", "A");
  WriteFileBytes(dir + "/b", "B");
  EXPECT_TRUE(FileExists(dir + "/a"));
  EXPECT_FALSE(FileExists(dir));
  EXPECT_TRUE(FolderExists(dir));
  // A plain rename would silently replace b, so both files are checked afterwards.
  EXPECT_FALSE(RenameNoReplace(dir + "/a", dir + "/b"));
  EXPECT_EQ(ReadFileBytes(dir + "/b"), "B");
  EXPECT_TRUE(FileExists(dir + "/a"));
  EXPECT_TRUE(RenameNoReplace(dir + "/a", dir + "/c"));
  EXPECT_FALSE(FileExists(dir + "/a"));
  EXPECT_EQ(ReadFileBytes(dir + "/c"), "A");
  EXPECT_FALSE(RenameNoReplace(dir + "/missing", dir + "/d"));
  EXPECT_TRUE(DeleteFile(dir + "/c"));
  EXPECT_FALSE(DeleteFile(dir + "/c"));
  EXPECT_FALSE(DeleteFile(dir));
}

TEST(Files, CreateFolderMakesTheLastLevelOnly) {
  std::string dir = MakeTempDir("files");
  EXPECT_TRUE(CreateFolder(dir + "/Orvane/"));
  EXPECT_EQ(ModeOf(dir + "/Orvane"), 0700u);
  EXPECT_FALSE(CreateFolder(dir + "/Orvane"));  // already there
  // Fails without making x on the way. CreateFolderPath below makes the missing levels, and also
  // succeeds when the whole path is there already.
  EXPECT_FALSE(CreateFolder(dir + "/x/y"));     // parent missing
  EXPECT_FALSE(FolderExists(dir + "/x"));
  EXPECT_TRUE(CreateFolderPath(dir + "/x/y/z"));
  EXPECT_TRUE(FolderExists(dir + "/x/y/z"));
  EXPECT_TRUE(CreateFolderPath(dir + "/x/y/z"));
}

TEST(Files, ListFilesByPattern) {
  std::string dir = MakeTempDir("files");
  for (const char* name : {"part1.txt", "part2.html", "part10.txt", "Part3.txt", "part", "other.stk", "a.b.c"})
    WriteFileBytes(dir + "/" + name, "x");
  mkdir((dir + "/part.dir").c_str(), 0700);
  // Names come back in byte order: capital P before a, and part1.txt before part10.txt because a
  // dot sorts before 0. Matching respects case, so Part3.txt is not found by part*.*, while *.*
  // also finds names without a dot, such as part. A question mark stands for one character, which
  // leaves out part10.txt. The folder part.dir is never listed.
  struct Case { const char* pattern; std::vector<std::string> names; } cases[] = {
      {"part*.*", {"part", "part1.txt", "part10.txt", "part2.html"}},
      {"part?.txt", {"part1.txt"}},
      {"*.stk", {"other.stk"}},
      {"*.*", {"Part3.txt", "a.b.c", "other.stk", "part", "part1.txt", "part10.txt", "part2.html"}},
      {"*", {"Part3.txt", "a.b.c", "other.stk", "part", "part1.txt", "part10.txt", "part2.html"}},
      {"a.*.c", {"a.b.c"}},
      {"nothing*", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ListFiles(dir + "/" + c.pattern), c.names) << c.pattern;
  EXPECT_TRUE(ListFiles(dir + "/missing/*").empty());
}

TEST(Files, PrivateTemporaryFolders) {
  // The name asked for holds a space, a slash and two dots, and is used twice: the results must
  // differ, and the dots must not reach the path.
  auto a = MakePrivateTempFolder("viewer parts/..");
  auto b = MakePrivateTempFolder("viewer parts/..");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(ModeOf(*a), 0700u);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test.
  EXPECT_EQ(a->rfind(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/", 0), 0u);
  EXPECT_EQ(a->find(".."), std::string::npos);
  ASSERT_TRUE(CreateFileExclusively(*a + "/part.txt", "secret"));
  EXPECT_EQ(ModeOf(*a + "/part.txt"), 0600u);
  EXPECT_FALSE(CreateFileExclusively(*a + "/part.txt", "again"));  // never reuses a name
  EXPECT_EQ(ReadFileBytes(*a + "/part.txt"), "secret");
  ASSERT_EQ(symlink("/nonexistent/target", (*a + "/link").c_str()), 0);
  EXPECT_FALSE(CreateFileExclusively(*a + "/link", "x"));  // not through a planted link
  EXPECT_TRUE(RemoveFolderTree(*a));
  EXPECT_FALSE(FolderExists(*a));
  RemoveFolderTree(*b);
}

TEST(Files, ProcessFoldersAndCommandLine) {
  EXPECT_EQ(ExecutableFolder(), ORVANE_BIN_DIR);
  EXPECT_EQ(ExecutablePath().rfind(ExecutableFolder() + "/", 0), 0u);
  char buf[4096];
  ASSERT_TRUE(getcwd(buf, sizeof buf));
  EXPECT_EQ(CurrentFolder(), buf);
  const char* argv1[] = {"/usr/bin/orvane", "-m"};
  SetCommandLine(2, argv1);
  EXPECT_EQ(CommandLine(), "-m");
  const char* argv2[] = {"orvane", "mailto:a@b.c?subject=Hi there", "x"};
  SetCommandLine(3, argv2);
  // The program's name is dropped and the rest is joined with single spaces, without quotes. The
  // space inside the first argument therefore looks like a separator here, while
  // CommandLineArguments still counts 2.
  EXPECT_EQ(CommandLine(), "mailto:a@b.c?subject=Hi there x");
  EXPECT_EQ(CommandLineArguments().size(), 2u);
  const char* argv3[] = {"orvane"};
  SetCommandLine(1, argv3);
  EXPECT_EQ(CommandLine(), "");
}

TEST(Files, XdgFolders) {
  EXPECT_EQ(ConfigHome(), std::getenv("XDG_CONFIG_HOME"));
  EXPECT_EQ(DataHome(), std::getenv("XDG_DATA_HOME"));
  // Copied into a string because the pointer from getenv may not stay valid once setenv changes
  // the variable.
  std::string saved = std::getenv("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", "relative/path", 1);  // ignored, as the XDG rules say
  EXPECT_EQ(DataHome(), std::string(std::getenv("HOME")) + "/.local/share");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DataHome(), std::string(std::getenv("HOME")) + "/.local/share");
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

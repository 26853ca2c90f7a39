// Every whole-file rewrite writes beside the file and renames: a failed write leaves the old
// contents, nothing is left behind, permissions and symbolic links are kept.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storelib/include/OrvaneAPI.h"
#include "tests/storelib/StoreTestSupport.h"

using namespace storetest;
using orvane::test::MakeTempDir;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {

// The folder's entries but the mailbox's lock file, which stays for good.
std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  // A folder that can't be opened gives an empty list, which fails the callers' entry counts.
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name.rfind("ovlck", 0) != 0) names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

// The first of the seven NULs ends the subject and the other six are empty strings; two zero
// integers follow. For "old" the body is 3 + 7 + 8 = 18 bytes and the file 4 + 4 + 18 = 26.
std::string OneRecordIndex(const std::string& subject) {
  std::string body = subject + std::string(7, '\0') + Le32(0) + Le32(0);
  return Le32(1) + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

// Writes that would grow a file past `bytes` fail (EFBIG) while this is alive.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ ends the process by default. It has to be ignored before the limit drops, so that an
    // oversized write returns an error instead.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Just the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse: the limit goes back first, so the signal is still ignored
  // for as long as the low limit holds.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(FileReplace, FailedWriteLeavesEveryStoreFileAsItWas) {
  const std::string dir = MakeTempDir("replace");
  const std::string index = dir + "/ovtoc1.dat";
  const std::string mailbox = dir + "/ovmbx1.dat";
  // The index is 4 + 4 + 3000 + 15 = 3023 bytes, well past the 1000-byte limit set below.
  const std::string indexBytes = OneRecordIndex(std::string(3000, 's'));
  const std::string id(16, 'A');
  const std::string mailboxBytes = "\x05" + id + "\x06" + "x\r\n" + std::string(3000, 'm');
  WriteFileBytes(index, indexBytes);
  WriteFileBytes(mailbox, mailboxBytes);
  {
    // The limit holds for the whole process, so the inner block ends it before the checks and the
    // later delete.
    FileSizeLimit limit(1000);
    EXPECT_EQ(AddEmailInfo(index.c_str(), "s", 0, "f", "d", "r", "U", "u", "i", 0), 0);
    // The short subject drops 2999 bytes, so the 2000-byte sender is what keeps the rewritten file
    // above the limit.
    EXPECT_EQ(UpdateEmailInfo(index.c_str(), 0, "s", 0, std::string(2000, 'f').c_str(), "d", "r",
                              "U", "u", "i", 0), 0);
    EXPECT_EQ(DeleteStoredEmail(mailbox.c_str(), id.c_str(), 1), 0);
  }
  EXPECT_EQ(ReadFileBytes(index), indexBytes);
  EXPECT_EQ(ReadFileBytes(mailbox), mailboxBytes);
  auto entries = FolderEntries(dir);
  EXPECT_EQ(entries.size(), 2u) << "a temporary file was left behind";

  // The same calls go through once the limit is gone.
  EXPECT_EQ(DeleteStoredEmail(mailbox.c_str(), id.c_str(), 1), 1);
  // The delete takes out 19 bytes: the \x05, the 16-letter id, the \x06 and the single "x". The
  // line break behind them stays.
  EXPECT_EQ(ReadFileBytes(mailbox), "\r\n" + std::string(3000, 'm'));
}

TEST(FileReplace, ReplacesRatherThanTruncates) {
  const std::string dir = MakeTempDir("replace");
  const std::string index = dir + "/ovtoc1.dat";
  WriteFileBytes(index, OneRecordIndex("old"));
  // Opened before the update, so this descriptor stays tied to the old file even after the name
  // points to a new one.
  int reader = ::open(index.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(UpdateEmailInfo(index.c_str(), 0, "new", 0, "", "", "", "", "", "", 0), 1);
  EXPECT_EQ(ReadFileBytes(index), OneRecordIndex("new"));
  // A reader that opened the old file still sees all of it.
  char buffer[64];
  ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  // A failed read returns -1, which would turn into a huge length if it were cast directly.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), OneRecordIndex("old"));
  EXPECT_EQ(FolderEntries(dir).size(), 1u);
}

TEST(FileReplace, KeepsPermissionsAndFollowsSymbolicLinks) {
  const std::string dir = MakeTempDir("replace");
  const std::string index = dir + "/ovtoc1.dat";
  WriteFileBytes(index, OneRecordIndex("a"));
  // 0640 differs from the 0600 expected of a new file below, so a rewrite that lost the old mode
  // would show.
  ASSERT_EQ(::chmod(index.c_str(), 0640), 0);
  ASSERT_EQ(DeleteEmailInfo(index.c_str(), 0), 1);
  struct stat st {};
  ASSERT_EQ(::stat(index.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  const std::string fresh = dir + "/ovtoc2.dat";
  ASSERT_EQ(AddEmailInfo(fresh.c_str(), "a", 0, "", "", "", "", "", "", 0), 1);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // mail stays private

  const std::string link = dir + "/link.dat";
  ASSERT_EQ(::symlink(index.c_str(), link.c_str()), 0);
  ASSERT_EQ(AddEmailInfo(link.c_str(), "b", 0, "", "", "", "", "", "", 0), 1);
  // lstat looks at the link itself; stat would follow it and hide that the link had been replaced
  // by a plain file.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The delete above emptied the index, so the record added through the link is the only one, and
  // it is read back by the target's own name.
  EXPECT_EQ(ReadFileBytes(index), OneRecordIndex("b"));
}

}  // namespace

// Changes made in place: adding an index record appends it and then raises the count (the file
// is never rewritten, a failed append leaves it as it was, and what an interrupted append leaves
// behind never counts); a new status letter of the same length is written over the old one.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "storelib/include/OrvaneAPI.h"
#include "tests/storelib/StoreTestSupport.h"

using namespace storetest;
using orvane::test::FixturePath;
using orvane::test::MakeTempDir;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {

std::string Record(const std::string& subject) {
  std::string body = subject + std::string(7, '\0') + Le32(1) + Le32(7);
  return Le32(static_cast<std::uint32_t>(body.size())) + body;
}

int Add(const std::string& path, const std::string& subject) {
  return AddEmailInfo(path.c_str(), subject.c_str(), 1, "", "", "", "", "", "", 7);
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// Writes that would grow a file past `bytes` fail while this is alive.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

class IndexAppend : public ::testing::Test {
 protected:
  std::string path = MakeTempDir("append") + "/ovtoc1.dat";
};

TEST_F(IndexAppend, AppendsInPlaceWithoutRewritingTheFile) {
  WriteFileBytes(path, Le32(2) + Record("a") + Record("b"));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ino_t before = Inode(path);
  ASSERT_EQ(Add(path, "c"), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(3) + Record("a") + Record("b") + Record("c"));
  EXPECT_EQ(Inode(path), before) << "the file was replaced rather than appended to";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IndexAppend, FailedAppendIsCutBack) {
  const std::string original = Le32(1) + Record(std::string(100, 'a'));
  // Limits inside the new record (a partial write) and right at the old end (no byte written).
  for (rlim_t limit : {rlim_t(original.size() + 5), rlim_t(original.size())}) {
    SCOPED_TRACE(limit);
    WriteFileBytes(path, original);
    {
      FileSizeLimit small(limit);
      EXPECT_EQ(Add(path, std::string(50, 'b')), 0);
    }
    EXPECT_EQ(ReadFileBytes(path), original);
  }
}

TEST_F(IndexAppend, LeftoversOfAnInterruptedAppendNeverCount) {
  // An append cut off before its count was raised: the counted records read as before, and the
  // next record goes right after them.
  const std::string two = Le32(2) + Record("a") + Record("b");
  for (const std::string& leftover : {Record("lost"), Record("lost").substr(0, 9)}) {
    SCOPED_TRACE(leftover.size());
    WriteFileBytes(path, two + leftover);
    std::int32_t count = 0;
    ASSERT_EQ(GetEmailInfoCount(path.c_str(), &count), 1);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(Add(path, "c"), 1);
    EXPECT_EQ(ReadFileBytes(path), Le32(3) + Record("a") + Record("b") + Record("c"));
  }
}

TEST_F(IndexAppend, DamagedCountStillAppendsAtTheEnd) {
  // Count 3 with two records: the record goes behind what is there, as before.
  std::string damaged = ReadFileBytes(FixturePath("storelib/index-count-beyond-records.dat"));
  WriteFileBytes(path, damaged);
  ASSERT_EQ(Add(path, "c"), 1);
  std::string expected = damaged + Record("c");
  expected.replace(0, 4, Le32(4));
  EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(IndexAppend, StatusLetterIsChangedInPlace) {
  auto record = [](const std::string& subject, const std::string& status) {
    std::string body = subject + std::string(1, '\0') + "from" + std::string(3, '\0') + status +
                       std::string(1, '\0') + "ABCDEFGHIJKLMNOP" + std::string(2, '\0') + Le32(2) + Le32(7);
    return Le32(static_cast<std::uint32_t>(body.size())) + body;
  };
  auto update = [&](std::uint32_t index, const std::string& subject, const std::string& status) {
    return UpdateEmailInfo(path.c_str(), index, subject.c_str(), 2, "from", "", "", status.c_str(), "",
                           "ABCDEFGHIJKLMNOP", 7);
  };
  WriteFileBytes(path, Le32(2) + record("a", "U") + record("b", "U"));
  ino_t before = Inode(path);
  ASSERT_EQ(update(1, "b", "R"), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(2) + record("a", "U") + record("b", "R"));
  EXPECT_EQ(Inode(path), before);
  ASSERT_EQ(update(1, "b", "R"), 1);  // no change at all
  EXPECT_EQ(Inode(path), before);
  // A longer status, or any other field, goes through the whole rewrite as before.
  ASSERT_EQ(update(0, "a", "QQ"), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(2) + record("a", "QQ") + record("b", "R"));
  EXPECT_NE(Inode(path), before);
  before = Inode(path);
  ASSERT_EQ(update(1, "c", "R"), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(2) + record("a", "QQ") + record("c", "R"));
  EXPECT_NE(Inode(path), before);
}

}  // namespace

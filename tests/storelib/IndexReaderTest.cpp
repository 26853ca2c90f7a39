// The one-pass reader of every record against GetEmailInfo, index by index: the same records,
// the same fields and the same failures, on sound and on damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storelib/include/OrvaneAPI.h"
#include "storelib/src/IndexFile.h"
#include "tests/storelib/StoreTestSupport.h"

using namespace storetest;
using orvane::storelib::EmailInfoList;
using orvane::storelib::ReadAllEmailInfo;
using orvane::test::FixturePath;
using orvane::test::MakeTempDir;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {

// Builds index files as byte strings and checks that two ways of reading them give one answer. A
// file is a 32-bit record count, then records: a byte length that does not count itself, seven
// NUL-ended strings and two 32-bit numbers. ExpectReadersAgree hands the same bytes to
// ReadAllEmailInfo in memory and to GetEmailInfo through a file on disk, then compares the results
// index by index. So a damaged file needs no expected result of its own: the two readers only have
// to agree.
std::string Record(const std::string& subject, const std::string& storeId, std::int32_t length,
                   const std::string& status = "U") {
  std::string body;
  for (const std::string& s : {subject, std::string("from@example.org"), std::string("2026-01-02 03:04:05"),
                               std::string("2026-01-02 03:05:00"), status, storeId, std::string("uid")}) {
    body += s;
    body.push_back('\0');
  }
  body += Le32(2) + Le32(static_cast<std::uint32_t>(length));
  return Le32(static_cast<std::uint32_t>(body.size())) + body;
}

// GetEmailInfo is given 256-byte buffers, so a text arrives as at most 255 bytes and a NUL, while
// the list keeps it whole: a 300-byte subject is compared on its first 255 bytes.
std::string Cut255(std::string_view s) { return std::string(s.substr(0, 255)); }

// Reads every index the file's count names (and one past it) both ways and compares them.
void ExpectReadersAgree(const std::string& path, const std::string& bytes) {
  WriteFileBytes(path, bytes);
  EmailInfoList list = ReadAllEmailInfo(bytes);
  std::int32_t count = 0;
  if (GetEmailInfoCount(path.c_str(), &count)) {
    // The count comes back signed; the cast lets one with the top bit set compare equal,
    // 0xFFFFFFFE being -2 as an int32_t.
    EXPECT_EQ(static_cast<std::uint32_t>(count), list.recordCount);
  }
  // Indexes past the records the walk reaches all fail, however large the count.
  std::uint64_t last = std::min<std::uint64_t>(list.recordCount, list.records.size() + 3);
  // With 0xFFFFFFFE as the count and two records walked, last is min(4294967294, 5) = 5, so six
  // indexes are tried, not four billion.
  for (std::uint64_t i = 0; i <= last; ++i) {
    SCOPED_TRACE("index " + std::to_string(i));
    char buf[7][256];
    char* p[7];
    for (int k = 0; k < 7; ++k) p[k] = buf[k];
    std::int32_t priority = 0, length = 0;
    // The store id is the last text here, p[6], though Record writes it before the unique id.
    int got = GetEmailInfo(path.c_str(), static_cast<std::uint32_t>(i), &p[0], &priority, &p[1], &p[2], &p[3],
                           &p[4], &p[5], &p[6], &length);
    bool oneReadable = i < list.records.size() && list.records[i].readable;
    ASSERT_EQ(got == 1, oneReadable);
    // The buffers start out uninitialised, so nothing in them may be compared after a failed call.
    if (!oneReadable) continue;
    const auto& r = list.records[i];
    EXPECT_EQ(buf[0], Cut255(r.subject));
    EXPECT_EQ(buf[1], Cut255(r.from));
    EXPECT_EQ(buf[2], Cut255(r.date));
    EXPECT_EQ(buf[3], Cut255(r.received));
    EXPECT_EQ(buf[4], Cut255(r.status));
    EXPECT_EQ(buf[5], Cut255(r.uidl));
    EXPECT_EQ(buf[6], Cut255(r.storeId));
    EXPECT_EQ(priority, r.priority);
    EXPECT_EQ(length, r.length);
  }
}

class IndexReader : public ::testing::Test {
 protected:
  std::string path = MakeTempDir("reader") + "/ovtoc1.dat";
};

TEST_F(IndexReader, ReadsEveryRecordWhole) {
  std::string longSubject(300, 's');
  std::string file = Le32(3) + Record("one", "AAAAAAAAAAAAAAAA", 10) + Record(longSubject, "BBBBBBBBBBBBBBBB", 20, "R") +
                     Record("", "CCCCCCCCCCCCCCCC", 0, "Q");
  EmailInfoList list = ReadAllEmailInfo(file);
  ASSERT_EQ(list.recordCount, 3u);
  ASSERT_EQ(list.records.size(), 3u);
  EXPECT_EQ(list.records[0].subject, "one");
  EXPECT_EQ(list.records[1].subject, longSubject);  // no 255-byte cut
  EXPECT_EQ(list.records[1].status, "R");
  EXPECT_EQ(list.records[1].storeId, "BBBBBBBBBBBBBBBB");
  EXPECT_EQ(list.records[1].uidl, "uid");
  EXPECT_EQ(list.records[1].priority, 2);
  EXPECT_EQ(list.records[1].length, 20);
  EXPECT_EQ(list.records[2].status, "Q");
  ExpectReadersAgree(path, file);
}

TEST_F(IndexReader, AgreesWithGetEmailInfoOnTheFixtures) {
  for (const char* name : {"storelib/index-two-records.dat", "storelib/index-count-beyond-records.dat"}) {
    SCOPED_TRACE(name);
    ExpectReadersAgree(path, ReadFileBytes(FixturePath(name)));
  }
  // Count 3 with two records: the third fails both ways.
  EmailInfoList list = ReadAllEmailInfo(ReadFileBytes(FixturePath("storelib/index-count-beyond-records.dat")));
  EXPECT_EQ(list.recordCount, 3u);
  EXPECT_EQ(list.records.size(), 2u);
}

TEST_F(IndexReader, AgreesWithGetEmailInfoOnDamagedFiles) {
  std::string a = Record("a", "AAAAAAAAAAAAAAAA", 1), b = Record("b", "BBBBBBBBBBBBBBBB", 2),
              c = Record("c", "CCCCCCCCCCCCCCCC", 3);
  std::string three = Le32(3) + a + b + c;
  std::string pastEnd = three;  // the middle record's length reaches past the end
  // The second record's length sits at 4 + 94 = 98. Added in 32 bits, 102 + 0xFFFFFFF0 wraps to
  // 86, back inside the file, so a bounds check on such a sum would pass.
  pastEnd.replace(4 + a.size(), 4, Le32(0xFFFFFFF0u));
  std::string shortLength = three;  // a length that stops inside the next record
  // Stepping by this length puts the second record at 4 + 4 + 5 = 13, in the middle of the first
  // one's own sender.
  shortLength.replace(4, 4, Le32(5));
  std::string fieldsUnended = Le32(2) + Le32(3) + std::string("abc") + b;  // record 0's strings run into record 1
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"count far beyond the records", Le32(0xFFFFFFFEu) + a + b},
      {"count of zero with records", Le32(0) + a},
      {"a length past the end", pastEnd},
      {"a length shorter than its fields", shortLength},
      {"fields that run into the next record", fieldsUnended},
      {"trailing bytes after the last record", three + "\x05xyz"},
      {"only the count", Le32(1)},
      {"three bytes", std::string("\x01\x00\x00", 3)},
      {"empty", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ExpectReadersAgree(path, k.file);
  }
  // Cut at every byte.
  for (std::size_t cut = 0; cut <= three.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ExpectReadersAgree(path, three.substr(0, cut));
  }
}

}  // namespace

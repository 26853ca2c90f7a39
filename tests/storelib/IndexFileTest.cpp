// The index file through the exported functions: byte-exact files, the failure table, damaged
// files (every failure leaves the file as it was).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "storelib/include/OrvaneAPI.h"
#include "tests/storelib/StoreTestSupport.h"

using namespace storetest;
using orvane::test::FixturePath;
using orvane::test::MakeTempDir;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {

// Members are in disk order, which the positional initializers of kFirst and kSecond rely on. The
// store id comes before the uidl here, but the exported functions take them the other way round.
struct Entry {
  std::string subject, from, date, received, status, storeId, uidl;
  std::int32_t priority = 0;
  std::int32_t length = 0;
};

// One record in disk order: RecordLength, the seven strings (StoreId before Uidl), Priority, Length.
std::string Record(const Entry& e) {
  // Builds the bytes without calling the library, so comparing a file with it is an independent
  // check of the format.
  std::string body;
  for (const std::string* s : {&e.subject, &e.from, &e.date, &e.received, &e.status, &e.storeId, &e.uidl}) {
    body += *s;
    body.push_back('\0');
  }
  // The cast to unsigned keeps the bit pattern of negative values: -1 is written as FF FF FF FF.
  body += Le32(static_cast<std::uint32_t>(e.priority)) + Le32(static_cast<std::uint32_t>(e.length));
  // The length counts the body but not its own four bytes. kFirst has 78 characters, 7 NULs and 8
  // integer bytes, so its length is 93 and the record takes 97 bytes.
  return Le32(static_cast<std::uint32_t>(body.size())) + body;
}

// Passes the uidl before the store id, as the exported signature wants, although Entry and the
// disk hold them in the opposite order.
int Add(const std::string& path, const Entry& e) {
  return AddEmailInfo(path.c_str(), e.subject.c_str(), e.priority, e.from.c_str(), e.date.c_str(),
                      e.received.c_str(), e.status.c_str(), e.uidl.c_str(), e.storeId.c_str(), e.length);
}

// Swaps uidl and store id in the same way as Add.
int Update(const std::string& path, std::uint32_t index, const Entry& e) {
  return UpdateEmailInfo(path.c_str(), index, e.subject.c_str(), e.priority, e.from.c_str(),
                         e.date.c_str(), e.received.c_str(), e.status.c_str(), e.uidl.c_str(),
                         e.storeId.c_str(), e.length);
}

// 256-byte output buffers with a canary byte behind each.
struct Outputs {
  // Must not be copied: ptr points into this object's own buffers, and a copy's pointers would
  // still lead to the original.
  char buf[7][257];
  // The function takes the address of each pointer, so a test can set one slot to null and leave
  // the others in use.
  char* ptr[7];
  // -7 marks an integer that was not written; no test stores that value through this fixture.
  std::int32_t priority = -7;
  std::int32_t length = -7;
  Outputs() {
    // The fill holds no NUL, so the string accessors below may be used only on a field that a call
    // has written and terminated.
    std::memset(buf, '#', sizeof buf);
    for (int i = 0; i < 7; ++i) ptr[i] = buf[i];
  }
  // Slots follow the argument order of GetEmailInfo, with the uidl in 5 and the store id in 6, and
  // the two integers go in between.
  int Get(const std::string& path, std::uint32_t index) {
    return GetEmailInfo(path.c_str(), index, &ptr[0], &priority, &ptr[1], &ptr[2], &ptr[3], &ptr[4],
                        &ptr[5], &ptr[6], &length);
  }
  std::string subject() const { return buf[0]; }
  std::string from() const { return buf[1]; }
  std::string date() const { return buf[2]; }
  std::string received() const { return buf[3]; }
  std::string status() const { return buf[4]; }
  std::string uidl() const { return buf[5]; }
  std::string storeId() const { return buf[6]; }
  // Looks at all 7 * 257 bytes, canaries included, and at both integers, so one stray write is
  // enough to make it false.
  bool Untouched() const {
    for (const auto& b : buf)
      for (char c : b)
        if (c != '#') return false;
    return priority == -7 && length == -7;
  }
};

// These two records take 97 and 98 bytes on disk. Several tests below work out offsets from their
// sizes.
const Entry kFirst{"Hello", "ann@example.org", "2026-12-15 10:00:00", "2026-12-15 10:05:00", "U",
                   "ABCDEFGHIJKLMNOP", "u-1", 2, 1234};
// The empty uidl makes sure that a record ending in an empty string is covered too.
const Entry kSecond{"Re: Hello", "bob@example.org", "2026-12-15 11:00:00", "2026-12-15 11:01:00",
                    "R", "QRSTUVWXYZabcdef", "", 3, 99};

class IndexFile : public ::testing::Test {
 protected:
  std::string dir = MakeTempDir("index");
  // Built from dir, so it must be declared after it: members are initialized in order of
  // declaration.
  std::string path = dir + "/ovtoc1.dat";
};

TEST_F(IndexFile, AddToMissingFileCreatesItByteForByte) {
  Outputs none;
  std::int32_t count = -1;
  EXPECT_EQ(GetEmailInfoCount(path.c_str(), &count), 0);
  // A failed count leaves the caller's variable alone.
  EXPECT_EQ(count, -1);

  ASSERT_EQ(Add(path, kFirst), 1);
  ASSERT_EQ(Add(path, kSecond), 1);
  // The expected file is checked in, written by hand from the format.
  EXPECT_EQ(ToHex(ReadFileBytes(path)), ToHex(ReadFileBytes(FixturePath("storelib/index-two-records.dat"))));
  // Also ties the Record helper to the hand-written fixture, which lets the other tests build
  // their expected files with it.
  EXPECT_EQ(ReadFileBytes(path), Le32(2) + Record(kFirst) + Record(kSecond));

  ASSERT_EQ(GetEmailInfoCount(path.c_str(), &count), 1);
  EXPECT_EQ(count, 2);
  Outputs out;
  ASSERT_EQ(out.Get(path, 1), 1);
  EXPECT_EQ(out.subject(), "Re: Hello");
  EXPECT_EQ(out.from(), "bob@example.org");
  EXPECT_EQ(out.date(), "2026-12-15 11:00:00");
  EXPECT_EQ(out.received(), "2026-12-15 11:01:00");
  EXPECT_EQ(out.status(), "R");
  EXPECT_EQ(out.storeId(), "QRSTUVWXYZabcdef");
  EXPECT_EQ(out.uidl(), "");
  EXPECT_EQ(out.priority, 3);
  EXPECT_EQ(out.length, 99);
}

TEST_F(IndexFile, UidlAndStoreIdNeverTradePlaces) {
  Entry e;
  // The two ids differ in length and content, so a swap on writing or on reading changes the
  // result.
  e.uidl = "abc";
  e.storeId = "0123456789ABCDEF";
  ASSERT_EQ(Add(path, e), 1);
  // Sixth string the store id, seventh the uidl.
  EXPECT_EQ(ToHex(ReadFileBytes(path)),
            "01000000"                                  // RecordCount
            "22000000"                                  // RecordLength 16 + 3 + 15
            "0000000000"                                // five empty strings
            "3031323334353637383941424344454600"        // StoreId
            "61626300"                                  // Uidl
            "00000000" "00000000");
  Outputs out;
  ASSERT_EQ(out.Get(path, 0), 1);
  EXPECT_EQ(out.storeId(), "0123456789ABCDEF");
  EXPECT_EQ(out.uidl(), "abc");
}

TEST_F(IndexFile, EmptyRecordIsNineteenBytes) {
  // Null strings are stored as empty ones. The body is 7 NULs plus 8 integer bytes, 15 or 0F, and
  // the length field in front makes 19.
  ASSERT_EQ(AddEmailInfo(path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(ToHex(ReadFileBytes(path)), "01000000" "0F000000" "00000000000000" "00000000" "00000000");
}

TEST_F(IndexFile, DeletingTheOnlyRecordLeavesACountOfZero) {
  ASSERT_EQ(Add(path, kFirst), 1);
  ASSERT_EQ(DeleteEmailInfo(path.c_str(), 0), 1);
  // The file stays in place with its four count bytes, so counting still succeeds below where a
  // missing file would fail.
  EXPECT_EQ(ReadFileBytes(path), Le32(0));

  std::int32_t count = -1;
  EXPECT_EQ(GetEmailInfoCount(path.c_str(), &count), 1);
  EXPECT_EQ(count, 0);
  Outputs out;
  EXPECT_EQ(out.Get(path, 0), 0);
  EXPECT_TRUE(out.Untouched());

  // An index emptied by deletion takes new records like one that never held any.
  ASSERT_EQ(Add(path, kSecond), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(1) + Record(kSecond));
}

TEST_F(IndexFile, DeleteAndUpdateKeepTheOtherRecords) {
  Entry third = kFirst;
  third.subject = "Third";
  WriteFileBytes(path, Le32(3) + Record(kFirst) + Record(kSecond) + Record(third));

  Entry longer = kSecond;
  // The subject grows from 9 to 40 bytes, so the record gets 31 bytes longer and the third one has
  // to move without being damaged.
  longer.subject = std::string(40, 's');
  ASSERT_EQ(Update(path, 1, longer), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(3) + Record(kFirst) + Record(longer) + Record(third));

  ASSERT_EQ(DeleteEmailInfo(path.c_str(), 0), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(2) + Record(longer) + Record(third));
  // Indexes are positions, not lasting ids: once the first record is gone, the third one is at
  // index 1.
  ASSERT_EQ(DeleteEmailInfo(path.c_str(), 1), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(1) + Record(longer));
}

TEST_F(IndexFile, NullSubjectBufferSkipsOnlyThatField) {
  ASSERT_EQ(Add(path, kFirst), 1);
  Outputs out;
  // The address of the slot is still passed; it is the buffer pointer in it that is null. The last
  // call of this test passes null for the addresses as well.
  out.ptr[0] = nullptr;
  ASSERT_EQ(out.Get(path, 0), 1);
  EXPECT_EQ(out.buf[0][0], '#');
  EXPECT_EQ(out.from(), kFirst.from);
  EXPECT_EQ(out.storeId(), kFirst.storeId);
  EXPECT_EQ(out.length, 1234);

  // NULL pointers themselves, strings and integers alike.
  EXPECT_EQ(GetEmailInfo(path.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr), 1);
}

TEST_F(IndexFile, LongSubjectIsStoredWholeAndReadAs255Bytes) {
  Entry e = kFirst;
  e.subject = std::string(300, 'x');
  ASSERT_EQ(Add(path, e), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(1) + Record(e));
  Outputs out;
  ASSERT_EQ(out.Get(path, 0), 1);
  // The 256-byte buffer takes 255 letters and the terminating NUL, so the last 45 letters are cut
  // off on reading but stay in the file.
  EXPECT_EQ(out.subject(), std::string(255, 'x'));
  EXPECT_EQ(out.buf[0][256], '#');  // nothing past the 256-byte buffer
}

TEST_F(IndexFile, NegativeIntegersAndEmbeddedNulRoundTrip) {
  // The library gets a plain C string, which ends at the first NUL, so "here" is never stored.
  const char subject[] = "cut\0here";
  ASSERT_EQ(AddEmailInfo(path.c_str(), subject, -1, "f", "d", "r", "U", "u", "ABCDEFGHIJKLMNOP", -5), 1);
  Outputs out;
  ASSERT_EQ(out.Get(path, 0), 1);
  EXPECT_EQ(out.subject(), "cut");
  EXPECT_EQ(out.priority, -1);
  EXPECT_EQ(out.length, -5);
}

TEST_F(IndexFile, UpdateOfOverlongLastRecordWritesNothingAfterIt) {
  std::string last = Record(kSecond);
  last.replace(0, 4, Le32(5000));  // claims far more than the file holds
  WriteFileBytes(path, Le32(2) + Record(kFirst) + last);
  ASSERT_EQ(Update(path, 1, kFirst), 1);
  // A claimed length that runs past the end of the file doesn't stop the update of the last
  // record: the new record takes its place and the file ends right behind it.
  EXPECT_EQ(ReadFileBytes(path), Le32(2) + Record(kFirst) + Record(kFirst));
}

TEST_F(IndexFile, IndexAtRecordCountFailsWithoutTouchingOutputs) {
  WriteFileBytes(path, Le32(1) + Record(kFirst));
  Outputs out;
  // With one record index 0 is the only valid one, so 1 is the first that must fail. The largest
  // 32-bit value checks that a position worked out from the index doesn't wrap round to a valid
  // one.
  EXPECT_EQ(out.Get(path, 1), 0);
  EXPECT_TRUE(out.Untouched());
  EXPECT_EQ(out.Get(path, 0xFFFFFFFFu), 0);
  EXPECT_TRUE(out.Untouched());
}

TEST_F(IndexFile, CountLargerThanRecordsPresent) {
  // Checked in: RecordCount 3 with two records.
  std::string damaged = ReadFileBytes(FixturePath("storelib/index-count-beyond-records.dat"));
  // Stops if the fixture and the helper disagree, since the checks below rest on there being
  // exactly two records.
  ASSERT_EQ(damaged, Le32(3) + Record(kFirst) + Record(kSecond));
  WriteFileBytes(path, damaged);
  Outputs out;
  // A count that is too high does no harm to the records that are there.
  ASSERT_EQ(out.Get(path, 1), 1);
  EXPECT_EQ(out.subject(), kSecond.subject);
  Outputs past;
  // Index 2 is below the count of 3, so it is the end of the file and not the count that makes
  // this fail.
  EXPECT_EQ(past.Get(path, 2), 0);
  EXPECT_TRUE(past.Untouched());
  EXPECT_EQ(Update(path, 2, kFirst), 0);
  EXPECT_EQ(DeleteEmailInfo(path.c_str(), 2), 0);
  EXPECT_EQ(ReadFileBytes(path), damaged);
}

// Damaged files: every call fails cleanly and the file stays as it was.
TEST_F(IndexFile, DamagedFilesFailAndStayUnchanged) {
  std::string two = Le32(2) + Record(kFirst) + Record(kSecond);
  std::string hugeFirst = two;
  // Offset 4 is the first record's length field, right behind the count. Finding index 1 means
  // stepping over this record, so a bad length here breaks the walk. As a signed number the value
  // is -16.
  hugeFirst.replace(4, 4, Le32(0xFFFFFFF0u));
  std::string negativeFirst = two;
  // The lowest signed 32-bit value, for a walk that would treat the length as signed and step
  // backwards.
  negativeFirst.replace(4, 4, Le32(0x80000000u));
  struct Case {
    const char* name;
    std::string file;
    // The record to ask for, chosen so that the damage lies in it or on the way to it.
    std::uint32_t index;
  } cases[] = {
      {"target length field cut to 2 bytes", Le32(2) + Record(kFirst) + "\x05\x00", 1},
      {"target length field missing", Le32(2) + Record(kFirst), 1},
      {"record before target reaches past the end", hugeFirst, 1},
      {"negative length before target", negativeFirst, 1},
      {"target strings cut short", Le32(1) + Record(kFirst).substr(0, 20), 0},
      {"Length integer cut short", two.substr(0, two.size() - 2), 1},
      {"only the count", Le32(1), 0},
      {"shorter than the count", std::string("\x01\x00", 2), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, c.file);
    // A new object for each case, so nothing left by an earlier read carries over.
    Outputs out;
    EXPECT_EQ(out.Get(path, c.index), 0);
    EXPECT_EQ(DeleteEmailInfo(path.c_str(), c.index), 0);
    // One comparison after both calls covers the read and the failed delete.
    EXPECT_EQ(ReadFileBytes(path), c.file);
  }
  // Update fails where the walk fails; a target that is merely cut short is still replaced.
  for (const Case& c : {cases[0], cases[1], cases[2], cases[3], cases[6], cases[7]}) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, c.file);
    // These cases break the file before or within the target's length field, so there is no place
    // known where the new record could go.
    EXPECT_EQ(Update(path, c.index, kSecond), 0);
    EXPECT_EQ(ReadFileBytes(path), c.file);
  }
}

TEST_F(IndexFile, HugeTargetLengthIsReadByItsFieldsButNeverCut) {
  std::string file = Le32(2) + Record(kFirst) + Record(kSecond);
  // The offset is 4 + 97 = 101, the second record's length field.
  file.replace(4 + Record(kFirst).size(), 4, Le32(0xFFFFFFFFu));
  WriteFileBytes(path, file);
  Outputs out;
  ASSERT_EQ(out.Get(path, 1), 1);  // the fields themselves end inside the file
  EXPECT_EQ(out.subject(), kSecond.subject);
  EXPECT_EQ(out.length, 99);
  // Reading gets by without the length, but a delete has to know where the record ends, and this
  // length puts the end far outside the file.
  EXPECT_EQ(DeleteEmailInfo(path.c_str(), 1), 0);
  EXPECT_EQ(ReadFileBytes(path), file);
}

TEST_F(IndexFile, PartialReadLeavesEarlierFieldsCopied) {
  WriteFileBytes(path, Le32(1) + Record(kFirst).substr(0, 4 + 6 + 16));  // Subject, From, part of Date
  Outputs out;
  EXPECT_EQ(out.Get(path, 0), 0);
  // Fields are handed out one by one as they are read, so a failed call may still have filled some
  // buffers. Callers can't take a return of 0 to mean that nothing was written.
  EXPECT_EQ(out.subject(), "Hello");
  EXPECT_EQ(out.from(), "ann@example.org");
  // The 4 + 6 + 16 bytes kept are the length field, "Hello" and the sender, each string with its
  // NUL. The file holds no terminated date, so this buffer keeps its fill.
  EXPECT_EQ(out.buf[2][0], '#');
}

TEST_F(IndexFile, TruncatedAtEveryByte) {
  std::string two = Le32(2) + Record(kFirst) + Record(kSecond);
  // Stops one byte short of the full 199, so the second record is incomplete in each round.
  for (std::size_t cut = 0; cut < two.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string file = two.substr(0, cut);
    WriteFileBytes(path, file);
    Outputs out;
    EXPECT_EQ(out.Get(path, 1), 0);
    EXPECT_EQ(DeleteEmailInfo(path.c_str(), 1), 0);
    // Deleting index 0 needs just the count and a whole first record, which is 4 + 97 = 101 bytes:
    // it fails at a cut of 100 and works from 101 on. It comes last because it changes the file
    // when it succeeds.
    EXPECT_EQ(DeleteEmailInfo(path.c_str(), 0), cut >= 4 + Record(kFirst).size() ? 1 : 0);
  }
}

TEST_F(IndexFile, RecordCountOverflowFails) {
  // The count is already the largest 32-bit value, and one more would wrap it to 0 and lose sight
  // of the records.
  std::string full = Le32(0xFFFFFFFFu) + Record(kFirst);
  WriteFileBytes(path, full);
  EXPECT_EQ(Add(path, kSecond), 0);
  EXPECT_EQ(ReadFileBytes(path), full);
}

TEST_F(IndexFile, AddStartsAfreshOnlyOnAMissingOrTooShortFile) {
  WriteFileBytes(path, "\x07\x00\x00");
  ASSERT_EQ(Add(path, kFirst), 1);
  EXPECT_EQ(ReadFileBytes(path), Le32(1) + Record(kFirst));

  // Something that exists but cannot be read as a file is never replaced.
  std::string folder = dir + "/folder.dat";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // A path that exists but gives no contents must not be taken for a missing file, or the folder
  // would be treated as a new index.
  EXPECT_EQ(Add(folder, kFirst), 0);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  std::string fifo = dir + "/fifo.dat";
  // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a blocking
  // open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Add(fifo, kFirst), 0);  // and does not block on it
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A missing folder: nothing to create the file in.
  EXPECT_EQ(Add(dir + "/no/such/ovtoc1.dat", kFirst), 0);
}

TEST_F(IndexFile, NullArgumentsFail) {
  std::int32_t count = 0;
  EXPECT_EQ(GetEmailInfoCount(nullptr, &count), 0);
  // The null outputs are allowed, as an earlier test shows, so the null path alone accounts for
  // this failure.
  EXPECT_EQ(GetEmailInfo(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(AddEmailInfo(nullptr, "s", 0, "f", "d", "r", "U", "u", "i", 0), 0);
  EXPECT_EQ(UpdateEmailInfo(nullptr, 0, "s", 0, "f", "d", "r", "U", "u", "i", 0), 0);
  EXPECT_EQ(DeleteEmailInfo(nullptr, 0), 0);

  WriteFileBytes(path, Le32(1) + Record(kFirst));
  // The file is valid here, so it is the null output that fails: the count is the call's only
  // result and, unlike the outputs of GetEmailInfo, can't be left out.
  EXPECT_EQ(GetEmailInfoCount(path.c_str(), nullptr), 0);
  EXPECT_EQ(GetEmailInfoCount((dir + "/missing.dat").c_str(), &count), 0);
  WriteFileBytes(path, "\x01\x00\x00");
  EXPECT_EQ(GetEmailInfoCount(path.c_str(), &count), 0);
}

}  // namespace

// The mailbox message file: finding a record by store id, copying its text out, cutting it out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storelib/include/OrvaneAPI.h"
#include "tests/storelib/StoreTestSupport.h"

using namespace storetest;
using orvane::test::FixturePath;
using orvane::test::MakeTempDir;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {

// Writes mailbox files by hand, then fetches texts with GetStoredEmail and cuts them out with
// DeleteStoredEmail. A record is 0x05, a 16-byte id, 0x06 and the text, with no length stored, so
// the caller's length decides how much is copied or cut. The line end that Stored adds is not part
// of the text and stays in the file when a delete is given the text's own length.
std::string Stored(const std::string& id, const std::string& text) {
  return "\x05" + id + "\x06" + text + "\r\n";
}

class MailboxFile : public ::testing::Test {
 protected:
  std::string path = MakeTempDir("mailbox") + "/ovmbx1.dat";

  // GetStoredEmail into a buffer of exactly length + 1 bytes; "<0>" when the call fails.
  std::string Get(const std::string& id, std::uint32_t length) {
    // The '#' filling shows whether a failed call wrote anything, and the extra byte is for the
    // closing NUL.
    std::vector<char> buffer(length + 1, '#');
    char* p = buffer.data();
    if (GetStoredEmail(path.c_str(), id.c_str(), length, &p) == 0) {
      EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(length + 1, '#'));
      // A marker of its own, because a zero-length text that is found gives an empty string.
      return "<0>";
    }
    EXPECT_EQ(buffer[length], '\0');
    return std::string(buffer.data(), length);
  }
};

TEST_F(MailboxFile, OneRecordWithItsLineEnd) {
  WriteFileBytes(path, ReadFileBytes(FixturePath("storelib/mailbox-one-record.dat")));
  // That is 1 + 16 + 1 bytes of head, 2 of text and 2 of line end; the delete below takes the
  // first 20.
  ASSERT_EQ(ReadFileBytes(path).size(), 22u);
  EXPECT_EQ(Get("ABCDEFGHIJKLMNOP", 2), "hi");
  ASSERT_EQ(DeleteStoredEmail(path.c_str(), "ABCDEFGHIJKLMNOP", 2), 1);
  EXPECT_EQ(ReadFileBytes(path), "\r\n");
  EXPECT_EQ(Get("ABCDEFGHIJKLMNOP", 0), "<0>");
}

TEST_F(MailboxFile, SearchCases) {
  const std::string a(16, 'A'), b(16, 'B');
  struct Case {
    const char* name;
    std::string file;
    // Passed as a C string, so the closing NUL of a 15-character id is compared with the 16th id
    // byte: it matches a stored NUL but not a 'P'.
    std::string id;
    // Counted from the byte after 0x06. Stored(a, "hi") is 22 bytes with its text at 18, so 4
    // reaches the very end and 5 is one too many.
    std::uint32_t length;
    std::string expected;  // "<0>" for not found
  } cases[] = {
      {"letter case differs", Stored("abcdefghijklmnop", "hi"), "ABCDEFGHIJKLMNOP", 2, "<0>"},
      {"15 characters never match 16 id bytes", Stored("ABCDEFGHIJKLMNOP", "hi"), "ABCDEFGHIJKLMNO", 2, "<0>"},
      {"15 characters match an id ending in NUL", Stored(std::string("ABCDEFGHIJKLMNO\0", 16), "hi"),
       "ABCDEFGHIJKLMNO", 2, "hi"},
      {"17 characters never match", Stored("ABCDEFGHIJKLMNOP", "hi"), "ABCDEFGHIJKLMNOPQ", 2, "<0>"},
      {"lock head passed over", "\x11" "secret\x11" + Stored(a, "text"), a, 4, "text"},
      {"lock head holding a 0x05", "\x11" "se\x05" "cret\x11" + Stored(a, "text"), a, 4, "text"},
      {"stray 0x05 in a text, next record within 17 bytes",
       ReadFileBytes(FixturePath("storelib/mailbox-stray-marker.dat")), b, 5, "hello"},
      {"0x05 near the end before the wanted id", Stored(a, "one") + "\x05" "ABCD", b, 3, "<0>"},
      {"0x05 as the last byte", Stored(a, "one") + "\x05", b, 3, "<0>"},
      {"first of two equal ids", Stored(a, "first") + Stored(a, "other"), a, 5, "first"},
      {"second record", Stored(a, "first") + Stored(b, "second"), b, 6, "second"},
      {"length beyond the end", Stored(a, "hi"), a, 5, "<0>"},
      {"length to the very end", Stored(a, "hi"), a, 4, "hi\r\n"},
      {"length shorter than the text", Stored(a, "hello"), a, 2, "he"},
      {"zero length", Stored(a, "hello"), a, 0, ""},
      {"no text marker anywhere", "\x05" + a + "x", a, 0, "<0>"},
      {"empty file", "", a, 0, "<0>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, c.file);
    EXPECT_EQ(Get(c.id, c.length), c.expected);
    // Runs after Get because it changes the file; both calls have to agree on whether the record
    // is there.
    int deleted = DeleteStoredEmail(path.c_str(), c.id.c_str(), c.length);
    EXPECT_EQ(deleted, c.expected == "<0>" ? 0 : 1);
    if (deleted == 0) {
      EXPECT_EQ(ReadFileBytes(path), c.file);
    }
  }
}

TEST_F(MailboxFile, DeleteCutsOnlyTheFirstOfTwoEqualIds) {
  const std::string a(16, 'A');
  WriteFileBytes(path, "\x11pw\x11" + Stored(a, "first") + Stored(a, "other"));
  ASSERT_EQ(DeleteStoredEmail(path.c_str(), a.c_str(), 5), 1);
  // The cut is 18 + 5 = 23 bytes: the lock head before it, the line end after it and the second
  // record stay.
  EXPECT_EQ(ReadFileBytes(path), "\x11pw\x11\r\n" + Stored(a, "other"));
}

TEST_F(MailboxFile, ShortLengthLeavesTheRestOfTheTextBehind) {
  const std::string a(16, 'A'), b(16, 'B');
  WriteFileBytes(path, Stored(a, "hello") + Stored(b, "world"));
  ASSERT_EQ(DeleteStoredEmail(path.c_str(), a.c_str(), 2), 1);
  EXPECT_EQ(ReadFileBytes(path), "llo\r\n" + Stored(b, "world"));
  EXPECT_EQ(Get(b, 5), "world");
}

TEST_F(MailboxFile, NullArgumentsAndMissingFileFail) {
  // With this record in place, the calls below that pass its id fail for their null pointer, not
  // for want of a record.
  WriteFileBytes(path, Stored(std::string(16, 'A'), "hi"));
  char buffer[8];
  char* p = buffer;
  char* none = nullptr;
  EXPECT_EQ(GetStoredEmail(nullptr, "A", 2, &p), 0);
  EXPECT_EQ(GetStoredEmail(path.c_str(), nullptr, 2, &p), 0);
  EXPECT_EQ(GetStoredEmail(path.c_str(), "AAAAAAAAAAAAAAAA", 2, nullptr), 0);
  EXPECT_EQ(GetStoredEmail(path.c_str(), "AAAAAAAAAAAAAAAA", 2, &none), 0);
  EXPECT_EQ(DeleteStoredEmail(nullptr, "A", 2), 0);
  EXPECT_EQ(DeleteStoredEmail(path.c_str(), nullptr, 2), 0);
  std::string missing = path + ".missing";
  EXPECT_EQ(GetStoredEmail(missing.c_str(), "AAAAAAAAAAAAAAAA", 2, &p), 0);
  EXPECT_EQ(DeleteStoredEmail(missing.c_str(), "AAAAAAAAAAAAAAAA", 2), 0);
  EXPECT_FALSE(Exists(missing));
}

// Stray 0x05 bytes everywhere: each search ends cleanly and the wanted record is still found.
TEST_F(MailboxFile, StrayMarkersAtEveryOffset) {
  const std::string a(16, 'A');
  const std::string tail = Stored(a, "target");
  for (std::size_t n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    std::string junk(n, 'j');
    // For n above 0 a stray byte lies one to three bytes before the real head: with n = 4 they are
    // at 0 and 3, the head at 4. A search that skipped 18 bytes after a false start would miss it.
    for (std::size_t i = 0; i < n; i += 3) junk[i] = '\x05';
    WriteFileBytes(path, junk + tail);
    EXPECT_EQ(Get(a, 6), "target");
    WriteFileBytes(path, tail + junk);
    EXPECT_EQ(Get(a, 6), "target");
    // No record has this id, so the search has to get past every stray byte, including those with
    // too little file after them to hold a head.
    EXPECT_EQ(Get(std::string(16, 'Z'), 1), "<0>");
  }
}

}  // namespace

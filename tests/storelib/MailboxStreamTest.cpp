// A mailbox file bigger than the piece the library reads at a time: a record head that
// straddles two pieces, and a stray start byte just before one, are found and cut as in a small
// file; the rewrite keeps every other byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storelib/include/OrvaneAPI.h"
#include "tests/storelib/StoreTestSupport.h"

using orvane::test::MakeTempDir;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {

constexpr std::size_t kPiece = std::size_t(1) << 20;

TEST(MailboxStream, RecordsAroundTheEdgeOfAPiece) {
  const std::string path = MakeTempDir("mailbox") + "/ovmbx1.dat";
  const std::string id = "ABCDEFGHIJKLMNOP", text = "the text";
  const std::string record = "\x05" + id + "\x06" + text;
  for (std::size_t start : {kPiece - 40, kPiece - 19, kPiece - 18, kPiece - 17, kPiece - 16, kPiece - 9, kPiece - 1,
                            kPiece, kPiece + 1}) {
    for (bool stray : {false, true}) {
      SCOPED_TRACE("record at " + std::to_string(start) + (stray ? " after a stray 0x05" : ""));
      std::string before(start, 'z');
      // A start byte that opens no record, a few bytes before the real one.
      if (stray) before[start - 3] = '\x05';
      const std::string file = before + record + "\r\n" + std::string(100, 'q');
      WriteFileBytes(path, file);
      std::vector<char> buffer(text.size() + 1, '#');
      char* p = buffer.data();
      ASSERT_EQ(GetStoredEmail(path.c_str(), id.c_str(), std::uint32_t(text.size()), &p), 1);
      EXPECT_EQ(std::string(buffer.data()), text);
      ASSERT_EQ(DeleteStoredEmail(path.c_str(), id.c_str(), std::uint32_t(text.size())), 1);
      EXPECT_EQ(ReadFileBytes(path), before + "\r\n" + std::string(100, 'q'));
    }
  }
}

// A start byte among the last 17 bytes of a piece, with more file after it, is no end.
TEST(MailboxStream, AStartByteNearTheEndOfAPieceIsNotTheEndOfTheFile) {
  const std::string path = MakeTempDir("mailbox") + "/ovmbx1.dat";
  std::string file(kPiece, 'z');
  file[kPiece - 5] = '\x05';
  file += "\x05" "ABCDEFGHIJKLMNOP" "\x06" "xy\r\n";
  WriteFileBytes(path, file);
  char buffer[3];
  char* p = buffer;
  ASSERT_EQ(GetStoredEmail(path.c_str(), "ABCDEFGHIJKLMNOP", 2, &p), 1);
  EXPECT_EQ(std::string(buffer, 2), "xy");
}

}  // namespace

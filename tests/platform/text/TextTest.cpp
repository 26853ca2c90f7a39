#include <gtest/gtest.h>

#include "platform/text/Text.h"

using namespace platform::text;

TEST(Text, Utf8RoundTripsAndCp1252Fallback) {
  EXPECT_EQ(FromQString(ToQString("h\xC3\xA9llo")), "h\xC3\xA9llo");
  // Not UTF-8: every byte goes through Windows-1252.
  QString q = ToQString("\x80 \xE9");
  EXPECT_EQ(q.size(), 3);
  EXPECT_EQ(q[0].unicode(), 0x20AC);
  EXPECT_EQ(q[2].unicode(), 0xE9);
}

TEST(Text, PositionMapping) {
  // "a" + e-acute (2 bytes) + U+1F600 (4 bytes, 2 UTF-16 units) + "b"
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80" "b";
  struct { std::size_t byte; qsizetype qt; } cases[] = {{0, 0}, {1, 1}, {3, 2}, {7, 4}, {8, 5}};
  for (auto c : cases) {
    EXPECT_EQ(QtIndexFromBytePos(s, c.byte), c.qt) << c.byte;
    EXPECT_EQ(BytePosFromQtIndex(s, c.qt), c.byte) << c.qt;
  }
  EXPECT_EQ(QtIndexFromBytePos(s, 2), 1);  // inside a character rounds down
  EXPECT_EQ(QtIndexFromBytePos(s, 99), 5);
}

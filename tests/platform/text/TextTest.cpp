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

// Letter case ignored for every letter, one character for one; what a hit takes of the text is
// counted in the text's own bytes.
TEST(Text, FindIgnoringCase) {
  using platform::text::FindIgnoringCase;
  struct Case {
    std::string text, words;
    std::size_t start, length;
  };
  const std::size_t none = std::string_view::npos;
  const Case cases[] = {
      {"Merci, Fran\xC3\xA7ois", "FRAN\xC3\x87OIS", 7, 9},
      {"abc", "", 0, 0},
      {"abc", "abcd", none, 0},
      {"x ABC abc", "abc", 2, 3},
      {"\xE2\x84\xAA" "elvin", "kelvin", 0, 8},        // the Kelvin sign folds to k
      {"kelvin", "\xE2\x84\xAA" "ELVIN", 0, 6},        // and k to the same
      {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCF\x83\xCE\x9F", 0, 4},  // Greek
      {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD0\xA0\xD0\x98", 0, 6},          // Cyrillic
      {"a\xE9" "b \xE9" "B", "\xE9" "b", 1, 2},         // bytes that are no UTF-8 stand for themselves
      {"caf\xC3\xA9", "CAF\xE9", none, 0},              // ... and are no character
      {"stra\xC3\x9F" "e", "STRASSE", none, 0},         // one character for one: no ss for the sharp s
  };
  for (const Case& c : cases) {
    auto hit = FindIgnoringCase(c.text, c.words);
    EXPECT_EQ(hit.start, c.start) << c.text << " / " << c.words;
    if (c.start != none) EXPECT_EQ(hit.length, c.length) << c.text << " / " << c.words;
  }
}

TEST(Text, Utf8FromCharset) {
  using platform::text::Utf8FromCharset;
  EXPECT_EQ(Utf8FromCharset("Za\xBF\xF3\xB3\xE6", "iso-8859-2"), "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87");
  EXPECT_EQ(Utf8FromCharset("\xF0\xD2\xC9", "KOI8-R"), "\xD0\x9F\xD1\x80\xD0\xB8");
  EXPECT_EQ(Utf8FromCharset(std::string("\xFF\xFEH\0i\0", 6), "UTF-16"), "Hi");
  EXPECT_EQ(Utf8FromCharset("x", "x-no-such-set"), std::nullopt);
}

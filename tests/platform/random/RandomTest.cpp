#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/random/Random.h"

using namespace platform::random;

TEST(Random, SystemBytesDiffer) {
  std::string a = RandomBytes(32), b = RandomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RandomBytes(0), "");
  // Large requests are filled completely (getrandom may return less per call).
  std::string big = RandomBytes(1 << 20);
  EXPECT_EQ(big.size(), 1u << 20);
  EXPECT_NE(big.find_first_not_of('\0', big.size() - 64), std::string::npos);
}

TEST(Random, BelowCoversTheRangeEvenly) {
  // The 64-character alphabet of store identifiers: every character about equally often.
  constexpr int kBuckets = 64, kDraws = 64000;
  std::vector<int> counts(kBuckets);
  for (int i = 0; i < kDraws; ++i) {
    std::uint32_t v = RandomBelow(kBuckets);
    ASSERT_LT(v, static_cast<std::uint32_t>(kBuckets));
    ++counts[v];
  }
  for (int c : counts) {  // expected 1000, standard deviation about 31
    EXPECT_GT(c, 800);
    EXPECT_LT(c, 1200);
  }
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 10000; ++i) seen.insert(RandomBelow(255));
  EXPECT_EQ(seen.size(), 255u);  // the full range, 0 to 254
  EXPECT_EQ(RandomBelow(1), 0u);
}

TEST(Random, SeededGeneratorRepeatsItsSequence) {
  SeededGenerator a(42), b(42), c(43);
  std::vector<std::uint32_t> sa, sb, sc;
  for (int i = 0; i < 16; ++i) {
    sa.push_back(a.Below(1000));
    sb.push_back(b.Below(1000));
    sc.push_back(c.Below(1000));
  }
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
  for (int i = 0; i < 1000; ++i) {
    double d = a.NextDouble();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
}

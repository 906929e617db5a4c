/*
 * Checks the pair sort and the greatest-common-divisor helper. One sort test uses three
 * hand-written pairs; the other compares generated arrays with std::stable_sort under PairLess, so
 * the expected order doesn't come from the code under test. The generator's seed is fixed, so a
 * failure repeats on the next run.
 */
#include "render/draw/r_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool PairLess(const GfxSortPair& a, const GfxSortPair& b) {
  return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}

TEST(SortPairsTest, OrdersByHighWordThenLowWord) {
  // The first initializer is the low word: {9, 0} has hi 0 and goes first although its lo is the
  // largest, then the two pairs with hi 1 follow by lo.
  GfxSortPair pairs[] = {{5, 1}, {9, 0}, {2, 1}};
  R_SortPairs(pairs, 3);
  EXPECT_EQ(pairs[0].hi, 0u);
  EXPECT_EQ(pairs[0].lo, 9u);
  EXPECT_EQ(pairs[1].hi, 1u);
  EXPECT_EQ(pairs[1].lo, 2u);
  EXPECT_EQ(pairs[2].hi, 1u);
  EXPECT_EQ(pairs[2].lo, 5u);
}

TEST(SortPairsTest, MatchesAnIndependentSortAcrossSizesAndShapes) {
  // Sizes on both sides of the small-range cut, with many equal keys and unsigned extremes.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int count : {0, 1, 2, 8, 9, 10, 17, 100, 1000, 16384}) {
    for (int shape = 0; shape < 4; shape++) {
      std::vector<GfxSortPair> pairs(static_cast<size_t>(count));
      for (int i = 0; i < count; i++) {
        uint64_t r = next();
        switch (shape) {
          case 0: pairs[i] = {r, next()}; break;
          // A hi of ~0 must sort after 0; a signed comparison would read it as -1 and put it
          // first.
          case 1: pairs[i] = {r % 3, r % 2 ? ~0ull : 0}; break;                   // few keys
          case 2: pairs[i] = {static_cast<uint64_t>(i), 7}; break;                // sorted
          default: pairs[i] = {0, static_cast<uint64_t>(count - i)}; break;       // reversed
        }
      }
      std::vector<GfxSortPair> expected = pairs;
      std::stable_sort(expected.begin(), expected.end(), PairLess);
      R_SortPairsAscending(pairs.data(), count);
      for (int i = 0; i < count; i++) {
        ASSERT_EQ(pairs[i].hi, expected[i].hi) << count << " shape " << shape << " at " << i;
        ASSERT_EQ(pairs[i].lo, expected[i].lo) << count << " shape " << shape << " at " << i;
      }
    }
  }
}

TEST(GcdTest, EuclidEitherOrder) {
  struct Case {
    int a, b, gcd;
  };
  // A zero operand on either side is expected to give 0, not the other operand.
  for (Case c : {Case{18, 12, 6}, Case{12, 18, 6}, Case{7, 5, 1}, Case{9, 9, 9}, Case{5, 0, 0},
                 Case{0, 5, 0}, Case{1, 1000, 1}}) {
    EXPECT_EQ(R_Gcd(c.a, c.b), c.gcd) << c.a << "," << c.b;
  }
}

}  // namespace

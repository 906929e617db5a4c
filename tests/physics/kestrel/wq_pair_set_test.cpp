#include "physics/kestrel/wq_pair_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "kestrel_test.h"

namespace {

class WqPairSetTest : public KestrelTest {
 protected:
  void TearDown() override {
    wqPairSet_Destroy(&set);
    KestrelTest::TearDown();
  }
  wqPairSet set = {};
};

TEST_F(WqPairSetTest, APairIsFoundInEitherOrderUntilItIsRemoved) {
  EXPECT_FALSE(wqPairSet_Contains(&set, 1, 2)) << "an empty set";
  wqPairSet_Add(&set, 7, 3);
  EXPECT_TRUE(wqPairSet_Contains(&set, 3, 7));
  EXPECT_TRUE(wqPairSet_Contains(&set, 7, 3));
  EXPECT_FALSE(wqPairSet_Contains(&set, 7, 4));
  EXPECT_FALSE(wqPairSet_Contains(&set, 3, 3));
  wqPairSet_Remove(&set, 3, 8);  // absent: nothing changes
  EXPECT_EQ(set.count, 1);
  wqPairSet_Remove(&set, 3, 7);
  EXPECT_FALSE(wqPairSet_Contains(&set, 7, 3));
  EXPECT_EQ(set.count, 0);
}

// Pairs made and ended in random order, many more than the first slots hold, against a
// std::set: runs of colliding keys are cut anywhere by removals, the set grows, and every
// pair still listed must be found and every ended one not.
TEST_F(WqPairSetTest, MadeAndEndedPairsAgreeWithAReferenceSet) {
  std::mt19937 rng(5);
  std::set<std::pair<int32_t, int32_t>> live;
  for (int op = 0; op < 20000; op++) {
    int32_t a = int32_t(rng() % 300), b = int32_t(rng() % 300);
    if (a == b) continue;
    std::pair<int32_t, int32_t> key{std::min(a, b), std::max(a, b)};
    bool listed = live.count(key) != 0;
    ASSERT_EQ(wqPairSet_Contains(&set, a, b), listed) << "pair " << a << " " << b << " at " << op;
    // Grow to about 2000 pairs, then make and end them alike.
    bool add = live.size() < 2000 ? rng() % 4 != 0 : rng() % 2 != 0;
    if (!listed && add) {
      wqPairSet_Add(&set, a, b);
      live.insert(key);
    } else if (listed && !add) {
      wqPairSet_Remove(&set, b, a);
      live.erase(key);
    }
    ASSERT_EQ(set.count, int32_t(live.size()));
  }
  EXPECT_GE(set.slots, 2 * set.count);
  int32_t found = 0;
  for (int32_t a = 0; a < 300; a++) {
    for (int32_t b = a + 1; b < 300; b++) {
      bool listed = live.count({a, b}) != 0;
      ASSERT_EQ(wqPairSet_Contains(&set, b, a), listed) << "pair " << a << " " << b;
      found += listed;
    }
  }
  EXPECT_EQ(found, int32_t(live.size()));
}

}  // namespace

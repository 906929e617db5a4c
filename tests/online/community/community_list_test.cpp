// When a list's cards are fetched again around its selection: a new size, or a selection 6 or
// more rows (the shorter way round) from the last centre.

#include <gtest/gtest.h>

#include "online/community/community_list.h"

namespace {

TEST(CommunityListPrefetchTest, OnlyASixRowMoveOrANewSizeRequeues) {
  struct Case {
    int centre, size;  // the last prefetch
    int selected, count;
    bool again;
  };
  const Case cases[] = {
      {-1, -1, 0, 50, true},   // never prefetched
      {10, 50, 15, 50, false}, // 5 rows on
      {10, 50, 16, 50, true},  // 6 rows on
      {10, 50, 5, 50, false},  // 5 rows back
      {10, 50, 4, 50, true},   // 6 rows back
      {2, 50, 47, 50, false},  // 5 rows back, round the end
      {2, 50, 46, 50, true},   // 6 rows back, round the end
      {10, 50, 10, 51, true},  // the list grew
      {10, 50, 50, 50, false}, // no such row
      {10, 50, 0, 0, false},   // an empty list
  };
  for (const Case& c : cases) {
    CommunityPrefetch last{c.centre, c.size};
    EXPECT_EQ(CommunityList_ShouldPrefetch(&last, c.selected, c.count), c.again)
        << c.centre << "/" << c.size << " -> " << c.selected << "/" << c.count;
    if (c.again) {
      EXPECT_EQ(last.centre, c.selected);
      EXPECT_EQ(last.size, c.count);
    } else {
      EXPECT_EQ(last.centre, c.centre);
    }
  }
}

}  // namespace

/*
 * Checks that sorting and rotating a world's surface records carries the bounds records and index
 * lists along with them, and that a changed setting is reported once. The world tests fill the
 * fixture's vectors through Build, which registers a world of raw pointers into them. The sort and
 * rotate calls take no world argument and work on the registered one. Surfaces carry their
 * starting index as id, so a test reads the new order by comparing ids with positions.
 */
#include "render/draw/r_world_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"

namespace {

TEST(TakeModifiedTest, AChangeIsTakenOnce) {
  Sys_InitMainThread();
  Dvar_Shutdown();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Dvar* dvar = Dvar_RegisterBool(0x3AA3AC7C, "", false, 64);
  // Gives a known starting state, whatever registration leaves in the modified flag.
  Dvar_ClearModified(dvar);
  EXPECT_FALSE(Dvar_TakeModified(dvar));
  Dvar_SetBool(dvar, true);
  EXPECT_TRUE(Dvar_TakeModified(dvar));
  EXPECT_FALSE(Dvar_TakeModified(dvar));
  EXPECT_TRUE(Dvar_GetBool(dvar));  // the value stays
  EXPECT_FALSE(Dvar_TakeModified(nullptr));
  Dvar_Shutdown();
}

// A world of surfaces that carry their key and their original index; bounds records carry the
// index too, so that a bounds record left behind shows.
struct TestSurface {
  uint8_t sortByte;
  uint32_t lightSet;
  uint16_t sortIndex;
  uint32_t id;
};
struct TestBounds {
  uint32_t id;
  float extent;
};

// The comparison runs in this field order: sort byte first, then light set, then sort index.
GfxSurfaceOrderKey TestKey(const uint8_t* record) {
  TestSurface s;
  memcpy(&s, record, sizeof(s));
  return {s.sortByte, s.lightSet, s.sortIndex};
}

class WorldOrderTest : public ::testing::Test {
 protected:
  // Clears the whole world, so optional fields such as ranges and index lists must be set after
  // this call. That still works because the registered pointer is to the member itself. The
  // vectors must not be resized afterwards, or the world's pointers would dangle.
  void Build(const std::vector<TestSurface>& in) {
    surfaces = in;
    bounds.clear();
    for (const TestSurface& s : in) bounds.push_back({s.id, static_cast<float>(s.id)});
    // Filler that no reset entry can hold in the six-surface test, where a reset leaves distance
    // key 0 and indices 0 to 5.
    sortArray.assign(in.size(), {7, 99});
    world = {};
    world.count = static_cast<uint32_t>(in.size());
    world.surfaces = reinterpret_cast<uint8_t*>(surfaces.data());
    world.surfaceSize = sizeof(TestSurface);
    world.bounds = reinterpret_cast<uint8_t*>(bounds.data());
    world.boundsSize = sizeof(TestBounds);
    world.key = TestKey;
    world.sortArray = sortArray.data();
    R_SetWorldSurfaceOrder(&world);
  }
  // The world and its vectors die with the fixture, so the registered pointer must go first.
  void TearDown() override { R_SetWorldSurfaceOrder(nullptr); }
  void ExpectBoundsFollow() {
    for (size_t k = 0; k < surfaces.size(); k++) ASSERT_EQ(bounds[k].id, surfaces[k].id) << k;
  }
  // Draws from few values so that keys repeat: with keys = 1 there are at most 1 * 2 * 3 = 6
  // different keys, and 300 surfaces must tie. The fixed seed repeats the same world on every run.
  static std::vector<TestSurface> Random(int count, int keys, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<TestSurface> out;
    for (int k = 0; k < count; k++) {
      out.push_back({static_cast<uint8_t>(rng() % keys), static_cast<uint32_t>(rng() % 2),
                     static_cast<uint16_t>(rng() % 3), static_cast<uint32_t>(k)});
    }
    return out;
  }

  std::vector<TestSurface> surfaces;
  std::vector<TestBounds> bounds;
  std::vector<GfxSurfaceSortEntry> sortArray;
  GfxWorldSurfaceOrder world;
};

TEST_F(WorldOrderTest, SortIsStableAndMatchesAStableSort) {
  for (int count : {0, 1, 2, 9, 300}) {
    for (int keys : {1, 3, 40}) {
      SCOPED_TRACE(::testing::Message() << count << " surfaces, " << keys << " sort bytes");
      std::vector<TestSurface> in = Random(count, keys, static_cast<uint32_t>(count * 31 + keys));
      std::vector<TestSurface> expected = in;
      std::stable_sort(expected.begin(), expected.end(), [](const TestSurface& a, const TestSurface& b) {
        return std::tie(a.sortByte, a.lightSet, a.sortIndex) < std::tie(b.sortByte, b.lightSet, b.sortIndex);
      });
      Build(in);
      R_SortWorldSurfaces();
      for (int k = 0; k < count; k++) ASSERT_EQ(surfaces[k].id, expected[k].id) << k;
      ExpectBoundsFollow();
    }
  }
}

TEST_F(WorldOrderTest, IndexListsFollowTheirSurfaces) {
  Build(Random(120, 5, 3));
  // Surface 7 is in both lists, so each list's entry has to be updated.
  std::vector<uint32_t> worldList(120), spotA = {7, 0, 119, 64}, spotB = {7};
  std::iota(worldList.begin(), worldList.end(), 0u);
  uint32_t* lists[2] = {spotA.data(), spotB.data()};
  const uint32_t counts[2] = {4, 1};
  world.surfaceIndices = worldList.data();
  world.surfaceIndexCount = 120;
  world.spotLists = lists;
  world.spotListCounts = counts;
  world.spotListCount = 2;
  EXPECT_TRUE(R_SortWorldSurfaces());
  EXPECT_EQ(surfaces[spotB[0]].id, 7u);  // the same record, at its new index
  const uint32_t before[4] = {7, 0, 119, 64};
  for (int k = 0; k < 4; k++) EXPECT_EQ(surfaces[spotA[k]].id, before[k]);
  // The list began as the identity, so entry k must still lead to the surface that started at k.
  for (uint32_t k = 0; k < 120; k++) EXPECT_EQ(surfaces[worldList[k]].id, k);
  EXPECT_FALSE(R_SortWorldSurfaces());  // already in order
}

TEST_F(WorldOrderTest, RangesSortAloneAndTheSortArrayIsReset) {
  std::vector<TestSurface> in = {{5, 0, 0, 0}, {4, 0, 0, 1}, {3, 0, 0, 2}, {2, 0, 0, 3}, {1, 0, 0, 4}, {0, 0, 0, 5}};
  Build(in);
  // Each range is a first index and a count: {1, 3} covers positions 1 to 3, whose sort bytes 4,
  // 3, 2 become 2, 3, 4 and whose ids become 3, 2, 1.
  const GfxWorldSurfaceRange ranges[3] = {{0, 6}, {1, 3}, {5, 9}};  // the last runs past the end
  world.ranges = ranges;
  world.rangeCount = 3;
  R_SortWorldSurfaceRange(1);
  const uint32_t ranged[6] = {0, 3, 2, 1, 4, 5};
  for (int k = 0; k < 6; k++) EXPECT_EQ(surfaces[k].id, ranged[k]) << k;
  R_SortWorldSurfaceRange(2);
  // There are three ranges, so index 3 names none and nothing moves.
  R_SortWorldSurfaceRange(3);
  for (int k = 0; k < 6; k++) EXPECT_EQ(surfaces[k].id, ranged[k]) << k;

  R_OrderWorldSurfaces(1);  // keeps the order
  EXPECT_EQ(surfaces[0].id, 0u);
  for (uint32_t k = 0; k < 6; k++) {
    EXPECT_EQ(sortArray[k].distanceKey, 0);
    EXPECT_EQ(sortArray[k].surfaceIndex, k);
  }
  R_OrderWorldSurfaces(0);
  for (int k = 0; k < 6; k++) EXPECT_EQ(surfaces[k].id, 5u - k);
  ExpectBoundsFollow();
}

TEST_F(WorldOrderTest, RotationMatchesStdRotate) {
  struct Case {
    uint32_t first, middle, last;
  };
  // Covers uneven parts, equal halves, an empty left or right part that moves nothing, and a shift
  // by one. {2, 5, 9} gives 0 1 5 6 7 8 2 3 4 9, with both ends outside the range untouched.
  for (const Case& c : {Case{0, 3, 10}, Case{2, 5, 9}, Case{0, 4, 8}, Case{1, 1, 6}, Case{1, 6, 6}, Case{0, 1, 10}}) {
    std::vector<TestSurface> in;
    for (uint32_t k = 0; k < 10; k++) in.push_back({0, 0, 0, k});
    Build(in);
    std::vector<uint32_t> expected(10);
    std::iota(expected.begin(), expected.end(), 0u);
    std::rotate(expected.begin() + c.first, expected.begin() + c.middle, expected.begin() + c.last);
    R_RotateWorldSurfaces(c.first, c.middle, c.last);
    for (int k = 0; k < 10; k++) EXPECT_EQ(surfaces[k].id, expected[k]) << c.first << "," << c.middle << "," << c.last;
    ExpectBoundsFollow();
  }
}

}  // namespace

// The lobby's map rotation: a cycle plays every map once, the map just played never comes next,
// and removing the chosen map chooses again at once.

#include "playerdata/map_rotation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/math/math_random.h"

namespace {

const MatchRulesMapRotation& Rotation(std::initializer_list<const char*> names) {
  MapRotation_Clear();
  for (const char* name : names) MapRotation_AddMap(name);
  return *MapRotation_GetActive();
}

// Plays the current map and chooses the next, returning the one played.
std::string Play() {
  const std::string played = MapRotation_ChooseNext();
  MapRotation_MarkPlayed();
  return played;
}

class MapRotationTest : public ::testing::Test {
 protected:
  void TearDown() override { MapRotation_Clear(); }
};

}  // namespace

TEST_F(MapRotationTest, EveryMapPlaysOncePerCycleAndNeverTwiceRunning) {
  for (uint32_t seed : {1u, 7u, 12345u}) {
    *Math_GetRandomSeed() = seed;
    const MatchRulesMapRotation& rotation = Rotation({"mp_a", "mp_b", "mp_c"});
    EXPECT_EQ(rotation.current, 0u) << "the first map added is current";
    std::string last;
    for (int cycle = 0; cycle < 8; cycle++) {
      std::set<std::string> seen;
      for (int i = 0; i < 3; i++) {
        const std::string map = Play();
        EXPECT_NE(map, last) << "seed " << seed << " cycle " << cycle;
        seen.insert(map);
        last = map;
      }
      EXPECT_EQ(seen.size(), 3u) << "seed " << seed << " cycle " << cycle;
    }
  }
}

TEST_F(MapRotationTest, OneMapAlwaysPlaysAndNoMapsChooseNothing) {
  Rotation({"mp_only"});
  for (int i = 0; i < 4; i++) EXPECT_EQ(Play(), "mp_only");
  const MatchRulesMapRotation& none = Rotation({});
  EXPECT_EQ(MapRotation_ChooseNext(), nullptr);
  MapRotation_MarkPlayed();
  EXPECT_EQ(none.previous, MAP_ROTATION_NONE);
}

TEST_F(MapRotationTest, RemovingTheCurrentMapChoosesAnotherAtOnce) {
  *Math_GetRandomSeed() = 3;
  const MatchRulesMapRotation& rotation = Rotation({"mp_a", "mp_b", "mp_c"});
  Play();  // mp_a played: previous
  const std::string chosen = MapRotation_ChooseNext();
  MapRotation_RemoveMap(chosen.c_str());
  ASSERT_EQ(rotation.count, 2u);
  ASSERT_LT(rotation.current, 2u);
  EXPECT_NE(rotation.maps[rotation.current].name, chosen);
  // The previous index at or after the removed map no longer points at a moved map.
  EXPECT_TRUE(rotation.previous == MAP_ROTATION_NONE || rotation.previous < rotation.count);
  // A full rotation refuses a seventeenth map.
  Rotation({});
  for (int i = 0; i < MAP_ROTATION_MAX_ENTRIES; i++) {
    EXPECT_EQ(MapRotation_AddMap(("mp_" + std::to_string(i)).c_str()), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(MapRotation_AddMap("mp_more"), MAP_ROTATION_NONE);
}

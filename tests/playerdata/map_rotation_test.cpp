// The lobby's map rotation: a cycle plays every map once, the map just played never comes next,
// and removing the chosen map chooses again at once.

#include "playerdata/map_rotation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/math/math_random.h"

namespace {

MatchRulesMapRotation Rotation(std::initializer_list<const char*> names) {
  MatchRulesMapRotation rotation = {};
  MapRotation_Clear(&rotation);
  for (const char* name : names) MapRotation_Add(&rotation, name);
  return rotation;
}

// Plays the current map and chooses the next, returning the one played.
std::string Play(MatchRulesMapRotation* rotation) {
  const std::string played = MapRotation_PickNext(rotation);
  MapRotation_MarkPlayed(rotation);
  return played;
}

}  // namespace

TEST(MapRotationTest, EveryMapPlaysOncePerCycleAndNeverTwiceRunning) {
  for (uint32_t seed : {1u, 7u, 12345u}) {
    *Math_GetRandomSeed() = seed;
    MatchRulesMapRotation rotation = Rotation({"mp_a", "mp_b", "mp_c"});
    EXPECT_EQ(rotation.current, 0u) << "the first map added is current";
    std::string last;
    for (int cycle = 0; cycle < 8; cycle++) {
      std::set<std::string> seen;
      for (int i = 0; i < 3; i++) {
        const std::string map = Play(&rotation);
        EXPECT_NE(map, last) << "seed " << seed << " cycle " << cycle;
        seen.insert(map);
        last = map;
      }
      EXPECT_EQ(seen.size(), 3u) << "seed " << seed << " cycle " << cycle;
    }
  }
}

TEST(MapRotationTest, OneMapAlwaysPlaysAndNoMapsChooseNothing) {
  MatchRulesMapRotation one = Rotation({"mp_only"});
  for (int i = 0; i < 4; i++) EXPECT_EQ(Play(&one), "mp_only");
  MatchRulesMapRotation none = Rotation({});
  EXPECT_EQ(MapRotation_PickNext(&none), nullptr);
  MapRotation_MarkPlayed(&none);
  EXPECT_EQ(none.previous, MAP_ROTATION_NONE);
}

TEST(MapRotationTest, RemovingTheCurrentMapChoosesAnotherAtOnce) {
  *Math_GetRandomSeed() = 3;
  MatchRulesMapRotation rotation = Rotation({"mp_a", "mp_b", "mp_c"});
  Play(&rotation);                        // mp_a played: previous
  const std::string chosen = MapRotation_PickNext(&rotation);
  MapRotation_Remove(&rotation, chosen.c_str());
  ASSERT_EQ(rotation.count, 2u);
  ASSERT_LT(rotation.current, 2u);
  EXPECT_NE(rotation.maps[rotation.current].name, chosen);
  // The previous index at or after the removed map no longer points at a moved map.
  EXPECT_TRUE(rotation.previous == MAP_ROTATION_NONE || rotation.previous < rotation.count);
  // A full rotation refuses a seventeenth map.
  MatchRulesMapRotation full = Rotation({});
  for (int i = 0; i < MAP_ROTATION_MAX_ENTRIES; i++) {
    EXPECT_EQ(MapRotation_Add(&full, ("mp_" + std::to_string(i)).c_str()), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(MapRotation_Add(&full, "mp_more"), MAP_ROTATION_NONE);
}

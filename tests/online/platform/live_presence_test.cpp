/*
 * Checks that a game type with a variant, and a map name, give fixed presence numbers, and that
 * unknown names and null give 0.
 */
#include "online/platform/live_presence.h"

#include <gtest/gtest.h>

namespace {

// Each variant step adds 12: "ctf" gives 12, 24 and 36 for variants 0, 1 and 2. "wa" and "warx"
// show that the whole name must match.
TEST(LivePresenceTest, GameTypeValues) {
  struct Case {
    const char* gameType;
    int variant;
    uint32_t value;
  } cases[] = {
      {"vlobby", 0, 0}, {"vlobby", 1, 0},  // no row for variant 1
      {"ball", 0, 1},   {"ctf", 0, 12},    {"war", 0, 11}, {"ball", 1, 13}, {"ctf", 1, 24},
      {"war", 2, 35},   {"ctf", 2, 36},    {"sd", 2, 34},
      {"WAR", 0, 0},  // case-sensitive
      {"war", 3, 0},    {"war", -1, 0},    {"", 0, 0},     {"wa", 0, 0},    {"warx", 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Live_GetGameTypePresence(c.gameType, c.variant), c.value) << c.gameType << " " << c.variant;
  EXPECT_EQ(Live_GetGameTypePresence(nullptr, 0), 0u);
}

TEST(LivePresenceTest, MapValuesIgnoreCase) {
  struct Case {
    const char* map;
    uint32_t value;
  } cases[] = {
      {"mp_vlobby_room", 1}, {"mp_crash", 9}, {"MP_CRASH", 9}, {"mp_vacant", 17},
      {"mp_crash_snow", 0},  {"mp_cras", 0},  {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Live_GetMapPresence(c.map), c.value) << c.map;
  EXPECT_EQ(Live_GetMapPresence(nullptr), 0u);
}

}  // namespace

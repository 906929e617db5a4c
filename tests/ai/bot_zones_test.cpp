// The zone map on a row of four zones: who stands where, where a team believes its enemies
// are (and for how long a memory counts), the estimate of a hidden team, the bots' routes and
// the zone search, with the script functions that read and search it.

#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_brain.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_zones.h"
#include "ai/sv_bot.h"
#include "bot_script_fixture.h"
#include "server/server.h"

using namespace gsc_test;

namespace {

constexpr uint32_t GET_ZONE_VALUE = 0x1f7, SET_ZONE_OWNER = 0x1f8, FIND_ZONE = 0x1f9, COVERED_SHARE = 0x1fc;

class BotZoneTest : public BotScriptTest {
 protected:
  // Counter k of the team slot in every zone.
  static std::vector<int> Counter(uint32_t slot, uint32_t k) {
    std::vector<int> out;
    for (uint32_t z = 0; z < kZones; z++) out.push_back(SV_BotGetZoneValue(z, slot, k));
    return out;
  }
  // The bot (team 1) remembers the player: last known on the node, that long ago.
  void Remember(const GameEntity* player, int node, int32_t agoMs) {
    SentientInfo* info = Brain_GetRecord(brain, player->sentient);
    info->lastKnownTime = G_GetLevel()->time - agoMs;
    info->lastKnownNode = &N(node);
  }
};

TEST_F(BotZoneTest, PresenceCountsTheLivingOfEachTeamAndFreeForAllLeavesEveryCounterAtZero) {
  MoveTo(bot, 1);                               // team 1 in zone 0
  GameEntity* mate = Member(1, 1, 0);            // team 1 in zone 0
  Member(2, 2, 6);                               // team 2 in zone 3
  GameEntity* dead = Member(3, 2, 7);            // team 2 in zone 3, dead
  dead->health = 0;
  Member(4, 2, 4)->flags |= 0x4;                 // left out of the map
  (void)mate;
  g_sv.state = SS_GAME;
  SV_BotGlobalFrame();
  EXPECT_EQ(Counter(0, BOT_ZONE_FRIENDS), (std::vector<int>{2, 0, 0, 0})) << "the server step's AI frame rebuilds it";
  EXPECT_EQ(Counter(1, BOT_ZONE_FRIENDS), (std::vector<int>{0, 0, 0, 1})) << "the dead stand nowhere";
  EXPECT_EQ(Counter(0, BOT_ZONE_ENEMIES), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(Counter(1, BOT_ZONE_ENEMIES), (std::vector<int>{2, 0, 0, 0}));

  G_GetLevel()->freeForAll = 1;
  Route({7, 5, 3, 1});
  SV_BotUpdateZones();
  const BotZoneCriterion anyone[] = {{BOT_ZONE_FRIENDS, BOT_ZONE_GREATER, 0}};
  for (uint32_t slot = 0; slot < 2; slot++) {
    for (uint32_t k = 0; k < BOT_ZONE_COUNTERS; k++) EXPECT_EQ(Counter(slot, k), (std::vector<int>(kZones, 0))) << k;
    for (uint32_t z = 0; z < kZones; z++) EXPECT_FALSE(SV_BotZoneMatches(z, slot, anyone, 1));
    EXPECT_EQ(SV_BotFindZone(0, slot, -1, anyone, 1), BOT_ZONE_NONE);
  }
}

// A route from zone 0 through zones 1 and 2 to a point of zone 3: the route's first point (its
// end) counts for none.
TEST_F(BotZoneTest, ARouteRaisesItsTeamsTrafficInEveryZoneItCrossesAndDroppingItLowersThem) {
  MoveTo(bot, 1);
  Route({7, 5, 3, 1});
  SV_BotUpdateZones();
  EXPECT_EQ(Counter(0, BOT_ZONE_TRAFFIC), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(Counter(1, BOT_ZONE_TRAFFIC), (std::vector<int>(kZones, 0)));
  SV_BotClearPathState(brain);
  EXPECT_EQ(Counter(0, BOT_ZONE_TRAFFIC), (std::vector<int>(kZones, 0)));
  Route({7, 5, 3, 1});
  SV_BotAddPathDanger(brain, -1);
  EXPECT_EQ(Counter(0, BOT_ZONE_TRAFFIC), (std::vector<int>(kZones, 0))) << "never below 0";
  SV_BotAddPathDanger(brain, +1);
  SV_BotAddPathDanger(brain, +1);
  EXPECT_EQ(Counter(0, BOT_ZONE_TRAFFIC), (std::vector<int>{2, 2, 2, 0})) << "between rebuilds";
  SV_BotUpdateZones();
  EXPECT_EQ(Counter(0, BOT_ZONE_TRAFFIC), (std::vector<int>{1, 1, 1, 0})) << "rebuilt from the routes";
}

// The player (team 2) stands in zone 3 and a team mate of it in zone 1; the bot (team 1)
// remembers the player at a node of zone 1 (its team present) or of zone 2 (none of it).
TEST_F(BotZoneTest, AMemoryCountsTwoSecondsWhereTheRememberedTeamStandsTenWhereItDoesNot) {
  MoveTo(bot, 0);
  GameEntity* player = Member(1, 2, 6);
  Member(2, 2, 2);
  struct Case {
    int node;
    int32_t agoMs;
    std::vector<int> known;  // counter 2 of team slot 0
  } cases[] = {
      {2, 1000, {0, 1, 0, 0}}, {2, 5000, {0, 0, 0, 0}},   {4, 5000, {0, 0, 1, 0}},
      {4, 9999, {0, 0, 1, 0}}, {4, 10000, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Remember(player, c.node, c.agoMs);
    SV_BotUpdateZones();
    EXPECT_EQ(Counter(0, BOT_ZONE_KNOWN_ENEMIES), c.known) << "node " << c.node << ", " << c.agoMs << " ms";
    EXPECT_EQ(Counter(1, BOT_ZONE_KNOWN_ENEMIES), (std::vector<int>(kZones, 0))) << "team 2 remembers nobody";
  }
}

// Team 2 (the player in zone 3) knows nothing of team 1 (the bot in zone 0): its estimate of
// the hidden bot starts from the empty zone farthest from it, or from a zone team 1 owns.
TEST_F(BotZoneTest, AHiddenTeamIsEstimatedFromTheFarthestEmptyZoneOrFromItsOwnZone) {
  MoveTo(bot, 0);
  Member(1, 2, 6);
  struct Case {
    const char* what;
    int ownedZone;  // by team 1, -1 none
    std::vector<int> estimate;
  } cases[] = {
      {"all hidden, no zone owned: from zone 0 on", -1, {1, 1, 0, 0}},
      {"a zone owned: from it, not from the farthest", 2, {0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    for (uint32_t z = 0; z < kZones; z++) SV_BotSetZoneOwner(z, static_cast<int>(z) == c.ownedZone ? 1 : 0);
    SV_BotUpdateZones();
    EXPECT_EQ(Counter(1, BOT_ZONE_ESTIMATED_ENEMIES), c.estimate) << c.what;
    EXPECT_EQ(Counter(1, BOT_ZONE_KNOWN_ENEMIES), (std::vector<int>(kZones, 0))) << c.what;
  }
}

// Team 1 in zone 0, team 2 in zone 3: the zone functions read and search the map.
TEST_F(BotZoneTest, ScriptsReadAndSearchTheZonesByTeamWord) {
  MoveTo(bot, 0);
  Member(1, 2, 6);
  SV_BotUpdateZones();
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
    int result;  // -1: nothing pushed
  } cases[] = {
      {"axis friends in zone 0", GET_ZONE_VALUE, {I(0), S("axis"), S("ally")}, false, 1},
      {"allies see an enemy there", GET_ZONE_VALUE, {I(0), S("allies"), S("enemy")}, false, 1},
      {"spectator reads the second slot", GET_ZONE_VALUE, {I(3), S("spectator"), S("ally")}, false, 1},
      {"axis has no friend in zone 3", GET_ZONE_VALUE, {I(3), S("axis"), S("ally")}, false, 0},
      {"free is no slot", GET_ZONE_VALUE, {I(0), S("free"), S("ally")}, true, -1},
      {"a word outside the table", GET_ZONE_VALUE, {I(0), S("axis"), S("friend")}, true, -1},
      {"a zone past the last", GET_ZONE_VALUE, {I(4), S("axis"), S("ally")}, true, -1},
      {"a negative zone", GET_ZONE_VALUE, {I(-1), S("axis"), S("ally")}, true, -1},
      {"two arguments", GET_ZONE_VALUE, {I(0), S("axis")}, true, -1},
      {"the nearest zone with an enemy", FIND_ZONE, {I(0), S("axis"), I(-1), S("enemy")}, false, 3},
      {"out of reach of two hops", FIND_ZONE, {I(0), S("axis"), I(2), S("enemy")}, false, -1},
      {"the start zone itself", FIND_ZONE, {I(0), S("axis"), I(0), S("ally"), S(">"), I(0)}, false, 0},
      {"fewer than one friend: the nearest", FIND_ZONE, {I(0), S("axis"), I(-1), S("ally"), S("<"), I(1)}, false, 1},
      {"two criteria", FIND_ZONE, {I(1), S("allies"), I(-1), S("ally"), S("<"), I(1), S("enemy"), S(">"), I(0)},
       false, 0},
      {"a comparison outside its table", FIND_ZONE, {I(0), S("axis"), I(-1), S("ally"), S(">="), I(1)}, true, -1},
      {"a fifth criterion",
       FIND_ZONE,
       {I(0), S("axis"), I(-1), S("ally"), S("enemy"), S("ally"), S("enemy"), S("ally")},
       true,
       -1},
      {"no criterion", FIND_ZONE, {I(0), S("axis"), I(-1)}, true, -1},
      {"covered share of a zone past the last", COVERED_SHARE, {I(4)}, true, -1},
  };
  for (const Case& c : cases) {
    const Result r = CallFunction(c.id, c.args);
    EXPECT_EQ(r.raised, c.raised) << c.what;
    EXPECT_EQ(r.pushed, c.result >= 0) << c.what;
    if (c.result >= 0) {
      EXPECT_EQ(r.Int(), c.result) << c.what;
    }
  }
}

TEST_F(BotZoneTest, TheCoveredShareOfAZoneIsItsNodesWithoutSky) {
  EXPECT_EQ(CallFunction(COVERED_SHARE, {I(1)}).Float(), 1.0f) << "no node of the row is under open sky";
}

TEST_F(BotZoneTest, ScriptsSetAZonesOwnerOnlyWithinTheZones) {
  EXPECT_FALSE(CallFunction(SET_ZONE_OWNER, {I(2), S("allies")}).raised);
  EXPECT_EQ(SV_BotGetZoneOwner(2), 2);
  const Result past = CallFunction(SET_ZONE_OWNER, {I(kZones), S("axis")});
  EXPECT_TRUE(past.raised) << "an index past the zones is refused like the other zone functions'";
  EXPECT_EQ(SV_BotGetZoneOwner(kZones), 0);
  EXPECT_TRUE(CallFunction(SET_ZONE_OWNER, {I(1), S("pirates")}).raised);
  EXPECT_TRUE(CallFunction(SET_ZONE_OWNER, {I(1)}).raised);
  EXPECT_EQ(SV_BotGetZoneOwner(1), 0);
  Path_ShutdownNodes();
  EXPECT_TRUE(CallFunction(SET_ZONE_OWNER, {I(0), S("axis")}).raised) << "no zones";
  EXPECT_TRUE(CallFunction(GET_ZONE_VALUE, {I(0), S("axis"), S("ally")}).raised) << "no zones";
}

}  // namespace

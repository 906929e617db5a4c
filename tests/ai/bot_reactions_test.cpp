// How bot brains react to game events on a started level: threats remembered once per source and
// hidden from, who is told of a death, the script's weapon wish, and what a teleport or the AI
// layer's forgetting leaves of a brain.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/ai_badplace.h"
#include "ai/ai_brain.h"
#include "ai/ai_events.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_reactions.h"
#include "ai/path/path_disconnect.h"
#include "ai/path/path_nodes.h"
#include "ai/sv_bot.h"
#include "bgame/bg_entity_types.h"
#include "bot_fixture.h"
#include "path_graph_fixture.h"

namespace {

// The bot under test and its brain come from the base fixture. This class adds further bots, an
// aircraft as an aerial threat, and ways to read a brain's memories and enemy back.
class BotReactionsTest : public BotLevelTest {
 protected:
  // Another bot client in slot n with its brain.
  BotBrain* OtherBot(int n, uint32_t team, float x) {
    GameEntity* ent = Player(n, team, x, 0);
    g_svs.clients[n].clientKind = SV_CLIENT_KIND_BOT;
    BotBrain* b = BotBrain_ForEntity(ent);
    BotBrain_Init(b, ent);
    return b;
  }
  // A helicopter of team 2 large enough to show on radar, at the height.
  GameEntity* Aircraft(float x, float z) {
    GameEntity* ent = At(x, 0.0f, z);
    ent->s.eType = ET_HELICOPTER;
    ent->box.half[0] = ent->box.half[1] = ent->box.half[2] = 40.0f;
    Sentient_(ent, 2);
    return ent;
  }
  // Every memory of the brain, newest first.
  static std::vector<BotMemory> Memories(BotBrain* b) {
    // The records are copied out, so a list stays as it was read while later calls change the
    // brain. Tests must read again after each reaction.
    std::vector<BotMemory> out;
    BotMemoryIterator it;
    SV_BotMemoryIterInit(&it);
    while (const BotMemory* m = SV_BotMemoryNext(b, 0, 0, &it)) out.push_back(*m);
    return out;
  }
  static GameEntity* EnemyOf(BotBrain* b) { return EntHandle_GetEnt(&b->sentient->enemy); }
  // Outlive the level's tear-down.
  std::unique_ptr<GraphData> graph;
  // graph->data.visBits points into this vector, so it must not be resized or freed while the
  // level uses the graph.
  std::vector<uint8_t> vis;
};

// Three threats from one source come at 0, 9000 and 10001 ms. The first makes a memory, the second
// moves it and the third makes another.
TEST_F(BotReactionsTest, AThreatFromOneGroundSourceWithinTenSecondsOnlyMovesTheMemory) {
  GameEntity* enemy = Player(1, 2, 500, 0);
  SV_BotReactToThreat(true, bot, enemy->sentient);
  std::vector<BotMemory> m = Memories(brain);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].kind, BOT_MEMORY_AVOID_RADIUS_LOS) << "a ground source";
  EXPECT_EQ(m[0].pos[0], 500.0f);
  EXPECT_EQ(m[0].pos2[0], 0.0f) << "where the bot stood";
  EXPECT_EQ(m[0].entNum, 1);
  EXPECT_TRUE(brain->repathFlags & BOT_REPATH_REQUESTED);

  // Cleared so that a replan asked for by the next threat would show.
  brain->repathFlags = 0;
  enemy->currentOrigin[0] = 650.0f;
  SetTime(G_GetLevel()->time + 9000);
  SV_BotReactToThreat(true, bot, enemy->sentient);
  m = Memories(brain);
  ASSERT_EQ(m.size(), 1u) << "no second memory";
  EXPECT_EQ(m[0].pos[0], 650.0f) << "the memory moved with the source";
  EXPECT_EQ(brain->repathFlags & BOT_REPATH_REQUESTED, 0u) << "no replan";

  // The first memory is now 9000 + 1001 = 10001 ms old. The move at 9000 did not renew its age:
  // counted from there it would be 1001 ms old, and the threat would have moved it again.
  SetTime(G_GetLevel()->time + 1001);
  SV_BotReactToThreat(true, bot, enemy->sentient);
  m = Memories(brain);
  ASSERT_EQ(m.size(), 2u) << "the first is over 10 s old";
  EXPECT_EQ(m[1].pos[0], 650.0f) << "the old one stays where it was";
  EXPECT_TRUE(brain->repathFlags & BOT_REPATH_REQUESTED);
}

// Both threats would leave a memory and a replan request if taken. The first fails on the flag
// alone, as the same kind of enemy is remembered in the test above; the second fails on its
// source.
TEST_F(BotReactionsTest, NoThreatIsTakenWhenDisabledOrFromAScriptMoverCarryingNothing) {
  GameEntity* mover = At(300);
  mover->s.eType = ET_SCRIPTMOVER;
  Sentient_(mover, 2);
  GameEntity* enemy = Player(1, 2, 500, 0);
  SV_BotReactToThreat(false, bot, enemy->sentient);
  SV_BotReactToThreat(true, bot, mover->sentient);
  EXPECT_TRUE(Memories(brain).empty());
  EXPECT_EQ(brain->repathFlags & BOT_REPATH_REQUESTED, 0u);
}

// The aircraft is remembered in every case; what varies is whether the bot also starts to hide
// from it. That takes both a free bot, with its old hide over or the enemy dead, and an aircraft
// marked as visible.
TEST_F(BotReactionsTest, AnAircraftIsHiddenFromUnlessTheBotHidesFromALiveEnemyAlready) {
  GameEntity* enemy = Player(1, 2, 500, 0);
  GameEntity* heli = Aircraft(800, 2000);
  const int32_t now = G_GetLevel()->time;
  const struct {
    const char* what;
    bool enemyAlive;
    int32_t hideLeft;  // of the hide from the enemy, -1 none
    bool airborneVisible;
    bool hidesFromAircraft;
  } cases[] = {
      {"hiding from a live enemy", true, 1000, true, false},
      {"the enemy hidden from died", false, 1000, true, true},
      {"the hide ran out", true, -1, true, true},
      {"the hide ends exactly now: still hiding", true, 0, true, false},
      {"not hiding, aircraft not in view", true, -1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one brain and one level time, so the ring is emptied for the count of 1
    // below to mean this case's memory alone.
    SV_BotClearMemory(brain);
    enemy->health = c.enemyAlive ? 100 : 0;
    brain->hideFromEnt = c.hideLeft >= 0 ? enemy->s.number : -1;
    // With 1000 left the hide ends at now + 1000, and with 0 it ends at now, which still counts as
    // hiding. With -1 there is neither an entity nor an end time.
    brain->hideUntil = c.hideLeft >= 0 ? now + c.hideLeft : 0;
    // Differs from the 500 that a hide from the aircraft writes, so an unchanged 400 shows that no
    // new hide began.
    brain->hideRadius = 400.0f;
    // These records are indexed by the sentient's index, while hideFromEnt holds an entity number;
    // the two must not be mixed.
    brain->botRecords[Sentient_GetIndex(heli->sentient)].flags = c.airborneVisible ? BOT_RECORD_AIRBORNE_VISIBLE : 0;
    SV_BotReactToThreat(true, bot, heli->sentient);
    const std::vector<BotMemory> m = Memories(brain);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].kind, BOT_MEMORY_AVOID_LOCATION) << "an aerial source";
    if (c.hidesFromAircraft) {
      EXPECT_EQ(brain->hideFromEnt, heli->s.number);
      EXPECT_EQ(brain->hideRadius, 500.0f);
      EXPECT_EQ(brain->hideUntil, now + 5000);
    } else {
      EXPECT_NE(brain->hideFromEnt, heli->s.number);
      EXPECT_EQ(brain->hideRadius, 400.0f);
    }
  }
}

// All three brains get the victim as enemy, and losing it is the sign of having been told. The
// seen death reaches only the first brain, the general one reaches the blind bot as well, and the
// dead bot keeps its enemy through both.
TEST_F(BotReactionsTest, ADeathIsToldToLivingBrainsOnlyAndTheSeenDeathOnlyToThoseWhoSawIt) {
  GameEntity* victim = Player(1, 2, 600, 0);
  BotBrain* blind = OtherBot(2, 1, 100);
  BotBrain* dead = OtherBot(3, 1, 200);
  dead->ent->health = 0;
  Value(BOT_DV_REACTION_TIME) = 100.0f;
  for (BotBrain* b : {brain, blind, dead}) Sentient_SetEnemy(b->sentient, victim, false);
  Seen(victim, 50, 2000);
  // The victim is still alive while it is made the enemy and seen, and dead by the time the
  // notices go out, as in a real death.
  victim->health = 0;

  SV_BotsNotifyDeathSeen(victim);
  EXPECT_EQ(EnemyOf(brain), nullptr) << "saw it die";
  EXPECT_EQ(EnemyOf(blind), victim) << "never saw it";
  EXPECT_EQ(EnemyOf(dead), victim);

  SV_BotsNotifyDeath(victim);
  EXPECT_EQ(EnemyOf(blind), nullptr);
  EXPECT_EQ(EnemyOf(dead), victim) << "the dead are never told";
}

TEST_F(BotReactionsTest, TheBotThatDiedIsNotToldOfItsOwnDeath) {
  // What the dying bot knows of itself would be forgotten had it been told.
  SentientInfo* self = Info(bot);
  // A time 10 ms back is a marker: it differs both from now and from the 0 that a forgotten record
  // holds.
  self->lastKnownTime = G_GetLevel()->time - 10;
  // The bot is made a witness of itself, so the test for having seen the death would not keep it
  // out; only being the victim does.
  Seen(bot, 10, 2000);
  SV_BotsNotifyDeathSeen(bot);
  SV_BotsNotifyDeath(bot);
  EXPECT_EQ(self->lastKnownTime, G_GetLevel()->time - 10);
}

TEST_F(BotReactionsTest, TheWantedWeaponIsTakenOnlyWhenCarried) {
  PlayerState* ps = &bot->client->ps;
  ps->weapons[4] = 0x0305;
  // The cases build on each other. The first sets 0x0305, the three refusals must leave it
  // standing, and the last clears it with 0, so their order matters. The low byte is the index and
  // the high byte the variant: 0x0205 shares index 5 with the carried 0x0305 and is still refused.
  const struct {
    const char* what;
    WeaponValue weapon;
    bool accepted;
    WeaponValue wanted;
  } cases[] = {
      {"carried", 0x0305, true, 0x0305},
      {"index 0 but not 0", 0x0300, false, 0x0305},
      {"not carried", 0x0306, false, 0x0305},
      {"another variant of the carried index", 0x0205, false, 0x0305},
      {"none", 0, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SV_BotSetWantedWeapon(bot, c.weapon), c.accepted) << c.what;
    EXPECT_EQ(brain->wantedWeapon, c.wanted) << c.what;
  }
  EXPECT_FALSE(SV_BotSetWantedWeapon(At(50), 0x0305)) << "no AI";
}

TEST_F(BotReactionsTest, ForgettingASentientZeroesTheBotsRecordOfItFlagsIncluded) {
  GameEntity* heli = Aircraft(800, 2000);
  GameEntity* other = Player(1, 2, 500, 0);
  const int h = Sentient_GetIndex(heli->sentient), o = Sentient_GetIndex(other->sentient);
  // Both records are filled alike, so the untouched second one proves that only the forgotten
  // sentient's entry is wiped, in the general and in the bot's own table.
  for (int i : {h, o}) {
    brain->sentientInfos[i].awareness = 3.0f;
    brain->sentientInfos[i].flags = 0x1;
    brain->botRecords[i].flags = BOT_RECORD_AIRBORNE_VISIBLE;
  }
  Brain_ForgetSentient(brain, heli->sentient);
  EXPECT_EQ(brain->sentientInfos[h].awareness, 0.0f);
  EXPECT_EQ(brain->sentientInfos[h].flags, 0u);
  EXPECT_EQ(brain->botRecords[h].flags, 0u);
  EXPECT_EQ(brain->sentientInfos[o].awareness, 3.0f) << "only the one forgotten";
  EXPECT_EQ(brain->botRecords[o].flags, BOT_RECORD_AIRBORNE_VISIBLE);
}

// The bot is given one thing of each sort that it could carry over, an enemy, knowledge of it, a
// memory and a goal, and a single reset must clear them all.
TEST_F(BotReactionsTest, ATeleportedBotDropsItsEnemyGoalMemoryAndKnowledge) {
  GameEntity* enemy = Player(1, 2, 500, 0);
  Sentient_SetEnemy(brain->sentient, enemy, false);
  Info(enemy)->lastKnownTime = G_GetLevel()->time;
  brain->sentientInfos[Sentient_GetIndex(enemy->sentient)].awareness = 2.0f;
  const float at[3] = {300, 0, 0};
  SV_BotAddMemory(brain, BOT_MEMORY_KILL, 0, at, nullptr, 1);
  brain->goalKind = BOT_GOAL_WITHIN_RADIUS;
  brain->goalRadius = 64.0f;
  SV_BotResetAfterTeleport(bot);
  EXPECT_EQ(EnemyOf(brain), nullptr);
  EXPECT_EQ(brain->goalKind, BOT_GOAL_NONE);
  EXPECT_TRUE(Memories(brain).empty());
  EXPECT_EQ(Info(enemy)->lastKnownTime, 0);
  EXPECT_EQ(brain->sentientInfos[Sentient_GetIndex(enemy->sentient)].awareness, 0.0f);
}

TEST_F(BotReactionsTest, ARemovedLinkReplansTheRoutesHoldingBothItsEnds) {
  graph = std::make_unique<GraphData>(5, 1);  // nodes 0 - 1 - 2 - 3 - 4
  Path_UseData("mp_test", &graph->data);
  for (size_t i = 0; i < graph->nodes.size(); i++) Path_SpawnNode();
  BotBrain* second = OtherBot(2, 1, 100);
  BotBrain* third = OtherBot(3, 1, 200);
  // A route lists its points from the goal back to the one passed last, which is not among the
  // route's nodes; the route's marks are made as the brain step makes them.
  const auto route = [](BotBrain* b, std::initializer_list<int32_t> nodes) {
    int8_t n = 0;
    for (int32_t node : nodes) b->path.points[n++].nodeNum = node;
    b->path.pointCount = n;
    b->path.origPointCount = n;
    // Cleared so that a request seen later can only come from the removed link.
    b->repathFlags = 0;
    SV_BotMarkPathNodes(b, 1);
  };
  // The last entry is the point already passed. The first route thus holds 3, 2 and 1, both ends
  // of the link between 1 and 2. The third holds only 3 and 2, and the second has no node 1 at
  // all.
  route(brain, {3, 2, 1, 0});
  route(second, {4, 3, 2});
  route(third, {3, 2, 1});
  // Node 1's link to node 2.
  Path_DisconnectLink(&graph->nodes[1], 1);
  EXPECT_TRUE(brain->repathFlags & BOT_REPATH_REQUESTED);
  EXPECT_EQ(second->repathFlags & BOT_REPATH_REQUESTED, 0u) << "holds 2 but not 1";
  EXPECT_EQ(third->repathFlags & BOT_REPATH_REQUESTED, 0u) << "node 1 is the point it passed last";
}

TEST_F(BotReactionsTest, AGrenadeHeardByALivingBotMarksADangerZoneForItsTeam) {
  GameEntity* thrower = Player(1, 2, 600, 0);
  BotBrain_RegisterEvents(brain);
  const float at[3] = {200, 0, 0};
  const auto inside = [](float x, uint32_t teamBit) {
    const float p[3] = {x, 0, 0};
    return BadPlace_IsPointInside(p, nullptr, 0, teamBit, 0, 0, nullptr);
  };
  // The dead case comes first, as a zone marked by the living bot would still be there and hide a
  // wrong result.
  bot->health = 0;
  AI_BroadcastEvent(thrower, AI_EVENT_GRENADE_PING, AI_TEAM_MASK_ALL, at);
  EXPECT_FALSE(inside(200, 1u << 1)) << "a dead bot marks nothing";
  bot->health = 100;
  AI_BroadcastEvent(thrower, AI_EVENT_GRENADE_PING, AI_TEAM_MASK_ALL, at);
  // Radius 300, and a point counts within the bad places' 15 of it.
  EXPECT_TRUE(inside(514, 1u << 1));
  // The zone's edge on this side is at 200 + 300 + 15 = 515, so 514 is inside and 516 outside.
  EXPECT_FALSE(inside(516, 1u << 1));
  EXPECT_FALSE(inside(200, 1u << 2)) << "for the bot's team only";
  // 600 ms is past the zone's 500, and the frame call then lets the bad places expire.
  SetTime(G_GetLevel()->time + 600);
  BadPlace_Frame();
  EXPECT_FALSE(inside(200, 1u << 1)) << "gone after 500 ms";
}

TEST_F(BotReactionsTest, ATeamMatesShotTellsTheBotOfTheEnemiesNearItsLineOfFire) {
  graph = std::make_unique<GraphData>(2, 1);  // nodes at x 0 and 64
  vis.assign(1, 0xff);  // the two see each other
  graph->data.visBits = vis.data();
  graph->data.visBytes = static_cast<int32_t>(vis.size());
  Path_UseData("mp_test", &graph->data);
  for (int i = 0; i < 2; i++) Path_SpawnNode();
  GameEntity* mate = Player(1, 1, 64, 0);
  GameEntity* nearLine = Player(2, 2, 64, 400);
  GameEntity* offLine = Player(3, 2, 300, 400);
  float eye[3];
  Sentient_GetEyePosition(mate->sentient, eye);
  // The target has the eye's height, so the line runs level along y at x 64 up to y 800. One enemy
  // stands at (64, 400), right on it; the other at x 300 is 300 - 64 = 236 away.
  const float target[3] = {64, 800, eye[2]};
  const int32_t now = G_GetLevel()->time;
  SV_BotShareLineOfFire(bot, mate, target);
  EXPECT_EQ(Info(nearLine)->lastKnownTime, now);
  EXPECT_EQ(Info(nearLine)->lastKnownReason, BRAIN_REASON_TEAM_SHOT);
  EXPECT_EQ(Info(offLine)->lastKnownTime, 0) << "236 off the line: beyond 100";
  // Set back to 0 so that a second report would show.
  Info(nearLine)->lastKnownTime = 0;
  SV_BotShareLineOfFire(bot, mate, eye);
  EXPECT_EQ(Info(nearLine)->lastKnownTime, 0) << "a shot at the shooter's own eye has no line";
}

}  // namespace

// AI events: the listener list, who hears a point or line event (radius, engaged radius, team
// mask, the originator itself), and what a living agent's brain learns from what it hears.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_fixture.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_match.h"
#include "game/g_ai_events.h"
#include "game/g_bullet.h"
#include "script/scr_test_support.h"

namespace {

class AIEventTest : public SentientLevelTest {};

TEST_F(AIEventTest, TheListenerListKeepsNoGaps) {
  AI_AddEventListener(100, scr_const.grenade_danger);
  EXPECT_EQ(AI_GetEventListener(0)->eventMask, 1u << 9) << "the name registers its first row only";
  AI_AddEventListener(101, scr_const.gunshot);
  AI_AddEventListener(102, scr_const.death);
  AI_AddEventListener(102, scr_const.explode);
  ASSERT_EQ(AI_GetEventListenerCount(), 3);
  EXPECT_EQ(AI_GetEventListener(2)->eventMask, (1u << 7) | (1u << 8)) << "one entry per entity";

  AI_RemoveEventListener(100, scr_const.grenade_danger);
  ASSERT_EQ(AI_GetEventListenerCount(), 2);
  EXPECT_EQ(AI_GetEventListener(0)->entityNumber, 102u) << "the last entry moves into the gap";
  EXPECT_EQ(AI_GetEventListener(2)->entityNumber, 2047u);
  EXPECT_EQ(AI_GetEventListener(2)->eventMask, 0u);
  AI_RemoveEventListenerRow(102, 7);
  EXPECT_EQ(AI_GetEventListener(0)->eventMask, 1u << 8) << "another event keeps the entry";
  AI_RemoveAllEventListeners(102);
  EXPECT_EQ(AI_GetEventListenerCount(), 1);

  EXPECT_TRUE(ScriptRaisesError([] { AI_AddEventListener(5, scr_const.axis); })) << "no event is named so";
  EXPECT_TRUE(ScriptRaisesError([] { AI_RemoveEventListener(101, scr_const.axis); }));
  for (uint32_t n = 200; AI_GetEventListenerCount() < AI_MAX_EVENT_LISTENERS; n++) {
    AI_AddEventListener(n, scr_const.gunshot);
  }
  EXPECT_FALSE(ScriptRaisesError([] { AI_AddEventListener(200, scr_const.death); })) << "a known entity";
  EXPECT_TRUE(ScriptRaisesError([] { AI_AddEventListener(999, scr_const.gunshot); })) << "a 51st entity";
}

// A qualifying slot listens to the event and is either no sentient or of a team in the mask.
TEST_F(AIEventTest, ListenersQualifyByEventAndTeam) {
  GameEntity* plain = At(0.0f);
  GameEntity* axis = At(1.0f);
  Sentient_(axis, 1);
  AI_AddEventListener(plain->s.number, scr_const.gunshot);
  AI_AddEventListener(axis->s.number, scr_const.gunshot);
  AI_AddEventListener(axis->s.number, scr_const.death);
  const struct {
    int event;
    uint32_t mask;
    int first;
    int second;
  } cases[] = {
      {AI_EVENT_GUNSHOT, 1u << 2, 0, -1},
      {AI_EVENT_GUNSHOT, 1u << 1, 0, 1},
      {AI_EVENT_DEATH, AI_TEAM_MASK_ALL, 1, -1},
      {AI_EVENT_DEATH, 1u << 2, -1, -1},
      {AI_EVENT_EXPLOSION, AI_TEAM_MASK_ALL, -1, -1},
  };
  for (const auto& c : cases) {
    const int first = AI_FirstEventListener(c.event, c.mask);
    EXPECT_EQ(first, c.first) << c.event << " " << c.mask;
    if (first >= 0) {
      EXPECT_EQ(AI_NextEventListener(first, c.event, c.mask), c.second) << c.event << " " << c.mask;
    }
  }
}

// A gunshot from an axis shooter reaching an agent: the radius includes its edge, an agent
// engaged with another enemy hears only 400 units, and the mask picks the teams.
TEST_F(AIEventTest, AGunshotReachesListenersWithinItsRadiusAndMask) {
  const struct {
    float distance;
    uint32_t listenerTeam;
    uint32_t mask;
    bool engaged;
    bool hears;
  } cases[] = {
      {2048.0f, 2, 0, false, true},  // 0: the shooter's enemies
      {2048.5f, 2, 0, false, false},
      {1000.0f, 1, 0, false, false},  // a team mate is no enemy
      {1000.0f, 1, 1u << 1, false, true},
      {400.0f, 2, 0, true, true},
      {401.0f, 2, 0, true, false},
  };
  for (const auto& c : cases) {
    SetUp();
    GameEntity* shooter = At(0.0f);
    Sentient_(shooter, 1);
    const float at[3] = {c.distance, 0, 0};
    BotBrain* brain = Agent(0, c.listenerTeam, at, {scr_const.gunshot});
    if (c.engaged) {
      brain->enemyConfirmed = 1;
      GameEntity* other = At(5000.0f);
      Sentient_(other, 1);
      Sentient_SetEnemy(brain->sentient, other, false);
    }
    SetTime(5000);
    AI_BroadcastEvent(shooter, AI_EVENT_GUNSHOT, c.mask, shooter->currentOrigin);
    const SentientInfo& known = Knows(brain, shooter);
    EXPECT_EQ(known.lastKnownTime == 5000, c.hears) << c.distance << " team " << c.listenerTeam;
    if (c.hears) {
      EXPECT_EQ(known.lastKnownReason, BRAIN_REASON_GUNSHOT);
    }
    TearDown();
  }
}

TEST_F(AIEventTest, BrainsReactToWhatTheyHear) {
  const float here[3] = {0, 0, 0};
  BotBrain* brain = Agent(0, 2, here, {scr_const.explode, scr_const.death, scr_const.silenced_shot});
  GameEntity* nearBomber = At(300.0f);
  GameEntity* farBomber = At(900.0f);
  GameEntity* mate = At(-900.0f);
  Sentient_(nearBomber, 1);
  Sentient_(farBomber, 1);
  Sentient_(mate, 2);
  SetTime(20000);
  const float blast[3] = {700.0f, 10.0f, 0.0f};
  AI_BroadcastEvent(nearBomber, AI_EVENT_EXPLOSION, AI_TEAM_MASK_AXIS_ALLIES, blast);
  EXPECT_EQ(Knows(brain, nearBomber).lastKnownReason, BRAIN_REASON_EXPLOSION);
  EXPECT_EQ(Knows(brain, nearBomber).lastKnownPos[0], 300.0f) << "close by: seen where it is";
  AI_BroadcastEvent(farBomber, AI_EVENT_EXPLOSION, AI_TEAM_MASK_AXIS_ALLIES, blast);
  EXPECT_EQ(Knows(brain, farBomber).lastKnownPos[1], 10.0f) << "far: noted where it blew";
  AI_BroadcastEvent(mate, AI_EVENT_EXPLOSION, AI_TEAM_MASK_AXIS_ALLIES, blast);
  EXPECT_EQ(Knows(brain, mate).lastKnownTime, 0) << "a team mate's explosion tells nothing";

  // The silenced shot is heard only at its very origin.
  GameEntity* sniper = At(1.0f);
  Sentient_(sniper, 1);
  AI_BroadcastEvent(sniper, AI_EVENT_SILENCED_SHOT, AI_TEAM_MASK_AXIS_ALLIES, sniper->currentOrigin);
  EXPECT_EQ(Knows(brain, sniper).lastKnownTime, 0);
  AI_BroadcastEvent(sniper, AI_EVENT_SILENCED_SHOT, AI_TEAM_MASK_AXIS_ALLIES, here);
  EXPECT_EQ(Knows(brain, sniper).lastKnownReason, BRAIN_REASON_SILENCED_SHOT);

  // A death names the killer; the dying may hear its own.
  EntHandle_SetEnt(&brain->sentient->lastattacker, farBomber);
  SetTime(40000);
  AI_BroadcastEventFromSentient(brain->sentient, AI_EVENT_DEATH);
  EXPECT_EQ(Knows(brain, farBomber).lastKnownReason, BRAIN_REASON_KILLER);
  EXPECT_EQ(Knows(brain, farBomber).lastKnownTime, 40000);

  // Ignoring events stops the explosion's perception.
  brain->ignoreEvents = 1;
  SetTime(60000);
  AI_BroadcastEvent(nearBomber, AI_EVENT_EXPLOSION, AI_TEAM_MASK_AXIS_ALLIES, blast);
  EXPECT_EQ(Knows(brain, nearBomber).lastKnownTime, 20000);
}

// A bullet line from (0, 0, 0) to (1000, 0, 0) heard within 256 units horizontally and 45 up.
TEST_F(AIEventTest, ALineEventIsHeardFromItsClosestPoint) {
  const struct {
    float x, y, z;
    bool hears;
  } cases[] = {
      {500, 200, 0, true},
      {500, 257, 0, false},
      {-10, 0, 0, false},    // behind the start
      {1200, 100, 0, true},  // past the end: measured from the end
      {1200, 200, 0, false},
      {500, 0, 44, true},
      {500, 0, 45, false},  // the vertical test is strict
  };
  for (const auto& c : cases) {
    SetUp();
    GameEntity* shooter = At(0.0f);
    Sentient_(shooter, 1);
    const float at[3] = {c.x, c.y, c.z};
    BotBrain* brain = Agent(0, 2, at, {scr_const.bulletwhizby});
    SetTime(7000);
    const float start[3] = {0, 0, 0};
    const float end[3] = {1000, 0, 0};
    AI_BroadcastLineEvent(shooter, AI_EVENT_BULLET, 0, start, end);
    const SentientInfo& known = Knows(brain, shooter);
    EXPECT_EQ(known.lastKnownTime == 7000, c.hears) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(known.lastThreatTime == 7000u, c.hears) << c.x << " " << c.y << " " << c.z;
    TearDown();
  }
}

// A player's bullet line starts 200 units behind him, so an enemy just behind hears it pass;
// the shot itself is heard only on a bullet's first segment.
TEST_F(AIEventTest, APlayersBulletIsHeardBehindHim) {
  GameEntity* player = At(0.0f);
  player->client = G_GetClient(0);
  Sentient_(player, 1, SENTIENT_KIND_PLAYER);
  const float behind[3] = {-150, 100, 0};
  BotBrain* brain = Agent(0, 2, behind, {scr_const.bulletwhizby, scr_const.gunshot});
  BulletParams bullet{};
  bullet.power = 0.5f;
  const float hit[3] = {1000, 0, 0};
  SetTime(9000);
  G_BulletAIEvents(&bullet, hit, 0, false, player);
  EXPECT_EQ(Knows(brain, player).lastKnownReason, BRAIN_REASON_BULLET);
  SetTime(12000);
  bullet.power = 1.0f;
  G_BulletAIEvents(&bullet, hit, 0, false, player);
  EXPECT_EQ(Knows(brain, player).lastKnownTime, 12000);
  player->client = nullptr;
}

// A turret's explosion is heard as coming from what it is mounted on.
TEST_F(AIEventTest, ATurretsExplosionComesFromItsMount) {
  ASSERT_TRUE(BG_BotsEnabled());
  const float here[3] = {0, 0, 0};
  BotBrain* brain = Agent(0, 2, here, {scr_const.explode});
  GameEntity* mount = At(100.0f);
  GameEntity* turret = At(100.0f);
  GameEntity* gunner = At(150.0f);
  Sentient_(mount, 1);
  Sentient_(gunner, 1);
  turret->s.eType = ET_TURRET;
  TagLink link{};
  link.parent = mount;
  turret->tagLink = &link;
  SetTime(3000);
  G_RadiusDamageAIEvent(here, turret, gunner);
  EXPECT_EQ(Knows(brain, mount).lastKnownReason, BRAIN_REASON_EXPLOSION);
  EXPECT_EQ(Knows(brain, gunner).lastKnownTime, 0);
  turret->tagLink = nullptr;
  SetTime(4000);
  G_RadiusDamageAIEvent(here, At(10.0f), gunner);
  EXPECT_EQ(Knows(brain, gunner).lastKnownTime, 4000) << "any other inflictor: from the attacker";
}

}  // namespace

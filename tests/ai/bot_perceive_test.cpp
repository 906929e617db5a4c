// A bot's perception tests on a started level: when a target counts as seen, what its field of
// view takes in, small objects, blinding, the nearest combatants, what it hears, radar pings and
// what its think does when its target dies.

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_perception.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_map.h"
#include "ai/bot/bot_perceive.h"
#include "ai/sv_bot.h"
#include "ai_fixture.h"
#include "bot_fixture.h"
#include "path_graph_fixture.h"
#include "bgame/bg_shellshock.h"
#include "bgame/bg_state.h"
#include "bgame/bg_view_state.h"
#include "game/g_level.h"
#include "game/g_spectator.h"
#include "game/g_utils.h"
#include "server/server.h"

namespace {

// The tests place players around a bot of side 1 that stands at the origin looking along +x, set
// the level clock and the bot's tuning values, and then ask the perception routines what the bot
// knows. Answers come either as direct results or as times written into the bot's record of
// another player, where 0 means it has not been perceived. The clock starts at 10000 and is moved
// by hand, so a recorded time tells which call wrote it. Several routines change the state they
// read, such as a roll, a loud noise or a perceived enemy, so the order of calls within a test
// matters.
class BotPerceiveTest : public BotLevelTest {};

// Two conditions must hold together: the last sight is less than 1000 ms old, and the target has
// been in sight for at least the reaction time. So 999 passes and 1000 fails, while 300 passes and
// 299 fails.
TEST_F(BotPerceiveTest, ATargetCountsAsSeenForUnder1000MsAfterTheReactionTime) {
  GameEntity* enemy = Player(1, 2, 500, 0);
  EXPECT_FALSE(Bot_TargetSeen(brain)) << "no target";
  Sentient_SetEnemy(brain->sentient, enemy, false);
  Value(BOT_DV_REACTION_TIME) = 300.0f;
  const struct {
    int32_t ago, inSight;
    bool seen;
  } cases[] = {
      {999, 2000, true},
      {1000, 2000, false},
      {0, 300, true},
      {0, 299, false},
  };
  for (const auto& c : cases) {
    Seen(enemy, c.ago, c.inSight);
    EXPECT_EQ(Bot_TargetSeen(brain), c.seen) << c.ago << " ms ago, " << c.inSight << " ms in sight";
    EXPECT_EQ(Bot_EntitySeen(brain, enemy), c.seen);
  }
  Info(enemy)->lastVisibleTime = 0;
  EXPECT_FALSE(Bot_TargetSeen(brain)) << "never seen";
}

TEST_F(BotPerceiveTest, TheFieldOfViewIsWidenedForTheScreenAndNarrowOnAMountedTurret) {
  PlayerState* ps = brain->ps;
  // The widening acts on the tangent of the half angle, here by about 1.257: tan 32.5 is 0.637,
  // which becomes 0.801, the tangent of 38.68, and twice that is 77.36 degrees. The 102.976 below
  // is what 90 degrees gives with the same factor.
  EXPECT_NEAR(Bot_GetFovDegrees(brain), 77.359f, 0.01f) << "65 degrees widened";
  ps->pm_type = 6;
  EXPECT_NEAR(Bot_GetFovDegrees(brain), 102.976f, 0.01f);
  ps->pm_type = 0;
  GameEntity* turret = &G_GetEntities()[40];
  G_InitEntity(turret);
  // Static storage makes the record zero-filled and keeps it alive after the test returns, as the
  // global entity goes on pointing to it.
  static uint64_t turretRecord[64];
  turret->turret = reinterpret_cast<TurretInfo*>(turretRecord);
  ps->statusFlags |= 0x2;
  ps->usedEntityNum = 40;
  EXPECT_TRUE(Bot_UsingTurret(brain));
  EXPECT_NEAR(Bot_GetFovDegrees(brain), 77.359f, 0.01f) << "using is not mounted";
  // Using the turret takes the status flag and the entity number; the narrow field needs this
  // movement flag as well.
  ps->moveFlags |= 0x80000;
  EXPECT_TRUE(SV_BotHoldUseTest(brain));
  EXPECT_EQ(Bot_GetFovDegrees(brain), 15.0f) << "not widened";
}

TEST_F(BotPerceiveTest, TheBrainsConeFollowsTheWidenedFieldOfView) {
  // The eye is 64 above the origin, the view along +x; the cone's half angle is 38.7 degrees.
  const struct {
    float degrees;
    bool in;
  } cases[] = {{0, true}, {35, true}, {-35, true}, {42, false}, {90, false}, {180, false}};
  for (const auto& c : cases) {
    const float a = c.degrees * 3.14159265f / 180.0f;
    // The point is at the height of the eye, so the angle to the view is exactly the one in the
    // table and the dot product must equal its cosine.
    const float point[3] = {500.0f * std::cos(a), 500.0f * std::sin(a), 64.0f};
    float dot = 0.0f;
    EXPECT_EQ(Bot_InFov(brain, nullptr, point, &dot), c.in) << c.degrees;
    EXPECT_NEAR(dot, std::cos(a), 1e-4f);
    EXPECT_EQ(Bot_InFovPoint(brain, point), c.in) << c.degrees;
  }
  GameEntity* near = Player(1, 2, 90, 0);
  GameEntity* close = Player(2, 2, 140, 0);
  GameEntity* far = Player(3, 2, 151, 0);
  // The cone opens as the other comes closer: a cosine of 0.5 at 140 units is a half angle of 60
  // degrees, and 0.25 at 90 units is about 75.5. At 151 units the result is -1.
  EXPECT_EQ(Bot_CloseRangeFovCos(bot, near), 0.25f);
  EXPECT_EQ(Bot_CloseRangeFovCos(bot, close), 0.5f);
  EXPECT_EQ(Bot_CloseRangeFovCos(bot, far), -1.0f);
}

TEST_F(BotPerceiveTest, ASmallObjectIsRolledForOncePerSecondAndNeverForgotten) {
  GameEntity* thing = Player(1, 2, 300, 0);
  // Half sizes of 8 are below the limit of 12, so noticing this one depends on the roll.
  thing->box.half[0] = thing->box.half[1] = thing->box.half[2] = 8.0f;
  Value(BOT_DV_SEE_HARDWARE_CHANCE) = 0.0f;
  EXPECT_FALSE(Bot_NoticesSmallObject(brain, thing)) << "rolled and missed";
  // From here a roll would be sure to succeed, so the miss at 11000 can only mean that no roll was
  // made.
  Value(BOT_DV_SEE_HARDWARE_CHANCE) = 1.0f;
  SetTime(11000);
  EXPECT_FALSE(Bot_NoticesSmallObject(brain, thing)) << "1000 ms later: no new roll";
  SetTime(11001);
  EXPECT_TRUE(Bot_NoticesSmallObject(brain, thing)) << "1001 ms later it rolls again";
  Value(BOT_DV_SEE_HARDWARE_CHANCE) = 0.0f;
  SetTime(20000);
  EXPECT_TRUE(Bot_NoticesSmallObject(brain, thing)) << "once noticed, kept";
  GameEntity* big = Player(2, 2, 300, 100);
  // The height alone makes it big. The chance is still 0, so a roll could not have noticed it.
  big->box.half[2] = 12.5f;
  EXPECT_TRUE(Bot_NoticesSmallObject(brain, big)) << "above 12 units it is never small";
}

TEST_F(BotPerceiveTest, AFlashBlindsOnlyAboveAPositiveThreshold) {
  ShellshockParms* parms = BG_GetShellshockParms(0);
  // The parameters are shared by index and outlive the test, so they are copied here and written
  // back at the end.
  const ShellshockParms saved = *parms;
  parms->screenType = SHELLSHOCK_SCREEN_FLASHED;
  parms->screenFadeTime = 500;
  brain->ps->shellshockIndex = 0;
  // The shock runs from 10000 for 4000 ms, so at 14000 it is already over and both amounts are
  // exactly 0.
  BG_ShellshockStartTime(brain->ps) = 10000;
  BG_ShellshockDuration(brain->ps) = 4000;
  float blind = 0.0f, deaf = 0.0f;
  Bot_ShellshockAmount(brain, &blind, &deaf);
  EXPECT_GT(blind, 0.9f) << "the flash has just gone off";
  Value(BOT_DV_VISION_BLINDED) = 0.0f;
  EXPECT_FALSE(Bot_Blinded(brain)) << "a threshold of 0 never blinds";
  Value(BOT_DV_VISION_BLINDED) = 0.5f;
  EXPECT_TRUE(Bot_Blinded(brain));
  SetTime(14000);
  Bot_ShellshockAmount(brain, &blind, &deaf);
  EXPECT_EQ(blind, 0.0f) << "over";
  EXPECT_EQ(deaf, 0.0f);
  EXPECT_FALSE(Bot_Blinded(brain));
  *parms = saved;
}

// The last argument of the search is a mask with one bit for each side: 0x2 is side 1, 0x4 is side
// 2 and 0x6 takes both. A radius of 0 sets no limit.
TEST_F(BotPerceiveTest, TheNearestCombatantsAreKeptWhateverTheirSlotOrder) {
  Player(1, 2, 900, 0);
  Player(2, 2, 500, 0);
  Player(3, 1, 300, 0);
  GameEntity* dead = Player(4, 2, 100, 0);
  // At 100 units it would win each search of its side if the dead counted.
  dead->health = 0;
  Player(5, 2, 700, 0);
  GameEntity* nearest = Player(6, 2, 200, 0);
  const float at[3] = {0, 0, 0};
  EXPECT_EQ(Bot_FindNearestEntity(bot, at, 0.0f, false, true, false, 0x4), nearest) << "the last slot, the nearest";
  GameEntity* two[2] = {};
  ASSERT_EQ(Bot_FindNearestEntities(bot, at, 0.0f, false, true, false, 0x4, two, 2), 2);
  // The result holds the nearest two in no fixed order, so both orders are accepted.
  EXPECT_TRUE((two[0] == nearest && two[1] == &G_GetEntities()[2]) || (two[1] == nearest && two[0] == &G_GetEntities()[2]));
  GameEntity* all[8] = {};
  // Within 600 units of either side are the players at 300, 500 and 200. Those at 700 and 900 are
  // too far, the dead one is left out and the bot skips itself.
  EXPECT_EQ(Bot_FindNearestEntities(bot, at, 600.0f, false, true, false, 0x6, all, 8), 3) << "300, 500 and 200";
  EXPECT_EQ(Bot_FindNearestEntity(bot, at, 0.0f, false, false, false, 0x2), bot) << "not skipping itself";
  // The only one of that side within 150 units is dead, and the nearest living one is at 200.
  EXPECT_EQ(Bot_FindNearestEntity(bot, at, 150.0f, false, true, false, 0x4), nullptr);
  EXPECT_TRUE(Bot_EnemiesNear(brain, 250.0f, true));
  EXPECT_FALSE(Bot_EnemiesNear(brain, 150.0f, true));
}

TEST_F(BotPerceiveTest, OnEqualDistancesTheEarlierSlotIsKept) {
  GameEntity* first = Player(1, 2, 500, 0);
  Player(2, 2, -500, 0);
  const float at[3] = {0, 0, 0};
  EXPECT_EQ(Bot_FindNearestEntity(bot, at, 0.0f, false, true, false, 0x4), first);
  // The array is already full with the two at 500 when this one at 400 is reached, so one of the
  // equals has to go, and it must be slot 2.
  GameEntity* nearer = Player(3, 2, 0, 400);
  GameEntity* two[2] = {};
  ASSERT_EQ(Bot_FindNearestEntities(bot, at, 0.0f, false, true, false, 0x4, two, 2), 2);
  EXPECT_TRUE((two[0] == first && two[1] == nearer) || (two[0] == nearer && two[1] == first))
      << "the later of the two equals gave way";
}

// The noise at 2000 is 2000 units from the bot, 100 from the first team mate and 200 from the
// second. One nearer team mate still leaves the bot among the two nearest; the second pushes it
// out.
TEST_F(BotPerceiveTest, ABotHearsWhatItIsNearestToOrCannotIgnore) {
  GameEntity* shooter = Player(1, 2, 3000, 0);
  const float far[3] = {2000, 0, 0};
  const float near[3] = {400, 0, 0};
  constexpr int kGunshot = 11, kLoud = 6, kUnfiltered = 3;
  EXPECT_FALSE(Bot_IgnoreEvent(brain, shooter, far, nullptr, kGunshot)) << "the bot is the nearest of its side";
  Player(2, 1, 1900, 0);
  EXPECT_FALSE(Bot_IgnoreEvent(brain, shooter, far, nullptr, kGunshot)) << "one of the two nearest";
  Player(3, 1, 1800, 0);
  EXPECT_TRUE(Bot_IgnoreEvent(brain, shooter, far, nullptr, kGunshot)) << "two team mates are nearer";
  EXPECT_FALSE(Bot_IgnoreEvent(brain, shooter, near, nullptr, kGunshot)) << "within 500 units";
  EXPECT_FALSE(Bot_IgnoreEvent(brain, shooter, far, nullptr, kUnfiltered));
  Sentient_SetEnemy(brain->sentient, shooter, false);
  EXPECT_FALSE(Bot_IgnoreEvent(brain, shooter, far, nullptr, kGunshot)) << "the target is always heard";
  // The target has to be cleared, or the gunshots below would be heard for that reason alone.
  Sentient_SetEnemy(brain->sentient, nullptr, false);

  // A loud event close by drowns quiet ones for 500 ms.
  Sentient_SetTeam(G_GetEntities()[2].sentient, 2);  // no longer a team mate: the bot is one of the two nearest again
  // This call does more than answer: hearing the loud event starts the 500 ms in which quieter
  // ones are ignored. It happens at 10000, so a gunshot is ignored at 10499 and heard again at
  // 10500.
  EXPECT_FALSE(Bot_IgnoreEvent(brain, shooter, near, nullptr, kLoud));
  SetTime(10499);
  EXPECT_TRUE(Bot_IgnoreEvent(brain, shooter, far, nullptr, kGunshot));
  SetTime(10500);
  EXPECT_FALSE(Bot_IgnoreEvent(brain, shooter, far, nullptr, kGunshot));

  // A hearing scale of 0 outweighs both the nearness and the target rule, which would each have
  // let this gunshot through. The unfiltered kind is heard even so.
  brain->hearingScale = 0.0f;
  Sentient_SetEnemy(brain->sentient, shooter, false);
  EXPECT_TRUE(Bot_IgnoreEvent(brain, shooter, near, nullptr, kGunshot)) << "no hearing at all";
  EXPECT_FALSE(Bot_IgnoreEvent(brain, shooter, far, nullptr, kUnfiltered));
}

TEST_F(BotPerceiveTest, AGunshotTheBotIgnoresLeavesItsBrainUntouched) {
  // Broadcast events reach the brain through the handlers registered here, so this comes before
  // the first broadcast.
  BotBrain_RegisterEvents(brain);
  GameEntity* shooter = Player(1, 2, 1500, 0);
  AI_BroadcastEvent(shooter, AI_EVENT_GUNSHOT, AI_TEAM_MASK_ALL, shooter->currentOrigin);
  EXPECT_EQ(Info(shooter)->lastKnownTime, 10000) << "the bot is the nearest of its side";
  // The first shot left a known time of 10000. It must be wiped so that the 0 expected after the
  // second shot shows that nothing was written.
  Brain_ForgetSentient(brain, shooter->sentient);
  Player(2, 1, 1400, 0);
  Player(3, 1, 1300, 0);
  SetTime(10050);
  AI_BroadcastEvent(shooter, AI_EVENT_GUNSHOT, AI_TEAM_MASK_ALL, shooter->currentOrigin);
  EXPECT_EQ(Info(shooter)->lastKnownTime, 0) << "left to the two team mates nearer the shot";
}

TEST_F(BotPerceiveTest, ARadarPingRevealsTheEnemiesInItsSphere) {
  GameEntity* inside = Player(1, 2, 600, 0);
  GameEntity* outside = Player(2, 2, 800, 0);
  GameEntity* friendIn = Player(3, 1, 100, 0);
  GameEntity* hidden = Player(4, 2, 0, 600);
  // This perk bit hides a player from radar pings. He stands 600 away, well within the 700 of the
  // ping, so distance does not explain why he stays unknown.
  hidden->client->ps.perks[1] |= 1u << 20;
  const float at[3] = {0, 0, 0};
  SV_BotAlertAtPoint(bot, at, 700.0f, BOT_REASON_RADAR);
  EXPECT_EQ(Info(inside)->lastKnownTime, 10000);
  EXPECT_EQ(Info(outside)->lastKnownTime, 0);
  EXPECT_EQ(Info(friendIn)->lastKnownTime, 0) << "team mates are not perceived";
  EXPECT_EQ(Info(hidden)->lastKnownTime, 0) << "hidden from radar";
  brain->ps->perks[2] |= 0x800;
  // The clock moves on before each further call, so the time found in a record names the call that
  // wrote it.
  SetTime(10050);
  Bot_PerceiveInSphere(brain, at, 700.0f, BOT_REASON_RADAR);
  EXPECT_EQ(Info(hidden)->lastKnownTime, 10050) << "the bot sees the hidden";
  SetTime(10100);
  Bot_PerceiveInSphere(brain, at, 700.0f, 9);
  EXPECT_EQ(Info(hidden)->lastKnownTime, 10100) << "only pings are hidden from";
  // The segment runs 100 units to the side of the x axis. The player at 800 is 100 from it, inside
  // the 120. The one at 600 lies before its start, so the distance is to the end point: the root
  // of 100² + 100², about 141.
  const float from[3] = {700, -100, 0}, to[3] = {900, -100, 0};
  SetTime(10150);
  Bot_PerceiveAlongSegment(brain, from, to, 120.0f, 9);
  EXPECT_EQ(Info(outside)->lastKnownTime, 10150);
  EXPECT_EQ(Info(inside)->lastKnownTime, 10100) << "141 from the line's start: beyond 120";
}

TEST_F(BotPerceiveTest, WhenItsTargetDiesTheBotKeepsLookingAndFiringOnlyAfterARecentHit) {
  GameEntity* enemy = Player(1, 2, 400, 0);
  Value(BOT_DV_LOOK_AT_DEAD_TIME) = 800.0f;
  Value(BOT_DV_FIRE_AT_DEAD_TIME) = 300.0f;
  const struct {
    int32_t shotAgo;
    bool keeps;
  } cases[] = {{100, true}, {500, false}};
  for (const auto& c : cases) {
    // The jump of 5000 ms puts the look and fire times of the case before in the past.
    SetTime(G_GetLevel()->time + 5000);
    const int32_t now = G_GetLevel()->time;
    brain->lookPoint[0] = brain->lookPoint[1] = brain->lookPoint[2] = 0.0f;
    brain->lookUntil = brain->lookPriority = 0;
    brain->fireAtDeadUntil = 0;
    // The case before left the enemy dead, so he is revived before he is made the target again.
    // His health drops to 0 just before the death is announced.
    enemy->health = 100;
    Sentient_SetEnemy(brain->sentient, enemy, false);
    Seen(enemy, 50, 2000);
    Info(enemy)->lastKnownTime = now - 100;
    brain->lastShotTime = now - c.shotAgo;
    enemy->health = 0;
    SV_BotsNotifyDeath(enemy);
    EXPECT_EQ(Brain_GetEnemyEntity(brain), nullptr) << c.shotAgo;
    EXPECT_EQ(brain->fireAtDeadUntil, c.keeps ? now + 300 : 0) << c.shotAgo;
    EXPECT_EQ(brain->lookUntil, c.keeps ? now + 800 : 0) << c.shotAgo;
    if (c.keeps) {
      // The eye is 64 above the bot's origin and the target's origin 400 away, so the distance is
      // the root of 400² + 64², about 405.1. The view is level along +x, so all of it shows in x.
      EXPECT_NEAR(brain->lookPoint[0], 405.1f, 0.1f) << "along the aim line at the target's distance from the eye";
      EXPECT_EQ(brain->lookPriority, 5);
    }
  }
}

TEST_F(BotPerceiveTest, MarkedJammersAndRadarsOfTheOtherSideAndOfTheBotsOwn) {
  GameEntity* enemy = Player(1, 2, -1500, 0);  // behind the bot: out of its sight
  GameEntity* mate = Player(2, 1, -3000, 0);
  GameEntity* spotted = Player(3, 2, -3500, 0);
  const struct {
    float x;
    GameEntity* owner;
    uint32_t flags;
  } marks[] = {
      {600, enemy, 0x400000},     // a hostile jammer 600 away
      {300, mate, 0x400000},      // the bot's own side's: no danger
      {200, enemy, 0},            // not flagged
      {-3000, mate, 0x1000000},   // a team mate's radar, 500 from an enemy
  };
  for (int i = 0; i < 4; i++) {
    GameEntity* e = Slot(30 + i, marks[i].x);
    e->s.eFlags = static_cast<int32_t>(marks[i].flags);
    EntHandle_SetEnt(&e->owner, marks[i].owner);
    ASSERT_TRUE(SV_BotFlagEntity(e));
  }
  // If the team mate's jammer or the unflagged entity counted, the result would be near 300 or
  // 200.
  EXPECT_NEAR(Bot_NearestDanger(brain), 600.001f, 1e-3f);
  EXPECT_TRUE(Bot_DangerNear(brain)) << "within 800";
  // One unit past the limit of 800 is enough to end the danger.
  G_GetEntities()[30].currentOrigin[0] = 801.0f;
  EXPECT_FALSE(Bot_DangerNear(brain));
  // A player carries its mark in its player state, as the script's mark methods set it.
  SV_BotUnflagEntity(&G_GetEntities()[30]);
  // The mark goes into the player state before the entity is flagged. He stands 1500 behind the
  // bot, so danger is measured whatever the view takes in.
  G_GetClientOrAgentState(enemy)->eFlags |= 0x400000;
  ASSERT_TRUE(SV_BotFlagEntity(enemy));
  EXPECT_NEAR(Bot_NearestDanger(brain), 1500.001f, 1e-3f) << "the marked enemy player";
  // With the radar perk the bot perceives what the team mate's radar shows.
  brain->ps->perks[1] |= 1u << 31;
  // The radar is at -3000: the spotted player is 500 from it, and the other enemy at -1500 is 1500
  // from it.
  SV_BotRadarAwareness(brain);
  EXPECT_EQ(Info(spotted)->lastKnownTime, 10000);
  EXPECT_EQ(Info(enemy)->lastKnownTime, 0) << "not near the radar";
}

// The times are stored by sentient index, not by entity slot. 5000 against 1000 is 4000 ahead and
// counts, while 5000 against 2000 is exactly 3000 and does not. The last row has both times near
// the lowest 32-bit value, where their difference is still 0.
TEST_F(BotPerceiveTest, AnotherThreatIsNewerWhenTheTargetsIsOver3000MsAhead) {
  GameEntity* target = Player(1, 2, 500, 0);
  GameEntity* other = Player(2, 2, 800, 0);
  Sentient_SetEnemy(brain->sentient, target, false);
  const int ti = Sentient_GetIndex(target->sentient), oi = Sentient_GetIndex(other->sentient);
  const struct {
    int32_t target, other;
    bool newer;
  } cases[] = {{5000, 1000, true}, {5000, 2000, false}, {-2147483647, -2147483647, false}};
  for (const auto& c : cases) {
    brain->threatTimes[ti] = c.target;
    brain->threatTimes[oi] = c.other;
    EXPECT_EQ(Bot_OtherThreatNewer(brain), c.newer) << c.target << " " << c.other;
  }
}

TEST_F(BotPerceiveTest, AScriptForcedTargetHoldsUntilItsExpiryWhileAlive) {
  GameEntity* target = Player(1, 2, 500, 0);
  // The forced target is held as an entity number, here the slot of the player above.
  brain->scriptForcedTarget = 1;
  brain->scriptForcedTargetUntil = 10500;
  EXPECT_EQ(Bot_ForcedTarget(brain), target);
  SetTime(10500);
  EXPECT_EQ(Bot_ForcedTarget(brain), target) << "not yet passed";
  SetTime(10501);
  EXPECT_EQ(Bot_ForcedTarget(brain), nullptr);
  // The clock goes back to before the expiry, so that only the death can explain the missing
  // target.
  SetTime(10000);
  target->health = 0;
  EXPECT_EQ(Bot_ForcedTarget(brain), nullptr) << "dead";
  brain->scriptForcedTarget = 4000;
  EXPECT_EQ(Bot_ForcedTarget(brain), nullptr) << "no such entity";
}

TEST_F(BotPerceiveTest, ATouchedNodeStampsItsNearLinkedNodes) {
  GraphData graph(3, 1);
  // This link is made longer than the other, which keeps its length of 64, so the two neighbours
  // of the middle node fall on different sides of the limit.
  graph.Link(1, 2)->dist = 200.0f;
  Path_UseData("mp_test", &graph.data);
  for (int i = 0; i < 3; i++) Path_SpawnNode();
  // Touch times are not held by the graph of this test, so stamps from earlier have to be cleared
  // for the 0 expected of the far node.
  Bot_ClearNodeTouches();
  Bot_NodeTouched(&graph.nodes[1]);
  EXPECT_EQ(Bot_NodeTouchTime(&graph.nodes[1]), 10000);
  EXPECT_EQ(Bot_NodeTouchTime(&graph.nodes[0]), 10000) << "64 away";
  EXPECT_EQ(Bot_NodeTouchTime(&graph.nodes[2]), 0) << "its link is 200 long";
}

}  // namespace

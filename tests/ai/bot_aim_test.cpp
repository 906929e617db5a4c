// How a bot follows a moving enemy and turns its view: scripted target motions against the
// reaction delay, the lead factor, the aim modes after losing sight, the sway and the turn rates.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/ai_brain.h"
#include "ai/ai_enthandle.h"
#include "ai/bot/bot_aim.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat.h"
#include "ai_fixture.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_state.h"
#include "bot_fixture.h"
#include "game/g_level.h"
#include "vehicles/veh_record.h"

namespace {

constexpr int32_t kStep = 50;

class BotAimTest : public BotLevelTest {
 protected:
  void SetUp() override {
    BotLevelTest::SetUp();
    enemy = Player(1, 2, 500, 0);
    Sentient_SetEnemy(brain->sentient, enemy, false);
    Value(BOT_DV_MIN_AIM_RESPONSE) = Value(BOT_DV_MAX_AIM_RESPONSE) = 300.0f;
    Value(BOT_DV_REACTION_TIME) = 0.0f;
  }
  int32_t Now() const { return G_GetLevel()->time; }
  // The enemy moves on by its velocity for one step and is seen where it stands.
  void Step(const float* velocity, bool visible = true) {
    PlayerState& ps = enemy->client->ps;
    for (int i = 0; i < 3; i++) {
      ps.velocity[i] = velocity[i];
      enemy->currentOrigin[i] += velocity[i] * 0.05f;
    }
    SentientInfo* info = Info(enemy);
    info->visible = visible ? 1 : 0;
    if (visible) {
      info->lastVisibleTime = static_cast<uint32_t>(Now());
      if (info->sightingStartTime == 0) info->sightingStartTime = static_cast<uint32_t>(Now());
      info->lastKnownTime = Now();
      for (int i = 0; i < 3; i++) info->lastKnownPos[i] = enemy->currentOrigin[i];
    }
    SV_BotTrackTarget(brain);
  }
  bool TracksTruth() const {
    for (int i = 0; i < 3; i++) {
      if (std::fabs(brain->trackPos[i] - enemy->currentOrigin[i]) > 0.01f) return false;
    }
    return true;
  }
  GameEntity* enemy = nullptr;
};

TEST_F(BotAimTest, AScriptedMotionIsFollowedOnlyOnceTheResponseDelayHasRunOut) {
  struct Leg {
    int32_t fromMs;
    float v[3];
  };
  const struct {
    const char* what;
    std::vector<Leg> legs;
    // Steps (from acquisition) at which the tracked position is the true one.
    std::vector<std::pair<int32_t, int32_t>> exact;
  } cases[] = {
      {"straight: the true position from 300 ms on", {{0, {0, 200, 0}}}, {{300, 2000}}},
      // The turn starts a new delay; slowing down inside it (no sharp turn) goes unseen.
      {"sharp turn at 1000 ms, slowing down at 1100 ms",
       {{0, {0, 200, 0}}, {1000, {200, 0, 0}}, {1100, {100, 0, 0}}},
       {{300, 1000}, {1300, 2000}}},
      // Reversed inside the first delay: seen at its end, which starts a second delay.
      {"reversal at 150 ms", {{0, {0, 200, 0}}, {150, {0, -200, 0}}}, {{600, 2000}}},
  };
  for (const auto& c : cases) {
    SetTime(10000);
    enemy->currentOrigin[0] = 500.0f;
    enemy->currentOrigin[1] = enemy->currentOrigin[2] = 0.0f;
    brain->trackedEnt = -1;
    *Info(enemy) = SentientInfo{};
    const int32_t start = Now();
    for (int32_t t = 0; t < 2000; t += kStep) {
      const float* v = c.legs.front().v;
      for (const Leg& leg : c.legs) {
        if (t >= leg.fromMs) v = leg.v;
      }
      Step(v);
      bool expected = false;
      for (const auto& range : c.exact) expected = expected || (t >= range.first && t < range.second);
      EXPECT_EQ(TracksTruth(), expected) << c.what << " at " << t << " ms";
      SetTime(Now() + kStep);
    }
    EXPECT_EQ(brain->trackedSince, start + 2000 - kStep) << c.what;
  }
}

TEST_F(BotAimTest, InsideTheDelayTheBotExtrapolatesTheMotionItSampledAtTheReversal) {
  const float ahead[3] = {0, 200, 0}, back[3] = {0, -200, 0};
  for (int i = 0; i < 3; i++) Step(ahead), SetTime(Now() + kStep);
  // Reversed at 150 ms: the bot keeps moving its point ahead until the delay ends at 300.
  float last = brain->trackPos[1];
  for (int i = 0; i < 3; i++) {
    Step(back);
    EXPECT_GT(brain->trackPos[1], last) << "still extrapolating the old course";
    EXPECT_LT(enemy->currentOrigin[1], brain->trackPos[1]);
    last = brain->trackPos[1];
    SetTime(Now() + kStep);
  }
  Step(back);
  EXPECT_EQ(brain->nextAimResponseTime, Now() + 300) << "the reversal seen at the end of the delay";
  EXPECT_LT(brain->trackPos[1], last);
}

TEST_F(BotAimTest, WithoutInaccuracyTheLeadIsTheTrueVelocity) {
  brain->trackUpdateTime = 10000;
  brain->aimMode = BOT_AIM_SEEN;
  const float pos[3] = {100, 50, 0}, vel[3] = {300, -100, 20};
  for (int i = 0; i < 3; i++) brain->trackPos[i] = pos[i], brain->trackVel[i] = vel[i];
  for (int32_t now : {10000, 10050, 10123, 11000}) {
    float out[3];
    brain->inaccuracy = 0.0f;
    SV_BotTrackedAimPoint(brain, now, out);
    const float dt = static_cast<float>(now + 100 - 10000) * 0.001f;
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(out[i], pos[i] + vel[i] * dt) << now;
    brain->inaccuracy = 0.5f;
    SV_BotTrackedAimPoint(brain, now, out);
    const float k = 1.0f + 0.5f * std::sin(static_cast<float>(now));
    EXPECT_NEAR(out[0], pos[0] + vel[0] * k * dt, 0.01f) << "spoiled lead at " << now;
  }
}

TEST_F(BotAimTest, AfterLosingSightTheAimPointHoldsFollowsOrFollowsFor250Ms) {
  const struct {
    int32_t mode;
    // -1: keeps moving; the first step past 250 ms still moves the point, which then holds.
    int32_t movesForMs;
  } cases[] = {{BOT_AIM_HOLD, 0}, {BOT_AIM_FOLLOW, -1}, {BOT_AIM_FOLLOW_THEN_HOLD, 300}};
  const float v[3] = {0, 200, 0};
  for (const auto& c : cases) {
    SetTime(10000);
    brain->trackedEnt = -1;
    *Info(enemy) = SentientInfo{};
    for (int i = 0; i < 8; i++) Step(v), SetTime(Now() + kStep);
    // Out of sight from here: the mode the roll would have chosen.
    brain->aimMode = c.mode;
    const int32_t lost = brain->trackUpdateTime;
    Step(v, false);
    SetTime(Now() + kStep);
    float prev[3] = {brain->aimPoint[0], brain->aimPoint[1], brain->aimPoint[2]};
    for (int i = 0; i < 12; i++) {
      Step(v, false);
      const bool moved = brain->aimPoint[1] != prev[1];
      const int32_t since = Now() - lost;
      const bool expected = c.movesForMs < 0 || since <= c.movesForMs;
      EXPECT_EQ(moved, expected) << "mode " << c.mode << ", " << since << " ms after the last sighting";
      prev[1] = brain->aimPoint[1];
      SetTime(Now() + kStep);
    }
    EXPECT_EQ(brain->aimMode, c.mode == BOT_AIM_FOLLOW ? BOT_AIM_FOLLOW : BOT_AIM_HOLD) << c.mode;
  }
}

TEST_F(BotAimTest, ANewEnemyClearsTheTrackingAndNoEnemyForgetsIt) {
  const float v[3] = {0, 200, 0};
  for (int i = 0; i < 4; i++) Step(v), SetTime(Now() + kStep);
  EXPECT_EQ(brain->trackedEnt, enemy->s.number);
  brain->lastTargetScore = 500;
  GameEntity* other = Player(2, 2, 0, 400);
  Sentient_SetEnemy(brain->sentient, other, false);
  SV_BotTrackTarget(brain);
  EXPECT_EQ(brain->trackedEnt, other->s.number);
  EXPECT_EQ(brain->lastTargetScore, BOT_ENEMY_SCORE_NONE);
  EXPECT_EQ(brain->trackUpdateTime, 0) << "never seen: nothing tracked";
  Sentient_SetEnemy(brain->sentient, nullptr, false);
  brain->lastTargetScore = 500;
  SV_BotTrackTarget(brain);
  EXPECT_EQ(brain->trackedEnt, -1);
  EXPECT_EQ(brain->lastTargetScore, 496) << "a stored score decays by 4 a step out of combat";
  brain->ps->damageCount = 1;
  SV_BotTrackTarget(brain);
  EXPECT_EQ(brain->lastTargetScore, BOT_ENEMY_SCORE_NONE) << "and is dropped in combat";
}

TEST_F(BotAimTest, AnEnemyUnheardOfForMoreThan30SecondsIsNoLongerAimedFor) {
  const struct {
    int32_t knownAgoMs;
    int32_t mode;  // after the stage, from aimMode 0
  } cases[] = {{30000, BOT_AIM_HOLD}, {30001, BOT_AIM_SEEN}};
  for (const auto& c : cases) {
    brain->trackedEnt = enemy->s.number;
    brain->aimMode = BOT_AIM_SEEN;
    brain->trackUpdateTime = 0;
    SentientInfo* info = Info(enemy);
    *info = SentientInfo{};
    info->lastKnownTime = Now() - c.knownAgoMs;
    info->lastVisibleTime = static_cast<uint32_t>(Now() - c.knownAgoMs);
    SV_BotTrackTarget(brain);
    EXPECT_EQ(brain->aimMode, c.mode) << c.knownAgoMs << " ms";
    EXPECT_EQ(brain->trackUpdateTime != 0, c.mode == BOT_AIM_HOLD) << "the last sighting taken up";
  }
}

TEST_F(BotAimTest, AHuntStartsItsNextSearchAfreshOnlyOnceItsEnemyIsInSight) {
  const struct {
    const char* what;
    bool seen;
    uint16_t count;
  } cases[] = {{"in sight", true, 0}, {"known, out of sight", false, 5}};
  for (const auto& c : cases) {
    *Info(enemy) = SentientInfo{};
    brain->search.count = 5;
    const float still[3] = {0, 0, 0};
    Info(enemy)->lastKnownTime = Now();
    Step(still, c.seen);
    EXPECT_EQ(brain->search.count, c.count) << c.what;
    SetTime(Now() + kStep);
  }
}

TEST_F(BotAimTest, AnAircraftTakenOffTheBotsTargetsIsDroppedAsAnEnemy) {
  const struct {
    uint32_t targetSet, noTarget;
    bool kept;
  } cases[] = {{1, 0, true}, {0, 1, true}, {1, 1, false}};
  for (const auto& c : cases) {
    Vehicle veh{};
    veh.botTargetSet = c.targetSet;
    veh.botNoTarget = c.noTarget;
    GameEntity* craft = At(800, 0, 600);
    craft->s.eType = ET_HELICOPTER;
    craft->box.half[0] = craft->box.half[1] = craft->box.half[2] = 40.0f;
    craft->health = 1000;
    craft->vehicle = &veh;
    Sentient_(craft, 2);
    Sentient_SetEnemy(brain->sentient, craft, false);
    SV_BotTrackTarget(brain);
    EXPECT_EQ(EntHandle_GetEnt(&brain->sentient->enemy) == craft, c.kept) << c.targetSet << c.noTarget;
    EXPECT_EQ(brain->trackedEnt == craft->s.number, c.kept) << c.targetSet << c.noTarget;
    Sentient_SetEnemy(brain->sentient, nullptr, false);
    craft->vehicle = nullptr;
  }
}

TEST_F(BotAimTest, TheTrackingMarksHardwareEnemiesAndTheWishToMelee) {
  const struct {
    const char* what;
    uint32_t enemyPerk3, botFlags;
    bool hardware, melee;
  } cases[] = {
      {"a plain enemy", 0, 0, false, false},
      {"an enemy with the hardware perk", 0x40, 0, true, false},
      {"\"prefer_melee\", the enemy unseen", 0, 0x100, false, true},
  };
  for (const auto& c : cases) {
    // A fresh enemy each row: the flags follow the enemy, not the last row.
    GameEntity* e = Player(2, 2, 300, 0);
    Sentient_SetEnemy(brain->sentient, e, false);
    e->client->ps.perks[2] = c.enemyPerk3;
    *Info(e) = SentientInfo{};
    Info(e)->lastKnownTime = Now();  // known, out of sight
    brain->botFlags = c.botFlags;
    brain->stateFlags = BOT_STATE_TARGET_HARDWARE | BOT_STATE_SET_ON_MELEE;
    brain->trackedEnt = -1;
    SV_BotTrackTarget(brain);
    EXPECT_EQ((brain->stateFlags & BOT_STATE_TARGET_HARDWARE) != 0, c.hardware) << c.what;
    EXPECT_EQ((brain->stateFlags & BOT_STATE_SET_ON_MELEE) != 0, c.melee) << c.what;
  }
}

TEST_F(BotAimTest, NoSwayBeforeEngagementNorTowardAnEnemyOutsideTheViewCone) {
  brain->inaccuracy = 1.0f;
  const struct {
    const char* what;
    float x, y;
    int steps;
    bool sways;
  } cases[] = {
      {"first step: not engaged yet", 500, 0, 1, false},
      {"engaged, ahead", 500, 0, 2, true},
      {"engaged, 90 degrees off the view", 0, 500, 2, false},
  };
  const float still[3] = {0, 0, 0};
  for (const auto& c : cases) {
    SetTime(10000);
    brain->trackedEnt = -1;
    brain->nextSwayTime = 0;
    *Info(enemy) = SentientInfo{};
    enemy->currentOrigin[0] = c.x;
    enemy->currentOrigin[1] = c.y;
    enemy->client->ps.viewHeightCurrent = 60.0f;
    for (int i = 0; i < c.steps; i++) Step(still), SetTime(Now() + kStep);
    const float sway = std::fabs(brain->aimSway[0]) + std::fabs(brain->aimSway[1]) + std::fabs(brain->aimSway[2]);
    EXPECT_EQ(sway > 0.0f, c.sways) << c.what;
    EXPECT_LE(std::fabs(brain->aimSway[1]), 40.0f) << c.what;
    if (c.sways) {
      EXPECT_FLOAT_EQ(brain->swayMagnitude, 32.0f) << "shrinks by a fifth at each sway";
    }
  }
}

// The fire cone (and the corner aim) read the tracked point: a fight far from the world's
// centre is aimed at where the enemy stands, not toward the centre.
TEST_F(BotAimTest, TheFireConeIsMeasuredAgainstTheTrackedPointWhereverTheFightStands) {
  const float at[3] = {2000.0f, 1500.0f, 0.0f};
  const struct {
    const char* what;
    float dx, dy;
    bool inCone;
  } cases[] = {
      {"400 ahead", 400, 0, true},
      {"400 ahead and a little aside", 400, 40, true},
      {"400 to the side", 0, 400, false},
      {"400 behind", -400, 0, false},
  };
  const float still[3] = {0, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetTime(10000);
    for (int i = 0; i < 3; i++) bot->currentOrigin[i] = bot->client->ps.origin[i] = at[i];
    bot->client->ps.viewAngles[0] = bot->client->ps.viewAngles[1] = 0.0f;
    brain->trackedEnt = -1;
    *Info(enemy) = SentientInfo{};
    const float there[3] = {at[0] + c.dx, at[1] + c.dy, at[2]};
    for (int i = 0; i < 3; i++) enemy->currentOrigin[i] = enemy->client->ps.origin[i] = there[i];
    enemy->client->ps.viewHeightCurrent = 60.0f;
    for (int i = 0; i < 2; i++) Step(still), SetTime(Now() + kStep);
    float dot = -2.0f;
    EXPECT_EQ(Bot_AimDot(brain, enemy, nullptr, 0.95f, &dot), c.inCone) << "dot " << dot;
  }
}

TEST_F(BotAimTest, TheYawTurnsAFractionOfTheGapAtTheRateAndSlowerForBigTurns) {
  const struct {
    float rate, from, to;
    bool ads;
    float expected;
    bool big;
  } cases[] = {
      {10, 0, 40, false, 20, false},     // half of 40 degrees
      {10, 0, 120, false, 20, true},     // rate 10 - 120/180 * 10
      {10, 0, 60, false, 30, true},      // 50 or more is a big turn, below 100 no slowdown
      {20, 0, 40, false, 40, false},     // 20 a second snaps
      {30, 0, 40, false, 40, false},     // so does anything faster
      {10, 170, -170, false, -180, false},  // across the wrap, into [-180, 180)
      {10, 0, 180, false, -9, true},     // the slowed rate never drops below 1
      {10, 0, 40, true, 8, false},       // the sights' rate of 4
  };
  Value(BOT_DV_YAW_SPEED_ADS) = 4.0f;
  for (const auto& c : cases) {
    Value(BOT_DV_YAW_SPEED) = c.rate;
    const float yaw = SV_BotTurnYaw(brain, c.from, c.to, c.ads);
    EXPECT_NEAR(yaw, c.expected, 1e-3f) << c.rate << ": " << c.from << " -> " << c.to;
    EXPECT_EQ((brain->stateFlags & BOT_STATE_BIG_TURN) != 0, c.big) << c.from << " -> " << c.to;
  }
}

TEST_F(BotAimTest, TheAimWritesTheTurnedAnglesLessTheDeltasAndAddsTheKick) {
  PlayerState* ps = brain->ps;
  // Already facing the enemy straight ahead, where the look choice looks: the view holds, and
  // the command is the view less the deltas, plus the kick.
  ps->viewAngles[0] = 0.0f;
  ps->viewAngles[1] = 0.0f;
  ps->deltaAngles[1] = 5.0f;
  brain->viewKick[0] = -1.0f;
  UserCmd cmd{};
  SV_BotAim(brain, &cmd);
  EXPECT_EQ(cmd.angles[0], Bot_AngleToShort(-1.0f));
  EXPECT_EQ(cmd.angles[1], Bot_AngleToShort(-5.0f));
  EXPECT_EQ(brain->viewKick[0], 0.0f) << "the kick is used once";
  brain->botFlags |= 0x8;  // "disable_rotation"
  UserCmd kept{};
  kept.angles[1] = 1234;
  SV_BotAim(brain, &kept);
  EXPECT_EQ(kept.angles[1], 1234);
}

// The wander offset, when the roll lets one start, is at most 8 long and at most half the move
// radius, cut to 0.9 of the clear part of its line.
TEST_F(BotAimTest, AWanderOffsetTakesHalfTheMoveRadiusUpToEight) {
  struct Case {
    float moveRadius;
    float length;
  };
  const Case cases[] = {{4, 2 * 0.9f}, {100, 8 * 0.9f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moveRadius);
    brain->moveRadius = c.moveRadius;
    brain->pitchJitter = 0.0f;
    brain->wanderOffsetTime = Now() - 1000;
    const int32_t before = brain->wanderOffsetTime;
    // One roll every 501 ms at a chance of 0.005: a few hundred at most.
    for (int i = 0; i < 5000 && brain->wanderOffsetTime == before; i++) {
      SetTime(Now() + 501);
      SV_BotWander(brain, true, nullptr);
    }
    ASSERT_NE(brain->wanderOffsetTime, before) << "no wander started";
    EXPECT_NEAR(std::hypot(brain->wanderOffset[0], brain->wanderOffset[1]), c.length, 1e-3);
  }
}

}  // namespace

/*
 * Drives the melee charge, the spectator's flight and free flight through a small scripted world
 * and compares the resulting player state with worked-out numbers. The tests that move the player
 * put a new one in ps_, clear last_, set the state fields and then step with Run or Hold, reading
 * the outcome back from ps_. The tests of the charge request and its targets call the movement
 * functions directly on a zeroed PlayerMoveState whose ps points at ps_. What the charge learns
 * about its target comes from PmWorld(), so bodies and states must be filled in before the call
 * that reads them.
 */
#include "bgame/bg_freefly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bg_pmove_moves_scene.h"
#include "bg_pmove_test_support.h"
#include "bgame/bg_pmove_local.h"
#include "core/math/math_angles.h"

namespace {

class FreeFlyTest : public PmoveTest {
 protected:
  // Cmd takes a yaw but no pitch, so the pitch is written afterwards, in the command's angle
  // units. Positive pitch looks down.
  UserCmd Look(int32_t msec, int8_t forward, uint32_t buttons, float pitch, float yaw = 0.0f) {
    UserCmd c = Cmd(msec, forward, 0, buttons, yaw);
    c.angles[PITCH] = PmYawUnits(pitch);
    return c;
  }
};

TEST_F(FreeFlyTest, AChargeOf30UnitsLaunchesAt268For223Milliseconds) {
  struct Case {
    float target[2];  // the target's place relative to the player
    // A lower bound on the charge's duration: 30 units need only 223 ms, but a minimum of 300
    // leaves 299 after the first step. The launch speed stays the same.
    int32_t minTime;
    int32_t time;  // after the first 1 ms step
    // The direction of the expected launch, not of the view: the command keeps yaw 0, so the 90
    // degree case proves that the charge heads for the target.
    float yaw;
  };
  const Case cases[] = {
      {{100, 0}, 0, 222, 0.0f},
      {{0, 100}, 0, 222, 90.0f},
      {{100, 0}, 300, 299, 0.0f},
  };
  const float v = std::sqrt(2.0f * 30.0f * 1200.0f);  // 268.33
  for (const Case& c : cases) {
    ps_ = NewPlayer(kPmOpenX, kPmOpenY, PmRestZ(0.0f));
    last_ = UserCmd{};
    ps_->groundEntityNum = CM_ENTITY_WORLD;
    // The target stands at the player's own height, which keeps the launch horizontal.
    PmWorld()->bodies = {
        {5, {kPmOpenX + c.target[0], kPmOpenY + c.target[1], PmRestZ(0.0f)}, CONTENTS_BODY}};
    ps_->moveFlags |= PMF_MELEE_CHARGE;
    ps_->meleeChargeEnt = 5;
    ps_->meleeChargeDist = 30;
    ps_->minMeleeChargeTime = c.minTime;
    Run(Cmd(1));
    EXPECT_EQ(ps_->meleeChargeTime, c.time);
    // 1 ms of the 1200 units/s deceleration, then the rounding of every step.
    // The view looks along +x, where the walk adds 9 x 0.001 x 190 of its own.
    const float left = std::floor(v - 1.2f + 0.5f);
    // 268.33 - 1.2 = 267.13 rounds to 267. The walk's share is about 1.71, hence the wider
    // tolerance on x than on y.
    EXPECT_NEAR(ps_->velocity[0], left * std::cos(c.yaw * MATH_DEG2RAD), 2.5f) << c.yaw;
    EXPECT_NEAR(ps_->velocity[1], left * std::sin(c.yaw * MATH_DEG2RAD), 0.5f) << c.yaw;
    // Together with the first 1 ms this uses up the whole charge, so the flag, target and distance
    // must all be cleared by its last millisecond.
    Hold(c.time);
    EXPECT_FALSE(ps_->moveFlags & PMF_MELEE_CHARGE);
    EXPECT_EQ(ps_->meleeChargeEnt, BG_ENTITY_NONE);
    EXPECT_EQ(ps_->meleeChargeDist, 0);
  }
}

TEST_F(FreeFlyTest, AChargeRunsOnlyBetweenGroundsThatAgree) {
  struct Case {
    const char* what;
    uint16_t target;
    int16_t targetGround;
    int16_t playerMover;
    uint8_t distance;
    uint32_t moveFlags;
    bool allowed;
  };
  // A player who rides nothing has no mover, while a target on the floor has the world as its
  // ground; that pair counts as agreeing. Otherwise both must name the same entity, as 300 and 300
  // do.
  const Case cases[] = {
      {"both on the floor", 5, CM_ENTITY_WORLD, BG_ENTITY_NONE, 30, 0, true},
      {"from a platform to the floor", 5, CM_ENTITY_WORLD, 300, 30, 0, false},
      {"from the floor onto a platform", 5, 300, BG_ENTITY_NONE, 30, 0, false},
      {"between two platforms", 5, 301, 300, 30, 0, false},
      {"on one platform", 5, 300, 300, 30, 0, true},
      {"no target, a distance", BG_ENTITY_NONE, 0, BG_ENTITY_NONE, 30, 0, true},
      {"no target, no distance", BG_ENTITY_NONE, 0, BG_ENTITY_NONE, 0, 0, false},
      {"mantling", 5, CM_ENTITY_WORLD, BG_ENTITY_NONE, 30, PMF_MANTLE, false},
      {"on a ladder", 5, CM_ENTITY_WORLD, BG_ENTITY_NONE, 30, PMF_LADDER, false},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(kPmOpenX, kPmOpenY, PmRestZ(0.0f));
    ps_->groundEntityNum = CM_ENTITY_WORLD;
    ps_->moverEntityNum = c.playerMover;
    ps_->moveFlags = c.moveFlags;
    PmWorld()->states[5].refEntityNum = c.targetGround;
    PlayerMoveState pm;
    std::memset(&pm, 0, sizeof(pm));
    pm.ps = ps_.get();
    pm.gameModule = GAME_MODULE_GAME;
    pm.cmd.meleeChargeEnt = c.target;
    pm.cmd.meleeChargeDist = c.distance;
    PlayerMoveLocals pml;
    std::memset(&pml, 0, sizeof(pml));
    PM_UpdateMeleeChargeRequest(&pm, &pml);
    EXPECT_EQ((ps_->moveFlags & PMF_MELEE_CHARGE) != 0, c.allowed) << c.what;
    // A refused request must leave no target or distance behind, not merely a cleared flag.
    EXPECT_EQ(ps_->meleeChargeEnt, c.allowed ? static_cast<int16_t>(c.target) : BG_ENTITY_NONE)
        << c.what;
    EXPECT_EQ(ps_->meleeChargeDist, c.allowed ? c.distance : 0) << c.what;
    EXPECT_EQ(ps_->meleeChargeTime, 0);
  }
  // In the air only when near the ground.
  ps_ = NewPlayer(kPmOpenX, kPmOpenY, 50.0f);
  PlayerMoveState pm;
  std::memset(&pm, 0, sizeof(pm));
  pm.ps = ps_.get();
  pm.cmd.meleeChargeEnt = BG_ENTITY_NONE;
  pm.cmd.meleeChargeDist = 30;
  PlayerMoveLocals pml;
  std::memset(&pml, 0, sizeof(pml));
  EXPECT_FALSE(PM_MeleeChargeAllowed(&pm, &pml));
  pml.nearGround = 1;
  EXPECT_TRUE(PM_MeleeChargeAllowed(&pm, &pml));
}

TEST_F(FreeFlyTest, TheChargeTargetsChestAndVelocityComeFromTheWorld) {
  PmWorld()->bodies = {{5, {100, 0, 0}, CONTENTS_BODY, {10, 20, 0}}};
  ps_->meleeChargeEnt = 5;
  PlayerMoveState pm;
  std::memset(&pm, 0, sizeof(pm));
  pm.ps = ps_.get();
  pm.gameModule = GAME_MODULE_GAME;
  ASSERT_TRUE(PM_UpdateMeleeChargeTargets(&pm));
  // The body's origin is at height 0, so the aim point lies 50 above it.
  EXPECT_EQ(pm.meleeChargeTagPos[2], 50.0f);
  EXPECT_EQ(pm.meleeChargeTargetVelocity[1], 20.0f);
  // Riding a mover the target's velocity does not count.
  ps_->moverEntityNum = 300;
  ASSERT_TRUE(PM_UpdateMeleeChargeTargets(&pm));
  EXPECT_EQ(pm.meleeChargeTargetVelocity[1], 0.0f);
  // A target that is gone zeroes both.
  ps_->meleeChargeEnt = 6;
  EXPECT_FALSE(PM_UpdateMeleeChargeTargets(&pm));
  EXPECT_EQ(pm.meleeChargeTagPos[2], 0.0f);
  ps_->meleeChargeEnt = BG_ENTITY_NONE;
  EXPECT_FALSE(PM_UpdateMeleeChargeTargets(&pm));
}

TEST_F(FreeFlyTest, TheSpectatorRisesAndSinksByItsLayout) {
  struct Case {
    uint32_t buttons;
    int16_t speed;
    int sign;
  };
  // 0x20000000 selects the other layout: the attack buttons then move him up and down, and the
  // lean button does nothing. The last case shows that a speed of 0 allows no rise.
  const Case cases[] = {
      {BUTTON_LEAN_RIGHT, 400, 1},         {BUTTON_LEAN_LEFT, 400, -1},
      {0x20000000 | BUTTON_ATTACK, 400, 1}, {0x20000000 | BUTTON_ATTACK2, 400, -1},
      {0x20000000 | BUTTON_LEAN_RIGHT, 400, 0}, {BUTTON_LEAN_RIGHT, 0, 0},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(kPmOpenX, kPmOpenY, 100.0f);
    last_ = UserCmd{};
    ps_->pm_type = PM_TYPE_SPECTATOR;
    ps_->speed = c.speed;
    Hold(200, 0, 0, c.buttons);
    const float z = ps_->origin[2] - 100.0f;
    if (c.sign == 0) {
      EXPECT_EQ(z, 0.0f) << c.buttons;
    } else {
      // Multiplying by the sign lets one comparison serve both directions: a sink of 40 gives -40
      // x -1 = 40, which is above 10.
      EXPECT_GT(z * static_cast<float>(c.sign), 10.0f) << c.buttons;
    }
  }
  // The spectator flies with collision: he stops at a wall.
  ps_ = NewPlayer(kPmWallFaceX + 30.0f, 0.0f, 100.0f);
  last_ = UserCmd{};
  ps_->pm_type = PM_TYPE_SPECTATOR;
  ps_->speed = 400;
  Hold(1000, 127, 0, 0, 180.0f);
  EXPECT_GT(ps_->origin[0], kPmWallFaceX);
}

TEST_F(FreeFlyTest, FreeFlightSlowsWithFrictionOrStopsDead) {
  struct Case {
    uint8_t pmType;
    float speed;
    float after;  // one 50 ms command without input
  };
  // The drop is worked out from at least 100, so slow flight ends quickly: 50 - 41.25 leaves 8.75,
  // while 20 - 41.25 would reverse the motion and is held at 0. The level type loses even 400 in
  // one command.
  const Case cases[] = {
      {PM_TYPE_NOCLIP, 400.0f, 400.0f - 400.0f * 8.25f * 0.05f},  // 235
      {PM_TYPE_NOCLIP, 50.0f, 50.0f - 100.0f * 8.25f * 0.05f},    // the control speed of 100
      {PM_TYPE_NOCLIP, 20.0f, 0.0f},
      {PM_TYPE_NOCLIP, 0.9f, 0.0f},
      {PM_TYPE_NOCLIP_LEVEL, 400.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(kPmOpenX, kPmOpenY, 100.0f);
    last_ = UserCmd{};
    ps_->pm_type = c.pmType;
    ps_->velocity[0] = c.speed;
    Run(Cmd(50));
    EXPECT_NEAR(ps_->velocity[0], c.after, 1e-3f) << c.speed;
    // Friction comes before the move: from 400 the player travels 235 x 0.05 = 11.75 units, not
    // 20.
    EXPECT_NEAR(ps_->origin[0], kPmOpenX + c.after * 0.05f, 1e-3f);
    EXPECT_EQ(ps_->viewHeightTarget, 60);
  }
}

TEST_F(FreeFlyTest, FreeFlightFollowsTheViewOrTheLevel) {
  struct Case {
    uint8_t pmType;
    uint32_t buttons;
    float wish;  // the speed the command asks for
    bool level;
  };
  // Free flight runs at 3 (type 2) or 6 (type 3) times the speed; sprint makes it 15 times
  // faster, 0x8000 ten times slower.
  const Case cases[] = {
      {PM_TYPE_NOCLIP, 0, 190.0f * 3.0f, false},
      {PM_TYPE_NOCLIP, BUTTON_SPRINT, 190.0f * 3.0f * 15.0f, false},
      {PM_TYPE_NOCLIP, 0x8000, 190.0f * 3.0f * 0.1f, false},
      {PM_TYPE_NOCLIP_LEVEL, 0, 190.0f * 6.0f, true},
      {PM_TYPE_NOCLIP_LEVEL, 0x4000, 190.0f * 6.0f * 0.25f, true},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(kPmOpenX, kPmOpenY, 100.0f);
    last_ = UserCmd{};
    ps_->pm_type = c.pmType;
    // Looking 45 down: free flight dives, level flight stays level.
    Run(Look(50, 127, c.buttons, 45.0f));
    // Acceleration 9 over 50 ms, from a control speed of at least 100, never past the wish.
    float gained = 9.0f * 0.05f * (c.wish > 100.0f ? c.wish : 100.0f);
    if (gained > c.wish) gained = c.wish;
    const float along = std::sqrt(ps_->velocity[0] * ps_->velocity[0] +
                                  ps_->velocity[1] * ps_->velocity[1] +
                                  ps_->velocity[2] * ps_->velocity[2]);
    EXPECT_NEAR(along, gained, gained * 1e-3f) << c.buttons;
    if (c.level) {
      EXPECT_EQ(ps_->velocity[2], 0.0f);
    } else {
      // Moving along a view 45 down splits the gain evenly: 256.5 gives about -181.4 vertically.
      EXPECT_NEAR(ps_->velocity[2], -gained * std::sin(45.0f * MATH_DEG2RAD), gained * 1e-3f);
    }
  }
  // Without collision, through a wall.
  ps_ = NewPlayer(kPmWallFaceX + 40.0f, 0.0f, 100.0f);
  last_ = UserCmd{};
  ps_->pm_type = PM_TYPE_NOCLIP;
  Hold(500, 127, 0, 0, 180.0f);
  // He began 40 units in front of the face and must end more than 40 behind it, so touching or
  // slightly entering the wall would not pass.
  EXPECT_LT(ps_->origin[0], kPmWallFaceX - 40.0f);
}

}  // namespace

#include "bgame/bg_pmove.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/xanim.h"
#include "bg_mantle_test_assets.h"
#include "bg_pmove_moves_scene.h"
#include "bg_pmove_test_support.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_dvars.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_mantle.h"
#include "bgame/bg_pmove_local.h"
#include "bgame/bg_prone.h"
#include "bgame/bg_shared_rules.h"
#include "core/config/dvar.h"
#include "support/expect_error.h"

namespace {

// ---- the command loop ----

TEST_F(PmoveTest, CommandTimeSplitsIntoStepsOfAtMost66) {
  struct Case {
    int32_t ahead;
    std::vector<float> steps;  // frame times in seconds
  };
  const std::vector<float> lagged = [] {
    std::vector<float> v(15, 0.066f);
    v.push_back(0.010f);
    return v;
  }();
  const Case cases[] = {
      {66, {0.066f}},
      {67, {0.066f, 0.001f}},
      {50, {0.050f}},
      {5000, lagged},  // only the last second runs
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    Hold(100, 127);  // walking, so that every step slides and reports its time
    const int32_t start = ps_->commandTime;
    PmWorld()->movedFrameTimes.clear();
    Run(Cmd(c.ahead, 127));
    EXPECT_EQ(ps_->commandTime, start + c.ahead) << c.ahead;
    ASSERT_EQ(PmWorld()->movedFrameTimes.size(), c.steps.size()) << c.ahead;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_FLOAT_EQ(PmWorld()->movedFrameTimes[i], c.steps[i]) << c.ahead << " step " << i;
    }
  }
}

TEST_F(PmoveTest, CommandOlderThanTheStateChangesNothing) {
  Hold(200, 127);
  PlayerMoveState pm;
  std::memset(&pm, 0, sizeof(pm));
  pm.ps = ps_.get();
  pm.cmd = Cmd(50, 127, 0, BUTTON_JUMP);
  pm.cmd.serverTime = ps_->commandTime - 1;
  pm.tracemask = MASK_PLAYER_ALIVE;
  pm.gameModule = GAME_MODULE_GAME;
  pm.proneTiltPitch = 12.0f;
  pm.proneTiltRoll = -3.0f;
  std::vector<uint8_t> before(sizeof(PlayerState));
  std::memcpy(before.data(), ps_.get(), sizeof(PlayerState));
  BG_PlayerMove(&pm);
  EXPECT_EQ(std::memcmp(before.data(), ps_.get(), sizeof(PlayerState)), 0);
  // The tilt would have been cleared by a standing player's move.
  EXPECT_EQ(pm.proneTiltPitch, 12.0f);
  EXPECT_EQ(pm.proneTiltRoll, -3.0f);
}

// ---- walking ----

TEST_F(PmoveTest, WishSpeedByMovementBytes) {
  struct Case {
    int8_t forward, right;
    uint32_t moveFlags;
    float speed;
  };
  const Case cases[] = {
      {127, 0, 0, 190.0f},
      {127, 127, 0, 190.0f},  // not 190 x sqrt(2)
      {-127, 0, 0, 133.0f},   // 190 x 0.7
      {0, 127, 0, 152.0f},    // 190 x 0.8
      {127, 0, PMF_SPRINTING, 285.0f},
      {127, 0, PMF_AIM_WALK, 190.0f * 0.4f * 0.5f},  // the aimed weapon scale
      {64, 0, 0, 190.0f * 64.0f / 127.0f},
  };
  for (const Case& c : cases) {
    ps_->moveFlags = c.moveFlags;
    PlayerMoveState pm{};
    pm.ps = ps_.get();
    pm.cmd.forwardmove = c.forward;
    pm.cmd.rightmove = c.right;
    const float length = std::sqrt(static_cast<float>(c.forward * c.forward + c.right * c.right));
    EXPECT_NEAR(PM_WalkSpeedScale(&pm, &pm.cmd) * length, c.speed, 1e-3f)
        << int(c.forward) << "," << int(c.right) << " flags " << c.moveFlags;
  }
}

TEST_F(PmoveTest, WalkingReachesItsWishSpeedOnTheFlat) {
  struct Case {
    int8_t forward, right;
    float vx, vy;
  };
  // Yaw 0 looks along +x; the right vector is -y.
  const Case cases[] = {{127, 0, 190, 0}, {-127, 0, -133, 0}, {0, 127, 0, -152}};
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    Hold(1000, c.forward, c.right);
    EXPECT_EQ(ps_->velocity[0], c.vx) << int(c.forward) << "," << int(c.right);
    EXPECT_EQ(ps_->velocity[1], c.vy);
    EXPECT_EQ(ps_->velocity[2], 0.0f);
    EXPECT_EQ(ps_->groundEntityNum, CM_ENTITY_WORLD);
    EXPECT_FLOAT_EQ(ps_->origin[2], PmRestZ(0.0f));
  }
}

TEST_F(PmoveTest, FrictionStopsARestingPlayerCompletely) {
  PlayerMoveState pm{};
  pm.ps = ps_.get();
  PlayerMoveLocals pml{};
  pml.frametime = 0.05f;
  pml.walking = 1;
  ps_->velocity[0] = 0.5f;
  ps_->velocity[1] = 0.5f;
  ps_->velocity[2] = -40.0f;  // not counted while walking, but cleared
  PM_ApplyFriction(&pm, &pml);
  EXPECT_EQ(ps_->velocity[0], 0.0f);
  EXPECT_EQ(ps_->velocity[2], 0.0f);

  // Above the control speed: drop = speed x 5.5 x frame time.
  ps_->velocity[0] = 200.0f;
  ps_->velocity[1] = 0.0f;
  ps_->velocity[2] = 0.0f;
  PM_ApplyFriction(&pm, &pml);
  EXPECT_FLOAT_EQ(ps_->velocity[0], 200.0f - 200.0f * 5.5f * 0.05f);
  // Below it the control speed is 100.
  ps_->velocity[0] = 50.0f;
  PM_ApplyFriction(&pm, &pml);
  EXPECT_FLOAT_EQ(ps_->velocity[0], 50.0f - 100.0f * 5.5f * 0.05f);
}

TEST_F(PmoveTest, JumpRecoveryFrictionAndLandingPenalty) {
  // Friction factor by pm time in the recovery state.
  const struct {
    int32_t pmTime;
    float factor;
  } friction[] = {{1800, 2.5f}, {1700, 2.5f}, {850, 1.75f}, {0, 1.0f}};
  for (const auto& c : friction) {
    ps_->moveFlags = PMF_JUMP_RECOVERY;
    ps_->pmTime = c.pmTime;
    EXPECT_FLOAT_EQ(PM_JumpRecoveryFriction(ps_.get()), c.factor) << c.pmTime;
  }
  ps_->pmTime = 1801;
  ps_->jumpOriginZ = 5.0f;
  EXPECT_EQ(PM_JumpRecoveryFriction(ps_.get()), 1.0f);
  EXPECT_FALSE(ps_->moveFlags & PMF_JUMP_RECOVERY);
  EXPECT_EQ(ps_->jumpOriginZ, 0.0f);

  // The first walking step after a jump keeps 65% at the take-off height, 50% 18 above it.
  const struct {
    float landedAbove;
    float kept;
    int32_t pmTime;
  } landings[] = {{0.0f, 0.65f, 1800}, {17.9f, 0.65f, 1800}, {18.0f, 0.5f, 1200}};
  for (const auto& c : landings) {
    ps_->moveFlags = PMF_JUMP_RECOVERY;
    ps_->pmTime = 0;
    ps_->jumpOriginZ = 100.0f;
    ps_->origin[2] = 100.0f + c.landedAbove;
    ps_->velocity[0] = 200.0f;
    PM_JumpLandingPenalty(ps_.get());
    EXPECT_FLOAT_EQ(ps_->velocity[0], 200.0f * c.kept) << c.landedAbove;
    EXPECT_EQ(ps_->pmTime, c.pmTime);
  }
}

TEST_F(PmoveTest, ProjectOnGroundKeepsTheLength) {
  const float n[3] = {-0.6f, 0.0f, 0.8f};  // rising towards +x
  const float v[3] = {100.0f, 0.0f, 0.0f};
  float out[3];
  PM_ProjectOnGround(v, n, out);
  EXPECT_NEAR(out[2], 75.0f * 0.8f, 1e-3f);  // z' = 75 scaled by 100/125
  EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[2] * out[2]), 100.0f, 1e-3f);
  // Steep or without a horizontal part: unchanged.
  const float wall[3] = {1.0f, 0.0f, 0.0005f};
  PM_ProjectOnGround(v, wall, out);
  EXPECT_EQ(out[0], 100.0f);
  const float up[3] = {0.0f, 0.0f, 50.0f};
  PM_ProjectOnGround(up, n, out);
  EXPECT_EQ(out[2], 50.0f);
}

// ---- jumping and landing ----

TEST_F(PmoveTest, JumpVelocityFirstAndRightAfterLanding) {
  struct Case {
    uint32_t moveFlags;
    int32_t pmTime;
    float vz;
  };
  const Case cases[] = {
      {0, 0, std::sqrt(2.0f * 39.0f * 800.0f)},                     // about 249.8
      {PMF_JUMP_RECOVERY, 1800, std::sqrt(62400.0f / 2.5f)},        // about 158
      {PMF_JUMP_RECOVERY, 850, std::sqrt(62400.0f / 1.75f)},        // half way back
      {PMF_JUMP_RECOVERY, 1801, std::sqrt(62400.0f)},               // beyond the state
  };
  for (const Case& c : cases) {
    PlayerMoveState pm{};
    pm.ps = ps_.get();
    pm.cmd.serverTime = 20000;
    PlayerMoveLocals pml{};
    ps_->moveFlags = c.moveFlags;
    ps_->pmTime = c.pmTime;
    ps_->aimSpreadScale = 230.0f;
    PM_StartJump(&pm, &pml, BG_GetJumpHeight(ps_.get()));
    EXPECT_NEAR(ps_->velocity[2], c.vz, 1e-3f) << c.pmTime;
    EXPECT_EQ(ps_->jumpTime, 20000);
    EXPECT_TRUE(ps_->moveFlags & PMF_JUMP_RECOVERY);
    EXPECT_EQ(ps_->pmTime, 0);
    EXPECT_EQ(ps_->aimSpreadScale, 255.0f);
  }
  EXPECT_NEAR(std::sqrt(2.0f * 39.0f * 800.0f), 249.8f, 0.05f);
  EXPECT_NEAR(std::sqrt(62400.0f / 2.5f), 158.0f, 0.05f);
}

TEST_F(PmoveTest, AJumpRisesToItsHeightAndNeedsTheButtonReleased) {
  Hold(100);
  const float floorZ = ps_->origin[2];
  Run(Cmd(50, 0, 0, BUTTON_JUMP));
  EXPECT_EQ(ps_->groundEntityNum, BG_ENTITY_NONE);
  EXPECT_EQ(ps_->jumpTime, ps_->commandTime);
  // The floor carries a surface type: the jump sounds it.
  EXPECT_EQ(events_.back(), (PmEvent{EV_JUMP, BG_PackEventParmA(nullptr, kPmSurfaceType, 0)}));
  float top = floorZ;
  for (int i = 0; i < 30 && ps_->groundEntityNum == BG_ENTITY_NONE; ++i) {
    Run(Cmd(50, 0, 0, BUTTON_JUMP));
    top = std::fmax(top, ps_->origin[2]);
  }
  EXPECT_NEAR(top - floorZ, 39.0f, 2.0f);
  ASSERT_EQ(ps_->groundEntityNum, CM_ENTITY_WORLD);
  // Still holding jump: no second jump.
  const int32_t jumped = ps_->jumpTime;
  Hold(600, 0, 0, BUTTON_JUMP);
  EXPECT_EQ(ps_->jumpTime, jumped);
  Run(Cmd(50));
  Run(Cmd(50, 0, 0, BUTTON_JUMP));
  EXPECT_GT(ps_->jumpTime, jumped);
}

TEST_F(PmoveTest, NoJumpWhileCrouchedProneInLastStandOrTooSoon) {
  struct Case {
    uint32_t moveFlags;
    int32_t viewHeight;
    uint32_t status;
    int32_t sinceLastJump;
  };
  const Case cases[] = {
      {PMF_DUCKED, PM_VIEWHEIGHT_CROUCH, 0, 10000},
      {PMF_PRONE, PM_VIEWHEIGHT_PRONE, 0, 10000},
      {PMF_PRONE, PM_VIEWHEIGHT_LAST_STAND, PSF_LAST_STAND, 10000},
      {PMF_NO_JUMP, PM_VIEWHEIGHT_STAND, 0, 10000},
      {0, PM_VIEWHEIGHT_STAND, 0, 499},
  };
  for (const Case& c : cases) {
    PlayerMoveState pm{};
    pm.ps = ps_.get();
    pm.cmd.serverTime = 50000;
    pm.cmd.buttons = BUTTON_JUMP;
    PlayerMoveLocals pml{};
    ps_->moveFlags = c.moveFlags;
    ps_->viewHeightTarget = c.viewHeight;
    ps_->statusFlags = c.status;
    ps_->jumpTime = 50000 - c.sinceLastJump;
    EXPECT_FALSE(BG_CheckJump(&pm, &pml)) << c.moveFlags << " " << c.sinceLastJump;
  }
  PlayerMoveState pm{};
  pm.ps = ps_.get();
  pm.cmd.serverTime = 50000;
  pm.cmd.buttons = BUTTON_JUMP;
  PlayerMoveLocals pml{};
  ps_->moveFlags = 0;
  ps_->viewHeightTarget = PM_VIEWHEIGHT_STAND;
  ps_->statusFlags = 0;
  ps_->jumpTime = 50000 - 500;
  EXPECT_TRUE(BG_CheckJump(&pm, &pml));
}

TEST_F(PmoveTest, JumpingOffALadderPushesAwayFromIt) {
  struct Case {
    float forward[3];
    float vx, vy;
  };
  // The ladder's face looks towards -x.
  const Case cases[] = {
      {{1.0f, 0.0f, 0.0f}, -128.0f, 0.0f},    // facing it: mirrored away
      {{-1.0f, 0.0f, 0.0f}, -128.0f, 0.0f},   // facing away: straight on
      {{0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},       // looking straight up: no horizontal push
  };
  for (const Case& c : cases) {
    ps_->ladderNormal[0] = -1.0f;
    ps_->ladderNormal[1] = 0.0f;
    ps_->ladderNormal[2] = 0.0f;
    ps_->moveFlags = PMF_LADDER;
    ps_->velocity[2] = 100.0f;
    PM_JumpOffLadder(ps_.get(), c.forward);
    EXPECT_NEAR(ps_->velocity[0], c.vx, 1e-3f) << c.forward[0];
    EXPECT_NEAR(ps_->velocity[1], c.vy, 1e-3f);
    EXPECT_EQ(ps_->velocity[2], 75.0f);
    EXPECT_FALSE(ps_->moveFlags & PMF_LADDER);
  }
}

TEST_F(PmoveTest, FallDamageBetween128And300) {
  struct Case {
    float height;
    int32_t damage;  // 0: a landing event without damage
    uint32_t event;
  };
  // Damage 100 x (h - 128) / 172, truncated; the full cap from 300 up.
  const Case cases[] = {
      {3.0f, 0, EV_NONE},       {6.0f, 0, EV_LANDING_LIGHT}, {10.0f, 0, EV_LANDING_MEDIUM},
      {100.0f, 0, EV_LANDING_HEAVY}, {127.0f, 0, EV_LANDING_HEAVY},
      {200.0f, 41, EV_LANDING_PAIN}, {250.0f, 70, EV_LANDING_PAIN},
      {305.0f, 100, EV_LANDING_PAIN}, {600.0f, 100, EV_LANDING_PAIN},
  };
  for (const Case& c : cases) {
    PlayerMoveState pm{};
    pm.ps = ps_.get();
    PlayerMoveLocals pml{};
    pml.groundTrace.surfaceFlags = kPmSurfaceType << 20;
    ps_->eventSequence = 0;
    ps_->moveFlags = 0;
    ps_->pmTime = 0;
    ps_->velocity[0] = 100.0f;
    ps_->velocity[2] = 0.0f;
    // Falling from rest: the impact speed of a drop of h.
    pml.previousOrigin[2] = ps_->origin[2];
    pml.previousVelocity[2] = -std::sqrt(2.0f * 800.0f * c.height);
    PM_LandFromFall(&pm, &pml);
    if (c.event == EV_NONE) {
      EXPECT_EQ(ps_->eventSequence, 0u) << c.height;
      continue;
    }
    ASSERT_EQ(ps_->eventSequence, 1u) << c.height;
    EXPECT_EQ(ps_->events[0].event, c.event) << c.height;
    if (c.event == EV_LANDING_PAIN) {
      EXPECT_EQ(ps_->events[0].parm,
                BG_PackEventParmB(nullptr, static_cast<uint32_t>(c.damage), false, kPmSurfaceType))
          << c.height;
    }
  }
}

TEST_F(PmoveTest, LandingSlowdownBySurfaceAndGravity) {
  struct Case {
    uint32_t surfaceFlags;
    int16_t gravity;
    float height;
    uint32_t event;
    uint32_t moveFlags;
    int32_t pmTime;
    float keptSpeed;
  };
  const Case cases[] = {
      // 41 damage: 41 x 35 + 500 = 1935 ms, from 1500 on at a fifth of the speed.
      {0, 800, 200.0f, EV_LANDING_PAIN, PMF_TIME_LAND, 1935, 20.0f},
      // 10 damage: 850 ms, 0.5 - 0.35 x 0.3.
      {0, 800, 146.0f, EV_LANDING_PAIN, PMF_TIME_LAND, 850, 100.0f * (0.5f - 0.35f * 0.3f)},
      // The soft surface caps the damage at 10.
      {SURF_SOFT_LANDING, 800, 600.0f, EV_LANDING_PAIN, PMF_TIME_LAND, 850,
       100.0f * (0.5f - 0.35f * 0.3f)},
      // Slick ground: no slowdown time, two thirds of the speed.
      {SURF_SLICK, 800, 200.0f, EV_LANDING_PAIN, 0, 0, 67.0f},
      // No fall damage: the heavy landing still sounds.
      {SURF_NO_FALL_DAMAGE, 800, 600.0f, EV_LANDING_HEAVY, 0, 0, 67.0f},
      // Without gravity nothing happens at all.
      {0, 0, 600.0f, EV_NONE, 0, 0, 100.0f},
  };
  for (const Case& c : cases) {
    PlayerMoveState pm{};
    pm.ps = ps_.get();
    PlayerMoveLocals pml{};
    pml.groundTrace.surfaceFlags = kPmSurfaceType << 20 | c.surfaceFlags;
    ps_->eventSequence = 0;
    ps_->moveFlags = 0;
    ps_->pmTime = 0;
    ps_->gravity = c.gravity;
    ps_->velocity[0] = 100.0f;
    pml.previousOrigin[2] = ps_->origin[2];
    pml.previousVelocity[2] = -std::sqrt(2.0f * 800.0f * c.height);
    ps_->velocity[2] = 0.0f;
    PM_LandFromFall(&pm, &pml);
    EXPECT_EQ(ps_->eventSequence ? ps_->events[0].event : EV_NONE, c.event) << c.surfaceFlags;
    EXPECT_EQ(ps_->moveFlags, c.moveFlags) << c.surfaceFlags;
    EXPECT_EQ(ps_->pmTime, c.pmTime) << c.surfaceFlags;
    EXPECT_NEAR(ps_->velocity[0], c.keptSpeed, 1e-3f) << c.surfaceFlags;
  }
}

TEST_F(PmoveTest, FallingOntoTheFloorThroughTheMoveLoop) {
  struct Case {
    float x, floorZ, height;
    uint32_t event;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 200.0f, EV_LANDING_PAIN},
      {kPmNoDamagePadX, kPmPadTop, 200.0f, EV_LANDING_HEAVY},
      {0.0f, 0.0f, 60.0f, EV_LANDING_HEAVY},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(c.x, 0.0f, PmRestZ(c.floorZ) + c.height);
    last_ = UserCmd{};
    events_.clear();
    for (int i = 0; i < 40 && ps_->groundEntityNum == BG_ENTITY_NONE; ++i) Run(Cmd(50));
    ASSERT_EQ(ps_->groundEntityNum, CM_ENTITY_WORLD) << c.height;
    EXPECT_FLOAT_EQ(ps_->origin[2], PmRestZ(c.floorZ));
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().event, c.event) << c.x << " " << c.height;
    if (c.event == EV_LANDING_PAIN) {
      // 41 damage give or take the rounding of the falling velocity to whole units.
      const uint32_t damage = (events_.back().parm >> 6) & 0x7F;
      EXPECT_NEAR(static_cast<int>(damage), 41, 1);
      EXPECT_TRUE(ps_->moveFlags & PMF_TIME_LAND);
    }
  }
}

TEST_F(PmoveTest, LandingAnimScale) {
  const struct {
    float height;
    int32_t scale;
  } cases[] = {{12.0f, 0}, {12.5f, 4}, {38.0f, 8}, {64.0f, 12}, {1000.0f, 24}};
  for (const auto& c : cases) EXPECT_EQ(BG_LandingAnimScale(c.height), c.scale) << c.height;
}

// ---- slide and step ----

TEST_F(PmoveTest, StepsOf17PassAnd19DoNotProne9And11) {
  struct Case {
    int lane;
    bool prone;
    bool climbs;
  };
  const Case cases[] = {
      {0, false, true}, {1, false, true}, {2, false, false},
      {3, true, true},  {4, true, false},
  };
  for (const Case& c : cases) {
    const float h = kPmStepHeight[c.lane];
    const float startX = c.prone ? kPmStepFront - 30.0f : kPmStepFront - 60.0f;
    ps_ = NewPlayer(startX, kPmStepLaneY[c.lane], PmRestZ(0.0f));
    last_ = UserCmd{};
    if (c.prone) {
      ps_->viewHeightTarget = PM_VIEWHEIGHT_PRONE;
      ps_->viewHeightCurrent = static_cast<float>(PM_VIEWHEIGHT_PRONE);
      ps_->moveFlags = PMF_PRONE;
      ps_->eFlags = EF_PRONE;
      Hold(3000, 127, 0, BUTTON_PRONE);
    } else {
      Hold(1500, 127);
    }
    if (c.climbs) {
      EXPECT_FLOAT_EQ(ps_->origin[2], PmRestZ(h)) << h;
      EXPECT_GT(ps_->origin[0], kPmStepFront) << h;
    } else {
      EXPECT_FLOAT_EQ(ps_->origin[2], PmRestZ(0.0f)) << h;
      EXPECT_LT(ps_->origin[0], kPmStepFront) << h;
    }
    EXPECT_EQ(ps_->groundEntityNum, CM_ENTITY_WORLD) << h;
  }
}

TEST_F(PmoveTest, StepUpSlowsAndDownStairsKeepsTheTread) {
  // Stepping up 16 at full speed keeps 0.2 + 0.8 x (1 - 16/18) of the velocity.
  PlayerMoveState pm{};
  pm.ps = ps_.get();
  pm.tracemask = MASK_PLAYER_ALIVE;
  pm.gameModule = GAME_MODULE_GAME;
  pm.bounds = {{0, 0, 35}, {15, 15, 35}};
  PlayerMoveLocals pml{};
  pml.frametime = 0.05f;
  pml.msec = 50;
  pml.groundPlane = 1;
  pml.walking = 1;
  pml.groundTrace.normal[2] = 1.0f;
  pml.groundTrace.walkable = 1;
  ps_->groundEntityNum = CM_ENTITY_WORLD;
  ps_->origin[0] = kPmStepFront - 20.0f;
  ps_->origin[1] = kPmStepLaneY[0];
  ps_->velocity[0] = 190.0f;
  PM_StepAndSlide(&pm, &pml, false, true);
  EXPECT_FLOAT_EQ(ps_->origin[2], PmRestZ(16.0f));
  EXPECT_NEAR(ps_->velocity[0], 190.0f * (0.2f + 0.8f * (1.0f - 16.0f / 18.0f)), 1e-3f);
  EXPECT_FLOAT_EQ(pm.stepOffset, 16.0f);

  // Walking down the staircase the 9-unit stick keeps the player on a tread after every step;
  // he never leaves the ground.
  const float top = kPmStairsRise * kPmStairsSteps;
  ps_ = NewPlayer(kPmStairsFront + kPmStairsDepth * kPmStairsSteps - 10.0f, kPmStairsY,
                  PmRestZ(top));
  last_ = UserCmd{};
  for (int i = 0; i < 40 && ps_->origin[0] > kPmStairsFront - 20.0f; ++i) {
    Run(Cmd(50, 127, 0, 0, 180.0f));
    EXPECT_EQ(ps_->groundEntityNum, CM_ENTITY_WORLD) << i;
    const float z = ps_->origin[2] - CM_SURFACE_CLIP_EPSILON;
    EXPECT_NEAR(z, kPmStairsRise * std::round(z / kPmStairsRise), 0.01f) << i;
  }
  EXPECT_FLOAT_EQ(ps_->origin[2], PmRestZ(0.0f));
  EXPECT_FALSE(Raised(EV_LANDING_LIGHT) || Raised(EV_LANDING_MEDIUM) || Raised(EV_LANDING_HEAVY));
}

TEST_F(PmoveTest, RampsOf070WalkAnd069Slide) {
  struct Case {
    float y;
    bool walkable;
  };
  const Case cases[] = {{kPmRamp70Y, true}, {kPmRamp69Y, false}};
  for (const Case& c : cases) {
    const float nz = c.walkable ? 0.70f : 0.69f;
    const float rise = std::sqrt(1.0f - nz * nz) / nz;
    const float x = 250.0f;
    ps_ = NewPlayer(x, c.y, x * rise + 10.0f);
    last_ = UserCmd{};
    Hold(200);
    for (int i = 0; i < 4; ++i) {
      const float before = ps_->origin[0];
      PmWorld()->lastGroundState = 0;
      Run(Cmd(50));
      // Either way the game module hears that the player is on ground.
      EXPECT_EQ(PmWorld()->lastGroundState, 1u) << nz;
      if (c.walkable) {
        EXPECT_EQ(ps_->groundEntityNum, CM_ENTITY_WORLD) << nz;
        EXPECT_EQ(ps_->origin[0], before) << "stands where he landed";
      } else {
        EXPECT_EQ(ps_->groundEntityNum, BG_ENTITY_NONE) << nz;
        EXPECT_LT(ps_->origin[0], before - 0.5f) << "slides down";
      }
    }
  }
}

TEST_F(PmoveTest, PushingIntoACornerOfThreePlanesStopsThePlayer) {
  ps_ = NewPlayer(kPmCornerX - 60.0f, kPmCornerY - 60.0f, PmRestZ(0.0f));
  Hold(1500, 127, 0, 0, 45.0f);
  const float limit = 15.0f + CM_SURFACE_CLIP_EPSILON;
  EXPECT_NEAR(ps_->origin[0], kPmCornerX - limit, 0.1f);
  EXPECT_NEAR(ps_->origin[1], kPmCornerY - limit, 0.1f);
  EXPECT_FLOAT_EQ(ps_->origin[2], PmRestZ(0.0f));
  EXPECT_EQ(ps_->velocity[0], 0.0f);
  EXPECT_EQ(ps_->velocity[1], 0.0f);
  EXPECT_EQ(ps_->velocity[2], 0.0f);

  // The slide itself: into both walls along the floor it ends without velocity.
  PlayerMoveState pm{};
  pm.ps = ps_.get();
  pm.tracemask = MASK_PLAYER_ALIVE;
  pm.bounds = {{0, 0, 35}, {15, 15, 35}};
  PlayerMoveLocals pml{};
  pml.frametime = 0.05f;
  pml.groundPlane = 1;
  pml.groundTrace.normal[2] = 1.0f;
  ps_->velocity[0] = 200.0f;
  ps_->velocity[1] = 200.0f;
  EXPECT_TRUE(PM_SlideAlongPlanes(&pm, &pml, false));
  EXPECT_NEAR(std::fabs(ps_->velocity[0]) + std::fabs(ps_->velocity[1]), 0.0f, 1.0f);
}

TEST_F(PmoveTest, ClipAgainstPlaneKeepsAPushAway) {
  const float n[3] = {1.0f, 0.0f, 0.0f};
  const float in[3] = {-100.0f, 20.0f, 0.0f};
  float out[3];
  PM_ClipAgainstPlane(in, n, out);
  EXPECT_NEAR(out[0], 0.1f, 1e-4f);  // -100 - (-100 - 100 x 0.001)
  EXPECT_EQ(out[1], 20.0f);
}

TEST_F(PmoveTest, BodiesOverlappingAtTheStartLetThePlayerWalkOut) {
  // A body 10 units ahead overlaps the player; one 100 units ahead does not.
  PmWorld()->bodies = {{3, {10.0f, 0.0f, PmRestZ(0.0f)}, CONTENTS_BODY},
                       {4, {100.0f, 0.0f, PmRestZ(0.0f)}, CONTENTS_BODY}};
  Run(Cmd(50, 127));
  ASSERT_GE(lastMove_.numtouch, 1);
  EXPECT_EQ(lastMove_.touchents[0], 3u);
  EXPECT_GT(ps_->origin[0], 0.0f) << "walked on inside body 3";
  EXPECT_EQ(lastMove_.tracemask, MASK_PLAYER_ALIVE) << "the caller's mask again once the command is over";
  // Bodies stay non-solid for the rest of that command only: the next one is stopped by body 4.
  Hold(2000, 127);
  EXPECT_LT(ps_->origin[0], 100.0f - 30.0f + 0.5f);
  EXPECT_GT(ps_->origin[0], 100.0f - 31.0f);
  EXPECT_EQ(lastMove_.tracemask, MASK_PLAYER_ALIVE);
}

TEST_F(PmoveTest, OwnAgentsAreWalkedThroughOthersBlock) {
  struct Case {
    int16_t owner;
    bool passes;
  };
  // Agent 20 stands 60 units ahead; the player is entity 0.
  const Case cases[] = {{0, true}, {5, false}};
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    PmWorld()->bodies = {{20, {60.0f, 0.0f, PmRestZ(0.0f)}, CONTENTS_BODY}};
    PmWorld()->states[20].otherEntityNum = c.owner;
    Hold(1000, 127);
    EXPECT_EQ(ps_->origin[0] > 60.0f, c.passes) << c.owner;
  }
}

TEST_F(PmoveTest, PushOutOfARiddenMover) {
  // The player rides mover 200 whose box reaches 3 units into his feet.
  PmWorld()->movers = {{200, {0.0f, 0.0f, 3.0f - kPmMoverHeight}, {0, 0, 0}}};
  ps_->moverEntityNum = 200;
  PlayerMoveState pm{};
  pm.ps = ps_.get();
  pm.tracemask = MASK_PLAYER_ALIVE;
  pm.gameModule = GAME_MODULE_GAME;
  pm.bounds = {{0, 0, 35}, {15, 15, 35}};
  float push[3];
  ASSERT_TRUE(PM_MoverPenetration(&pm, ps_->origin, push));
  // Smallest depth: up, 3 - 0.125 into the box, plus the 0.125 clearance.
  EXPECT_NEAR(push[2], 3.0f - CM_SURFACE_CLIP_EPSILON + CM_SURFACE_CLIP_EPSILON, 1e-3f);
  TraceResult freed;
  ASSERT_TRUE(PM_PushOutOfMover(&pm, &freed));
  EXPECT_NEAR(ps_->origin[2], PmRestZ(0.0f) + push[2] + 0.001f, 1e-3f);
  // A mover the player does not ride is not asked; neither is one that is gone.
  ps_->moverEntityNum = BG_ENTITY_NONE;
  EXPECT_FALSE(PM_MoverPenetration(&pm, ps_->origin, push));
  ps_->moverEntityNum = 300;
  EXPECT_FALSE(PM_MoverPenetration(&pm, ps_->origin, push));
}

TEST_F(PmoveTest, ForceJumpOutsideACommand) {
  Hold(100);
  const float add[3] = {50.0f, 0.0f, 10.0f};
  ps_->jumpTime = 3000;
  ASSERT_TRUE(BG_TryScriptJump(ps_.get(), add));
  EXPECT_EQ(ps_->jumpTime, 3500);
  EXPECT_NEAR(ps_->velocity[2], std::sqrt(2.0f * 39.0f * 800.0f) + 10.0f, 1e-3f);
  EXPECT_EQ(ps_->velocity[0], 50.0f);
  EXPECT_EQ(ps_->groundEntityNum, BG_ENTITY_NONE);
  ps_->viewHeightTarget = PM_VIEWHEIGHT_CROUCH;
  ps_->moveFlags = PMF_DUCKED;
  EXPECT_FALSE(BG_TryScriptJump(ps_.get(), nullptr));
}

TEST_F(PmoveTest, ProneTiltFollowsTheTransition) {
  struct Case {
    int32_t target, lerpTime, lerpTarget, lerpDown;
    float scale;
  };
  // Command time 5000; tilts normalised, then scaled by how far the transition went.
  const Case cases[] = {
      {PM_VIEWHEIGHT_STAND, 0, 0, 0, 0.0f},
      {PM_VIEWHEIGHT_PRONE, 0, 0, 0, 1.0f},
      {PM_VIEWHEIGHT_PRONE, 4800, PM_VIEWHEIGHT_PRONE, 1, 0.5f},   // 200 of 400 ms
      {PM_VIEWHEIGHT_PRONE, 4900, PM_VIEWHEIGHT_CROUCH, 1, 0.5f},  // 100 of 200 ms
      {PM_VIEWHEIGHT_PRONE, 4700, PM_VIEWHEIGHT_CROUCH, 0, 0.25f}, // 300 of 400 up: 1 - 0.75
      {PM_VIEWHEIGHT_LAST_STAND, 4000, PM_VIEWHEIGHT_PRONE, 1, 1.0f},
  };
  for (const Case& c : cases) {
    ps_->commandTime = 5000;
    ps_->viewHeightTarget = c.target;
    ps_->viewHeightLerpTime = c.lerpTime;
    ps_->viewHeightLerpTarget = c.lerpTarget;
    ps_->viewHeightLerpDown = c.lerpDown;
    PlayerMoveState pm{};
    pm.proneTiltPitch = 350.0f;  // -10
    pm.proneTiltRoll = 20.0f;
    PM_ScaleProneTilt(ps_.get(), &pm);
    EXPECT_NEAR(pm.proneTiltPitch, -10.0f * c.scale, 1e-4f) << c.lerpTime;
    EXPECT_NEAR(pm.proneTiltRoll, 20.0f * c.scale, 1e-4f) << c.lerpTime;
  }
}

// ---- stance and view height ----

TEST_F(PmoveTest, GoingProneTakes200Then400Milliseconds) {
  struct Transition {
    int32_t target;
    int32_t start;
    int32_t end;
  };
  std::vector<Transition> seen;
  Hold(100);
  for (int i = 0; i < 20; ++i) {
    Run(Cmd(50, 0, 0, BUTTON_PRONE));
    if (ps_->viewHeightLerpTime != 0 &&
        (seen.empty() || seen.back().start != ps_->viewHeightLerpTime)) {
      seen.push_back({ps_->viewHeightLerpTarget, ps_->viewHeightLerpTime, 0});
      // Down to crouch the flags show crouched; from the prone stage on, prone.
      EXPECT_EQ(ps_->moveFlags & PMF_STANCE_MASK,
                ps_->viewHeightLerpTarget == PM_VIEWHEIGHT_CROUCH ? PMF_DUCKED : PMF_PRONE);
    }
    if (ps_->viewHeightLerpTime == 0 && !seen.empty() && seen.back().end == 0) {
      seen.back().end = ps_->commandTime;
      EXPECT_EQ(ps_->viewHeightCurrent, static_cast<float>(seen.back().target));
    }
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, PM_VIEWHEIGHT_CROUCH);
  EXPECT_EQ(seen[0].end - seen[0].start, 200);
  EXPECT_EQ(seen[1].target, PM_VIEWHEIGHT_PRONE);
  EXPECT_EQ(seen[1].end - seen[1].start, 400);
  EXPECT_EQ(ps_->viewHeightTarget, PM_VIEWHEIGHT_PRONE);
  EXPECT_TRUE(ps_->eFlags & EF_PRONE);
  EXPECT_TRUE(Raised(EV_FOOTSTEP_PRONE_ENTER) || Raised(EV_FOOTSTEP_PRONE_ENTER_FROM_STAND));
  // Half way through the 200 ms down to crouch the eye is on the standing-to-crouched curve.
  EXPECT_FLOAT_EQ(BG_ViewHeightCurveLookup(50, VIEWHEIGHT_CURVE_STAND_TO_CROUCH, nullptr),
                  56.0f - 20.0f * 12.0f / 50.0f);
}

TEST_F(PmoveTest, ViewHeightCurvesAndTheirReversal) {
  const struct {
    int32_t percent;
    ViewHeightCurve curve;
    float height;
  } points[] = {
      {0, VIEWHEIGHT_CURVE_CROUCH_TO_PRONE, 40.0f}, {50, VIEWHEIGHT_CURVE_CROUCH_TO_PRONE, 15.0f},
      {60, VIEWHEIGHT_CURVE_CROUCH_TO_PRONE, 16.0f + 2.0f / 3.0f},
      {100, VIEWHEIGHT_CURVE_CROUCH_TO_PRONE, 11.0f}, {50, VIEWHEIGHT_CURVE_PRONE_TO_CROUCH, 25.0f},
      {2, VIEWHEIGHT_CURVE_PRONE_TO_CROUCH, 10.6f}, {98, VIEWHEIGHT_CURVE_CROUCH_TO_STAND, 58.5f + 2.0f / 3.0f},
  };
  for (const auto& p : points) {
    float out = 0.0f;
    EXPECT_NEAR(BG_ViewHeightCurveLookup(p.percent, p.curve, &out), p.height, 1e-4f) << p.percent;
    EXPECT_EQ(out, BG_ViewHeightCurveLookup(p.percent, p.curve, nullptr));
  }

  // Half way down to prone (p = 50, eye 15) a stand reverses at the mirrored point: eye 25.
  PlayerMoveState pm{};
  pm.ps = ps_.get();
  PlayerMoveLocals pml{};
  ps_->commandTime = 5000;
  ps_->viewHeightLerpTime = 5000 - 200;
  ps_->viewHeightLerpTarget = PM_VIEWHEIGHT_PRONE;
  ps_->viewHeightLerpDown = 1;
  ps_->viewHeightCurrent = 15.0f;
  ps_->viewHeightTarget = PM_VIEWHEIGHT_STAND;
  PM_UpdateViewHeight(&pm, &pml);
  EXPECT_FLOAT_EQ(ps_->viewHeightCurrent, 25.0f);
  EXPECT_EQ(ps_->viewHeightLerpTarget, PM_VIEWHEIGHT_CROUCH);
  EXPECT_EQ(ps_->viewHeightLerpDown, 0);
  EXPECT_EQ(ps_->viewHeightLerpTime, 5000 - 200);  // 50% of the 400 ms up to crouch

  // Dead and last stand move without a curve at 180 units a second.
  ps_->viewHeightLerpTime = 0;
  ps_->viewHeightCurrent = 40.0f;
  ps_->viewHeightTarget = PM_VIEWHEIGHT_DEAD;
  pml.frametime = 0.05f;
  PM_UpdateViewHeight(&pm, &pml);
  EXPECT_FLOAT_EQ(ps_->viewHeightCurrent, 31.0f);
}

TEST_F(PmoveTest, ReleasedProneUnderCeilings) {
  struct Case {
    float y;
    uint32_t buttons;
    uint32_t stance;
    bool refused;
  };
  const Case cases[] = {
      {kPmCrouchCeilingY, 0, PMF_DUCKED, false},
      {kPmLowCeilingY, 0, PMF_PRONE, true},
      {kPmLowCeilingY, BUTTON_STANCE_HELD, PMF_PRONE, false},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, c.y, PmRestZ(0.0f));
    last_ = UserCmd{};
    events_.clear();
    ps_->viewHeightTarget = PM_VIEWHEIGHT_PRONE;
    ps_->viewHeightCurrent = static_cast<float>(PM_VIEWHEIGHT_PRONE);
    ps_->moveFlags = PMF_PRONE;
    ps_->eFlags = EF_PRONE;
    Hold(1000, 0, 0, c.buttons);
    EXPECT_EQ(ps_->moveFlags & PMF_STANCE_MASK, c.stance) << c.y;
    int refusals = 0;
    for (const PmEvent& e : events_) {
      if (e.event == EV_STANCE_FORCE_PRONE && e.parm == 1) ++refusals;
    }
    // One refusal per step while held down by the ceiling.
    EXPECT_EQ(refusals, c.refused ? 20 : 0) << c.y;
  }
}

TEST_F(PmoveTest, StancePermissions) {
  struct Case {
    uint32_t forbidden;
    uint32_t moveFlags;
    uint32_t buttons;
    uint32_t event;  // the refusal raised
    uint32_t stance;
  };
  const Case cases[] = {
      // A prone request where prone is forbidden crouches a standing player.
      {PMF_NO_PRONE | PMF_NO_STAND, 0, BUTTON_PRONE, EV_STANCE_FORCE_CROUCH, PMF_DUCKED},
      {PMF_NO_PRONE, 0, BUTTON_PRONE, EV_STANCE_FORCE_STAND, 0},
      // A crouch request where crouching is forbidden.
      {PMF_NO_CROUCH, PMF_DUCKED, BUTTON_CROUCH, EV_STANCE_FORCE_STAND, 0},
      // Standing forbidden and no request: down to crouch.
      {PMF_NO_STAND, 0, 0, EV_STANCE_FORCE_CROUCH, PMF_DUCKED},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    events_.clear();
    Hold(100);
    ps_->moveFlags |= c.forbidden | c.moveFlags;
    Run(Cmd(50, 0, 0, c.buttons));
    EXPECT_TRUE(Raised(c.event)) << c.forbidden;
    EXPECT_EQ(ps_->moveFlags & PMF_STANCE_MASK, c.stance) << c.forbidden;
  }
  ps_->moveFlags |= PMF_STANCE_FORBIDDEN;
  Q7_EXPECT_COM_ERROR(Run(Cmd(50)), ERR_DROP, "\x1F" "All stances disallowed for player");
}

TEST_F(PmoveTest, SprintingStandsACrouchedPlayerUnlessHeHasThePerk) {
  struct Case {
    uint32_t perk1;
    int32_t target;
    uint32_t event;
  };
  const Case cases[] = {{0, PM_VIEWHEIGHT_STAND, EV_STANCE_FORCE_STAND},
                        {1u << 30, PM_VIEWHEIGHT_CROUCH, EV_NONE}};
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    ps_->viewHeightTarget = PM_VIEWHEIGHT_CROUCH;
    ps_->viewHeightCurrent = static_cast<float>(PM_VIEWHEIGHT_CROUCH);
    ps_->moveFlags = PMF_DUCKED | PMF_SPRINTING;
    ps_->perks[1] = c.perk1;
    PlayerMoveState pm{};
    pm.ps = ps_.get();
    pm.cmd.buttons = BUTTON_CROUCH | BUTTON_SPRINT;
    pm.tracemask = MASK_PLAYER_ALIVE;
    PlayerMoveLocals pml{};
    pml.frametime = 0.05f;
    PM_UpdateStance(&pm, &pml);
    EXPECT_EQ(ps_->viewHeightTarget, c.target) << c.perk1;
    EXPECT_EQ(ps_->eventSequence ? ps_->events[0].event : EV_NONE, c.event) << c.perk1;
  }
}

// ---- sprint ----

TEST_F(PmoveTest, SprintLastsFourSecondsAndRestsOneToOne) {
  Hold(100);
  Run(Cmd(50, 127, 0, BUTTON_SPRINT));
  ASSERT_TRUE(ps_->moveFlags & PMF_SPRINTING);
  const int32_t started = ps_->commandTime;
  while ((ps_->moveFlags & PMF_SPRINTING) && ps_->commandTime - started < 5000) {
    Run(Cmd(50, 127, 0, BUTTON_SPRINT));
  }
  EXPECT_EQ(ps_->commandTime - started, 4000);
  EXPECT_EQ(ps_->sprintState[1], 1);  // exhausted
  EXPECT_EQ(ps_->sprintState[0], 1);  // the button must be released
  // Held on: nothing. Released, the rest adds time one to one.
  Run(Cmd(50, 127, 0, BUTTON_SPRINT));
  EXPECT_FALSE(ps_->moveFlags & PMF_SPRINTING);
  Hold(900, 127);
  EXPECT_EQ(BG_GetSprintTimeAvailable(ps_.get(), ps_->commandTime), 950);
  Run(Cmd(50, 127, 0, BUTTON_SPRINT));  // 1000 ms available: not more than 1000
  EXPECT_FALSE(ps_->moveFlags & PMF_SPRINTING);
  Run(Cmd(50, 127, 0, BUTTON_SPRINT));
  EXPECT_TRUE(ps_->moveFlags & PMF_SPRINTING);
  EXPECT_EQ(ps_->sprintState[4], 1050);
}

TEST_F(PmoveTest, SprintStartAndEndRules) {
  struct Case {
    int8_t forward;
    uint32_t buttons;
    float lean;
    bool sprints;
  };
  const Case cases[] = {
      {127, BUTTON_SPRINT, 0.0f, true},
      {105, BUTTON_SPRINT, 0.0f, false},
      {127, BUTTON_SPRINT | BUTTON_LEAN_LEFT, 0.0f, false},
      {127, BUTTON_SPRINT, 0.25f, false},
      {127, BUTTON_SPRINT | BUTTON_ATTACK, 0.0f, false},
      {127, BUTTON_SPRINT | BUTTON_ADS, 0.0f, false},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    Hold(100);
    ps_->lean = c.lean;
    Run(Cmd(50, c.forward, 0, c.buttons));
    EXPECT_EQ((ps_->moveFlags & PMF_SPRINTING) != 0, c.sprints) << int(c.forward) << " "
                                                                << c.buttons;
  }
  // A sprint ended by releasing the button restarts at once; leaning ends one.
  ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
  last_ = UserCmd{};
  Hold(100);
  Hold(500, 127, 0, BUTTON_SPRINT);
  ASSERT_TRUE(ps_->moveFlags & PMF_SPRINTING);
  Run(Cmd(50, 127));
  EXPECT_FALSE(ps_->moveFlags & PMF_SPRINTING);
  EXPECT_EQ(ps_->sprintState[0], 0);
  Run(Cmd(50, 127, 0, BUTTON_SPRINT));
  EXPECT_TRUE(ps_->moveFlags & PMF_SPRINTING);
  ps_->lean = -0.1f;
  Run(Cmd(50, 127, 0, BUTTON_SPRINT));
  EXPECT_FALSE(ps_->moveFlags & PMF_SPRINTING);
}

TEST_F(PmoveTest, AJumpClearsTheSprintReleaseRequirement) {
  Hold(100);
  Hold(200, 127, 0, BUTTON_SPRINT);
  ASSERT_TRUE(ps_->moveFlags & PMF_SPRINTING);
  // Jump ends the sprint with sprint held, but the jump itself lifts the release requirement.
  Run(Cmd(50, 127, 0, BUTTON_SPRINT | BUTTON_JUMP));
  EXPECT_FALSE(ps_->moveFlags & PMF_SPRINTING);
  EXPECT_EQ(ps_->sprintState[0], 0);
  for (int i = 0; i < 30 && !(ps_->moveFlags & PMF_SPRINTING); ++i) {
    Run(Cmd(50, 127, 0, BUTTON_SPRINT));
  }
  EXPECT_TRUE(ps_->moveFlags & PMF_SPRINTING);
}

// ---- the extended-movement setting ----

TEST_F(PmoveTest, ExtendedMovementSettingChangesJumpFallAndSprint) {
  Dvar* setting = const_cast<Dvar*>(BG_RegisterExtendedMovementDvar());
  ASSERT_EQ(setting, BG_RegisterExtendedMovementDvar()) << "registered once";
  EXPECT_FALSE(BG_ExtendedMovementOn());
  EXPECT_EQ(BG_GetJumpHeight(), 39.0f);
  Dvar_SetBool(setting, true);
  EXPECT_EQ(BG_GetJumpHeight(), 64.0f);
  EXPECT_EQ(BG_GetJumpHeight(ps_.get()), 64.0f);
  // Fall damage starts above 256.
  PlayerMoveState pm{};
  pm.ps = ps_.get();
  PlayerMoveLocals pml{};
  pml.groundTrace.surfaceFlags = kPmSurfaceType << 20;
  pml.previousOrigin[2] = ps_->origin[2];
  pml.previousVelocity[2] = -std::sqrt(2.0f * 800.0f * 250.0f);
  PM_LandFromFall(&pm, &pml);
  EXPECT_EQ(ps_->events[0].event, EV_LANDING_HEAVY);
  // The sprint never runs out.
  ps_->sprintState[2] = 1000;
  ps_->sprintState[3] = 900;
  EXPECT_EQ(BG_GetSprintTimeAvailable(ps_.get(), 90000), 4000);
  Dvar_SetBool(setting, false);
}

// ---- the prone check ----

TEST_F(PmoveTest, ProneCheckOnTheFloorInTheAirAndAgainstWalls) {
  struct Case {
    float x, z;
    bool onGround;
    bool fits;
  };
  const Case cases[] = {
      {0.0f, PmRestZ(0.0f), true, true},           // flat open ground
      {0.0f, 500.0f, false, true},                 // in the air over nothing
      {kPmWallFaceX + 10.0f, PmRestZ(0.0f), true, false},  // a wall 10 units behind
      {kPmWallFaceX + 60.0f, PmRestZ(0.0f), true, true},   // clear of it
  };
  for (const Case& c : cases) {
    const float origin[3] = {c.x, 0.0f, c.z};
    float pitch = 99.0f, roll = 99.0f;
    EXPECT_EQ(BG_CheckProne(5, origin, 15.0f, 30.0f, 0.0f, &pitch, &roll, true, c.onGround,
                            true, GAME_MODULE_GAME, false, 50.0f, true, nullptr),
              c.fits)
        << c.x << " " << c.z;
    if (c.fits) {
      EXPECT_NEAR(pitch, 0.0f, 1e-3f) << c.x;
      EXPECT_NEAR(roll, 0.0f, 1e-3f) << c.x;
    }
  }
  // The torso hanging 21 units down over 18 would tilt it by about 49 degrees: clamped to 45,
  // and on ground that is no place to lie.
  const float ledge[3] = {kPmLedgeEdgeX + 10.0f, 0.0f, PmRestZ(kPmLedgeHeight)};
  float pitch = 0.0f;
  EXPECT_FALSE(BG_CheckProne(5, ledge, 15.0f, 30.0f, 0.0f, &pitch, nullptr, true, true, true,
                             GAME_MODULE_GAME, false, 50.0f, true, nullptr));
  EXPECT_EQ(std::fabs(pitch), 45.0f);
  // Prone is refused on ground that forbids it, and the stand test needs room above.
  const float flat[3] = {0.0f, 0.0f, PmRestZ(0.0f)};
  EXPECT_FALSE(BG_CheckProne(5, flat, 15.0f, 30.0f, 0.0f, nullptr, nullptr, true, true, false,
                             GAME_MODULE_GAME, false, 50.0f, true, nullptr));
  EXPECT_TRUE(BG_CheckProne(5, flat, 15.0f, 30.0f, 0.0f, nullptr, nullptr, false, true, true,
                            GAME_MODULE_GAME, false, 50.0f, true, nullptr));
}

// ---- input freezes and modes ----

TEST_F(PmoveTest, FrozenAndHeldPlayersKeepStill) {
  struct Case {
    uint32_t moveFlags;
    uint32_t buttons;
    uint32_t kept;  // buttons that reach the stance and weapon updates
  };
  const Case cases[] = {
      {PMF_FROZEN, BUTTON_JUMP | BUTTON_SPRINT | BUTTON_MELEE | BUTTON_CROUCH, BUTTON_CROUCH},
      {PMF_HELD, BUTTON_JUMP | BUTTON_ATTACK | BUTTON_PRONE, BUTTON_ATTACK | BUTTON_PRONE},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    Hold(100);
    ps_->moveFlags |= c.moveFlags;
    ps_->velocity[0] = 50.0f;
    Hold(200, 127, 0, c.buttons);
    EXPECT_EQ(lastMove_.cmd.buttons, c.kept) << c.moveFlags;
    EXPECT_EQ(lastMove_.cmd.forwardmove, 0);
    EXPECT_EQ(ps_->velocity[0], 0.0f) << c.moveFlags;
    EXPECT_EQ(ps_->origin[0], 0.0f) << c.moveFlags;
    EXPECT_EQ(ps_->jumpTime, 0) << c.moveFlags;
    EXPECT_FALSE(ps_->moveFlags & PMF_SPRINTING);
    // The stance update hears the request but holds the stance of a frozen or held player.
    EXPECT_EQ(ps_->moveFlags & PMF_STANCE_MASK, 0u) << c.moveFlags;
  }
}

TEST_F(PmoveTest, NightVisionToggledOncePerPressInASeat) {
  ps_->eFlags = EF_TURRET;
  Hold(150, 0, 0, BUTTON_NIGHT_VISION);
  EXPECT_TRUE(ps_->weapFlags & WEAPFLAG_NIGHT_VISION);
  Hold(100);
  Hold(100, 0, 0, BUTTON_NIGHT_VISION);
  EXPECT_FALSE(ps_->weapFlags & WEAPFLAG_NIGHT_VISION);
  int wear = 0, remove = 0;
  for (const PmEvent& e : events_) {
    wear += e.event == EV_NIGHTVISION_WEAR;
    remove += e.event == EV_NIGHTVISION_REMOVE;
  }
  EXPECT_EQ(wear, 1);
  EXPECT_EQ(remove, 1);
  // Seated, the player does not move.
  EXPECT_EQ(ps_->origin[0], 0.0f);
  EXPECT_EQ(ps_->groundEntityNum, BG_ENTITY_NONE);
}

TEST_F(PmoveTest, AWeaponWithoutMoveSpeedPinsThePlayerOnGround) {
  const uint32_t pinned = Add(WeaponBuilder("q7_move_pinned_mp"));
  Hold(100, 127);
  ps_->weapon = pinned;
  ps_->weapons[1] = pinned;
  Hold(200, 127, 0, BUTTON_JUMP);
  EXPECT_EQ(ps_->velocity[0], 0.0f);
  EXPECT_EQ(ps_->jumpTime, 0);
}

// ---- determinism ----

// A stream that walks, strafes, jumps, crouches, goes prone, sprints and climbs stairs.
std::vector<UserCmd> MixedStream(int32_t start) {
  std::vector<UserCmd> cmds;
  int32_t t = start;
  const auto add = [&](int count, int32_t msec, int8_t f, int8_t r, uint32_t b, float yaw) {
    for (int i = 0; i < count; ++i) {
      UserCmd c{};
      t += msec;
      c.serverTime = t;
      c.forwardmove = f;
      c.rightmove = r;
      c.buttons = b;
      c.angles[1] = PmYawUnits(yaw);
      cmds.push_back(c);
    }
  };
  add(10, 50, 127, 0, 0, 90.0f);            // towards the stairs lanes
  add(6, 33, 127, 40, BUTTON_SPRINT, 80.0f);
  add(1, 50, 127, 0, BUTTON_JUMP, 85.0f);
  add(12, 50, 127, -20, 0, 88.0f);
  add(8, 45, 0, 127, BUTTON_CROUCH, 60.0f);
  add(16, 50, 100, 0, BUTTON_PRONE, 30.0f);
  add(10, 70, -127, 0, 0, 30.0f);
  add(20, 50, 127, 0, 0, 0.0f);             // over the first step of lane 0
  add(1, 120, 127, 0, BUTTON_JUMP, 10.0f);  // split into two steps
  add(10, 50, 127, 127, 0, 355.0f);
  return cmds;
}

class PmoveDeterminism : public PmoveTest {
 protected:
  // Runs the stream the server's way (module 1, a fresh record each command, its trace mask
  // set every time) or the client prediction's way (module 0, one record kept across the
  // stream: the player state, module, trace mask, last hit entity and step offset are set once
  // before the run, and each command only fills in its two commands).
  void RunStream(PlayerState* ps, const std::vector<UserCmd>& cmds, size_t from, size_t to,
                 bool asClient, std::vector<std::vector<uint8_t>>* states) {
    PlayerMoveState kept;
    std::memset(&kept, 0, sizeof(kept));
    kept.ps = ps;
    kept.gameModule = GAME_MODULE_CGAME;
    kept.tracemask = MASK_PLAYER_ALIVE;
    kept.lastHitEntity = BG_ENTITY_NONE;
    kept.stepOffset = 0.0f;
    for (size_t i = from; i < to; ++i) {
      PlayerMoveState fresh;
      std::memset(&fresh, 0, sizeof(fresh));
      fresh.ps = ps;
      fresh.tracemask = MASK_PLAYER_ALIVE;
      fresh.gameModule = GAME_MODULE_GAME;
      PlayerMoveState& pm = asClient ? kept : fresh;
      pm.cmd = cmds[i];
      pm.cmd.weapon = ps->weapon;
      pm.oldcmd = i ? cmds[i - 1] : UserCmd{};
      pm.oldcmd.weapon = ps->weapon;
      BG_PlayerMove(&pm);
      std::vector<uint8_t> bytes(sizeof(PlayerState));
      std::memcpy(bytes.data(), ps, sizeof(PlayerState));
      states->push_back(std::move(bytes));
    }
  }
};

TEST_F(PmoveDeterminism, SameStreamSameBytesOnServerClientAndACopy) {
  const float startX = 0.0f, startY = kPmStepLaneY[0] - 400.0f;
  const std::vector<UserCmd> cmds = MixedStream(kStartTime);
  std::vector<std::vector<uint8_t>> server1, server2, client, split;
  auto a = NewPlayer(startX, startY, PmRestZ(0.0f));
  RunStream(a.get(), cmds, 0, cmds.size(), false, &server1);
  auto b = NewPlayer(startX, startY, PmRestZ(0.0f));
  RunStream(b.get(), cmds, 0, cmds.size(), false, &server2);
  auto c = NewPlayer(startX, startY, PmRestZ(0.0f));
  RunStream(c.get(), cmds, 0, cmds.size(), true, &client);
  // Half way the state is copied and the copy runs the rest.
  auto d = NewPlayer(startX, startY, PmRestZ(0.0f));
  const size_t half = cmds.size() / 2;
  RunStream(d.get(), cmds, 0, half, false, &split);
  auto copy = NewPlayer(0.0f, 0.0f, 0.0f);
  std::memcpy(copy.get(), d.get(), sizeof(PlayerState));
  d.reset();
  RunStream(copy.get(), cmds, half, cmds.size(), false, &split);

  ASSERT_EQ(server1.size(), cmds.size());
  for (size_t i = 0; i < cmds.size(); ++i) {
    EXPECT_EQ(server1[i], server2[i]) << "command " << i;
    EXPECT_EQ(server1[i], client[i]) << "command " << i;
    EXPECT_EQ(server1[i], split[i]) << "command " << i;
  }
  // The stream did what it says: it moved, jumped, went prone and climbed.
  const PlayerState* end = reinterpret_cast<const PlayerState*>(server1.back().data());
  EXPECT_GT(end->jumpTime, kStartTime);
  EXPECT_GT(std::fabs(end->origin[0] - startX) + std::fabs(end->origin[1] - startY), 150.0f);
}

// A player who starts inside one body passes through it for that command only: the next
// command, also on a record the prediction keeps, is stopped by the second body ahead.
TEST_F(PmoveDeterminism, APlayerStartingInABodyIsStoppedByTheNextOneOnServerAndClient) {
  PmWorld()->bodies = {{3, {10.0f, 0.0f, PmRestZ(0.0f)}, CONTENTS_BODY},
                       {4, {100.0f, 0.0f, PmRestZ(0.0f)}, CONTENTS_BODY}};
  std::vector<UserCmd> cmds;
  for (int i = 1; i <= 40; ++i) {
    UserCmd c{};
    c.serverTime = kStartTime + 50 * i;
    c.forwardmove = 127;
    cmds.push_back(c);
  }
  std::vector<std::vector<uint8_t>> server, client;
  auto a = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
  RunStream(a.get(), cmds, 0, cmds.size(), false, &server);
  auto b = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
  RunStream(b.get(), cmds, 0, cmds.size(), true, &client);
  ASSERT_EQ(server.size(), cmds.size());
  for (size_t i = 0; i < cmds.size(); ++i) EXPECT_EQ(server[i], client[i]) << "command " << i;
  // Both stand in front of body 4: its box and the player's meet 30 units before its centre.
  for (const PlayerState* ps : {a.get(), b.get()}) {
    EXPECT_LT(ps->origin[0], 100.0f - 30.0f + 0.5f);
    EXPECT_GT(ps->origin[0], 100.0f - 31.0f);
  }
}

// A stream that mantles onto a wall, walks and leans along its top, drops off, sprints to the
// ladder, climbs it looking up and down, turns past its yaw limit and jumps off.
std::vector<UserCmd> ModesStream(int32_t start) {
  std::vector<UserCmd> cmds;
  int32_t t = start;
  const auto add = [&](int count, int8_t f, uint32_t b, float pitch, float yaw) {
    for (int i = 0; i < count; ++i) {
      UserCmd c{};
      t += 50;
      c.serverTime = t;
      c.forwardmove = f;
      c.buttons = b;
      c.angles[0] = PmYawUnits(pitch);
      c.angles[1] = PmYawUnits(yaw);
      cmds.push_back(c);
    }
  };
  add(2, 0, 0, 0.0f, 0.0f);
  add(1, 0, BUTTON_JUMP, 0.0f, 0.0f);
  add(12, 0, 0, 0.0f, 20.0f);
  add(10, 127, BUTTON_LEAN_RIGHT, 0.0f, 0.0f);
  add(20, 127, BUTTON_LEAN_LEFT, 0.0f, 0.0f);
  add(70, 127, BUTTON_SPRINT, 0.0f, 0.0f);
  add(30, 127, 0, 0.0f, 0.0f);
  add(20, 127, 0, -30.0f, 0.0f);
  add(10, 127, 0, 60.0f, 130.0f);
  add(4, 0, BUTTON_JUMP, 0.0f, 0.0f);
  add(10, 0, 0, 0.0f, 0.0f);
  return cmds;
}

TEST_F(PmoveDeterminism, MantlesLaddersAndLeansAreTheSameOnServerAndClient) {
  TestAssetDatabase db;
  db.Start();
  RegisterMantleAnims();
  BG_InitMantleAnims(GAME_MODULE_GAME);
  const float startX = kPmMantleFaceX - 15.0f - CM_SURFACE_CLIP_EPSILON;
  const std::vector<UserCmd> cmds = ModesStream(kStartTime);
  std::vector<std::vector<uint8_t>> server, client;
  // Empty-handed, so that the lean runs at its own rates.
  auto a = NewPlayer(startX, kPmMantleUpY, PmRestZ(0.0f));
  a->weapon = a->weapons[0] = 0;
  RunStream(a.get(), cmds, 0, cmds.size(), false, &server);
  auto b = NewPlayer(startX, kPmMantleUpY, PmRestZ(0.0f));
  b->weapon = b->weapons[0] = 0;
  RunStream(b.get(), cmds, 0, cmds.size(), true, &client);
  BG_ShutdownMantleAnims();
  db.Stop();
  ASSERT_EQ(server.size(), cmds.size());
  bool mantled = false, climbed = false, leaned = false;
  for (size_t i = 0; i < cmds.size(); ++i) {
    EXPECT_EQ(server[i], client[i]) << "command " << i;
    const PlayerState* ps = reinterpret_cast<const PlayerState*>(server[i].data());
    mantled |= (ps->moveFlags & PMF_MANTLE) != 0;
    climbed |= (ps->moveFlags & PMF_LADDER) != 0;
    leaned |= ps->lean != 0.0f;
  }
  EXPECT_TRUE(mantled);
  EXPECT_TRUE(climbed);
  EXPECT_TRUE(leaned);
}

}  // namespace

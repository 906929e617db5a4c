#include "bgame/bg_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bg_pmove_moves_scene.h"
#include "bg_pmove_test_support.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove_local.h"
#include "core/math/math_angles.h"

namespace {

constexpr float kUnit = 360.0f / 65536.0f;

class ViewTest : public PmoveTest {
 protected:
  UserCmd Look(float pitch, float yaw, int32_t msec = 50, uint32_t buttons = 0) const {
    UserCmd c = Cmd(msec, 0, 0, buttons, yaw);
    c.angles[PITCH] = PmYawUnits(pitch);
    return c;
  }
  // What the command's angle is in degrees.
  static float Degrees(float a) { return static_cast<float>(PmYawUnits(a)) * kUnit; }
};

TEST_F(ViewTest, PitchIsHeldAt85AndTheCorrectionGoesIntoTheDelta) {
  struct Case {
    uint8_t pmType;
    int16_t linkFlags;
    float pitch;
    float view;
  };
  const Case cases[] = {
      {PM_TYPE_NORMAL, 0, 100.0f, 85.0f},
      {PM_TYPE_NORMAL, 0, -100.0f, -85.0f},
      {PM_TYPE_NORMAL, 0, 40.0f, Degrees(40.0f)},
      {PM_TYPE_HELD, PLF_FREE_PITCH, 100.0f, Degrees(100.0f)},
      // Type 8 counts as dead for the view: it keeps its angles.
      {PM_TYPE_HELD_LINKED, PLF_FREE_PITCH, 100.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    ps_->pm_type = c.pmType;
    ps_->linkFlags = c.linkFlags;
    Run(Look(c.pitch, 0.0f));
    EXPECT_NEAR(ps_->viewAngles[PITCH], c.view, 1e-4f) << c.pitch;
    if (std::fabs(c.view) == 85.0f) {
      EXPECT_NEAR(ps_->deltaAngles[PITCH], c.view - Degrees(c.pitch), 1e-4f);
    }
    // The same command again lands exactly where the limit put the view.
    Run(Look(c.pitch, 0.0f));
    EXPECT_NEAR(ps_->viewAngles[PITCH], c.view, 1e-4f) << c.pitch;
  }
}

TEST_F(ViewTest, ASeatLimitsTheViewAroundItsCentre) {
  struct Case {
    float range[2];  // pitch, yaw; 180 is free
    float pitch, yaw;
    float viewPitch, viewYaw;  // 0..360 after a limit
    float deltaPitch, deltaYaw;
  };
  // The centre is pitch 0, yaw 90.
  const Case cases[] = {
      {{30, 60}, 0.0f, 160.0f, 0.0f, 150.0f, 0.0f, 150.0f - Degrees(160.0f)},
      {{30, 60}, 0.0f, 20.0f, 0.0f, 30.0f, 0.0f, 30.0f - Degrees(20.0f)},
      {{30, 60}, 50.0f, 90.0f, 30.0f, Degrees(90.0f), 30.0f - Degrees(50.0f), 0.0f},
      {{30, 180}, 0.0f, 250.0f, 0.0f, Degrees(250.0f) - 360.0f, 0.0f, 0.0f},
      {{180, 60}, 70.0f, 90.0f, Degrees(70.0f), Degrees(90.0f), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    ps_->eFlags |= EF_SEAT_PRONE;
    ps_->viewAngles[YAW] = 90.0f;
    ps_->viewLimitCentre[0] = 0.0f;
    ps_->viewLimitCentre[1] = 90.0f;
    ps_->viewLimitRange[0] = c.range[0];
    ps_->viewLimitRange[1] = c.range[1];
    Run(Look(c.pitch, c.yaw));
    EXPECT_NEAR(ps_->viewAngles[PITCH], c.viewPitch, 1e-3f) << c.pitch << " " << c.yaw;
    EXPECT_NEAR(ps_->viewAngles[YAW], c.viewYaw, 1e-3f) << c.pitch << " " << c.yaw;
    EXPECT_NEAR(ps_->deltaAngles[PITCH], c.deltaPitch, 1e-3f);
    EXPECT_NEAR(ps_->deltaAngles[YAW], c.deltaYaw, 1e-3f);
  }
}

TEST_F(ViewTest, ATurretsLimitCentreFollowsItsMount) {
  // The turret (entity 300) is turned to yaw 30; the turret weapon has no arcs of its own.
  PmWorld()->movers = {{300, {500.0f, 500.0f, 0.0f}, {0.0f, 30.0f, 0.0f}}};
  ps_->eFlags |= EF_TURRET;
  ps_->usedEntityNum = 300;
  ps_->viewLimitRange[0] = 40.0f;
  ps_->viewLimitRange[1] = 60.0f;
  Run(Look(0.0f, 0.0f));
  // Rate 2 over 50 ms: a tenth of the way from 0 to 30.
  EXPECT_NEAR(ps_->viewLimitCentre[1], 3.0f, 1e-3f);
  EXPECT_NEAR(ps_->viewLimitCentre[0], 0.0f, 1e-3f);
  Hold(6000);
  EXPECT_NEAR(ps_->viewLimitCentre[1], 30.0f, 1e-3f);
  // Turning 70 past the centre is held at 60 past it.
  Run(Look(0.0f, 100.0f));
  EXPECT_NEAR(ps_->viewAngles[YAW], 90.0f, 1e-2f);
}

TEST_F(ViewTest, TheDeadYawIsSetOnceInWholeDegrees) {
  struct Case {
    int32_t deadYaw;
    float yaw;
    float delta;
    int32_t stored;
  };
  const Case cases[] = {
      {DEAD_YAW_UNSET, 180.0f, 30.0f, 210},
      {DEAD_YAW_UNSET, 200.7f, 0.0f, 200},
      {DEAD_YAW_UNSET, -10.0f, 0.0f, 350},
      {45, 200.0f, 0.0f, 45},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    ps_->pm_type = PM_TYPE_DEAD;
    ps_->deadYaw = c.deadYaw;
    ps_->deltaAngles[YAW] = c.delta;
    Run(Look(0.0f, c.yaw));
    EXPECT_EQ(ps_->deadYaw, c.stored) << c.yaw;
    EXPECT_EQ(BG_DeadYawToDegrees(ps_->deadYaw), static_cast<float>(c.stored));
    // The view itself stays; a later command does not move the dead yaw.
    EXPECT_EQ(ps_->viewAngles[YAW], 0.0f);
    Run(Look(0.0f, c.yaw + 90.0f));
    EXPECT_EQ(ps_->deadYaw, c.stored);
  }
}

TEST_F(ViewTest, TheServerHoldsTheViewUntilTheEntitysHoldTime) {
  struct Case {
    uint8_t module;
    bool held;
  };
  const Case cases[] = {{GAME_MODULE_GAME, true}, {GAME_MODULE_CGAME, false}};
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    const UserCmd cmd = Cmd(50, 127, 0, 0, 45.0f);
    PmWorld()->states[0].time2 = cmd.serverTime + 1;
    Run(cmd, nullptr, c.module);
    EXPECT_EQ(ps_->viewAngles[YAW] == 0.0f, c.held) << int(c.module);
    // The rest of the step runs: he walks on.
    EXPECT_GT(ps_->origin[0] + ps_->origin[1], 1.0f);
  }
  PmWorld()->states[0].time2 = 0;
}

TEST_F(ViewTest, ARemoteViewTakesTheCommandUnlimited) {
  ps_->moveFlags |= PMF_REMOTE_VIEW;
  ps_->deltaAngles[PITCH] = 10.0f;
  Run(Look(100.0f, 0.0f));
  EXPECT_NEAR(ps_->viewAngles[PITCH], Degrees(100.0f) + 10.0f, 1e-3f);
  EXPECT_EQ(ps_->deltaAngles[PITCH], 10.0f);
}

TEST_F(ViewTest, LeaningInAndOutAtItsRates) {
  // No weapon: 350 ms in, 280 ms out; 25 ms commands.
  ps_->weapon = 0;
  ps_->weapons[0] = 0;
  struct Phase {
    int commands;
    uint32_t buttons;
    float lean;
  };
  const Phase phases[] = {
      {7, BUTTON_LEAN_RIGHT, 0.25f},  // 175 ms
      {7, BUTTON_LEAN_RIGHT, 0.5f},   // 350 ms: full
      {2, BUTTON_LEAN_RIGHT, 0.5f},   // held at full
      {14, 0, 0.0f},                  // 280 ms back
      {7, BUTTON_LEAN_LEFT, -0.25f},
      {2, BUTTON_LEAN_LEFT | BUTTON_LEAN_RIGHT, -0.25f + 2 * 25.0f / 280.0f * 0.5f},  // both: out
  };
  for (const Phase& p : phases) {
    for (int i = 0; i < p.commands; ++i) Run(Cmd(25, 0, 0, p.buttons));
    EXPECT_NEAR(ps_->lean, p.lean, 1e-5f) << p.buttons;
  }
  // Prone halves the lean.
  ps_->lean = 0.0f;
  ps_->viewHeightTarget = PM_VIEWHEIGHT_PRONE;
  ps_->moveFlags |= PMF_PRONE;
  for (int i = 0; i < 20; ++i) Run(Cmd(25, 0, 0, BUTTON_LEAN_RIGHT | BUTTON_PRONE));
  EXPECT_NEAR(ps_->lean, 0.25f, 1e-5f);
}

TEST_F(ViewTest, NoLeanWhereTheRulesForbidIt) {
  const uint32_t leaner = Add(WeaponBuilder("q7_lean_mp")
                                 .Int(WEAPON_KEY_LEAN_IN_TIME, 400)
                                 .Int(WEAPON_KEY_LEAN_OUT_TIME, 280)
                                 .Float(WEAPON_KEY_MOVE_SPEED_SCALE, 1.0f));
  const uint32_t stiff = Add(WeaponBuilder("q7_stiff_mp")
                                .Int(WEAPON_KEY_LEAN_OUT_TIME, 280)
                                .Float(WEAPON_KEY_MOVE_SPEED_SCALE, 1.0f));
  struct Case {
    uint32_t moveFlags;
    int32_t eFlags;
    uint32_t dualWield;
    uint32_t weapon;
    float lean;
  };
  const Case cases[] = {{0, 0, 0, leaner, 0.25f},  // 200 of the weapon's 400 ms
                        {PMF_NO_LEAN, 0, 0, leaner, 0.0f},
                        {PMF_FROZEN, 0, 0, leaner, 0.0f},
                        {0, EF_FORCE_STAND, 0, leaner, 0.0f},
                        {0, 0, 1, leaner, 0.0f},
                        {0, 0, 0, stiff, 0.0f}};  // a lean-in time of 0 never leans
  for (const Case& c : cases) {
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
    last_ = UserCmd{};
    ps_->weapon = c.weapon;
    ps_->weapons[0] = c.weapon;
    ps_->moveFlags |= c.moveFlags;
    ps_->eFlags |= c.eFlags;
    ps_->dualWield = c.dualWield;
    Hold(200, 0, 0, BUTTON_LEAN_RIGHT);
    EXPECT_NEAR(ps_->lean, c.lean, 1e-5f) << c.moveFlags << " " << c.eFlags;
  }
}

TEST_F(ViewTest, ALeanTraceThatStopsShortLimitsTheLeanToItsRoot) {
  // The lean test from a player standing d from the wall whose face looks towards +x, facing
  // -y so that he leans right into it; d is measured from the wall to his origin.
  for (const float d : {40.0f, 22.0f, 14.0f, 10.0f}) {
    ps_ = NewPlayer(kPmWallFaceX + d, 0.0f, PmRestZ(0.0f));
    ps_->weapon = 0;
    ps_->viewAngles[YAW] = 270.0f;
    ps_->lean = 0.5f;
    UserCmd cmd = Cmd(1, 0, 0, BUTTON_LEAN_RIGHT, 270.0f);
    PM_UpdateLean(ps_.get(), 1.0f, &cmd, GAME_MODULE_GAME);
    // The same trace, made here: from the eye 20 along the right of (0, yaw, 16).
    const float eye[3] = {ps_->origin[0], ps_->origin[1], ps_->origin[2] + 60.0f};
    float end[3] = {eye[0], eye[1], eye[2]};
    const float angles[3] = {0.0f, 270.0f, 16.0f};
    float right[3];
    Math_AngleVectors(angles, nullptr, right, nullptr);
    for (int i = 0; i < 3; ++i) end[i] += 20.0f * right[i];
    const Bounds box = {{0, 0, 0}, {8, 8, 8}};
    TraceResult tr;
    CM_TraceWorld(&tr, eye, end, &box, MASK_PLAYER_ALIVE, nullptr, nullptr);
    const float room = std::sqrt(tr.fraction);
    EXPECT_NEAR(ps_->lean, room < 0.5f ? room : 0.5f, 1e-5f) << d;
    if (d == 10.0f) {
      EXPECT_LT(ps_->lean, 0.5f);
    }
  }
}

TEST_F(ViewTest, TheProneBodyTurnsAt55DegreesASecond) {
  struct Case {
    float viewYaw;
    uint32_t buttons;
    float proneYaw;
    float viewAfter;
  };
  const Case cases[] = {
      // Holding prone turns the body 66 x 0.055 = 3.63 towards the view.
      {60.0f, BUTTON_PRONE, 3.63f, Degrees(60.0f)},
      {-60.0f, BUTTON_PRONE, 360.0f - 3.63f, Degrees(-60.0f) + 360.0f},
      // Within 80 and without moving, the body stays.
      {60.0f, 0, 0.0f, Degrees(60.0f)},
      // Beyond 80 it turns anyway; beyond 85 of the body the view is held.
      {100.0f, 0, 3.63f, 3.63f + 85.0f},
  };
  for (const Case& c : cases) {
    ps_ = NewPlayer(kPmOpenX, kPmOpenY, PmRestZ(0.0f));
    last_ = UserCmd{};
    ps_->moveFlags |= PMF_PRONE;
    ps_->eFlags |= EF_PRONE;
    ps_->viewHeightTarget = PM_VIEWHEIGHT_PRONE;
    ps_->viewHeightCurrent = PM_VIEWHEIGHT_PRONE;
    ps_->groundEntityNum = CM_ENTITY_WORLD;
    ps_->proneYaw = 0.0f;
    Run(Cmd(66, 0, 0, c.buttons, c.viewYaw));
    EXPECT_NEAR(BG_AngleTo360(ps_->proneYaw), c.proneYaw, 1e-3f) << c.viewYaw;
    EXPECT_NEAR(BG_AngleTo360(ps_->viewAngles[YAW]), BG_AngleTo360(c.viewAfter), 1e-3f)
        << c.viewYaw;
  }
}

TEST_F(ViewTest, TurningWhileMantlingSlowsAwayFromTheMantleOnly) {
  struct Case {
    bool mantling;
    float viewYaw;
    float amount;
    float scaled;
  };
  const Case cases[] = {
      {false, 50.0f, 2.0f, 2.0f},  {true, 0.0f, 2.0f, 2.0f},    {true, -30.0f, 2.0f, 2.0f},
      {true, -30.0f, -2.0f, -1.0f}, {true, 30.0f, 2.0f, 1.0f},  {true, 30.0f, -2.0f, -2.0f},
      {true, 61.0f, 2.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ps_->moveFlags = c.mantling ? PMF_MANTLE : 0;
    ps_->mantleState.mantleYaw = 0.0f;
    ps_->viewAngles[YAW] = c.viewYaw;
    EXPECT_NEAR(BG_MantleTurnScale(ps_.get(), c.amount), c.scaled, 1e-5f) << c.viewYaw;
  }
}

}  // namespace

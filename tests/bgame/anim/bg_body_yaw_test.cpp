/*
 * Checks the arithmetic that turns a player's body towards the view and bends the spine. Body yaw
 * is kept in steps of 1/256 turn, so comparisons must wrap around. The idle tests feed BG_IdleTurn
 * a command time and the state of the step before, as a turn runs over several calls.
 * BG_UpdateBodyYaw is tested for choosing between a moving direction and that idle turn. The
 * controller tests compute target angles from a pose and then ease the current values towards them
 * by elapsed time.
 */
#include "bgame/anim/bg_body_yaw.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BgAngleByte, NearestStepWrappedIntoOneTurn) {
  struct Case {
    float degrees;
    uint32_t byte;
  };
  // (degrees + 0.703125) x 256 / 360, fraction dropped, taken modulo 256.
  const Case cases[] = {{0.0f, 0},     {0.7f, 0},      {1.40625f, 1},  {-1.40625f, 255},
                        {66.0f, 47},   {90.0f, 64},    {359.5f, 0},    {-90.0f, 192},
                        {720.0f, 0},   {180.0f, 128}};
  for (const Case& c : cases) EXPECT_EQ(BG_AngleToByte(c.degrees), c.byte) << c.degrees;
  EXPECT_EQ(BG_ByteToAngle(64), 90.0f);
  EXPECT_EQ(BG_ByteToAngle(255), 358.59375f);
}

class BgIdleTurn : public ::testing::Test {
 protected:
  BodyYawState state_ = {};
  BodyYawStep step_ = {};

  void SetUp() override {
    step_.msec = 50;
    step_.animMoveType = 1;  // idle
  }
  // The body moves by how much in one idle step at this time.
  int32_t Step(int32_t time) {
    step_.commandTime = time;
    const uint32_t before = state_.bodyYaw;
    // The returned yaw is stored back, so that the next call carries on with the same turn.
    state_.bodyYaw = BG_IdleTurn(&state_, &step_, false);
    // Brings the wrapped difference into -128 to 127: going from 250 to 10 reads as +16 and not
    // -240.
    return static_cast<int32_t>((state_.bodyYaw - before + 128u) & 255u) - 128;
  }
};

TEST_F(BgIdleTurn, TurnWaitsTillTheRepeatTime) {
  step_.viewYaw = 66.0f;  // 47 steps ahead of the body
  state_.turnStartTime = 1000;
  // The repeat time is 650 ms: nothing happens 649 ms after the last start, and a turn begins at
  // 650. That step only starts the turn and doesn't move the body yet.
  EXPECT_EQ(Step(1649), 0);
  EXPECT_EQ(step_.turnState, BG_TURN_NONE);
  EXPECT_EQ(Step(1650), 0);
  EXPECT_EQ(step_.turnState, BG_TURN_BEGAN);
  EXPECT_EQ(state_.turnStartTime, 1650);
  // The turn covers 71 steps although the lag is 47, so the body ends 24 steps beyond the view.
  EXPECT_EQ(state_.turnRemaining, 71);
  EXPECT_EQ(state_.turnDirection, 1);
}

TEST_F(BgIdleTurn, SmallerLagStartsNoTurn) {
  // One step below the 47 that start a turn; at 5000 ms the waiting time can't be the reason.
  step_.viewYaw = BG_ByteToAngle(46);
  EXPECT_EQ(Step(5000), 0);
  EXPECT_EQ(step_.turnState, BG_TURN_NONE);
  EXPECT_EQ(state_.turnRemaining, 0);
}

TEST_F(BgIdleTurn, StandingTurnSpreadsOverItsDuration) {
  step_.viewYaw = 66.0f;
  Step(1000);
  std::vector<int32_t> moved;
  for (int32_t t = 1050; t <= 1350; t += 50) moved.push_back(Step(t));
  // The first 50 ms pass without movement, then 18 + 18 + 18 + 17 = 71; the last moving step takes
  // just what remains.
  EXPECT_EQ(moved, (std::vector<int32_t>{0, 18, 18, 18, 17, 0, 0}));
  EXPECT_EQ(state_.bodyYaw, 71u);
  EXPECT_EQ(state_.turnRemaining, 0);
}

TEST_F(BgIdleTurn, TurnToTheRightMovesDown) {
  state_.bodyYaw = 100;
  step_.viewYaw = BG_ByteToAngle(50);
  Step(1000);
  EXPECT_EQ(state_.turnDirection, 0);
  EXPECT_EQ(Step(1100), -18);
}

TEST_F(BgIdleTurn, ProneTurnWaitsLongerAndEndsInTime) {
  step_.stanceFlags = BG_BODY_PRONE;
  step_.viewYaw = 66.0f;
  Step(1000);
  int32_t total = 0, first = 0, last = 0;
  // The loop runs well past the end of the turn, so the total also shows that no second turn
  // starts.
  for (int32_t t = 1050; t <= 1800; t += 50) {
    const int32_t m = Step(t);
    if (m != 0 && first == 0) first = t - 1000;
    if (m != 0) last = t - 1000;
    total += m;
  }
  EXPECT_EQ(first, 200);
  EXPECT_LT(last, 700);
  EXPECT_EQ(total, 71);
}

TEST_F(BgIdleTurn, BodyNeverLagsMoreThanFiftySteps) {
  struct Case {
    uint32_t body, view, expected;
  };
  // {250, 60}: the view is 66 steps ahead across the wrap, so the body is pulled to 60 - 50 = 10.
  // {10, 200} is the same downwards and ends at 200 + 50 = 250. A lag of exactly 50 is left alone.
  const Case cases[] = {{0, 100, 50}, {100, 0, 50}, {250, 60, 10}, {10, 200, 250}, {0, 50, 0}};
  for (const Case& c : cases) {
    state_ = {};
    state_.bodyYaw = c.body;
    state_.turnStartTime = 4990;  // too recent to start a turn
    step_.viewYaw = BG_ByteToAngle(c.view);
    Step(5000);
    EXPECT_EQ(state_.bodyYaw, c.expected) << c.body << " " << c.view;
  }
}

TEST_F(BgIdleTurn, SnapOnlyClampsAndForgetsTheTurnTime) {
  state_.turnStartTime = 900;
  step_.viewYaw = BG_ByteToAngle(120);
  step_.commandTime = 5000;
  // The body is pulled to 120 - 50 = 70. Without the snap, a lag this large at this time would
  // also start a turn.
  EXPECT_EQ(BG_IdleTurn(&state_, &step_, true), 70u);
  EXPECT_EQ(state_.turnStartTime, 0);
  EXPECT_EQ(step_.turnState, BG_TURN_NONE);
}

class BgBodyYaw : public ::testing::Test {
 protected:
  BodyYawState state_ = {};
  BodyYawStep step_ = {};

  // The turn fields start non-zero, so a test can see them being cleared. Calling SetUp() again
  // within a test resets only the fields named here; body yaw and move flags keep their last
  // values.
  void SetUp() override {
    step_.onGround = true;
    step_.forwardMove = 127;
    step_.frameTime = 0.05f;
    step_.msec = 50;
    step_.animMoveType = 1;
    step_.origin[0] = 10.0f;  // 10 units this step, more than 5 x 0.05
    state_.turnStartTime = 1234;
    state_.turnRemaining = 30;
  }
};

TEST_F(BgBodyYaw, RunningAndClimbingSetTheBodyAndClearTheTurn) {
  struct Case {
    const char* name;
    uint32_t moveFlags;
    int32_t strafe;
    float moveDir[3];
    float viewYaw;
    uint32_t expected;
  };
  // A direction along +y is 64. Strafing left takes a quarter turn off and strafing right adds
  // one, moving backwards adds half a turn, and facing the view ignores both direction and
  // strafing: 45 degrees is 32.
  const Case cases[] = {
      {"forward", 0, 0, {0, 1, 0}, 0, 64},
      {"strafe left", 0, 1, {0, 1, 0}, 0, 0},
      {"strafe right", 0, 2, {0, 1, 0}, 0, 128},
      {"backwards", BG_BODY_BACKWARDS, 0, {1, 0, 0}, 0, 128},
      {"faces the view", BG_BODY_FACE_VIEW, 1, {1, 0, 0}, 45.0f, 32},
  };
  for (const Case& c : cases) {
    SetUp();
    step_.moveFlags = c.moveFlags;
    step_.strafeDirection = c.strafe;
    for (int i = 0; i < 3; ++i) step_.moveDir[i] = c.moveDir[i];
    step_.viewYaw = c.viewYaw;
    step_.turnState = BG_TURN_TURNING;
    BG_UpdateBodyYaw(&state_, &step_, false);
    EXPECT_EQ(state_.bodyYaw, c.expected) << c.name;
    EXPECT_EQ(state_.turnStartTime, 0) << c.name;
    EXPECT_EQ(state_.turnRemaining, 0) << c.name;
    EXPECT_EQ(step_.turnState, BG_TURN_NONE) << c.name;
  }
  SetUp();
  step_.moveFlags = BG_BODY_ON_LADDER;
  step_.ladderDir[0] = 1.0f;
  BG_UpdateBodyYaw(&state_, &step_, false);
  // The body faces against ladderDir, so +x gives half a turn.
  EXPECT_EQ(state_.bodyYaw, 128u);
}

TEST_F(BgBodyYaw, StandingStillOrForcedFallsBackToTheIdleTurn) {
  step_.viewYaw = BG_ByteToAngle(120);
  step_.commandTime = 1300;  // the running turn is recent
  step_.origin[0] = 0.2f;   // less than 5 x frame time
  BG_UpdateBodyYaw(&state_, &step_, false);
  EXPECT_EQ(state_.bodyYaw, 70u);
  // Only 66 ms have passed since the turn started, so the clamp moves the body and the start time
  // is kept.
  EXPECT_EQ(state_.turnStartTime, 1234);

  // Forced: moving is ignored and the idle turn snaps.
  SetUp();
  step_.viewYaw = BG_ByteToAngle(120);
  step_.commandTime = 1300;
  BG_UpdateBodyYaw(&state_, &step_, true);
  EXPECT_EQ(state_.bodyYaw, 70u);
  EXPECT_EQ(state_.turnStartTime, 0);

  // A moving animation type snaps too.
  SetUp();
  step_.forwardMove = 0;
  step_.animMoveType = 5;
  step_.viewYaw = BG_ByteToAngle(120);
  // Late enough for a new turn, so the missing turn state comes from the move type and not from
  // the waiting time.
  step_.commandTime = 9000;
  BG_UpdateBodyYaw(&state_, &step_, false);
  EXPECT_EQ(state_.bodyYaw, 70u);
  EXPECT_EQ(step_.turnState, BG_TURN_NONE);

  SetUp();
  step_.forwardMove = 0;
  step_.proneFacesView = true;
  step_.viewYaw = 90.0f;
  BG_UpdateBodyYaw(&state_, &step_, false);
  // Here the body takes the view yaw itself, without the 50 steps of slack.
  EXPECT_EQ(state_.bodyYaw, 64u);
  EXPECT_EQ(state_.turnRemaining, 0);
}

// The controller values are a flat array with three floats per vector, so vector vec starts at vec
// * 3.
void ExpectVec(const float* out, int vec, float x, float y, float z, const char* what) {
  EXPECT_NEAR(out[vec * 3 + 0], x, 1e-4f) << what << " " << vec;
  EXPECT_NEAR(out[vec * 3 + 1], y, 1e-4f) << what << " " << vec;
  EXPECT_NEAR(out[vec * 3 + 2], z, 1e-4f) << what << " " << vec;
}

TEST(BgPlayerControllers, LeanTwistsTheSpineByStance) {
  PlayerControllerInput in = {};
  in.legsYaw = 30.0f;
  in.torsoYaw = 30.0f;
  in.viewYaw = 10.0f;
  float out[BG_CONTROLLER_VALUE_COUNT];

  BG_ComputePlayerControllerAngles(&in, out);
  for (int v = 0; v < 6; ++v)
    if (v != BG_CTRL_ROOT_ANGLES) ExpectVec(out, v, 0, 0, 0, "no lean");
  // Legs minus view, 30 - 10, is the yaw of the root.
  ExpectVec(out, BG_CTRL_ROOT_ANGLES, 0, 20.0f, 0, "no lean");

  // Lean 0.5: l = 0.75, L = 34.6875; standing and leaning right scales L by 0.7.
  in.lean = 0.5f;
  BG_ComputePlayerControllerAngles(&in, out);
  // 24.28 degrees: the two lower spine parts take half each and the upper one bends back by 0.6 of
  // it. The root offset is 0.75 x -7 = -5.25.
  const float standing = 34.6875f * 0.7f;
  ExpectVec(out, BG_CTRL_BACK_LOW, 0, 0, standing / 2, "standing");
  ExpectVec(out, BG_CTRL_BACK_MID, 0, 0, standing / 2, "standing");
  ExpectVec(out, BG_CTRL_BACK_UP, 0, 0, -0.6f * standing, "standing");
  ExpectVec(out, BG_CTRL_ROOT_ANGLES, 0, 20.0f, 2.8125f, "standing");
  ExpectVec(out, BG_CTRL_ROOT_OFFSET, 0, -5.25f, 0, "standing");

  in.lean = -0.5f;
  in.crouched = true;
  BG_ComputePlayerControllerAngles(&in, out);
  ExpectVec(out, BG_CTRL_BACK_LOW, 0, 0, -34.6875f * 0.8f / 2, "crouched left");
  ExpectVec(out, BG_CTRL_ROOT_OFFSET, 0, 7.5f, 0, "crouched left");

  // The torso turned 90 degrees from the legs puts the lean on the first axis.
  in.crouched = false;
  in.lean = 0.5f;
  in.torsoYaw = 120.0f;
  BG_ComputePlayerControllerAngles(&in, out);
  // Torso minus legs is 90 degrees, which moves the whole lean from the third axis to the first.
  EXPECT_FLOAT_EQ(out[BG_CTRL_BACK_LOW * 3 + 0], standing / 2);
  EXPECT_NEAR(out[BG_CTRL_BACK_LOW * 3 + 2], 0.0f, 1e-5f);
}

TEST(BgPlayerControllers, OtherBodyKindsAndMounting) {
  PlayerControllerInput in = {};
  in.lean = 0.5f;
  in.legsYaw = 40.0f;
  in.tiltA = 10.0f;
  in.tiltB = 350.0f;
  in.eFlags = 0x8 | 0x40000;
  float out[BG_CONTROLLER_VALUE_COUNT];
  BG_ComputePlayerControllerAngles(&in, out);
  // No stance scaling; A - B wrapped is 20.
  ExpectVec(out, BG_CTRL_BACK_LOW, 20.0f, 0, 0.3f * 34.6875f, "flag 8");
  ExpectVec(out, BG_CTRL_BACK_UP, 0, 0, -0.2f * 34.6875f, "flag 8");
  ExpectVec(out, BG_CTRL_PELVIS, -20.0f, 0, 0, "flag 8");
  ExpectVec(out, BG_CTRL_ROOT_ANGLES, 10.0f, 40.0f, 0, "flag 8");

  for (int32_t mounted : {0x800, 0x1000, 0x1800}) {
    in.eFlags = mounted;
    BG_ComputePlayerControllerAngles(&in, out);
    // The array still holds the values of the previous call, so the zeros must have been written
    // by this one.
    for (float v : out) EXPECT_EQ(v, 0.0f) << mounted;
  }
  // With 0x2000 set as well, the mounted flag no longer blanks the controllers.
  in.eFlags = 0x2000 | 0x800;
  BG_ComputePlayerControllerAngles(&in, out);
  EXPECT_NE(out[BG_CTRL_ROOT_ANGLES * 3 + 1], 0.0f);
}

TEST(BgApproach, PerComponentAndAsAVector) {
  const float target[3] = {10.0f, -10.0f, 0.5f};
  float v[3] = {0.0f, 0.0f, 0.0f};
  // Each component moves by at most 1 by itself, and the third, only 0.5 away, lands on its target
  // without overshooting.
  BG_ApproachVec3PerComponent(target, 1.0f, v);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], -1.0f);
  EXPECT_EQ(v[2], 0.5f);

  const float far[3] = {3.0f, 4.0f, 0.0f};
  float w[3] = {0.0f, 0.0f, 0.0f};
  // The distance is 5, so a step of 1 moves a fifth of the way and keeps the direction. The next
  // step is longer than the remaining 4 and lands exactly; at distance zero the vector must stay
  // as it is.
  BG_ApproachVec3(far, 1.0f, w);
  EXPECT_FLOAT_EQ(w[0], 0.6f);
  EXPECT_FLOAT_EQ(w[1], 0.8f);
  BG_ApproachVec3(far, 10.0f, w);
  EXPECT_EQ(w[0], 3.0f);
  EXPECT_EQ(w[1], 4.0f);
  BG_ApproachVec3(far, 1.0f, w);  // already there
  EXPECT_EQ(w[0], 3.0f);
}

TEST(BgApproach, ControllersEaseByFrameTime) {
  PlayerControllerInput in = {};
  in.legsYaw = 30.0f;
  in.lean = 1.0f;  // root offset -7
  float current[BG_CONTROLLER_VALUE_COUNT] = {};
  BG_UpdatePlayerControllers(&in, current, 10);
  // In 10 ms the angles may change by 0.36 x 10 = 3.6 and the root offset by 0.1 x 10 = 1.
  EXPECT_FLOAT_EQ(current[BG_CTRL_ROOT_ANGLES * 3 + 1], 3.6f);
  EXPECT_FLOAT_EQ(current[BG_CTRL_ROOT_OFFSET * 3 + 1], -1.0f);
  for (int i = 0; i < 100; ++i) BG_UpdatePlayerControllers(&in, current, 10);
  float target[BG_CONTROLLER_VALUE_COUNT];
  BG_ComputePlayerControllerAngles(&in, target);
  // Compared exactly, since easing must end on the target and not swing around it; the root yaw
  // needs nine steps for its 30 degrees.
  for (int i = 0; i < BG_CONTROLLER_VALUE_COUNT; ++i) EXPECT_EQ(current[i], target[i]) << i;
}

}  // namespace

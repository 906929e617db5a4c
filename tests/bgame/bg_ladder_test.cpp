#include "bgame/bg_ladder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bg_pmove_moves_scene.h"
#include "bg_pmove_test_support.h"
#include "bgame/anim/bg_animscript.h"
#include "bgame/bg_entity_types.h"
#include "core/math/math_angles.h"

namespace {

// Standing against the ladder face, which looks towards -x.
constexpr float kTouchX = kPmLadderFaceX - 15.0f - CM_SURFACE_CLIP_EPSILON;

class LadderTest : public PmoveTest {
 protected:
  void Place(float x, float z) {
    ps_ = NewPlayer(x, kPmLadderY, z);
    last_ = UserCmd{};
    events_.clear();
  }
  // On the ladder half way up, facing it.
  void PlaceOnLadder() {
    Place(kTouchX, 100.0f);
    ps_->moveFlags |= PMF_LADDER;
    ps_->ladderNormal[0] = -1.0f;
  }
  bool OnLadder() const { return (ps_->moveFlags & PMF_LADDER) != 0; }
};

UserCmd WithPitch(UserCmd c, float pitch) {
  c.angles[PITCH] = PmYawUnits(pitch);
  return c;
}

TEST_F(LadderTest, WalkingIntoTheLadderGrabsIt) {
  struct Case {
    const char* what;
    int8_t forward;
    int32_t jumpAgo;  // ms before the command; 0 never jumped
    uint32_t moveFlags;
    bool grabs;
  };
  const Case cases[] = {
      {"forward", 127, 0, 0, true},
      {"standing still", 0, 0, 0, false},
      {"backwards", -127, 0, 0, false},
      {"jumped 250 ms ago", 127, 250, 0, false},
      {"jumped 300 ms ago", 127, 300, 0, true},
      {"ladders disabled", 127, 0, PMF_NO_LADDER, false},
      {"just dropped off one", 127, 0, PMF_LADDER_DROP, true},  // walking clears the drop
  };
  for (const Case& c : cases) {
    Place(kTouchX, CM_SURFACE_CLIP_EPSILON);
    ps_->moveFlags |= c.moveFlags;
    const UserCmd cmd = Cmd(50, c.forward);
    if (c.jumpAgo) ps_->jumpTime = cmd.serverTime - c.jumpAgo;
    Run(cmd);
    EXPECT_EQ(OnLadder(), c.grabs) << c.what;
    if (c.grabs) {
      EXPECT_EQ(ps_->ladderNormal[0], -1.0f) << c.what;
      EXPECT_EQ(ps_->ladderNormal[2], 0.0f) << c.what;
    }
  }
}

TEST_F(LadderTest, TheViewPitchDecidesTheClimb) {
  struct Case {
    float pitch;  // positive looks down
    float vz;     // 190 x the climb factor, rounded as movement rounds velocity
  };
  const Case cases[] = {
      {0.0f, 59.0f},     // level: (0 + 0.25) x 2.5 x 0.5 = 0.3125
      {-8.7f, 95.0f},    // forward z 0.151: 0.5
      {-60.0f, 95.0f},   // capped at 0.5
      {14.4775f, 0.0f},  // forward z -0.25: no climb
      {40.6f, -95.0f},   // forward z -0.651: -0.5
      {80.0f, -95.0f},
  };
  for (const Case& c : cases) {
    PlaceOnLadder();
    for (int i = 0; i < 8; ++i) Run(WithPitch(Cmd(50, 127), c.pitch));
    ASSERT_TRUE(OnLadder()) << c.pitch;
    EXPECT_NEAR(ps_->velocity[2], c.vz, 1.0f) << c.pitch;
    // Pressed against the rungs, not drifting away.
    EXPECT_NEAR(ps_->origin[0], kTouchX, 0.01f) << c.pitch;
  }
}

TEST_F(LadderTest, WithoutInputTheClimbStopsAndSidewaysDriftDies) {
  PlaceOnLadder();
  ps_->velocity[1] = 40.0f;
  ps_->velocity[2] = 95.0f;
  Hold(300);
  EXPECT_TRUE(OnLadder());
  // Gravity eats the vertical speed without overshooting, the side speed dies at 16 per second.
  EXPECT_EQ(ps_->velocity[2], 0.0f);
  EXPECT_EQ(ps_->velocity[1], 0.0f);
}

TEST_F(LadderTest, LeavingTheLadderNeedsAWalkBeforeTheNextGrab) {
  PlaceOnLadder();
  Hold(100, 127);
  ASSERT_TRUE(OnLadder());
  // Pulled away from the rungs in the air: the ladder is dropped.
  ps_->origin[0] = kTouchX - 40.0f;
  Run(Cmd(50, 127));
  EXPECT_FALSE(OnLadder());
  EXPECT_TRUE(ps_->moveFlags & PMF_LADDER_DROP);
  // Back against it in the air: no grab while the drop holds.
  ps_->origin[0] = kTouchX;
  Run(Cmd(50, 127));
  EXPECT_FALSE(OnLadder());
  // He falls to the floor, walks, and takes it again.
  Hold(1000);
  EXPECT_EQ(ps_->groundEntityNum, CM_ENTITY_WORLD);
  EXPECT_FALSE(ps_->moveFlags & PMF_LADDER_DROP);
  ps_->origin[0] = kTouchX;
  Run(Cmd(50, 127));
  EXPECT_TRUE(OnLadder());
}

TEST_F(LadderTest, JumpingOffPushesAwayAt128) {
  PlaceOnLadder();
  Run(Cmd(50, 127));
  Run(Cmd(50, 0, 0, BUTTON_JUMP));
  EXPECT_FALSE(OnLadder());
  EXPECT_NEAR(ps_->velocity[0], -128.0f, 1.0f);
  EXPECT_TRUE(Raised(EV_JUMP));
}

TEST_F(LadderTest, ClimbingRaisesRunFootstepsAndTheClimbAnimation) {
  PlaceOnLadder();
  Hold(1000, 127, 0, 0, 0.0f);
  EXPECT_EQ(BG_AnimGetCondition(ps_.get(), ANIM_COND_MOVETYPE), ANIM_MT_CLIMBUP);
  int footsteps = 0;
  for (const PmEvent& e : events_) {
    EXPECT_NE(e.event, EV_FOOTSTEP_WALK);
    if (e.event == EV_FOOTSTEP_RUN) ++footsteps;
  }
  // Climbing at 59 for a second: 20 steps of 50 x 256 x 59 / 95.25 x 0.45 = 3568 each,
  // 71360 in all, past 16384 and 49152 once each.
  EXPECT_EQ(footsteps, 2);
  events_.clear();
  for (int i = 0; i < 6; ++i) Run(WithPitch(Cmd(50, 127), 60.0f));
  EXPECT_EQ(BG_AnimGetCondition(ps_.get(), ANIM_COND_MOVETYPE), ANIM_MT_CLIMBDOWN);
}

TEST_F(LadderTest, InTheAirTheViewStaysWithin100OfTheLadder) {
  PlaceOnLadder();
  // Facing the ladder is yaw 0; 120 is 20 past the limit.
  Run(Cmd(50, 0, 0, 0, 120.0f));
  EXPECT_NEAR(ps_->viewAngles[YAW], 100.0f, 1e-3f);
  EXPECT_NEAR(ps_->deltaAngles[YAW], -20.0f, 0.01f);
  Run(Cmd(50, 0, 0, 0, 120.0f));
  EXPECT_NEAR(ps_->viewAngles[YAW], 100.0f, 1e-3f);
  // On the ground the view is free.
  Place(kTouchX, CM_SURFACE_CLIP_EPSILON);
  ps_->moveFlags |= PMF_LADDER;
  ps_->ladderNormal[0] = -1.0f;
  ps_->groundEntityNum = CM_ENTITY_WORLD;
  Run(Cmd(50, 0, 0, 0, 120.0f));
  EXPECT_NEAR(ps_->viewAngles[YAW], 120.0f, 0.01f);
}

}  // namespace

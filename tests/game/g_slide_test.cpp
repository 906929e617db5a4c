// The box slide move of non-player entities: sliding along a wall met at an angle, along the
// crease of two walls, climbing a low step and not a high one, no stepping while rising without
// ground, and a box that starts in a brush.
#include "game/g_slide.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bgame/bg_pmove.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "game/g_entity_pool.h"
#include "game/g_records.h"

namespace {

class SlideMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameTest_EmptyEntityPool(1000);
    builder_.AddBox(-1024, -1024, -16, 1024, 1024, 0);  // the floor
    builder_.AddBox(100, -200, 0, 116, 200, 200);        // a wall across x = 100
    builder_.AddBox(300, 0, 0, 316, 200, 200);           // two walls meeting at x = 300, y = 100
    builder_.AddBox(200, 100, 0, 316, 116, 200);
    builder_.AddBox(500, -50, 0, 600, 50, 16);           // a step 16 high
    builder_.AddBox(500, 150, 0, 600, 250, 20);          // a step 20 high
    builder_.AddBox(700, -50, 0, 716, 50, 40);           // a block 40 high
    builder_.AddBox(-300, -50, 0, -200, 50, 100);        // a brush to start in
    CmInstall(&builder_);
    CM_InitAreaTree();
  }

  // A cube of half size 8 whose bottom is at the origin.
  SlideMoveParams Params(float x, float y, float z, float vx, float vy, float vz, bool gravity) {
    origin_[0] = x, origin_[1] = y, origin_[2] = z;
    velocity_[0] = vx, velocity_[1] = vy, velocity_[2] = vz;
    stuck_ = 0;
    SlideMoveParams p{};
    p.frameTime = 0.05f;
    p.gravity = gravity ? 1 : 0;
    p.origin = origin_;
    p.velocity = velocity_;
    p.box = {{0, 0, 8}, {8, 8, 8}};
    p.stuck = &stuck_;
    p.passEntity = ENTITYNUM_NONE;
    p.clipMask = 1;
    p.clip = PM_ClipAgainstPlane;
    return p;
  }

  CmMapBuilder builder_;
  float origin_[3] = {};
  float velocity_[3] = {};
  uint8_t stuck_ = 0;
};

TEST_F(SlideMoveTest, AWallMetAtFortyFiveDegreesKeepsTheComponentAlongIt) {
  SlideMoveParams p = Params(80, 0, 50, 400, 400, 0, false);
  EXPECT_TRUE(G_SlideMove(&p));
  // The clip leaves 0.1 % of the speed into the wall pointing away from it: -400 * 0.001.
  EXPECT_NEAR(velocity_[0], -0.4f, 1e-4f);
  EXPECT_FLOAT_EQ(velocity_[1], 400.0f);
  EXPECT_LE(origin_[0], 92.0f) << "the box stops at the wall";
  EXPECT_GT(origin_[1], 15.0f) << "and goes on along it";
  EXPECT_EQ(p.hitEntity, ENTITYNUM_WORLD);
  EXPECT_EQ(stuck_, 0);
}

TEST_F(SlideMoveTest, TheCornerOfTwoWallsLeavesTheMoveAlongTheirCrease) {
  SlideMoveParams p = Params(280, 80, 50, 400, 400, 200, false);
  EXPECT_TRUE(G_SlideMove(&p));
  EXPECT_NEAR(velocity_[0], 0.0f, 1.0f);
  EXPECT_NEAR(velocity_[1], 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(velocity_[2], 200.0f);
  EXPECT_GT(origin_[2], 59.0f) << "all ten units of the frame's rise";
}

TEST_F(SlideMoveTest, TheStepMoveClimbsALowStepOnly) {
  const struct {
    const char* name;
    float y;
    bool climbs;
  } cases[] = {{"16 units", 0, true}, {"20 units", 200, false}};
  for (const auto& c : cases) {
    SlideMoveParams p = Params(480, c.y, 0.25f, 400, 0, 0, true);
    G_StepSlideMove(&p);
    if (c.climbs) {
      EXPECT_NEAR(origin_[2], 16.0f, 0.5f) << c.name;
      EXPECT_GT(origin_[0], 492.0f) << c.name;
    } else {
      EXPECT_LT(origin_[2], 1.0f) << c.name;
      EXPECT_LE(origin_[0], 492.0f) << c.name;
    }
  }
}

TEST_F(SlideMoveTest, ABoxRisingWithoutGroundBelowDoesNotStep) {
  const struct {
    const char* name;
    float vz;
    bool steps;
  } cases[] = {{"rising, the floor 30 below", 200, false}, {"not rising", 0, true}};
  for (const auto& c : cases) {
    SlideMoveParams p = Params(680, 0, 30, 400, 0, c.vz, false);
    G_StepSlideMove(&p);
    if (c.steps) {
      EXPECT_NEAR(origin_[2], 40.0f, 0.5f) << c.name << ": down onto the block";
      EXPECT_GT(origin_[0], 692.0f) << c.name;
    } else {
      EXPECT_LE(origin_[0], 692.0f) << c.name;
    }
  }
}

TEST_F(SlideMoveTest, ABoxStartingInABrushIsStuck) {
  const struct {
    bool stopOnSolid;
    float vz;
  } cases[] = {{false, 0.0f}, {true, 50.0f}};
  for (const auto& c : cases) {
    SlideMoveParams p = Params(-250, 0, 40, 10, 20, 50, false);
    p.stopOnSolid = c.stopOnSolid ? 1 : 0;
    EXPECT_TRUE(G_SlideMove(&p));
    EXPECT_EQ(stuck_, 1);
    EXPECT_EQ(velocity_[0], 10.0f);
    EXPECT_EQ(velocity_[2], c.vz) << "the vertical velocity goes without the stop-on-solid flag";
    EXPECT_EQ(origin_[2], 40.0f);
  }
}

}  // namespace

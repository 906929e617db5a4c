/*
 * Checks trajectory evaluation from single laws up to whole entities. The table tests build a
 * trajectory with Law, evaluate it at a given time and compare position or velocity with worked
 * values. The AnimatedEntity tests evaluate an entity's position and angles together, where the
 * animated type takes its movement from the root motion of an animation tree; GiveTree has to run
 * before Evaluate for that motion to count.
 */
#include "bgame/bg_trajectory.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_types.h"
#include "collision/cm_builder.h"
#include "collision/sv_world_doubles.h"
#include "support/anim_test_assets.h"
#include "support/expect_error.h"

namespace {

// One trajectory for the tables: 500 ms long from 1000 ms.
Trajectory Law(uint32_t type, int32_t duration = 500) {
  // Base and delta differ on each axis, in size or sign, so swapped or repeated components show up
  // in the results.
  Trajectory tr{};
  tr.trType = type;
  tr.trTime = 1000;
  tr.trDuration = duration;
  tr.trBase[0] = 10;
  tr.trBase[1] = 20;
  tr.trBase[2] = 30;
  tr.trDelta[0] = 100;
  tr.trDelta[1] = -50;
  tr.trDelta[2] = 200;
  return tr;
}

// One table row: type and duration shape the trajectory, time is when it is evaluated, and x, y, z
// are the expected result.
struct Expect {
  uint32_t type;
  int32_t duration;
  int32_t time;
  float x, y, z;
};

void ExpectVec(const float* v, const Expect& c, const char* what) {
  EXPECT_NEAR(v[0], c.x, 1e-3f) << what << " type " << c.type << " at " << c.time;
  EXPECT_NEAR(v[1], c.y, 1e-3f) << what << " type " << c.type << " at " << c.time;
  EXPECT_NEAR(v[2], c.z, 1e-3f) << what << " type " << c.type << " at " << c.time;
}

TEST(BgTrajectory, PositionsOfEveryLaw) {
  // base (10, 20, 30), delta (100, -50, 200); the ramps reach |delta| over 0.5 s, so they cover
  // delta * dT^2 (7) or delta * (dT - dT^2) (8).
  const Expect cases[] = {
      {0, 500, 2000, 10, 20, 30},         {1, 500, 2000, 10, 20, 30},
      {9, 500, 2000, 10, 20, 30},         {10, 500, 2000, 10, 20, 30},
      {11, 500, 2000, 10, 20, 30},        {14, 500, 2000, 10, 20, 30},
      {15, 500, 2000, 10, 20, 30},        {2, 500, 1500, 60, -5, 130},
      {12, 500, 500, -40, 45, -70},       {3, 500, 900, 10, 20, 30},
      {3, 500, 1250, 35, 7.5f, 80},       {3, 500, 4000, 60, -5, 130},
      {4, 500, 1125, 110, -30, 230},      {4, 500, 1250, 10, 20, 30},
      {5, 500, 2000, 110, -30, -170},     {6, 500, 2000, 110, -30, -170},
      {13, 500, 1500, 60, -5, 30},        {7, 500, 1250, 16.25f, 16.875f, 42.5f},
      {7, 500, 3000, 35, 7.5f, 80},       {8, 500, 1250, 28.75f, 10.625f, 67.5f},
      {8, 500, 3000, 35, 7.5f, 80},       {7, 0, 3000, 10, 20, 30},
      {8, 0, 3000, 10, 20, 30},
  };
  // Time counts in seconds from 1000 ms. Type 2 at 1500 gives 10 + 100 * 0.5 = 60, and type 12 at
  // 500 runs backwards to -40. Type 3 holds the base before its start and stops after 0.5 s. Type
  // 4 is a sine over the duration, at its peak at 1125 and back at the base at 1250. Type 5 at
  // 2000 falls by half of 800: 30 + 200 - 400 = -170. A ramp with zero duration stays at the base.
  for (const Expect& c : cases) {
    const Trajectory tr = Law(c.type, c.duration);
    float out[3];
    BG_EvaluateTrajectory(&tr, c.time, out);
    ExpectVec(out, c, "position");
  }
}

TEST(BgTrajectory, VelocitiesOfEveryLaw) {
  const Expect cases[] = {
      {0, 500, 1200, 0, 0, 0},          {1, 500, 1200, 0, 0, 0},
      {14, 500, 1200, 0, 0, 0},         {2, 500, 9000, 100, -50, 200},
      {12, 500, 9000, 100, -50, 200},   {3, 500, 900, 100, -50, 200},
      {3, 500, 1500, 100, -50, 200},    {3, 500, 1501, 0, 0, 0},
      {4, 500, 1000, 50, -25, 100},     {4, 500, 1250, -50, 25, -100},
      {5, 500, 2000, 100, -50, -600},   {13, 500, 1500, 100, -50, -200},
      {7, 500, 1250, 6.25f, -3.125f, 12.5f}, {7, 500, 1501, 0, 0, 0},
      {8, 500, 1250, 25, -12.5f, 50},   {8, 500, 1501, 0, 0, 0},
  };
  // Type 3 still moves at 1500, the exact end, and stops at 1501. Type 5 after one second has z =
  // 200 - 800 = -600, and type 13 after half a second has 200 - 400 = -200.
  for (const Expect& c : cases) {
    const Trajectory tr = Law(c.type, c.duration);
    float out[3];
    BG_EvaluateTrajectoryVelocity(&tr, c.time, out);
    ExpectVec(out, c, "velocity");
  }
}

TEST(BgTrajectory, VelocityOfALawWithoutOneIsADropError) {
  CmInitOnce();
  // The first four have a position in the table above but no velocity; 200 appears in neither
  // table.
  for (const uint32_t type : {9u, 10u, 11u, 15u, 200u}) {
    const Trajectory tr = Law(type);
    float out[3];
    char text[64];
    // The literal is split because B is a hex digit: written as one string, the escape would take
    // it in as well.
    snprintf(text, sizeof(text), "\x1F" "BG_EvaluateTrajectoryDelta: unknown trType: %u", type);
    Q7_EXPECT_COM_ERROR(BG_EvaluateTrajectoryVelocity(&tr, 1200, out), ERR_DROP, text);
    // The query has to agree with the evaluator, so that a caller can ask first and avoid the
    // error.
    EXPECT_FALSE(BG_TrajectoryHasVelocity(type));
  }
}

TEST(BgTrajectory, TimesFarApartWrapInsteadOfOverflowing) {
  Trajectory tr = Law(2);
  tr.trTime = INT32_MIN + 10;
  float out[3];
  // INT32_MAX - (INT32_MIN + 10) wraps to -11 ms.
  BG_EvaluateTrajectory(&tr, INT32_MAX, out);
  // -11 ms at 100 units per second is -1.1, and type 2 does not clamp time before its start.
  EXPECT_NEAR(out[0], 10 - 1.1f, 1e-4f);
}

TEST(BgTrajectory, SettingTypeZeroClearsTheDuration) {
  Trajectory tr = Law(3);
  BG_SetPosTrajectoryType(&tr, 2);
  EXPECT_EQ(tr.trDuration, 500);
  BG_SetAposTrajectoryType(&tr, 0);
  EXPECT_EQ(tr.trType, 0u);
  EXPECT_EQ(tr.trDuration, 0);
}

// Holds an entity, its model instance and the animation data as members joined by raw pointers, so
// they live equally long. The position trajectory lasts 1000 ms to match the 1 s animation, which
// makes elapsed time over duration the fraction sampled.
class AnimatedEntity : public ::testing::Test {
 protected:
  void SetUp() override {
    SvResetDoubles();
    es_ = EntityState{};
    es_.pos = Law(TR_ANIMATED, 1000);
    es_.apos = Law(TR_INTERPOLATE);
    es_.apos.trBase[0] = 0;
    // A yaw of 90 turns forward into +y, so root motion applied without the rotation would move x
    // instead.
    es_.apos.trBase[1] = 90;
    es_.apos.trBase[2] = 0;
  }
  void Evaluate(int32_t time) { BG_EvaluateEntityPosAndAngles(&es_, &instance_, time, pos_, angles_); }
  // A tree over a set whose leaf 1 plays a 1 s animation with the root motion given.
  void GiveTree(bool looped, std::vector<float> motion) {
    // Overwrites the member in place, so a test can call this again in a loop with another
    // animation.
    anim_ = *TestBuildAnim({"entity_anim", 1.0f, looped, {}, {}, {}, std::move(motion)});
    // The set lives in raw aligned bytes sized for two nodes, the root 0 and the leaf 1.
    auto* set = reinterpret_cast<XAnimSet*>(setBytes_);
    set->size = 2;
    XAnim_SetNodeChildren(set, 0, 0, 1, 1, 0);
    XAnim_SetLeafAsset(set, 1, &anim_);
    tree_.anims = set;
    instance_.tree = &tree_;
  }
  EntityState es_;
  DObj instance_ = {};
  XAnim anim_ = {};
  alignas(16) uint8_t setBytes_[XAnim_SetBytes(2)] = {};
  XAnimTree tree_ = {};
  float pos_[3], angles_[3];
};

// No GiveTree call, so the tree pointer is still null. The delta is ignored as well: x stays 10,
// where a linear law would give 60.
TEST_F(AnimatedEntity, WithoutATreeStaysAtItsBases) {
  Evaluate(1500);
  EXPECT_EQ(pos_[0], 10.0f);
  EXPECT_EQ(pos_[1], 20.0f);
  EXPECT_EQ(angles_[1], 90.0f);
}

TEST_F(AnimatedEntity, SamplesTheRootMotionAtTheWrappedOrClampedFraction) {
  // At 3500 the elapsed time is 2.5 lengths: a looped animation wraps to 0.5, the other stops at
  // 0.999. At 500 the start is still ahead and the fraction is 0.
  struct Case {
    bool looped;
    int32_t time;
    float fraction;
  } cases[] = {{true, 3500, 0.5f}, {false, 3500, 0.999f}, {true, 500, 0.0f}, {false, 1250, 0.25f}};
  for (const Case& c : cases) {
    // 100 forward over the length; facing +y.
    GiveTree(c.looped, {100.0f, 0.0f, 0.0f});
    Evaluate(c.time);
    EXPECT_NEAR(pos_[0], 10.0f, 1e-3f) << c.time;
    EXPECT_NEAR(pos_[1], 20.0f + 100.0f * c.fraction, 1e-3f) << c.time;
    EXPECT_EQ(angles_[1], 90.0f) << c.time;
  }
}

TEST_F(AnimatedEntity, RootMotionIsTurnedByTheAnglesAndAddedToTheBase) {
  // 10 forward and a quarter turn about z over the length, sampled at 0.999 of it.
  GiveTree(false, {10.0f, 0.0f, 0.0f, 90.0f});
  Evaluate(3500);
  // The turn's keys (0, 32767) and (23170, 23170) are interpolated, not slerped.
  const float z = 23170.0f * 0.999f, w = 32767.0f + (23170.0f - 32767.0f) * 0.999f;
  // The keys hold the sine and cosine of half the angle, hence the doubling. atan2 depends on
  // their ratio alone, so the interpolated pair need not be normalised.
  const float turned = 2.0f * std::atan2(z, w) * 180.0f / 3.14159265f;
  EXPECT_NEAR(pos_[0], 10.0f, 1e-3f);
  EXPECT_NEAR(pos_[1], 20.0f + 9.99f, 1e-3f);
  EXPECT_NEAR(pos_[2], 30.0f, 1e-4f);
  // The yaw ends near 179.9, close to where angles wrap, so the difference is reduced to within
  // half a turn before comparing.
  EXPECT_NEAR(std::remainder(angles_[1] - 90.0f - turned, 360.0f), 0.0f, 1e-2f);
}

TEST_F(AnimatedEntity, OtherTypesEvaluateBothTrajectories) {
  es_.pos = Law(TR_LINEAR);
  es_.apos = Law(TR_LINEAR);
  // Half a second of the same linear law on both: 10 + 100 * 0.5 = 60 for the position and 30 +
  // 200 * 0.5 = 130 for the last angle.
  Evaluate(1500);
  EXPECT_FLOAT_EQ(pos_[0], 60.0f);
  EXPECT_FLOAT_EQ(angles_[2], 130.0f);
}

}  // namespace

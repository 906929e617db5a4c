// Jointed bodies thrown at a thin plate in the ragdoll world, stepped as the game steps it
// (continuous collision on, 0.05 s, 8 and 2 iterations): chains of balls and a branching tree,
// joined by the world's shoulder and revolute joints. Nothing may end below the plate and no
// joint may pull apart past the bounds below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "phys_game_test.h"
#include "physics/kestrel/wq_polytope.h"
#include "physics/phys_joint.h"
#include "physics/phys_step.h"

namespace {

constexpr float kRadius = 2.0f;
constexpr float kSpacing = 5.0f;  // between ball centres along a chain; the joint at the middle
constexpr float kPlateHalf = 0.5f;  // the plate's top at z = 0
// Bounds: a joint never opens past a link and a half on the way in (three links for a
// chain landing nearly upright, which folds onto itself) and is closed to within an inch once
// the bodies lie on the plate; a body never gets through the plate (a ball pressed into it by
// the heap of a chain landing on itself still overlaps it) and ends resting on it.
constexpr float kMaxGapLanding = 1.5f * kSpacing;
constexpr float kMaxGapLandingUpright = 3.0f * kSpacing;
constexpr float kMaxGapAtRest = 1.0f;
constexpr float kLowestCentre = -2.0f * kPlateHalf - kRadius;
constexpr float kRestingCentre = kRadius - 1.0f;

class PhysContinuousJointTest : public PhysGameTest {
 protected:
  void SetUp() override {
    PhysGameTest::SetUp();
    wqPolytopeData_Init(&plate);
    wqPolytopeData_MakeTransformedBox(&plate, {wqQuat_Identity(), wqVec(0, 0, -kPlateHalf)},
                                      wqVec(400, 400, kPlateHalf));
    plate.tag = 1;
    Phys_SetCollisionModels(&table);
    Phys_CreateClientWorlds();
  }
  void TearDown() override {
    PhysGameTest::TearDown();
    wqPolytopeData_Destroy(&plate);
  }

  // The plate made a floor of the thickness, in new worlds.
  void SetFloor(float half) {
    Phys_DestroyClientWorlds();
    wqPolytopeData_Destroy(&plate);
    wqPolytopeData_Init(&plate);
    wqPolytopeData_MakeTransformedBox(&plate, {wqQuat_Identity(), wqVec(0, 0, -half)}, wqVec(400, 400, half));
    plate.tag = 1;
    Phys_SetCollisionModels(&table);
    Phys_CreateClientWorlds();
    bodies.clear();
    joints.clear();
  }

  wqBodyHandle Ball(wqVector at, float speed) {
    PhysPreset preset = Preset(5.0f);
    preset.restitution = restitution;
    const float v[3] = {0.0f, 0.0f, -speed};
    const float p[3] = {at.x, at.y, at.z};
    const wqBodyHandle b = Phys_ObjCreate(kWorld, p, kIdentity, v, &preset, 0);
    Phys_ObjAddCapsule(kWorld, b, 2, kRadius, 0.0f, kOrigin, false);
    bodies.push_back(b);
    return b;
  }

  // Body B hangs from body A by a joint halfway between them, its frame's z along the link.
  void Join(uint32_t kind, wqBodyHandle a, wqBodyHandle b) {
    const wqVector pa = wqBody_GetPosition(a), pb = wqBody_GetPosition(b);
    const wqVector mid = (pa + pb) * 0.5f;
    const float anchor[3] = {mid.x, mid.y, mid.z};
    wqJointHandle joint = {};
    if (kind == WQ_JOINT_SHOULDER) {
      const wqVector z = wqVec_NormalizeOr(pb - pa, wqVec(0, 0, 1));
      const wqVector x = wqVec_NormalizeOr(wqVec_Cross(wqVec(0, 1, 0), z), wqVec(1, 0, 0));
      const wqVector y = wqVec_Cross(z, x);
      const Mat33 frame = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}};
      joint = Phys_JointCreateShoulder(kWorld, b, a, anchor, frame, frame, 0.0f, 0.8f, -0.5f, 0.5f);
    } else {
      const float axis[3] = {0.0f, 1.0f, 0.0f};
      joint = Phys_JointCreateRevolute(kWorld, b, a, anchor, axis, 0.0f, 0.0f, -1.0f, 1.0f);
    }
    ASSERT_FALSE(joint.index == 0 && joint.generation == 0 && joint.world == 0);
    joints.push_back(joint);
  }

  float WorstGap() const {
    float gap = 0.0f;
    for (const wqJointHandle& j : joints) gap = std::max(gap, std::sqrt(Phys_JointGetSeparationSq(kWorld, j)));
    return gap;
  }

  // Three seconds of steps; the checks of every step and of the end.
  void DropAndCheck(float maxGapLanding = kMaxGapLanding, float dt = 0.05f) {
    float worstGap = 0.0f, lowest = 1e9f;
    for (int step = 0; step < int(std::lround(3.0f / dt)); step++) {
      Phys_RunWorld(kWorld, dt);
      worstGap = std::max(worstGap, WorstGap());
      for (const wqBodyHandle& b : bodies) lowest = std::min(lowest, wqBody_GetPosition(b).z);
    }
    EXPECT_LT(worstGap, maxGapLanding) << "a joint opened while landing";
    EXPECT_LT(WorstGap(), kMaxGapAtRest) << "a joint stayed open";
    EXPECT_GT(lowest, kLowestCentre) << "a body went through the plate";
    for (size_t i = 0; i < bodies.size(); i++) {
      EXPECT_GT(wqBody_GetPosition(bodies[i]).z, kRestingCentre) << "body " << i << " does not rest on the plate";
    }
  }

  static constexpr int kWorld = PHYS_WORLD_RAGDOLL;
  float restitution = 0.25f;
  std::vector<wqBodyHandle> bodies;
  std::vector<wqJointHandle> joints;
  wqPolytopeData plate;
  PhysCollisionModel model = {0, 1, -1};
  PhysCollisionModels table = {1, &model, 1, &plate, 0, nullptr};
};

struct ChainCase {
  uint32_t kind;
  int balls;
  float speed;
  float degrees;  // the chain's lean above the horizontal
};

class PhysContinuousChainTest : public PhysContinuousJointTest,
                                public ::testing::WithParamInterface<ChainCase> {};

// The lowest ball 40 above the plate, the rest leaning up behind it, all thrown straight down:
// the lowest ball's impact takes the chain back to that moment, and every ball the chain may
// bring down onto the plate in the rest of the step is held there by a point ahead of it.
TEST_P(PhysContinuousChainTest, AChainThrownAtThePlateLandsOnItJoined) {
  const ChainCase& c = GetParam();
  const float a = c.degrees * 3.14159265f / 180.0f;
  const wqVector along = wqVec(std::cos(a), 0.0f, std::sin(a));
  for (int i = 0; i < c.balls; i++) {
    Ball(wqVec(0, 0, 40) + along * (kSpacing * float(i)), c.speed);
    if (i > 0) Join(c.kind, bodies[size_t(i) - 1], bodies.back());
  }
  DropAndCheck(c.degrees > 80.0f ? kMaxGapLandingUpright : kMaxGapLanding);
}

std::vector<ChainCase> ChainCases() {
  std::vector<ChainCase> cases;
  for (uint32_t kind : {WQ_JOINT_SHOULDER, WQ_JOINT_REVOLUTE}) {
    for (int balls : {8, 16, 24, 32}) {
      for (float speed : {2000.0f, 3000.0f}) {
        for (float degrees : {0.0f, 30.0f, 60.0f, 85.0f}) cases.push_back({kind, balls, speed, degrees});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(LengthsSpeedsAndLeans, PhysContinuousChainTest, ::testing::ValuesIn(ChainCases()),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                           const ChainCase& c = info.param;
                           return std::string(c.kind == WQ_JOINT_SHOULDER ? "Shoulder" : "Revolute") +
                                  std::to_string(c.balls) + "Balls" + std::to_string(int(c.speed)) + "Lean" +
                                  std::to_string(int(c.degrees));
                         });

struct UprightCase {
  uint32_t kind;
  int balls;
  float speed;  // 0: standing on the plate
  float degrees;
  float dt;
};

class PhysUprightChainTest : public PhysContinuousJointTest,
                             public ::testing::WithParamInterface<UprightCase> {};

// A chain standing on its lowest ball, or landing end first, is a column on one contact: the
// iterations do not carry its weight or its landing up the chain within a step, so without
// shock propagation the lowest balls sank through the plate (8 standing at 0.05 s, 32 thrown
// upright at 1/60 s, 32 thrown leaning 89 degrees at 0.05 s). Leaning 89 degrees, the lowest
// ball stops and the next lands beside it; the joint between them rolls the first a quarter
// turn as it pushes it down, and the plate's contact, measured at a point of the ball's surface
// that rolled round with it, let it through (16 or 32 balls at 2000 units/s at either step, 8
// at 3000 at 1/60 s).
TEST_P(PhysUprightChainTest, AChainStandingOrLandingUprightHoldsOnThePlate) {
  const UprightCase& c = GetParam();
  const float a = c.degrees * 3.14159265f / 180.0f;
  const wqVector along = c.degrees == 90.0f ? wqVec(0, 0, 1) : wqVec(std::cos(a), 0.0f, std::sin(a));
  for (int i = 0; i < c.balls; i++) {
    Ball(wqVec(0, 0, c.speed == 0.0f ? kRadius : 40.0f) + along * (kSpacing * float(i)), c.speed);
    if (i > 0) Join(c.kind, bodies[size_t(i) - 1], bodies.back());
  }
  DropAndCheck(kMaxGapLandingUpright, c.dt);
}

std::vector<UprightCase> UprightCases() {
  std::vector<UprightCase> cases;
  for (uint32_t kind : {WQ_JOINT_SHOULDER, WQ_JOINT_REVOLUTE}) {
    for (float dt : {1.0f / 60.0f, 0.05f}) {
      for (int balls : {8, 16, 32}) {
        cases.push_back({kind, balls, 0.0f, 90.0f, dt});
        for (float speed : {2000.0f, 3000.0f}) {
          for (float degrees : {89.0f, 90.0f}) cases.push_back({kind, balls, speed, degrees, dt});
        }
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(StepsLengthsAndSpeeds, PhysUprightChainTest, ::testing::ValuesIn(UprightCases()),
                         [](const ::testing::TestParamInfo<UprightCase>& info) {
                           const UprightCase& c = info.param;
                           return std::string(c.kind == WQ_JOINT_SHOULDER ? "Shoulder" : "Revolute") +
                                  (c.dt < 0.02f ? "Step60Hz" : "Step20Hz") + std::to_string(c.balls) +
                                  "Balls" + (c.speed == 0.0f ? std::string("Standing")
                                                             : std::to_string(int(c.speed)) + "Lean" +
                                                                   std::to_string(int(c.degrees)));
                         });

// A trunk of three balls with two branches off each ball of the level below, four levels in
// all (fifteen bodies, a joint group of its own), leaning over as it is thrown down.
TEST_F(PhysContinuousJointTest, ABranchingTreeThrownAtThePlateLandsOnItJoined) {
  for (uint32_t kind : {WQ_JOINT_SHOULDER, WQ_JOINT_REVOLUTE}) {
    for (float speed : {2000.0f, 3000.0f}) {
      SCOPED_TRACE(testing::Message() << (kind == WQ_JOINT_SHOULDER ? "shoulder" : "revolute") << " " << speed);
      std::vector<int> level = {0};
      Ball(wqVec(0, 0, 40), speed);
      for (int depth = 1; depth < 4; depth++) {
        std::vector<int> next;
        for (int parent : level) {
          for (float side : {-1.0f, 1.0f}) {
            const wqVector from = wqBody_GetPosition(bodies[size_t(parent)]);
            const float spread = side * kSpacing * 0.6f * float(4 - depth);
            Ball(from + wqVec(spread * 0.5f, spread, kSpacing), speed);
            Join(kind, bodies[size_t(parent)], bodies.back());
            next.push_back(int(bodies.size()) - 1);
          }
        }
        level = next;
      }
      DropAndCheck();
      for (const wqJointHandle& j : joints) Phys_JointDestroy(kWorld, j);
      for (const wqBodyHandle& b : bodies) Phys_ObjDestroy(kWorld, b);
      joints.clear();
      bodies.clear();
    }
  }
}

}  // namespace

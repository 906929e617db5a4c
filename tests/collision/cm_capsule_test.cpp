/*
 * Pins down the numbers that capsule collision and map-volume queries must give, using geometry
 * that can be worked out by hand. The capsule tests pass an entity's bounds straight to the
 * collision functions and install no map. The volume tests share a fixture that installs a map of
 * two volumes, because those queries take a volume number and look it up in the current map.
 */
#include <gtest/gtest.h>

#include "cm_builder.h"
#include "collision/cm_capsule.h"
#include "collision/cm_load.h"

namespace {

constexpr uint32_t kBody = 0x2000000;
const float kZero[3] = {0, 0, 0};

// The radius is hx, and hz is the whole half-height with the round ends, so the straight cylinder
// part reaches hz - hx: Box(0, 15, 35) gives 35 - 15 = 20.
Bounds Box(float cz, float hx, float hz) {
  Bounds b{};
  b.centre[2] = cz;
  b.half[0] = b.half[1] = hx;
  b.half[2] = hz;
  return b;
}

TEST(CmCapsuleTrace, HorizontalApproachStopsBeforeContactWithAFlatNormal) {
  // Entity capsule radius 15, cylinder half 20; moving capsule radius 10, half 20.
  const Bounds entity = Box(0, 15, 35), shape = CmShape(10, 10, 30);
  const float s[3] = {-100, 0, 0}, e[3] = {100, 0, 0};
  TraceResult r;
  CM_TraceCapsule(&r, s, e, &shape, &entity, kBody, kZero, kZero);
  // Contact at x = -25, fraction 0.375, pulled back by 0.125 |w| / |b| = 0.125 * 100 / 20000.
  EXPECT_FLOAT_EQ(r.fraction, 0.375f - 0.125f * 100.0f / 20000.0f);
  // The hit is on the straight side, where the height difference must not enter the normal, so z
  // is compared with exactly 0.
  EXPECT_EQ(r.normal[0], -1.0f);
  EXPECT_EQ(r.normal[2], 0.0f);
  EXPECT_EQ(r.contents, kBody);
  EXPECT_EQ(r.walkable, 0);
  // The sight test answers 1 for a blocked path, not for a clear one.
  EXPECT_EQ(CM_SightCapsule(s, e, &shape, &entity, kZero, kZero), 1);
}

TEST(CmCapsuleTrace, LandingOnTopIsWalkable) {
  const Bounds entity = Box(0, 15, 35), shape = CmShape(10, 10, 30);
  const float s[3] = {0, 0, 200}, e[3] = {0, 0, 0};
  TraceResult r;
  CM_TraceCapsule(&r, s, e, &shape, &entity, kBody, kZero, kZero);
  // Bottom sphere from 180 meets the top sphere at 20 when 25 apart: 135 of 200.
  EXPECT_FLOAT_EQ(r.fraction, 0.675f - 0.125f * 160.0f / 32000.0f);
  EXPECT_EQ(r.normal[2], 1.0f);
  EXPECT_EQ(r.walkable, 1);
}

TEST(CmCapsuleTrace, StartInsideTheCylinderIsSolidAllSolidOnlyIfTheEndStaysIn) {
  const Bounds entity = Box(0, 15, 35), shape = CmShape(10, 10, 30);
  // Both cases start solid with fraction 0. An end at z 200 is well clear, while at z 30 the
  // cylinders, 20 + 20 = 40 in joint half-height, still overlap.
  struct Case {
    float endZ;
    uint8_t allSolid;
  } cases[] = {{200, 0}, {30, 1}};
  for (const Case& c : cases) {
    const float s[3] = {5, 0, 0}, e[3] = {5, 0, c.endZ};
    TraceResult r;
    CM_TraceCapsule(&r, s, e, &shape, &entity, kBody, kZero, kZero);
    EXPECT_EQ(r.fraction, 0.0f);
    EXPECT_EQ(r.startSolid, 1);
    EXPECT_EQ(r.allSolid, c.allSolid);
    EXPECT_EQ(r.walkable, 0);
  }
}

TEST(CmCapsuleTrace, StationaryAndMissingCapsules) {
  const Bounds entity = Box(0, 15, 35), shape = CmShape(10, 10, 30);
  struct Case {
    float p[3];
    bool solid;
  } cases[] = {
      {{24, 0, 0}, true},    // cylinders 24 apart, radii sum 25
      {{26, 0, 0}, false},
      {{0, 0, 64}, true},    // spheres at 20 and 44: 24 apart
      {{0, 0, 66}, false},
  };
  for (const Case& c : cases) {
    TraceResult r;
    CM_TraceCapsule(&r, c.p, c.p, &shape, &entity, kBody, kZero, kZero);
    EXPECT_EQ(r.allSolid, c.solid ? 1 : 0) << c.p[0] << " " << c.p[2];
    EXPECT_EQ(CM_SightCapsule(c.p, c.p, &shape, &entity, kZero, kZero), c.solid ? 1 : 0);
  }
  const float s[3] = {-100, 40, 0}, e[3] = {100, 40, 0};
  TraceResult r;
  CM_TraceCapsule(&r, s, e, &shape, &entity, kBody, kZero, kZero);
  EXPECT_EQ(r.fraction, 1.0f);
  EXPECT_EQ(CM_SightCapsule(s, e, &shape, &entity, kZero, kZero), 0);
}

TEST(CmCapsuleTrace, EntityOriginMovesTheCapsule) {
  const Bounds entity = Box(0, 15, 35), shape = CmShape(10, 10, 30);
  // Relative to the entity the path is again -100 to 100, so the fraction equals that of the first
  // test.
  const float origin[3] = {500, 0, 0};
  const float s[3] = {400, 0, 0}, e[3] = {600, 0, 0};
  TraceResult r;
  CM_TraceCapsule(&r, s, e, &shape, &entity, kBody, origin, kZero);
  EXPECT_FLOAT_EQ(r.fraction, 0.375f - 0.125f * 100.0f / 20000.0f);
}

TEST(CmCapsulePoint, InsideIncludesTheSurface) {
  const Bounds box = Box(0, 10, 30);  // radius 10, cylinder half 20
  // (10, 0, 25) is 5 above the upper sphere's centre at 20, so its distance is sqrt(125), about
  // 11.2, and outside; (6, 8, 20) is exactly 10 from the axis and counts as inside.
  struct Case {
    float p[3];
    bool inside;
  } cases[] = {{{10, 0, 0}, true}, {{10.01f, 0, 0}, false}, {{0, 0, 30}, true},
               {{10, 0, 25}, false}, {{6, 8, 20}, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(CM_PointInCapsule(&box, kBody, c.p), c.inside ? kBody : 0u);
  }
}

TEST(CmCapsulePoint, TraceClearOfPoint) {
  const float s[3] = {0, 0, 0}, e[3] = {100, 0, 0};
  // The path is cut at tMax before distances are measured. With tMax 0.5 it ends at x 50, so a
  // point at 90 is 40 away and clear, while one at 55 is 5 away and too near.
  struct Case {
    float p[3];
    float radius, tMax;
    int clear;
  } cases[] = {
      {{50, 10, 0}, 10, 1, 1},     // exactly at the radius
      {{50, 9, 0}, 10, 1, 0},
      {{150, 0, 0}, 10, 1, 1},     // beyond the end
      {{90, 0, 0}, 10, 0.5f, 1},   // beyond tMax: measured from the point at 50
      {{55, 0, 0}, 10, 0.5f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CM_TraceClearOfPoint(s, e, c.p, c.radius, c.tMax), c.clear);
  }
}

class VolumeScene : public ::testing::Test {
 protected:
  void SetUp() override {
    VolumeHull box{};
    box.half[0] = 50;
    box.half[1] = 5;
    box.half[2] = 5;
    box.contents = 0x40;
    plainBox = b.AddVolume(0x40, {box}, {});
    VolumeHull cut{};
    cut.half[0] = cut.half[1] = cut.half[2] = 100;
    cut.contents = 0x80;
    cut.slabCount = 1;
    slabbed = b.AddVolume(0x80, {cut}, {{{1, 0, 0}, 0, 5}});  // keeps |x| < 5
    CmInstall(&b);
  }
  CmMapBuilder b;
  uint32_t plainBox = 0, slabbed = 0;
};

TEST_F(VolumeScene, HullWithoutSlabsIsItsBox) {
  const float in[3] = {49, 0, 0}, face[3] = {50, 0, 0};
  EXPECT_EQ(CM_PointContentsInVolume(plainBox, in), 0x40u);
  // A face does not belong to the volume: x = 50 is outside, in contrast to the capsule point
  // test, where the surface counts as inside.
  EXPECT_EQ(CM_PointContentsInVolume(plainBox, face), 0u);
  Bounds q = CmShape(0, 0, 0);
  q.centre[0] = 49;
  EXPECT_TRUE(CM_CapsuleTouchesVolume(&q, plainBox, kZero, kZero));
  q.centre[0] = 51;
  EXPECT_FALSE(CM_CapsuleTouchesVolume(&q, plainBox, kZero, kZero));
  // A capsule of radius 2 reaches it from 51.
  Bounds r = CmShape(2, 2, 2);
  r.centre[0] = 51;
  EXPECT_TRUE(CM_CapsuleTouchesVolume(&r, plainBox, kZero, kZero));
}

TEST_F(VolumeScene, SegmentParallelToASlab) {
  const Bounds point = CmShape(0, 0, 0);
  // A path along y never crosses the slab's planes, so the constant x decides: 10 lies outside |x|
  // < 5 and 3 lies within.
  const float outS[3] = {10, -50, 0}, outE[3] = {10, 50, 0};
  const float inS[3] = {3, -50, 0}, inE[3] = {3, 50, 0};
  EXPECT_EQ(CM_SegmentTouchesVolume(outS, outE, &point, slabbed, 0x80, kZero, kZero), 0);
  EXPECT_EQ(CM_SegmentTouchesVolume(inS, inE, &point, slabbed, 0x80, kZero, kZero), 1);
  // Crossing the slab.
  const float xS[3] = {-50, 0, 0}, xE[3] = {50, 0, 0};
  EXPECT_EQ(CM_SegmentTouchesVolume(xS, xE, &point, slabbed, 0x80, kZero, kZero), 1);
  // A mask that misses the volume's contents.
  EXPECT_EQ(CM_SegmentTouchesVolume(xS, xE, &point, slabbed, 0x40, kZero, kZero), 0);
  // Zero length.
  EXPECT_EQ(CM_SegmentTouchesVolume(inS, inS, &point, slabbed, 0x80, kZero, kZero), 1);
  EXPECT_EQ(CM_SegmentTouchesVolume(outS, outS, &point, slabbed, 0x80, kZero, kZero), 0);
}

TEST_F(VolumeScene, SegmentEndsShortOfTheBox) {
  const Bounds point = CmShape(0, 0, 0);
  const float s[3] = {100, 0, 0}, e[3] = {60, 0, 0};
  EXPECT_EQ(CM_SegmentTouchesVolume(s, e, &point, plainBox, 0x40, kZero, kZero), 0);
  const float e2[3] = {40, 0, 0};
  EXPECT_EQ(CM_SegmentTouchesVolume(s, e2, &point, plainBox, 0x40, kZero, kZero), 1);
}

TEST_F(VolumeScene, YawTurnsSegmentsButNotTheCapsuleTest) {
  const Bounds point = CmShape(0, 0, 0);
  const float yaw[3] = {0, 90, 0};
  // Turned by 90 degrees the box reaches 50 along y and holds y 30; unturned it reaches only 5.
  const float s[3] = {0, 30, 0}, e[3] = {0, 31, 0};
  EXPECT_EQ(CM_SegmentTouchesVolume(s, e, &point, plainBox, 0x40, kZero, yaw), 1);
  EXPECT_EQ(CM_SegmentTouchesVolume(s, e, &point, plainBox, 0x40, kZero, kZero), 0);
  Bounds q = CmShape(0, 0, 0);
  q.centre[1] = 30;
  // The capsule test takes the box as unturned under a pure yaw, so y 30 is a miss although the
  // segment test hits there.
  EXPECT_FALSE(CM_CapsuleTouchesVolume(&q, plainBox, kZero, yaw));
}

TEST_F(VolumeScene, PitchedVolumeTestsTheCapsuleInItsFrame) {
  // Pitched by 90 degrees the volume's long x axis points down: a tall capsule standing at
  // (0, 0, -40) lies along it.
  const float pitch[3] = {90, 0, 0};
  Bounds q = CmShape(1, 1, 20);
  q.centre[2] = -40;
  EXPECT_TRUE(CM_CapsuleTouchesVolume(&q, plainBox, kZero, pitch));
  q.centre[2] = 0;
  // Across its length the pitched box reaches only 5 units, so a capsule of radius 1 at x 30
  // misses; without the pitch it would touch.
  q.centre[0] = 30;
  EXPECT_FALSE(CM_CapsuleTouchesVolume(&q, plainBox, kZero, pitch));
}

}  // namespace

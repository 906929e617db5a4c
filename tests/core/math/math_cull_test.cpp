#include "core/math/math_cull.h"

#include <gtest/gtest.h>

#include <cmath>

// Expected results worked out by hand. The cone has its apex at the origin, back axis +z (it
// opens toward -z) and a half angle of 45 degrees, so its side runs along x = -z.

static const vec3_t kApex = {0, 0, 0};
static const vec3_t kAxis = {0, 0, 1};
static const float kCos45 = 0.70710678f;

TEST(MathCull, SphereOutsideBox) {
  const MathBox box = {{0, 0, 0}, {1, 1, 1}};
  const MathBox point = {{0, 0, 0}, {0, 0, 0}};
  struct Case {
    const MathBox* box;
    vec3_t centre;
    float radius;
    bool outside;
  };
  const Case cases[] = {
      {&box, {3, 0, 0}, 2.0f, false},   // touching the face stays
      {&box, {3, 0, 0}, 1.9f, true},
      {&box, {-3, 0, 0}, 1.9f, true},
      {&box, {0.5f, 0, 0}, 0.0f, false},  // centre inside
      {&box, {2, 2, 2}, 1.7f, true},      // corner at distance √3
      {&box, {2, 2, 2}, 1.8f, false},
      {&point, {1, 0, 0}, 1.0f, false},   // degenerate box
      {&point, {1, 0, 0}, 0.99f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_SphereOutsideBox(c.centre, c.radius, c.box), c.outside);
}

TEST(MathCull, ConeCullsSphere) {
  struct Case {
    vec3_t centre;
    float radius;
    bool culled;
  };
  const Case cases[] = {
      {{0, 0, 1}, 1.0f, true},      // touching the apex plane from behind
      {{0, 0, 0.5f}, 1.0f, false},  // over the apex
      {{0, 0, -10}, 1.0f, false},   // inside
      {{10, 0, 0}, 1.0f, true},     // beside the apex
      {{5, 0, -5}, 0.1f, false},    // on the side
      {{6, 0, -4}, 1.5f, false},    // √2 from the side
      {{6, 0, -4}, 1.3f, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Math_ConeCullsSphere(kApex, kAxis, kCos45, c.centre, c.radius), c.culled)
        << c.centre[0] << " " << c.centre[2] << " r " << c.radius;
}

TEST(MathCull, ConeCullsBox) {
  struct Case {
    MathBox box;
    bool culled;
  };
  const Case cases[] = {
      {{{0, 0, 5}, {1, 1, 1}}, true},      // wholly behind the apex
      {{{0, 0, 1}, {1, 1, 1}}, true},      // behind, touching the apex plane
      {{{0, 0, 0.5f}, {1, 1, 1}}, false},  // straddles the apex plane, centre in the back cone
      {{{0, 0, -5}, {1, 1, 1}}, false},    // inside
      {{{10, 0, 0}, {1, 1, 1}}, true},     // beside the apex
      {{{10, 0, -7.5f}, {1, 1, 1}}, true}, // outside the side plane by 0.5/√2
      {{{10, 0, -8.5f}, {1, 1, 1}}, false},// crosses the side plane
      {{{0, 10, -20}, {1, 1, 1}}, false},
      {{{0, 0, -5}, {0, 0, 0}}, false},    // degenerate box on the axis
  };
  for (const Case& c : cases)
    EXPECT_EQ(Math_BoxOutsideCone(kApex, kAxis, kCos45, &c.box), c.culled)
        << c.box.centre[0] << " " << c.box.centre[1] << " " << c.box.centre[2];
}

TEST(MathCull, ConeRangeCullsBox) {
  const MathBox far = {{0, 0, -100}, {1, 1, 1}};
  EXPECT_TRUE(Math_BoxOutsideSpot(kApex, kAxis, kCos45, 50.0f, &far));
  EXPECT_FALSE(Math_BoxOutsideSpot(kApex, kAxis, kCos45, 200.0f, &far));
  const MathBox beside = {{10, 0, 0}, {1, 1, 1}};
  EXPECT_TRUE(Math_BoxOutsideSpot(kApex, kAxis, kCos45, 200.0f, &beside));
}

TEST(MathCull, PointConeDistance) {
  struct Case {
    vec3_t point;
    float distance;
  };
  const Case cases[] = {
      {{0, 0, 3}, 3.0f},                  // behind on the axis: the apex is nearest
      {{1, 0, 5}, std::sqrt(26.0f)},      // behind, still nearest the apex
      {{0, 0, -5}, 0.0f},                 // inside
      {{5, 0, -5}, 0.0f},                 // on the side
      {{10, 0, 0}, 7.0710678f},           // 10·cos 45 from the side
      {{6, 0, -4}, 1.4142136f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Math_PointConeDistance(kApex, kAxis, kCos45, c.point), c.distance, 2e-6f) << c.point[0];
}

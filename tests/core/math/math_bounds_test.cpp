#include "core/math/math_bounds.h"

#include <gtest/gtest.h>

#include <cmath>

// Expected values worked out by hand on small integer geometry.

TEST(MathBounds, AddPointAndExpand2D) {
  vec2_t mins = {0, 0};
  vec2_t maxs = {0, 0};
  const vec2_t points[] = {{3, -2}, {-1, 5}, {1, 1}};
  for (const float* p : points) Math_AddPointToBounds2D(p, mins, maxs);
  EXPECT_EQ(mins[0], -1.0f);
  EXPECT_EQ(mins[1], -2.0f);
  EXPECT_EQ(maxs[0], 3.0f);
  EXPECT_EQ(maxs[1], 5.0f);

  const vec2_t otherMins = {-4, 0};
  const vec2_t otherMaxs = {2, 9};
  Math_ExpandBounds2D(otherMins, otherMaxs, mins, maxs);
  EXPECT_EQ(mins[0], -4.0f);
  EXPECT_EQ(mins[1], -2.0f);
  EXPECT_EQ(maxs[0], 3.0f);
  EXPECT_EQ(maxs[1], 9.0f);
}

TEST(MathBounds, Overlap2D) {
  struct Case {
    vec2_t mins2, maxs2;
    int overlap;
  };
  // Against the box (0, 0)..(10, 10).
  const Case cases[] = {
      {{5, 5}, {15, 15}, 1},     {{10, 0}, {20, 10}, 1},  // touching edge
      {{10, 10}, {11, 11}, 1},                            // touching corner
      {{10.5f, 0}, {20, 10}, 0}, {{-5, -5}, {-0.5f, 5}, 0},
      {{0, 11}, {10, 12}, 0},    {{0, -3}, {10, -1}, 0},
      {{2, 2}, {3, 3}, 1},       {{-1, -1}, {11, 11}, 1},
      {{4, 4}, {4, 4}, 1},                                // a point inside
  };
  const vec2_t mins1 = {0, 0};
  const vec2_t maxs1 = {10, 10};
  for (const Case& c : cases) {
    EXPECT_EQ(Math_Bounds2DOverlap(mins1, maxs1, c.mins2, c.maxs2), c.overlap);
    EXPECT_EQ(Math_Bounds2DOverlap(c.mins2, c.maxs2, mins1, maxs1), c.overlap);
  }
}

TEST(MathBounds, PointSegmentDistance) {
  struct Case {
    vec3_t p, a, b;
    float distSq;
  };
  const Case cases[] = {
      {{-3, 4, 0}, {0, 0, 0}, {10, 0, 0}, 25.0f},   // before a
      {{13, 0, 4}, {0, 0, 0}, {10, 0, 0}, 25.0f},   // beyond b
      {{5, 3, 4}, {0, 0, 0}, {10, 0, 0}, 25.0f},    // beside the middle
      {{7, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0.0f},     // on the segment
      {{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, 0.0f},     // on an end
      {{4, 6, 0}, {2, 2, 0}, {2, 2, 0}, 20.0f},     // a segment of zero length is a point
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Math_PointSegmentDistSq(c.p, c.a, c.b), c.distSq);
    const vec2_t p2 = {c.p[0], c.p[1]};
    const vec2_t a2 = {c.a[0], c.a[1]};
    const vec2_t b2 = {c.b[0], c.b[1]};
    EXPECT_EQ(Math_PointSegmentDistSq2D(p2, a2, b2), c.distSq - c.p[2] * c.p[2]);
  }
}

TEST(MathBounds, ClosestPointsSegmentSegment) {
  struct Case {
    vec3_t p0, p1, q0, q1;
    float s, t;
  };
  const Case cases[] = {
      {{-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, 0.5f, 0.5f},    // crossing
      {{0, 0, 0}, {4, 0, 0}, {1, -2, 1}, {1, 2, 1}, 0.25f, 0.5f},
      {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 0}, 1.0f, 0.0f},      // ends nearest
      {{0, 0, 0}, {1, 0, 0}, {-2, -1, 0}, {-2, -3, 0}, 0.0f, 0.0f},
      {{0, 0, 0}, {0, 4, 0}, {-1, 5, 0}, {1, 5, 0}, 1.0f, 0.5f},     // t inside, s clamped at 1
      // Parallel and overlapping: s = 0, t = where p0 projects onto q (5 of 10).
      {{0, 0, 0}, {10, 0, 0}, {-5, 1, 0}, {5, 1, 0}, 0.0f, 0.5f},
      // Parallel, p0 projecting before q0: t clamps to 0 and s follows to q0 (5 of 10).
      {{0, 0, 0}, {10, 0, 0}, {5, 1, 0}, {15, 1, 0}, 0.5f, 0.0f},
      // Both degenerate.
      {{1, 1, 1}, {1, 1, 1}, {3, 3, 3}, {3, 3, 3}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float s = -1.0f;
    float t = -1.0f;
    Math_ClosestPointsSegmentSegment(c.p0, c.p1, c.q0, c.q1, &s, &t);
    EXPECT_FLOAT_EQ(s, c.s);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

TEST(MathBounds, ConvexPolygonAndProjectionAxes) {
  struct AxesCase {
    vec3_t normal;
    int a, b;
  };
  const AxesCase axesCases[] = {
      {{0, 0, 1}, 0, 1},        {{0, 0, -1}, 1, 0},          {{0, 1, 0}, 2, 0},
      {{0, -1, 0}, 0, 2},       {{1, 0, 0}, 1, 2},           {{-1, 0, 0}, 2, 1},
      {{0, 0.6f, 0.6f}, 0, 1},  // z and y tie: z
      {{0.6f, 0.6f, 0}, 2, 0},  // y and x tie: y
      {{0.6f, -0.6f, 0.5f}, 0, 2},
      {{1, 1, 1}, 0, 1},
  };
  for (const AxesCase& c : axesCases) {
    int a = -1;
    int b = -1;
    Math_GetProjectionAxes(c.normal, &a, &b);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }

  // Clockwise in the (x, y) plane.
  const vec3_t square[] = {{0, 0, 7}, {0, 1, 7}, {1, 1, 7}, {1, 0, 7}};
  struct Case {
    vec3_t p;
    int inside;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, 0}, 1}, {{1, 0.5f, 0}, 1},  // on an edge
      {{1, 1, 0}, 1},                           // on a corner
      {{2, 0.5f, 0}, 0},    {{0.5f, -0.1f, 0}, 0}, {{-0.5f, 1.5f, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_PointInConvexPolygon2D(square, 4, 0, 1, c.p), c.inside);
  // The same points in the swapped plane wind the other way: the centre is outside.
  EXPECT_EQ(Math_PointInConvexPolygon2D(square, 4, 1, 0, cases[0].p), 0);
  EXPECT_EQ(Math_PointInConvexPolygon2D(square, 0, 0, 1, cases[3].p), 1);
}

TEST(MathBounds, PointInRingSector) {
  // Ring of radius 100 ± 10 around the origin, 50 up and down.
  const vec3_t centre = {0, 0, 0};
  auto at = [](float degrees, float r, float z, vec3_t out) {
    out[0] = r * std::cos(degrees * 0.017453292f);
    out[1] = r * std::sin(degrees * 0.017453292f);
    out[2] = z;
  };
  struct Case {
    float degrees, r, z, start, end;
    int inside;
  };
  const Case cases[] = {
      {10, 100, 0, 300, 60, 1},   {180, 100, 0, 300, 60, 0},  // arc through 0
      {310, 100, 0, 300, 60, 1},  {59, 100, 0, 300, 60, 1},
      {45, 100, 0, 30, 90, 1},    {100, 100, 0, 30, 90, 0},  {20, 100, 0, 30, 90, 0},
      {45, 111, 0, 30, 90, 0},    {45, 89, 0, 30, 90, 0},   // outside the band
      {45, 105, 49, 30, 90, 1},   {45, 100, 51, 30, 90, 0}, {45, 100, -51, 30, 90, 0},
      {200, 100, 0, 0, 360, 1},
  };
  for (const Case& c : cases) {
    vec3_t p;
    at(c.degrees, c.r, c.z, p);
    EXPECT_EQ(Math_PointInRingSector(p, 100, centre, 10, c.start, c.end, 50), c.inside) << c.degrees << " " << c.r;
  }
  // On the exact centre the angle is 0.
  const vec3_t middle = {0, 0, 0};
  EXPECT_EQ(Math_PointInRingSector(middle, 5, centre, 10, 0, 90, 50), 1);
  EXPECT_EQ(Math_PointInRingSector(middle, 5, centre, 10, 10, 90, 50), 0);
  // Points straight along +x and +y are at 0 and 90 exactly.
  const vec3_t east = {100, 0, 0};
  EXPECT_EQ(Math_PointInRingSector(east, 100, centre, 10, 0, 90, 50), 1);
  const vec3_t north = {0, 100, 0};
  EXPECT_EQ(Math_PointInRingSector(north, 100, centre, 10, 90, 180, 50), 0);  // 89.99999 by the f32 constant
}

/*
 * Checks the 2D and 3D vector helpers on small inputs whose results can be followed on paper.
 * Exact comparison is used where the floats come out exactly, and a tolerance where roots or
 * trigonometry round. Much of the weight lies on degenerate input: zero vectors, NaN, ties between
 * components and a maximum that is zero or negative. The random basis has no fixed expected
 * values, so its test checks the properties that every result must have.
 */
#include "core/math/math_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

// Expected values are worked out by hand from the vector rules.

static void ExpectVec3Near(const float* got, float x, float y, float z, float tol) {
  // A tolerance of 0 asks for equal values, though 0 and -0 still pass as equal.
  EXPECT_NEAR(got[0], x, tol);
  EXPECT_NEAR(got[1], y, tol);
  EXPECT_NEAR(got[2], z, tol);
}

TEST(MathVector, NormalizeReturnsFormerLengthAndKeepsZero) {
  vec3_t v = {3.0f, 0.0f, -4.0f};
  EXPECT_EQ(Math_NormalizeVec3(v), 5.0f);
  ExpectVec3Near(v, 0.6f, 0.0f, -0.8f, 1e-7f);

  vec3_t zero = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(Math_NormalizeVec3(zero), 0.0f);
  ExpectVec3Near(zero, 0.0f, 0.0f, 0.0f, 0.0f);

  vec2_t w = {-6.0f, 8.0f};
  vec2_t out;
  // The To form writes to out and leaves w alone, which the check of w[0] confirms before
  // Vec2_Normalize changes w in place.
  EXPECT_EQ(Vec2_NormalizeTo(w, out), 10.0f);
  EXPECT_FLOAT_EQ(out[0], -0.6f);
  EXPECT_FLOAT_EQ(out[1], 0.8f);
  EXPECT_EQ(w[0], -6.0f);
  EXPECT_EQ(Vec2_Normalize(w), 10.0f);
  EXPECT_FLOAT_EQ(w[0], -0.6f);

  vec2_t zero2 = {0.0f, 0.0f};
  EXPECT_EQ(Vec2_Normalize(zero2), 0.0f);
  EXPECT_EQ(zero2[0], 0.0f);
  EXPECT_EQ(zero2[1], 0.0f);
}

TEST(MathVector, Vec3NormalizeToReturnsTheLength) {
  const struct {
    vec3_t in;
    vec3_t out;
    float length;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0},
      {{3, 4, 0}, {0.6f, 0.8f, 0}, 5},
      {{0, 0, -2}, {0, 0, -1}, 2},
  };
  for (const auto& c : cases) {
    // The 9s make sure that the zero vector case really writes its zeros to out.
    vec3_t out = {9, 9, 9};
    EXPECT_FLOAT_EQ(Vec3NormalizeTo(c.in, out), c.length);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(out[k], c.out[k]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
  }
  // In place: each component is read before it is written.
  vec3_t v = {0, -5, 12};
  EXPECT_EQ(Vec3NormalizeTo(v, v), 13.0f);
  EXPECT_FLOAT_EQ(v[1], -5.0f / 13);
  EXPECT_FLOAT_EQ(v[2], 12.0f / 13);
  // A NaN length is not above 0: the vector is copied as it is and the NaN comes back.
  const vec3_t bad = {NAN, 1, 2};
  vec3_t out;
  // NaN compares unequal to everything, itself included, so isnan is needed here in place of
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(Vec3NormalizeTo(bad, out)));
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 2.0f);
}

TEST(MathVector, Distance2D) {
  vec2_t a = {1.0f, 2.0f};
  vec2_t b = {4.0f, 6.0f};
  EXPECT_EQ(Vec2_DistanceSquared(a, b), 25.0f);
  EXPECT_EQ(Vec2_Distance(a, b), 5.0f);
}

TEST(MathVector, CompareU16SortsIndices) {
  // 65535 would sort first if the values were compared as signed 16-bit numbers, and the repeated
  // 300 exercises the equal result inside qsort.
  uint16_t values[] = {65535, 0, 300, 7, 300};
  qsort(values, 5, sizeof(uint16_t), Com_CompareU16);
  const uint16_t sorted[] = {0, 7, 300, 300, 65535};
  for (int i = 0; i < 5; i++) EXPECT_EQ(values[i], sorted[i]);
  uint16_t a = 5;
  uint16_t b = 9;
  // qsort needs just the sign, but the results are pinned to exactly -1, 1 and 0.
  EXPECT_EQ(Com_CompareU16(&a, &b), -1);
  EXPECT_EQ(Com_CompareU16(&b, &a), 1);
  EXPECT_EQ(Com_CompareU16(&a, &a), 0);
}

TEST(MathVector, RotateIsCounterClockwise) {
  vec2_t v = {1.0f, 0.0f};
  vec2_t out;
  // The angle is a quarter turn in radians and takes +x to +y; a clockwise rotation would give -1
  // in out[1].
  Vec2_Rotate(v, 1.5707964f, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_NEAR(out[1], 1.0f, 1e-6f);

  vec2_t w = {2.0f, 1.0f};
  Vec2_RotateDegrees(w, 180.0f);
  EXPECT_NEAR(w[0], -2.0f, 1e-6f);
  EXPECT_NEAR(w[1], -1.0f, 1e-6f);
}

TEST(MathVector, NormalizeByMaxUsesSignedMaximum) {
  struct Case {
    vec3_t v;
    float m;
    vec3_t out;
  };
  // The divisor is the largest component by signed value, not by magnitude. With a maximum of -1
  // the division flips every sign, so (-2, -4, -1) becomes (2, 4, 1). A maximum of 0 cannot
  // divide, and the result is then (1, 1, 1) whatever the other components are.
  const Case cases[] = {
      {{2.0f, 4.0f, 1.0f}, 4.0f, {0.5f, 1.0f, 0.25f}},
      {{-8.0f, 2.0f, 1.0f}, 2.0f, {-4.0f, 1.0f, 0.5f}},  // -8 is not the maximum
      {{-2.0f, -4.0f, -1.0f}, -1.0f, {2.0f, 4.0f, 1.0f}},
      {{-3.0f, 0.0f, -1.0f}, 0.0f, {1.0f, 1.0f, 1.0f}},
      {{0.0f, 0.0f, 0.0f}, 0.0f, {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    vec3_t out;
    EXPECT_EQ(Vec3_NormalizeByMax(c.v, out), c.m);
    ExpectVec3Near(out, c.out[0], c.out[1], c.out[2], 0.0f);
  }
}

TEST(MathVector, PerpendicularUnitPicksTheSmallestSquare) {
  const float h = 0.70710678f;
  struct Case {
    vec3_t v;
    vec3_t out;
  };
  // The axis with the smallest squared component is made perpendicular to v and scaled to length
  // 1. For (0.36, 0.48, 0.8) that is x: (1, 0, 0) - 0.36 * v = (0.8704, -0.1728, -0.288), whose
  // length is 0.93295, and dividing by it gives the last row.
  const Case cases[] = {
      {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},   // y and z tie: y is first
      {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},   // x and z tie: x
      {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},   // x and y tie: x
      {{0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}},
      {{h, h, 0.0f}, {0.0f, 0.0f, 1.0f}},         // z alone is smallest
      {{0.6f, 0.0f, 0.8f}, {0.0f, 1.0f, 0.0f}},
      // x smallest: e_x - 0.36... projected and normalized
      {{0.36f, 0.48f, 0.8f}, {0.93295230f, -0.18521847f, -0.30869745f}},
  };
  for (const Case& c : cases) {
    vec3_t out;
    Vec3_PerpendicularUnit(c.v, out);
    ExpectVec3Near(out, c.out[0], c.out[1], c.out[2], 1e-6f);
    EXPECT_NEAR(Vec3_Dot(out, c.v), 0.0f, 1e-6f);
  }
}

TEST(MathVector, PerpendicularCompletesARightHandedBasis) {
  const vec3_t v = {0.0f, 0.0f, 1.0f};
  vec3_t out1;
  vec3_t out2;
  // The second output is the perpendicular unit vector and the first is derived from it, so the
  // order of the arguments matters: out1 × out2 = v.
  Vec3_Perpendicular(v, out1, out2);
  ExpectVec3Near(out2, 1.0f, 0.0f, 0.0f, 0.0f);
  // out1 = out2 × v = x × z = -y
  ExpectVec3Near(out1, 0.0f, -1.0f, 0.0f, 0.0f);
}

TEST(MathVector, ProjectOntoPlaneAndLine) {
  const vec3_t v = {3.0f, -2.0f, 5.0f};
  const vec3_t n = {0.0f, 0.0f, 1.0f};
  vec3_t out;
  // The part of v along the unit normal is 5, and taking 5 * n away leaves z at 0.
  Math_ProjectVectorOntoPlane(v, n, out);
  ExpectVec3Near(out, 3.0f, -2.0f, 0.0f, 0.0f);

  const vec3_t origin = {1.0f, 1.0f, 1.0f};
  const vec3_t dir = {0.6f, 0.8f, 0.0f};
  const vec3_t p = {4.0f, 5.0f, 9.0f};  // (3, 4, 8) from the origin: 5 along the line
  // dir has length 1, so the returned parameter is a distance: 3 * 0.6 + 4 * 0.8 = 5. The nearest
  // point is origin + 5 * dir = (4, 5, 1).
  EXPECT_NEAR(Math_ProjectPointOnLine(p, origin, dir, out), 5.0f, 1e-6f);
  ExpectVec3Near(out, 4.0f, 5.0f, 1.0f, 1e-6f);

  float t = 0.0f;
  const vec3_t behind = {-2.0f, -3.0f, 0.0f};  // (-3, -4, -1): 5 behind
  // The optional last argument receives the same parameter, which is negative for a point behind
  // the origin: the line extends both ways and is not clamped.
  Math_ProjectPointOnLine(behind, origin, dir, out, &t);
  EXPECT_NEAR(t, -5.0f, 1e-6f);
  ExpectVec3Near(out, -2.0f, -3.0f, 1.0f, 1e-6f);
}

TEST(MathVector, RandomPerpendicularBasisIsOrthonormal) {
  const vec3_t normals[] = {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.57735027f, 0.57735027f, 0.57735027f},
                            {0.0f, -0.6f, 0.8f}};
  for (const float* n : normals) {
    // The basis is turned by a random angle about n, so several draws are checked for each normal.
    for (int draw = 0; draw < 8; draw++) {
      vec3_t a;
      vec3_t b;
      Math_RandomPerpendicularBasis(n, a, b);
      EXPECT_NEAR(Vec3_Length(a), 1.0f, 1e-5f);
      EXPECT_NEAR(Vec3_Length(b), 1.0f, 1e-5f);
      EXPECT_NEAR(Vec3_Dot(a, n), 0.0f, 1e-5f);
      EXPECT_NEAR(Vec3_Dot(b, n), 0.0f, 1e-5f);
      EXPECT_NEAR(Vec3_Dot(a, b), 0.0f, 1e-5f);
      vec3_t c;
      // Unit lengths and zero dot products would also hold for a mirrored basis; the cross product
      // tells the two apart.
      Vec3_Cross(a, b, c);  // n × a = b makes (a, b, n) right-handed
      ExpectVec3Near(c, n[0], n[1], n[2], 1e-5f);
    }
  }
}

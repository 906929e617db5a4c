/*
 * Checks the field-of-view conversion and the matrices that take points from world to view space
 * and on to clip space. Points are row vectors, multiplied from the left through
 * Mat44_TransformVec4. Depth is reversed: the near plane maps to 1 and the distance to 0. View
 * space has x to the right, y up and z forward, while the axis arguments hold forward, left and
 * up.
 */
#include "core/math/math_projection.h"

#include <gtest/gtest.h>

#include "core/math/math_matrix.h"

// Tangents: python3 with every f32 operation rounded (tan(45°) × 0.75 = 0.75; 0.75 × 16/9 =
// 1.3333334; with aspect 3, 0.75 × (√3 / 2.25) = 0.57735026). The rest by hand.

TEST(MathProjection, FovToTangents) {
  struct Case {
    float fov, aspect, tanX, tanY;
  };
  const Case cases[] = {
      {90.0f, 16.0f / 9.0f, 1.3333334f, 0.75f},
      {90.0f, 4.0f / 3.0f, 1.0f, 0.75f},
      {90.0f, 3.0f, 1.7320508f, 0.57735026f},  // the horizontal tangent stops at √3
  };
  for (const Case& c : cases) {
    float tanX = 0.0f;
    float tanY = 0.0f;
    Math_FovToTangents(c.fov, c.aspect, &tanX, &tanY);
    EXPECT_EQ(tanX, c.tanX) << c.aspect;
    EXPECT_EQ(tanY, c.tanY) << c.aspect;
  }
}

// Sends a point on the view axis through the projection and divides by w, so z must not make w
// zero.
static float Depth(const Mat44 m, float z) {
  const vec4_t v = {0, 0, z, 1};
  vec4_t clip;
  Mat44_TransformVec4(v, m, clip);
  return clip[2] / clip[3];
}

TEST(MathProjection, PerspectiveDepthRunsFromOneToZero) {
  Mat44 m;
  Mat44_Perspective(1.0f, 0.5f, 4.0f, 1024.0f, m);
  EXPECT_EQ(m[0][0], 1.0f);
  EXPECT_EQ(m[1][1], 2.0f);
  // Copies view z into clip w, so the division by w scales with distance.
  EXPECT_EQ(m[2][3], 1.0f);
  EXPECT_EQ(m[3][3], 0.0f);
  EXPECT_FLOAT_EQ(Depth(m, 4.0f), 1.0f);
  EXPECT_NEAR(Depth(m, 1024.0f), 0.0f, 1e-6f);

  Mat44_InfinitePerspective(2.0f, 1.0f, 4.0f, m);
  EXPECT_EQ(m[0][0], 0.5f);
  EXPECT_EQ(m[2][2], 0.0f);
  EXPECT_EQ(Depth(m, 4.0f), 1.0f);
  // Without a far plane the depth is near / z, here 4 / 8; it approaches 0 and does not reach it
  // for a finite z.
  EXPECT_EQ(Depth(m, 8.0f), 0.5f);
  EXPECT_EQ(Depth(m, 4096.0f), 1.0f / 1024.0f);
}

TEST(MathProjection, ViewSpaceIsRightUpForward) {
  // Looking along +y: forward (0, 1, 0), left (-1, 0, 0), up (0, 0, 1); right is +x.
  const vec3_t axis[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const vec3_t origin = {10, 20, 30};
  Mat44 view;
  // The origin is subtracted first and right is the negated left row: (12, 20, 30) becomes (2, 0,
  // 0), whose product with (1, 0, 0) is 2.
  Mat44_ViewFromOriginAxis(origin, axis, view);
  struct Case {
    vec4_t world;
    vec3_t viewPos;
  };
  const Case cases[] = {
      {{10, 25, 30, 1}, {0, 0, 5}},   // ahead
      {{12, 20, 30, 1}, {2, 0, 0}},   // to the right
      {{10, 20, 33, 1}, {0, 3, 0}},   // above
      {{10, 20, 30, 1}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    vec4_t out;
    Mat44_TransformVec4(c.world, view, out);
    EXPECT_EQ(out[0], c.viewPos[0]);
    EXPECT_EQ(out[1], c.viewPos[1]);
    EXPECT_EQ(out[2], c.viewPos[2]);
    EXPECT_EQ(out[3], 1.0f);
  }
  // This form only rotates, so the translation row stays zero and a position is taken relative to
  // the eye.
  Mat44_ViewFromAxis(axis, view);
  const vec4_t ahead = {0, 7, 0, 1};
  vec4_t out;
  Mat44_TransformVec4(ahead, view, out);
  EXPECT_EQ(out[2], 7.0f);
  EXPECT_EQ(view[3][0], 0.0f);
  EXPECT_EQ(view[3][2], 0.0f);
}

TEST(MathProjection, ScaledAxisOrigin) {
  const vec3_t axis[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const vec3_t origin = {1, 2, 3};
  Mat44 m;
  Mat44_FromScaledAxisOrigin(m, origin, axis, 2.0f);
  // The scale applies to the axes and not to the origin: 2·(-1, 1, 1) + (1, 2, 3) = (-1, 4, 5).
  const vec4_t local = {1, 1, 1, 1};  // 2·(forward + left + up) + origin
  vec4_t out;
  Mat44_TransformVec4(local, m, out);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[1], 4.0f);
  EXPECT_EQ(out[2], 5.0f);
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_EQ(m[0][3], 0.0f);
  EXPECT_EQ(m[2][3], 0.0f);
}

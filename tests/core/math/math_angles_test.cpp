#include "core/math/math_angles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/math_vector.h"

// Exact expected values were computed with python3, rounding every f32 operation of the rule
// to f32 (struct.pack('f')); the arc tangents in double, scaled by the f32 57.295776.

static void ExpectVec3Near(const float* got, float x, float y, float z, float tol) {
  EXPECT_NEAR(got[0], x, tol);
  EXPECT_NEAR(got[1], y, tol);
  EXPECT_NEAR(got[2], z, tol);
}

TEST(MathAngles, AngleDeltaWrapsIntoHalfOpenRange) {
  struct Case {
    float a, b, delta;
  };
  const Case cases[] = {
      {180.0f, 0.0f, -180.0f},  {-180.0f, 0.0f, -180.0f}, {190.0f, 0.0f, -170.0f},
      {0.0f, 190.0f, 170.0f},   {-190.0f, 0.0f, 170.0f},  {540.0f, 0.0f, -180.0f},
      {10.0f, 370.0f, 0.0f},    {359.0f, 1.0f, -1.9999838f}, {179.5f, -179.5f, -0.9999919f},
      {720.25f, 0.0f, 0.2500248f},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_AngleDelta(c.a, c.b), c.delta) << c.a << " - " << c.b;

  const vec3_t a = {180.0f, 190.0f, 10.0f};
  const vec3_t b = {0.0f, 0.0f, 370.0f};
  vec3_t out;
  Math_AnglesDelta(a, b, out);
  ExpectVec3Near(out, -180.0f, -170.0f, 0.0f, 0.0f);
}

TEST(MathAngles, AngleVectorsFollowForwardRightUp) {
  const float h = 0.70710678f;
  struct Case {
    vec3_t angles;
    vec3_t forward, right, up;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
      {{0, 90, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{45, 0, 0}, {h, 0, -h}, {0, -1, 0}, {h, 0, h}},  // positive pitch looks down
      {{0, 0, 90}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  // roll about forward
      {{0, 180, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    vec3_t f, r, u;
    Math_AngleVectors(c.angles, f, r, u);
    ExpectVec3Near(f, c.forward[0], c.forward[1], c.forward[2], 1e-6f);
    ExpectVec3Near(r, c.right[0], c.right[1], c.right[2], 1e-6f);
    ExpectVec3Near(u, c.up[0], c.up[1], c.up[2], 1e-6f);
  }
  const vec3_t angles = {0, 90, 0};
  vec3_t up = {9, 9, 9};
  Math_AngleVectors(angles, nullptr, nullptr, up);
  ExpectVec3Near(up, 0, 0, 1, 1e-6f);
  vec3_t forward = {9, 9, 9};
  Math_AngleVectors(angles, forward, nullptr, nullptr);
  ExpectVec3Near(forward, 0, 1, 0, 1e-6f);
}

TEST(MathAngles, VectorToAnglesTable) {
  struct Case {
    vec3_t v;
    float pitch, yaw;              // [0, 360)
    float signedPitch, signedYaw;  // signed form
  };
  const Case cases[] = {
      {{0, 0, -1}, 90.0f, 0.0f, 90.0f, 0.0f},
      {{0, 0, 1}, 270.0f, 0.0f, -90.0f, 0.0f},
      {{0, 0, 0}, 90.0f, 0.0f, 90.0f, 0.0f},
      {{1, 0, 0}, 0.0f, 0.0f, 0.0f, 0.0f},
      {{0, 1, 0}, 0.0f, 89.99999237f, 0.0f, 89.99999237f},
      {{-1, 0, 0}, 0.0f, 179.99998474f, 0.0f, 179.99998474f},
      {{0, -1, 0}, 0.0f, 270.0f, 0.0f, -89.99999237f},
      {{1, 0, -1}, 44.99999619f, 0.0f, 44.99999619f, 0.0f},
      {{1, 0, 1}, 315.0f, 0.0f, -44.99999619f, 0.0f},
      {{1, 1, 0}, 0.0f, 44.99999619f, 0.0f, 44.99999619f},
      {{3, -4, 5}, 315.0f, 306.86990356f, -44.99999619f, -53.13010025f},
  };
  for (const Case& c : cases) {
    vec3_t a;
    Math_VectorToAngles(c.v, a);
    EXPECT_EQ(a[PITCH], c.pitch);
    EXPECT_EQ(a[YAW], c.yaw);
    EXPECT_EQ(a[ROLL], 0.0f);
    EXPECT_EQ(Math_VectorToPitch(c.v), c.pitch);
    EXPECT_EQ(Math_VectorToYaw(c.v), c.yaw);
    Math_VectorToAnglesSigned(c.v, a);
    EXPECT_EQ(a[PITCH], c.signedPitch);
    EXPECT_EQ(a[YAW], c.signedYaw);
    EXPECT_EQ(Math_VectorToYawSigned(c.v), c.signedYaw);
  }
}

TEST(MathAngles, YawToAxisForms) {
  vec2_t f2, r2;
  Math_YawToAxis2D(90.0f, f2, r2);
  EXPECT_NEAR(f2[0], 0.0f, 1e-6f);
  EXPECT_NEAR(f2[1], 1.0f, 1e-6f);
  EXPECT_NEAR(r2[0], 1.0f, 1e-6f);
  EXPECT_NEAR(r2[1], 0.0f, 1e-6f);
  Math_YawToAxis2D(30.0f, nullptr, r2);
  EXPECT_NEAR(r2[0], 0.5f, 1e-6f);
  EXPECT_NEAR(r2[1], -0.8660254f, 1e-6f);

  vec3_t f, r;
  Math_YawToAxis(-90.0f, f, r);
  ExpectVec3Near(f, 0, -1, 0, 1e-6f);
  ExpectVec3Near(r, -1, 0, 0, 1e-6f);
  Math_YawToAxis(180.0f, f, nullptr);
  ExpectVec3Near(f, -1, 0, 0, 1e-6f);

  vec3_t axis[3];
  Math_YawToAxisMatrix(30.0f, axis);
  ExpectVec3Near(axis[0], 0.8660254f, 0.5f, 0, 1e-6f);
  ExpectVec3Near(axis[1], -0.5f, 0.8660254f, 0, 1e-6f);
  ExpectVec3Near(axis[2], 0, 0, 1, 0.0f);
}

// Angles → {forward, left, up} → angles returns the input, pitch and yaw in [0, 360) and roll
// in [-180, 180]; compared through the angle difference.
TEST(MathAngles, AxisToAnglesRoundTrip) {
  const vec3_t cases[] = {{0, 0, 0},     {30, 45, 60},  {-30, 200, -120}, {10, -90, 170},
                          {80, 10, -10}, {0, 0, 180},   {-60, 359, 95},   {5, 120, -95}};
  for (const float* angles : cases) {
    vec3_t axis[3];
    vec3_t right;
    Math_AngleVectors(angles, axis[0], right, axis[2]);
    Vec3_Scale(right, -1.0f, axis[1]);
    vec3_t back;
    Math_AxisToAngles(axis, back);
    EXPECT_GE(back[PITCH], 0.0f);
    EXPECT_LT(back[PITCH], 360.0f);
    EXPECT_GE(back[YAW], 0.0f);
    EXPECT_LT(back[YAW], 360.0f);
    EXPECT_LE(std::fabs(back[ROLL]), 180.0f);
    for (int i = 0; i < 3; i++)
      EXPECT_NEAR(Math_AngleDelta(back[i], angles[i]), 0.0f, 2e-3f) << angles[0] << " " << angles[1] << " "
                                                                   << angles[2] << " component " << i;
  }
}

// Rolled a quarter turn the left row is vertical and the roll is read off its sign alone;
// worked out by hand through the steps.
TEST(MathAngles, AxisToAnglesVerticalLeft) {
  struct Case {
    vec3_t axis[3];
    float roll;
  };
  const Case cases[] = {
      {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, 90.0f},
      {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, -90.0f},
      {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, -180.0f},  // upside down: r is -0, not below 0
  };
  for (const Case& c : cases) {
    vec3_t angles;
    Math_AxisToAngles(c.axis, angles);
    EXPECT_EQ(angles[PITCH], 0.0f);
    EXPECT_EQ(angles[YAW], 0.0f);
    EXPECT_EQ(angles[ROLL], c.roll);
  }
}

TEST(MathAngles, FlattenAnglesToPlane) {
  // Forward (1, 0, 0) on the plane of normal (-0.6, 0, 0.8) runs along (0.64, 0, 0.48): upward,
  // pitch -36.87 wrapped to 323.13.
  const vec3_t angles = {0, 0, 0};
  const vec3_t normal = {-0.6f, 0.0f, 0.8f};
  vec3_t out;
  Math_FlattenAnglesToPlane(angles, normal, out);
  EXPECT_NEAR(out[PITCH], 323.1301f, 1e-3f);
  EXPECT_EQ(out[YAW], 0.0f);
  EXPECT_EQ(out[ROLL], 0.0f);

  const vec3_t looking = {30, 90, 0};
  const vec3_t flat = {0, 0, 1};
  Math_FlattenAnglesToPlane(looking, flat, out);
  EXPECT_NEAR(out[PITCH], 0.0f, 1e-4f);
  EXPECT_NEAR(out[YAW], 90.0f, 1e-4f);
}

TEST(MathAngles, PitchOnSlope) {
  const vec3_t wall = {1, 0, 0};
  EXPECT_EQ(Math_PitchOnSlope(0.0f, wall), 270.0f);
  const vec3_t slope = {0.6f, 0.0f, 0.8f};  // ground falls toward +x
  EXPECT_NEAR(Math_PitchOnSlope(0.0f, slope), 36.869898f, 1e-4f);
  EXPECT_NEAR(Math_PitchOnSlope(180.0f, slope), -36.869898f, 1e-4f);
  EXPECT_NEAR(Math_PitchOnSlope(90.0f, slope), 0.0f, 1e-5f);
}

TEST(MathAngles, AngleRatesToAngularVelocity) {
  // Expected from python3 in double precision: roll rate about forward, pitch rate about left,
  // yaw rate about +z.
  struct Case {
    vec3_t angles;
    vec3_t out;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0.52359878f, 0.17453293f, 0.34906585f}},
      {{0, 90, 0}, {-0.17453293f, 0.52359878f, 0.34906585f}},
      {{90, 0, 0}, {0.0f, 0.17453293f, -0.17453293f}},
      {{30, 60, 0}, {0.07557497f, 0.47996554f, 0.08726646f}},
  };
  const vec3_t rates = {10, 20, 30};
  for (const Case& c : cases) {
    vec3_t out;
    Math_AngleRatesToAngularVelocity(rates, c.angles, out);
    ExpectVec3Near(out, c.out[0], c.out[1], c.out[2], 1e-6f);
  }
}

TEST(MathAngles, AcosClamped) {
  EXPECT_EQ(Math_AcosClamped(1.0f), 0.0f);
  EXPECT_EQ(Math_AcosClamped(-1.0f), 3.1415927f);
  EXPECT_EQ(Math_AcosClamped(0.0f), 1.5707964f);
  EXPECT_EQ(Math_AcosClamped(0.5f), 1.0471976f);
  // Rounding can leave the cosine of two unit vectors just outside [-1, 1].
  EXPECT_EQ(Math_AcosClamped(1.0000001f), 0.0f);
  EXPECT_EQ(Math_AcosClamped(-1.0000001f), 3.1415927f);
}

namespace {

// The fast arc tangent stays within a hundredth of a radian of the exact one in every
// quadrant, and is exact where the cubic is (on the axes and the diagonals).
TEST(MathFastAtan2, CloseToTheExactAngleAllRound) {
  for (int degrees = -179; degrees <= 180; degrees += 7) {
    const double a = degrees * 3.14159265358979 / 180.0;
    const float y = static_cast<float>(std::sin(a)) * 3.0f;
    const float x = static_cast<float>(std::cos(a)) * 3.0f;
    EXPECT_NEAR(Math_FastAtan2(y, x), std::atan2(y, x), 0.01) << degrees;
  }
  EXPECT_NEAR(Math_FastAtan2(0.0f, 1.0f), 0.0f, 1e-4f);
  EXPECT_NEAR(Math_FastAtan2(1.0f, 1.0f), 0.7853982f, 1e-6f);
  EXPECT_NEAR(Math_FastAtan2(-1.0f, -1.0f), -2.3561945f, 1e-6f);
}

}  // namespace

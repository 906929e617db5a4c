/*
 * Checks quaternions stored as x, y, z, w: building them from axes, angles, matrices and vector
 * pairs, blending them, and applying them to points. Since q and -q are the same rotation, many
 * tests compare the effect on vectors or axis rows instead of components. Axis matrices hold
 * forward, left and up as rows, and a vector is multiplied from the left. Where the routines use
 * approximations the expected values are exact f32 results, so a change in the order of operations
 * can break them.
 */
#include "core/math/math_quat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/math_angles.h"
#include "core/math/math_vector.h"

// Exact values of the polynomial angle conversion and of the fast arc tangent were computed
// with python3, rounding every f32 operation of the rules (struct.pack('f')); the polynomial
// evaluated in x² from the highest term down. Rotations to compare against come from python3's
// Rodrigues formula in double precision.

static void ExpectQuatNear(const float* got, float x, float y, float z, float w, float tol) {
  EXPECT_NEAR(got[0], x, tol);
  EXPECT_NEAR(got[1], y, tol);
  EXPECT_NEAR(got[2], z, tol);
  EXPECT_NEAR(got[3], w, tol);
}

static void ExpectVec3Near(const float* got, float x, float y, float z, float tol) {
  EXPECT_NEAR(got[0], x, tol);
  EXPECT_NEAR(got[1], y, tol);
  EXPECT_NEAR(got[2], z, tol);
}

static void Normalized(float x, float y, float z, float w, quat_t out) {
  // Divides by the length without a check, so the callers must not pass four zeros.
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  out[0] = x / l;
  out[1] = y / l;
  out[2] = z / l;
  out[3] = w / l;
}

static const float kS45 = 0.70710678f;

TEST(MathQuat, AxisAngleConjugateNormalize) {
  const vec3_t z = {0, 0, 1};
  quat_t q;
  Quat_FromAxisAngle(1.5707964f, z, q);
  // A quaternion holds the half angle: 90 degrees about z gives sin 45° in z and cos 45° in w.
  ExpectQuatNear(q, 0, 0, kS45, kS45, 1e-7f);
  quat_t c;
  Quat_Conjugate(q, c);
  EXPECT_EQ(c[2], -q[2]);
  EXPECT_EQ(c[3], q[3]);

  quat_t big = {0, 0, 3, 4};
  // Normalizes in place and returns the old length, here √(9 + 16) = 5.
  EXPECT_EQ(Quat_Normalize(big), 5.0f);
  ExpectQuatNear(big, 0, 0, 0.6f, 0.8f, 1e-7f);
  quat_t zero = {0, 0, 0, 0};
  // A zero quaternion is left as it is and reported by the returned 0, instead of being divided
  // into NaNs.
  EXPECT_EQ(Quat_Normalize(zero), 0.0f);
  ExpectQuatNear(zero, 0, 0, 0, 0, 0);
}

TEST(MathQuat, AxisRowsOfAYawQuaternion) {
  // Yaw 30 degrees: forward (cos 30, sin 30, 0), left (-sin 30, cos 30, 0).
  const quat_t q = {0, 0, 0.25881905f, 0.96592583f};
  Mat33 axis;
  Quat_UnitToAxis(q, axis);
  ExpectVec3Near(axis[0], 0.8660254f, 0.5f, 0, 1e-6f);
  ExpectVec3Near(axis[1], -0.5f, 0.8660254f, 0, 1e-6f);
  ExpectVec3Near(axis[2], 0, 0, 1, 1e-6f);
  vec3_t forward;
  Quat_ToForward(q, forward);
  // The tolerance is 0, so the shortcut for the forward vector must agree exactly with row 0 of
  // the full conversion.
  ExpectVec3Near(forward, axis[0][0], axis[0][1], axis[0][2], 0);

  // Any length gives the same rows.
  const quat_t scaled = {0, 0, 0.25881905f * 3, 0.96592583f * 3};
  Mat33 fromScaled;
  // Unlike Quat_UnitToAxis, this one has to cancel the length itself; the factor 3 would otherwise
  // scale the rows by 9.
  Quat_ToAxis(scaled, fromScaled);
  for (int i = 0; i < 3; i++) ExpectVec3Near(fromScaled[i], axis[i][0], axis[i][1], axis[i][2], 1e-6f);
}

// Each case exercises one candidate of the matrix conversion: w, z, x, then y the largest.
TEST(MathQuat, AxisToQuatRoundTrip) {
  quat_t cases[4];
  Normalized(0.1f, 0.2f, 0.3f, 0.9f, cases[0]);
  Normalized(0.1f, 0.2f, 0.96f, 0.1f, cases[1]);
  Normalized(0.95f, 0.2f, 0.1f, 0.1f, cases[2]);
  Normalized(0.1f, 0.98f, 0.1f, 0.1f, cases[3]);
  for (const float* q : cases) {
    Mat33 axis;
    Quat_UnitToAxis(q, axis);
    quat_t back;
    Math_AxisToQuat(axis, back);
    // The inputs have only positive components, so this also fixes the sign: returning -q would be
    // the same rotation but fail.
    ExpectQuatNear(back, q[0], q[1], q[2], q[3], 2e-6f);
    // The 4x4 form must read the rotation from the upper 3x3 block, with the same row layout.
    Mat44 m = {};
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) m[i][j] = axis[i][j];
    m[3][3] = 1.0f;
    Mat44_ToQuat(m, back);
    ExpectQuatNear(back, q[0], q[1], q[2], q[3], 2e-6f);
  }
}

TEST(MathQuat, AxisToQuatOfHalfTurnAboutX) {
  // The trace is -1, so 4w² = trace + 1 = 0 and dividing by w is impossible. The x candidate gives
  // 4x² = 1 + 1 + 1 + 1 = 4, hence x = 1.
  const Mat33 m = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  quat_t q;
  Math_AxisToQuat(m, q);
  EXPECT_EQ(q[0], 1.0f);
  EXPECT_EQ(q[1], 0.0f);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_EQ(q[3], 0.0f);
}

TEST(MathQuat, TransformVec3MatchesRodrigues) {
  // Axis (1, 2, 3)/√14, 50 degrees.
  const quat_t q = {0.11294948f, 0.22589897f, 0.33884844f, 0.90630782f};
  const vec3_t v = {0.3f, -1.2f, 2.5f};
  vec3_t out;
  Math_QuatTransformVec3(q, v, out);
  ExpectVec3Near(out, 2.0913305f, -0.82335567f, 1.6517936f, 2e-6f);

  // And it is v times the axis rows.
  Mat33 axis;
  Quat_UnitToAxis(q, axis);
  vec3_t rows;
  // Row-vector product: each component of v weights a whole axis row. Using columns instead would
  // apply the inverse rotation.
  for (int j = 0; j < 3; j++) rows[j] = v[0] * axis[0][j] + v[1] * axis[1][j] + v[2] * axis[2][j];
  ExpectVec3Near(out, rows[0], rows[1], rows[2], 2e-6f);

  const quat_t yaw90 = {0, 0, kS45, kS45};
  const vec3_t point = {2, 1, 5};
  const vec3_t origin = {1, 1, 0};
  // The turn acts on the offset from the origin: (2, 1, 5) - (1, 1, 0) = (1, 0, 5) turns to (0, 1,
  // 5), and adding the origin back gives (1, 2, 5).
  Quat_RotatePointAroundOrigin(point, yaw90, origin, out);
  ExpectVec3Near(out, 1, 2, 5, 1e-6f);
}

TEST(MathQuat, LerpTakesTheShortWay) {
  quat_t a;
  quat_t b;
  Normalized(0.1f, 0.2f, 0.3f, 0.9f, a);
  Normalized(0.3f, -0.1f, 0.2f, 0.9f, b);
  quat_t out;
  Quat_Lerp(a, b, 0.0f, out);
  ExpectQuatNear(out, a[0], a[1], a[2], a[3], 0);
  Quat_Lerp(a, b, 1.0f, out);
  ExpectQuatNear(out, b[0], b[1], b[2], b[3], 1e-7f);
  Quat_Lerp(a, b, 0.5f, out);  // not normalized
  ExpectQuatNear(out, (a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, (a[3] + b[3]) / 2, 1e-7f);

  const quat_t negB = {-b[0], -b[1], -b[2], -b[3]};
  // The dot product of a and negB is negative, so the blend flips the target's sign; the end point
  // is therefore b and not the negB that was passed in.
  Quat_Lerp(a, negB, 1.0f, out);
  ExpectQuatNear(out, b[0], b[1], b[2], b[3], 1e-7f);
  Quat_LerpNormalized(a, negB, 1.0f, out);
  ExpectQuatNear(out, b[0], b[1], b[2], b[3], 1e-7f);
  Quat_LerpNormalized(a, negB, 0.5f, out);
  quat_t mid;
  // The sum needs no halving, since normalizing removes any common factor.
  Normalized(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3], mid);
  ExpectQuatNear(out, mid[0], mid[1], mid[2], mid[3], 1e-7f);
}

TEST(MathQuat, Slerp) {
  const quat_t yaw0 = {0, 0, 0, 1};
  const quat_t yaw90 = {0, 0, kS45, kS45};
  quat_t out;
  Quat_Slerp(yaw0, yaw90, 0.0f, out);
  ExpectQuatNear(out, 0, 0, 0, 1, 1e-7f);
  Quat_Slerp(yaw0, yaw90, 1.0f, out);
  ExpectQuatNear(out, 0, 0, kS45, kS45, 1e-6f);
  // The dot product is cos 45° ≈ 0.707, low enough to follow the arc, where equal steps of the
  // fraction turn by equal angles: half of 90 degrees is yaw 45, with z = sin 22.5°.
  Quat_Slerp(yaw0, yaw90, 0.5f, out);  // yaw 45
  ExpectQuatNear(out, 0, 0, 0.38268343f, 0.92387953f, 1e-6f);
  Quat_Slerp(yaw0, yaw90, 0.25f, out);  // yaw 22.5
  ExpectQuatNear(out, 0, 0, 0.19509032f, 0.98078528f, 1e-6f);

  // q and -q are the same rotation: no movement at all.
  const quat_t negYaw90 = {0, 0, -kS45, -kS45};
  Quat_Slerp(yaw90, negYaw90, 0.5f, out);
  ExpectQuatNear(out, 0, 0, kS45, kS45, 1e-6f);
  // 90 degrees the other way round through -b is still the short arc.
  Quat_Slerp(yaw0, negYaw90, 0.5f, out);
  ExpectQuatNear(out, 0, 0, 0.38268343f, 0.92387953f, 1e-6f);

  // Within 0.95 the blend is linear and normalized: yaw 0 to yaw 20 at a quarter gives the
  // normalized 0.75·a + 0.25·b (z 0.04353624), not the arc's sin 2.5° (0.04361939).
  const quat_t yaw20 = {0, 0, 0.17364818f, 0.98480775f};
  Quat_Slerp(yaw0, yaw20, 0.25f, out);
  ExpectQuatNear(out, 0, 0, 0.043536237f, 0.99905185f, 2e-7f);
}

TEST(MathQuat, FromTwoVectors) {
  struct Case {
    vec3_t from, to;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}},  {{2, 0, 0}, {0, 0, 3}}, {{1, 2, 3}, {-3, 1, 0.5f}},
      {{1, 0, 0}, {5, 0, 0}},  // same direction: identity
      {{1, 0, 0}, {-1, 0, 0}}, // opposite: a half turn about some perpendicular
      {{0, 0, 2}, {0, 0, -1}}, {{1, 1, 1}, {-2, -2, -2}},
  };
  for (const Case& c : cases) {
    quat_t q;
    // The inputs are passed with their own lengths, such as 2 and 3, so the routine must not rely
    // on unit vectors.
    Quat_FromTwoVectors(c.from, c.to, q);
    float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    EXPECT_NEAR(length, 1.0f, 1e-6f);
    vec3_t from;
    vec3_t to;
    // The case is const and Math_NormalizeVec3 works in place, so copies are normalized.
    Vec3_Copy(c.from, from);
    Vec3_Copy(c.to, to);
    Math_NormalizeVec3(from);
    Math_NormalizeVec3(to);
    vec3_t turned;
    // Turning the first direction onto the second tests the result without naming its components.
    // That is needed for opposite vectors, where any perpendicular axis is a right answer.
    Math_QuatTransformVec3(q, from, turned);
    ExpectVec3Near(turned, to[0], to[1], to[2], 2e-6f);
  }
  quat_t q;
  const vec3_t x = {1, 0, 0};
  const vec3_t y = {0, 1, 0};
  Quat_FromTwoVectors(x, y, q);
  ExpectQuatNear(q, 0, 0, kS45, kS45, 1e-7f);
}

TEST(MathQuat, ToAxisAngle) {
  const quat_t identity = {0, 0, 0, 1};
  float angle = -1.0f;
  // Start values that no result here has, so the zeros below prove that both outputs are written.
  vec3_t axis = {9, 9, 9};
  Quat_ToAxisAngle(identity, &angle, axis);
  EXPECT_EQ(angle, 0.0f);
  ExpectVec3Near(axis, 0, 0, 0, 0);

  // A vector part this small counts as no rotation. The axis is then zero and not a unit vector,
  // so code that uses it has to look at the angle first.
  const quat_t tiny = {0, 0, 5e-7f, 1};
  Quat_ToAxisAngle(tiny, &angle, axis);
  EXPECT_EQ(angle, 0.0f);
  ExpectVec3Near(axis, 0, 0, 0, 0);

  const quat_t yaw90 = {0, 0, 0.70710677f, 0.70710677f};
  Quat_ToAxisAngle(yaw90, &angle, axis);
  EXPECT_EQ(angle, 1.5707964f);  // 2 × the fast arc tangent of (0.70710677, 0.70710677)
  ExpectVec3Near(axis, 0, 0, 1, 0);

  // About y by 2·atan(0.75) = 1.2870022; the fast arc tangent gives 1.29145527.
  const quat_t half = {0, 0.6f, 0, 0.8f};
  Quat_ToAxisAngle(half, &angle, axis);
  EXPECT_EQ(angle, 1.29145527f);
  ExpectVec3Near(axis, 0, 1, 0, 0);
}

TEST(MathQuat, AnglesToQuatPolynomialTable) {
  struct Case {
    vec3_t angles;
    quat_t q;
  };
  // Compared exactly, because the sine and cosine come from a polynomial whose error is part of
  // the expected result: at yaw 90 z is 0.707106471 and w 0.707106769, though both would ideally
  // be equal.
  const Case cases[] = {
      {{0, 0, 0}, {0.0f, 0.0f, 0.0f, 1.0f}},
      {{0, 90, 0}, {0.0f, 0.0f, 0.707106471f, 0.707106769f}},
      {{30, 45, 60}, {0.360423356f, 0.391903579f, 0.200562239f, 0.822363019f}},
      {{-45, -170, 10}, {-0.372758895f, -0.113440871f, -0.913954496f, 0.113441065f}},
      {{90, 180, -90}, {-0.499999762f, -0.500000179f, 0.49999997f, -0.49999997f}},
  };
  for (const Case& c : cases) {
    quat_t q;
    Math_AnglesToQuat(c.angles, q);
    for (int i = 0; i < 4; i++) EXPECT_EQ(q[i], c.q[i]) << c.angles[0] << " " << c.angles[1] << " component " << i;
    quat_t unit;
    // The raw quaternion is only nearly of unit length; this variant must correct that.
    Math_AnglesToUnitQuat(c.angles, unit);
    float length = std::sqrt(unit[0] * unit[0] + unit[1] * unit[1] + unit[2] * unit[2] + unit[3] * unit[3]);
    EXPECT_NEAR(length, 1.0f, 1e-7f);
  }
}

// The quaternion route and the library sine route agree on forward, left and up.
TEST(MathQuat, AnglesToAxisMatchesAngleVectors) {
  const vec3_t cases[] = {{0, 90, 0}, {30, 45, 60}, {-45, -170, 10}, {89, 0, 0}, {10, 300, -100}, {-80, 33, 179}};
  for (const float* angles : cases) {
    Mat33 axis;
    Math_AnglesToAxis(angles, axis);
    vec3_t forward, right, up;
    Math_AngleVectors(angles, forward, right, up);
    ExpectVec3Near(axis[0], forward[0], forward[1], forward[2], 2e-6f);
    // Row 1 of the axis is left, while Math_AngleVectors returns right, hence the signs.
    ExpectVec3Near(axis[1], -right[0], -right[1], -right[2], 2e-6f);
    ExpectVec3Near(axis[2], up[0], up[1], up[2], 2e-6f);

    // The comparison below is exact, so converting with this factor first must lead to the same
    // f32 results as passing degrees.
    const vec3_t radians = {angles[0] * 0.017453292f, angles[1] * 0.017453292f, angles[2] * 0.017453292f};
    Mat33 fromRadians;
    Math_AnglesRadToAxis(radians, fromRadians);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) EXPECT_EQ(fromRadians[i][j], axis[i][j]);
  }
  Mat33 axis;
  const vec3_t yaw90 = {0, 90, 0};
  Math_AnglesToAxis(yaw90, axis);
  ExpectVec3Near(axis[0], 0, 1, 0, 1e-6f);
  ExpectVec3Near(axis[1], -1, 0, 0, 1e-6f);
}

TEST(MathQuat, ToAnglesRoundTrip) {
  // Pitch stays within ±60 degrees. Close to ±90, yaw and roll turn about the same axis and could
  // not be recovered separately.
  const vec3_t cases[] = {{30, 45, 60}, {-20, 200, -150}, {0, 0, 0}, {60, 300, 20}};
  for (const float* angles : cases) {
    quat_t q;
    Math_AnglesToUnitQuat(angles, q);
    vec3_t back;
    Quat_ToAngles(q, back);
    // The angles may come back a full turn away, for example 200 as -160, so the wrapped
    // difference is compared instead of the plain one.
    for (int i = 0; i < 3; i++) EXPECT_NEAR(Math_AngleDelta(back[i], angles[i]), 0.0f, 1e-3f) << i;
  }
}

TEST(MathQuat, Quat2DToYaw) {
  struct Case {
    float degrees;
    float scale;
  };
  const Case cases[] = {{30, 1}, {-120, 1}, {179, 1}, {30, 3}, {-90, 0.5f}, {0, 2}};
  for (const Case& c : cases) {
    // Half of the angle in radians, which is degrees · π / 360.
    double h = c.degrees * 3.14159265358979 / 360.0;
    // The pair is ordered sine, then cosine. The scale multiplies both, so it must drop out of the
    // yaw.
    const float zw[2] = {static_cast<float>(std::sin(h) * c.scale), static_cast<float>(std::cos(h) * c.scale)};
    EXPECT_NEAR(Quat2D_ToYaw(zw), c.degrees, 2e-4f) << c.degrees;
  }
}

TEST(MathQuat, TransformPointQuatTrans) {
  // The quaternion of yaw 90 at length 2 with its scale 2 / |q|² = 0.5.
  const QuatTrans transform = {{0, 0, 2 * kS45, 2 * kS45}, {1, 2, 3}, 0.5f};
  const vec3_t point = {1, 0, 0};
  vec3_t out;
  // Rotation comes before translation: (1, 0, 0) turns to (0, 1, 0) and moves by (1, 2, 3) to (1,
  // 3, 3).
  Math_TransformPointQuatTrans(point, &transform, out);
  ExpectVec3Near(out, 1, 3, 3, 1e-6f);
  const vec3_t up = {0, 0, 2};
  // This point lies on the rotation axis, so only the translation changes it.
  Math_TransformPointQuatTrans(up, &transform, out);
  ExpectVec3Near(out, 1, 2, 5, 1e-6f);
}

#include "physics/kestrel/wq_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kestrel_test.h"
#include "physics/kestrel/wq_shape.h"

namespace {

// The rotation by angle about an axis of any length.
wqQuat AxisAngle(wqVector axis, float angle) {
  float s = std::sin(0.5f * angle) / std::sqrt(wqVec_LengthSq3(axis));
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
}

TEST(WqMathTest, QuaternionsFromMatricesTakeTheLargestTerm) {
  struct Case {
    const char* name;
    wqMat33 m;  // columns
    wqQuat q;
  } cases[] = {
      {"identity", wqMat33_Identity(), {0, 0, 0, 1}},
      // Trace -1: the trace branch is not taken; the largest diagonal term picks the axis.
      {"half turn about x", {wqVec(1, 0, 0), wqVec(0, -1, 0), wqVec(0, 0, -1)}, {1, 0, 0, 0}},
      {"half turn about y", {wqVec(-1, 0, 0), wqVec(0, 1, 0), wqVec(0, 0, -1)}, {0, 1, 0, 0}},
      {"half turn about z", {wqVec(-1, 0, 0), wqVec(0, -1, 0), wqVec(0, 0, 1)}, {0, 0, 1, 0}},
      // A quarter turn about z takes x to y: the first column is (0, 1, 0).
      {"quarter turn about z",
       {wqVec(0, 1, 0), wqVec(-1, 0, 0), wqVec(0, 0, 1)},
       {0, 0, 0.70710678f, 0.70710678f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wqQuat q = wqQuat_FromMat33(c.m.ex, c.m.ey, c.m.ez);
    EXPECT_QUAT_NEAR(q, c.q.x, c.q.y, c.q.z, c.q.w, 2e-6f);
  }
}

TEST(WqMathTest, AnyRotationMatrixGivesBackItsQuaternion) {
  // Angles past a half turn make the trace negative and reach the three diagonal branches.
  const wqVector axes[] = {wqVec(1, 2, 3), wqVec(-3, 1, 0.5f), wqVec(0.2f, -1, 4), wqVec(5, 0.1f, -0.3f)};
  const float angles[] = {0.3f, 1.9f, 2.8f, 3.1f};
  for (const wqVector& axis : axes) {
    for (float angle : angles) {
      wqQuat q = AxisAngle(axis, angle);
      wqMat33 m = wqQuat_ToMat33(q);
      wqQuat back = wqQuat_FromMat33(m.ex, m.ey, m.ez);
      float sign = wqQuat_Dot(back, q) < 0 ? -1.0f : 1.0f;
      SCOPED_TRACE(angle);
      EXPECT_QUAT_NEAR(back, sign * q.x, sign * q.y, sign * q.z, sign * q.w, 2e-5f);
    }
  }
}

TEST(WqMathTest, TheFastArcTangentStaysWithinItsBound) {
  struct Case {
    float y, x, angle;
  } cases[] = {
      {1, 1, 1.5707963f - 1 / 1.28f},
      {0, -1, 3.14159274f},
      {-1, -1, -(3.14159274f - 1.5707963f + 1 / 1.28f)},
      {1, 0, 1.57079637f},
      {0, 0, 0},
      {-1, 0, -1.57079637f},
      {0.5f, 1, 0.5f / (1 + 0.28f * 0.25f)},
  };
  for (const Case& c : cases) EXPECT_NEAR(wqAtan2(c.y, c.x), c.angle, 1e-6f) << c.y << ", " << c.x;
  for (int i = -180; i <= 180; i++) {
    float a = float(i) * 3.14159265f / 180.0f;
    float y = 3 * std::sin(a), x = 3 * std::cos(a);
    EXPECT_NEAR(wqAtan2(y, x), std::atan2(y, x), 0.005f) << i << " degrees";
  }
}

TEST(WqMathTest, ThreeByThreeInverseAndSolves) {
  // A symmetric positive matrix and its product with the inverse.
  wqMat33 k = {wqVec(4, 1, 0.5f), wqVec(1, 3, -1), wqVec(0.5f, -1, 5)};
  wqMat33 p = wqMat33_MulMat(k, wqMat33_GetInverse(k));
  const wqVector* cols[] = {&p.ex, &p.ey, &p.ez};
  for (int c = 0; c < 3; c++) {
    SCOPED_TRACE(c);
    EXPECT_VEC3_NEAR(*cols[c], c == 0 ? 1 : 0, c == 1 ? 1 : 0, c == 2 ? 1 : 0, 1e-5f);
  }
  wqVector b = wqVec(1, -2, 3, 7);
  wqVector x = wqMat33_Solve33(k, b);
  EXPECT_VEC3_NEAR(wqMat33_Mul(k, x), 1, -2, 3, 1e-5f);
  EXPECT_EQ(x.w, x.z) << "the fourth lane repeats z";
  wqVector clean = wqMat33_Solve33Clean(k, b);
  EXPECT_VEC3_NEAR(clean, x.x, x.y, x.z, 0);
  EXPECT_EQ(clean.w, 0.0f);

  // Singular blocks (two static bodies, a degenerate geometry) give zeros, not infinities.
  wqMat33 flat = {wqVec(1, 2, 3), wqVec(2, 4, 6), wqVec(0, 1, 0)};
  wqMat33 inv = wqMat33_GetInverse(flat);
  EXPECT_VEC3_NEAR(inv.ex, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(inv.ey, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(inv.ez, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(wqMat33_Solve33(wqMat33_Zero(), b), 0, 0, 0, 0);
}

TEST(WqMathTest, TwoByTwoBlocksReadOnlyTheirSymmetricPart) {
  // [a c; c d] = [2 1; 1 3]; ey.x is ignored however it is set.
  wqMat33 k = {wqVec(2, 1, 9), wqVec(99, 3, 9), wqVec(9, 9, 9)};
  wqVector x = wqMat33_Solve22(k, wqVec(3, 5, 7));
  // 2x + y = 3, x + 3y = 5: x = 4/5, y = 7/5.
  EXPECT_VEC3_NEAR(x, 0.8f, 1.4f, 0, 1e-6f);
  EXPECT_EQ(x.w, 0.0f);
  wqMat33 inv = wqMat33_GetSymInverse22(k);
  // The inverse of [2 1; 1 3] is [3 -1; -1 2] / 5.
  EXPECT_VEC3_NEAR(inv.ex, 0.6f, -0.2f, 0, 1e-6f);
  EXPECT_VEC3_NEAR(inv.ey, -0.2f, 0.4f, 0, 1e-6f);
  EXPECT_VEC3_NEAR(inv.ez, 0, 0, 0, 0);
  EXPECT_VEC3_NEAR(wqMat33_Solve22(wqMat33_Zero(), wqVec(1, 1, 0)), 0, 0, 0, 0);
}

TEST(WqMathTest, ATransformAndItsInverseCancel) {
  wqTransform xf = {AxisAngle(wqVec(1, -2, 0.5f), 1.2f), wqVec(3, -4, 5)};
  wqTransformMatrix m = wqTransformMatrix_From(xf);
  wqTransformMatrix inv;
  EXPECT_EQ(wqTransform_Inverse(&inv, m), &inv);
  for (const wqVector& p : {wqVec(0, 0, 0), wqVec(1, 2, 3), wqVec(-7, 0.5f, 2)}) {
    wqVector there = wqTransformMatrix_Apply(m, p);
    EXPECT_VEC3_NEAR(wqTransformMatrix_Apply(inv, there), p.x, p.y, p.z, 1e-5f);
    // The inverse takes the point back the way the rotation's conjugate does.
    wqVector local = wqTransform_ApplyInverse(xf, there);
    EXPECT_VEC3_NEAR(wqTransformMatrix_Apply(inv, there), local.x, local.y, local.z, 1e-5f);
  }
}

}  // namespace

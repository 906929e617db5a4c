/*
 * Builds row-vector matrices: a point goes through as p·M, with translation in row 3. The view
 * matrix turns forward distance into z, and the projections copy z into w for the perspective
 * divide. Math_FovToTangents gives half-view tangents in the form both projections take.
 */
#include "core/math/math_projection.h"

#include <cmath>
#include <cstring>

#include "core/math/math_angles.h"
#include "core/math/math_vector.h"

void Mat44_FromScaledAxisOrigin(Mat44 out, const vec3_t origin, const vec3_t axis[3], float scale) {
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) out[i][j] = scale * axis[i][j];
    out[i][3] = 0.0f;
  }
  out[3][0] = origin[0];
  out[3][1] = origin[1];
  out[3][2] = origin[2];
  out[3][3] = 1.0f;
}

void Mat44_ViewFromOriginAxis(const vec3_t origin, const vec3_t axis[3], Mat44 out) {
  for (int i = 0; i < 3; i++) {
    out[i][0] = -axis[1][i];
    out[i][1] = axis[2][i];
    out[i][2] = axis[0][i];
    out[i][3] = 0.0f;
  }
  // View x is right, which is minus axis[1], so the minus of the translation cancels here and
  // stays in y and z.
  out[3][0] = Vec3_Dot(origin, axis[1]);
  out[3][1] = -Vec3_Dot(origin, axis[2]);
  out[3][2] = -Vec3_Dot(origin, axis[0]);
  out[3][3] = 1.0f;
}

void Mat44_ViewFromAxis(const vec3_t axis[3], Mat44 out) {
  const vec3_t zero = {0.0f, 0.0f, 0.0f};
  Mat44_ViewFromOriginAxis(zero, axis, out);
}

void Mat44_Perspective(float tanX, float tanY, float zNear, float zFar, Mat44 out) {
  std::memset(out, 0, sizeof(Mat44));
  out[0][0] = 1.0f / tanX;
  out[1][1] = 1.0f / tanY;
  // After the divide by w = z, depth is n(f - z) / (z(f - n)): 1 at z = n, 0 at z = f.
  out[2][2] = -zNear / (zFar - zNear);
  out[2][3] = 1.0f;
  out[3][2] = zNear * zFar / (zFar - zNear);
}

void Mat44_InfinitePerspective(float tanX, float tanY, float zNear, Mat44 out) {
  std::memset(out, 0, sizeof(Mat44));
  out[0][0] = 1.0f / tanX;
  out[1][1] = 1.0f / tanY;
  out[2][3] = 1.0f;
  // Depth is zNear / z: with zNear 4, a point at 8 gets 0.5.
  out[3][2] = zNear;
}

void Math_FovToTangents(float fov, float aspect, float* tanX, float* tanY) {
  float t = std::tan(fov * 0.5f * MATH_DEG2RAD) * 0.75f;
  float x = t * aspect;
  // Both tangents shrink by one factor to keep the aspect: 120 degrees at 16:9 gives 2.309 by
  // 1.299, cut to 1.732 by 0.974.
  if (x > MATH_MAX_TAN_FOV_X) {
    t = t * (MATH_MAX_TAN_FOV_X / x);
    x = MATH_MAX_TAN_FOV_X;
  }
  *tanX = x;
  *tanY = t;
}

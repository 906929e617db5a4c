/*
 * Converts rotations between quaternions, axis rows, angles and axis-angle pairs, and blends,
 * composes and applies them. AxisRows holds the quaternion-to-matrix formula and RowsToQuat its
 * inverse, while the public functions around them choose the length factor or unpack the matrix.
 * Angles go through HalfAnglesToQuat and its polynomial sine and cosine, then on to rows if those
 * are wanted. Functions that use the fixed factor 2 need a unit quaternion, since they do not
 * divide the length out.
 */
#include "core/math/math_quat.h"

#include <cmath>

#include "core/math/math_angles.h"
#include "core/math/math_vector.h"

static float Quat_Dot(const quat_t a, const quat_t b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

static void Quat_Set(quat_t out, float x, float y, float z, float w) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

// The axis must have unit length for the result to be a unit quaternion.
void Quat_FromAxisAngle(float radians, const vec3_t axis, quat_t out) {
  float half = radians * 0.5f;
  float s = std::sin(half);
  Quat_Set(out, s * axis[0], s * axis[1], s * axis[2], std::cos(half));
}

void Quat_Conjugate(const quat_t q, quat_t out) { Quat_Set(out, -q[0], -q[1], -q[2], q[3]); }

// Applied through Math_QuatTransformVec3, the product turns by a first and then by b. The four
// locals are finished before the store, so out may be a or b.
void Quat_Multiply(const quat_t a, const quat_t b, quat_t out) {
  const float x = b[3] * a[0] + b[0] * a[3] + b[1] * a[2] - b[2] * a[1];
  const float y = b[3] * a[1] - b[0] * a[2] + b[1] * a[3] + b[2] * a[0];
  const float z = b[3] * a[2] + b[0] * a[1] - b[1] * a[0] + b[2] * a[3];
  const float w = b[3] * a[3] - b[0] * a[0] - b[1] * a[1] - b[2] * a[2];
  Quat_Set(out, x, y, z, w);
}

float Quat_Normalize(quat_t q) {
  float length = std::sqrt(Quat_Dot(q, q));
  // Callers can test the returned 0 to learn that there was no direction to normalize, as
  // Quat_FromTwoVectors does.
  if (length != 0.0f) {
    for (int i = 0; i < 4; i++) q[i] = q[i] / length;
  }
  return length;
}

void Quat_Lerp(const quat_t a, const quat_t b, float t, quat_t out) {
  // q and -q are the same rotation, so a negative dot product flips b to blend along the shorter
  // arc; at t = 1 the result is then -b.
  if (Quat_Dot(a, b) >= 0.0f) {
    for (int i = 0; i < 4; i++) out[i] = a[i] + (b[i] - a[i]) * t;
  } else {
    for (int i = 0; i < 4; i++) out[i] = a[i] + (-b[i] - a[i]) * t;
  }
}

void Quat_LerpNormalized(const quat_t a, const quat_t b, float t, quat_t out) {
  float wa = 1.0f - t;
  float wb = Quat_Dot(a, b) >= 0.0f ? t : -t;
  for (int i = 0; i < 4; i++) out[i] = wa * a[i] + wb * b[i];
  Quat_Normalize(out);
}

// Close quaternions blend linearly; the division by sin θ is dropped since the result is
// normalized anyway.
void Quat_Slerp(const quat_t a, const quat_t b, float t, quat_t out) {
  // For unit inputs this is the cosine of the angle between the quaternions; its sign goes into
  // b's weight so that c is never negative.
  float d = Quat_Dot(a, b);
  float sign = d >= 0.0f ? 1.0f : -1.0f;
  float c = sign * d;
  float wa;
  float wb;
  // This branch also keeps acos away from a c that rounding has pushed just above 1.
  if (c > 0.95f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    float theta = std::acos(c);
    wa = std::sin(theta - t * theta);
    wb = std::sin(t * theta);
  }
  float sb = sign * wb;
  for (int i = 0; i < 4; i++) out[i] = wa * a[i] + sb * b[i];
  Quat_Normalize(out);
}

// Opposite vectors leave no half-way axis (the sum is the zero quaternion): they get the half
// turn about a perpendicular of `from` instead.
void Quat_FromTwoVectors(const vec3_t from, const vec3_t to, quat_t out) {
  vec3_t axis;
  Vec3_Cross(from, to, axis);
  // With θ between the vectors, the cross product has length |from||to| sin θ and w is
  // |from||to|(1 + cos θ), so normalizing yields sin θ/2 and cos θ/2 without any trigonometry.
  // Inputs need not be unit: at 90 degrees with unit vectors both parts are 1 and become 0.7071.
  float w = std::sqrt(Vec3_LengthSquared(from) * Vec3_LengthSquared(to)) + Vec3_Dot(from, to);
  Quat_Set(out, axis[0], axis[1], axis[2], w);
  // A zero vector in either place also gives length 0 and goes on to the fallback.
  if (Quat_Normalize(out) != 0.0f) return;
  vec3_t unit;
  Vec3_Copy(from, unit);
  Math_NormalizeVec3(unit);
  Vec3_PerpendicularUnit(unit, axis);
  Quat_Set(out, axis[0], axis[1], axis[2], 0.0f);
}

void Quat_ToAxisAngle(const quat_t q, float* radians, vec3_t axis) {
  // For a unit quaternion this is the sine of the half angle and q[3] its cosine; their ratio is
  // unchanged by q's length.
  float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  if (std::fabs(static_cast<double>(length)) > 1e-6) {
    Vec3_Set(axis, q[0] / length, q[1] / length, q[2] / length);
    *radians = 2.0f * Math_FastAtan2(length, q[3]);
  } else {
    // The axis is zero here, not unit, so callers must not rely on its length when the angle is 0.
    Vec3_Set(axis, 0.0f, 0.0f, 0.0f);
    *radians = 0.0f;
  }
}

// The rotation rows with the factor s, 2 for a unit quaternion.
static void AxisRows(const quat_t q, float s, Mat33 out) {
  float x = q[0];
  float y = q[1];
  float z = q[2];
  float w = q[3];
  out[0][0] = 1.0f - s * (y * y + z * z);
  out[0][1] = s * (x * y + w * z);
  out[0][2] = s * (x * z - w * y);
  out[1][0] = s * (x * y - w * z);
  out[1][1] = 1.0f - s * (x * x + z * z);
  out[1][2] = s * (y * z + w * x);
  out[2][0] = s * (x * z + w * y);
  out[2][1] = s * (y * z - w * x);
  out[2][2] = 1.0f - s * (x * x + y * y);
}

// The factor cancels q's squared length: (0, 0, 2, 2) has s = 0.25 and gives the quarter-turn
// rows, forward (0, 1, 0). A zero quaternion would divide by 0.
void Quat_ToAxis(const quat_t q, Mat33 out) { AxisRows(q, 2.0f / Quat_Dot(q, q), out); }

void Quat_UnitToAxis(const quat_t q, Mat33 out) { AxisRows(q, 2.0f, out); }

// Row 0 of Quat_UnitToAxis without computing the other two rows.
void Quat_ToForward(const quat_t q, vec3_t out) {
  float x = q[0];
  float y = q[1];
  float z = q[2];
  float w = q[3];
  Vec3_Set(out, 1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y));
}

void Quat_ToAngles(const quat_t q, vec3_t angles) {
  Mat33 axis;
  Quat_UnitToAxis(q, axis);
  Math_AxisToAngles(axis, angles);
}

// Gives v times the rows of Quat_UnitToAxis, written as v plus twice a correction. out is stored
// last, so it may be v.
void Math_QuatTransformVec3(const quat_t q, const vec3_t v, vec3_t out) {
  float x = q[0];
  float y = q[1];
  float z = q[2];
  float w = q[3];
  float dx = (-z * z - y * y) * v[0] + (x * y - w * z) * v[1] + (w * y + x * z) * v[2];
  float dy = (w * z + x * y) * v[0] + (-z * z - x * x) * v[1] + (y * z - w * x) * v[2];
  float dz = (x * z - w * y) * v[0] + (y * z + w * x) * v[1] + (-y * y - x * x) * v[2];
  Vec3_Set(out, v[0] + 2.0f * dx, v[1] + 2.0f * dy, v[2] + 2.0f * dz);
}

void Quat_RotatePointAroundOrigin(const vec3_t point, const quat_t q, const vec3_t origin, vec3_t out) {
  vec3_t local;
  Vec3_Sub(point, origin, local);
  vec3_t turned;
  Math_QuatTransformVec3(q, local, turned);
  Vec3_Add(origin, turned, out);
}

// Each candidate is 4·q_k·q for one component k (w, z, x, y in turn); the first whose squared
// length reaches 1 (|q_k| ≥ 0.25) is well conditioned.
static void RowsToQuat(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22, quat_t out) {
  // The rows must be orthonormal and unscaled for these sums to hold. The identity gives (0, 0, 0,
  // 4) in the first candidate, length 4, and is accepted; a half turn about z gives all zeros
  // there and is taken from the second, (0, 0, 4, 0).
  const float candidates[3][4] = {
      {m12 - m21, m20 - m02, m01 - m10, m00 + m11 + m22 + 1.0f},
      {m02 + m20, m21 + m12, m22 - m11 - m00 + 1.0f, m01 - m10},
      {m00 - m11 - m22 + 1.0f, m01 + m10, m02 + m20, m12 - m21},
  };
  for (const float* c : candidates) {
    Quat_Set(out, c[0], c[1], c[2], c[3]);
    if (Quat_Dot(out, out) >= 1.0f) {
      Quat_Normalize(out);
      return;
    }
  }
  // No test is needed: w, z and x are all below 0.25 in size here, so y² of a unit quaternion
  // exceeds 1 - 3/16 and |y| is above 0.9.
  Quat_Set(out, m01 + m10, m11 - m00 - m22 + 1.0f, m21 + m12, m20 - m02);
  Quat_Normalize(out);
}

void Math_AxisToQuat(const Mat33 m, quat_t out) {
  RowsToQuat(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2], out);
}

// Reads only the upper 3x3 part; translation and the last column play no role, but a scale in the
// rows would spoil the result.
void Mat44_ToQuat(const Mat44 m, quat_t out) {
  RowsToQuat(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2], out);
}

// cos h from a polynomial for sin(2πx), x folded into [-0.25, 0.25]; the same bits on every
// processor, unlike a library sine.
static float PolyCos(float h) {
  float t = -std::fabs(h) * 0.15915494f;
  // The rounding picks a whole turn, and the absolute value mirrors the rest into a quarter turn
  // either side of 0. For h = 0, x is 0.25 and the sine is 1; for h = π, x is -0.25 and it is -1.
  float x = std::fabs(std::nearbyint(t + 0.49999988f) - t - 0.5f) - 0.25f;
  float x2 = x * x;
  float p = 39.71066f;
  p = p * x2 - 76.57496f;
  p = p * x2 + 81.60223f;
  p = p * x2 - 41.341675f;
  p = p * x2 + 6.283185f;
  return p * x;
}

// 4.712389 is 3π/2, and cos(h + 3π/2) = sin h.
static float PolySin(float h) { return PolyCos(h + 4.712389f); }

// Half angles in radians: yaw about z, then pitch about y, then roll about x.
static void HalfAnglesToQuat(float pitch, float roll, float yaw, quat_t out) {
  float cp = PolyCos(pitch);
  float sp = PolySin(pitch);
  float cr = PolyCos(roll);
  float sr = PolySin(roll);
  float cy = PolyCos(yaw);
  float sy = PolySin(yaw);
  Quat_Set(out, sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy,
           cr * cp * cy + sr * sp * sy);
}

void Math_AnglesToQuat(const vec3_t angles, quat_t out) {
  HalfAnglesToQuat(angles[PITCH] * MATH_DEG2RAD * 0.5f, angles[ROLL] * MATH_DEG2RAD * 0.5f,
                   angles[YAW] * MATH_DEG2RAD * 0.5f, out);
}

void Math_AnglesToUnitQuat(const vec3_t angles, quat_t out) {
  Math_AnglesToQuat(angles, out);
  Quat_Normalize(out);
}

// The quaternion is not normalized first, so the rows carry the polynomial's small length error.
void Math_AnglesToAxis(const vec3_t angles, Mat33 axis) {
  quat_t q;
  Math_AnglesToQuat(angles, q);
  Quat_UnitToAxis(q, axis);
}

void Math_AnglesRadToAxis(const vec3_t radians, Mat33 axis) {
  quat_t q;
  HalfAnglesToQuat(radians[PITCH] * 0.5f, radians[ROLL] * 0.5f, radians[YAW] * 0.5f, q);
  Quat_UnitToAxis(q, axis);
}

float Quat2D_ToYaw(const float* zw) {
  float z = zw[0];
  float w = zw[1];
  // Dividing by the squared length lets the pair have any nonzero length: {1, 1} gives s = 1, y =
  // 1, x = 0, a yaw of 90 degrees.
  float s = 2.0f / (z * z + w * w);
  float y = z * w * s;
  float x = 1.0f - s * (z * z);
  return Math_RadToDegD(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

void Math_TransformPointQuatTrans(const vec3_t point, const QuatTrans* transform, vec3_t out) {
  Mat33 rows;
  // The stored scale is the length factor of the rotation, not a size: whoever changes quat must
  // refresh it, or the rows stop being a rotation.
  AxisRows(transform->quat, transform->scale, rows);
  float r[3];
  for (int j = 0; j < 3; j++)
    r[j] = point[0] * rows[0][j] + point[1] * rows[1][j] + point[2] * rows[2][j] + transform->trans[j];
  Vec3_Copy(r, out);
}

/*
 * Lengths, normalization, rotation, projection and perpendicular bases for small float vectors.
 * The normalizers return the former length and guard against dividing by zero, so callers can
 * detect a degenerate input from the result. The basis builders work by removing from a vector its
 * part along the given direction, which must have unit length.
 */
#include "core/math/math_vector.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_random.h"

float Vec3_Length(const vec3_t v) { return std::sqrt(Vec3_LengthSquared(v)); }

void Vec3_Cross(const vec3_t a, const vec3_t b, vec3_t out) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  Vec3_Set(out, x, y, z);
}

float Math_FastInvSqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  // Shifting the bits halves the exponent and the subtraction negates it, giving a first guess for
  // positive x. For x = 1 the guess is about 0.9662, and the Newton step brings it to about
  // 0.9983.
  bits = 0x5f3759dfu - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, sizeof(y));
  return y * (1.5f - 0.5f * x * y * y);
}

float Math_NormalizeVec3(vec3_t v) {
  float length = Vec3_Length(v);
  float divisor = length == 0.0f ? 1.0f : length;
  v[0] = v[0] / divisor;
  v[1] = v[1] / divisor;
  v[2] = v[2] / divisor;
  return length;
}

// Multiplies by one reciprocal where Math_NormalizeVec3 divides each component, so the two can
// differ in the last bits.
float Vec3NormalizeTo(const vec3_t v, vec3_t out) {
  const float length = Vec3_Length(v);
  // A length not above 0 (zero, or NaN) leaves the vector as it is.
  const float scale = 1.0f / (length > 0.0f ? length : 1.0f);
  out[0] = v[0] * scale;
  out[1] = v[1] * scale;
  out[2] = v[2] * scale;
  return length;
}

float Vec2_NormalizeTo(const vec2_t v, vec2_t out) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  float divisor = length == 0.0f ? 1.0f : length;
  out[0] = v[0] / divisor;
  out[1] = v[1] / divisor;
  return length;
}

float Vec2_Normalize(vec2_t v) { return Vec2_NormalizeTo(v, v); }

float Vec2_DistanceSquared(const vec2_t a, const vec2_t b) {
  float dx = a[0] - b[0];
  float dy = a[1] - b[1];
  return dx * dx + dy * dy;
}

float Vec2_Distance(const vec2_t a, const vec2_t b) { return std::sqrt(Vec2_DistanceSquared(a, b)); }

int32_t Com_CompareU16(const void* a, const void* b) {
  uint16_t x = *static_cast<const uint16_t*>(a);
  uint16_t y = *static_cast<const uint16_t*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void Vec2_Rotate(const vec2_t v, float radians, vec2_t out) {
  float c = std::cos(radians);
  float s = std::sin(radians);
  // Both results are computed before either store because Vec2_RotateDegrees passes one array as
  // input and output. Positive angles turn +x toward +y.
  float x = c * v[0] - s * v[1];
  float y = s * v[0] + c * v[1];
  out[0] = x;
  out[1] = y;
}

void Vec2_RotateDegrees(vec2_t v, float degrees) { Vec2_Rotate(v, degrees * MATH_DEG2RAD, v); }

float Vec3_NormalizeByMax(const vec3_t v, vec3_t out) {
  // Signs count: (2, 4, 1) gives (0.5, 1, 0.25) and 4, while (-1, -2, -4) has maximum -1 and gives
  // (1, 2, 4).
  float m = v[0];
  if (v[1] > m) m = v[1];
  if (v[2] > m) m = v[2];
  if (m == 0.0f) {
    Vec3_Set(out, 1.0f, 1.0f, 1.0f);
    return 0.0f;
  }
  Vec3_Set(out, v[0] / m, v[1] / m, v[2] / m);
  return m;
}

void Vec3_PerpendicularUnit(const vec3_t v, vec3_t out) {
  float sq[3] = {v[0] * v[0], v[1] * v[1], v[2] * v[2]};
  // The smallest square of a unit vector is at most 1/3, so the axis minus its part along v keeps
  // a length of at least 0.816 and normalizes well. Ties keep the lower index: (0, 0, 1) takes x
  // and gives (1, 0, 0).
  int k = sq[1] < sq[0] ? 1 : 0;
  if (sq[2] < sq[k]) k = 2;
  float vk = v[k];
  vec3_t p = {-vk * v[0], -vk * v[1], -vk * v[2]};
  p[k] = 1.0f - vk * v[k];
  Math_NormalizeVec3(p);
  Vec3_Copy(p, out);
}

void Vec3_Perpendicular(const vec3_t v, vec3_t out1, vec3_t out2) {
  // out2 must come first, as out1 is built from it; v is read again afterwards, so out2 must not
  // share its storage.
  Vec3_PerpendicularUnit(v, out2);
  Vec3_Cross(out2, v, out1);
}

void Math_ProjectVectorOntoPlane(const vec3_t v, const vec3_t normal, vec3_t out) {
  float d = Vec3_Dot(v, normal);
  Vec3_MA(v, -d, normal, out);
}

float Math_ProjectPointOnLine(const vec3_t point, const vec3_t origin, const vec3_t dir, vec3_t out) {
  vec3_t d;
  Vec3_Sub(point, origin, d);
  // t is not clamped: a point behind the origin gives a negative t and a result on the line's
  // backward extension.
  float t = Vec3_Dot(d, dir);
  Vec3_MA(origin, t, dir, out);
  return t;
}

void Math_ProjectPointOnLine(const vec3_t point, const vec3_t origin, const vec3_t dir, vec3_t out, float* t) {
  *t = Math_ProjectPointOnLine(point, origin, dir, out);
}

void Math_RandomPerpendicularBasis(const vec3_t normal, vec3_t out1, vec3_t out2) {
  vec3_t q = {-normal[2], normal[0], -normal[1]};
  float d = Vec3_Dot(normal, q);
  vec3_t p;
  Vec3_MA(q, -d, normal, p);
  // The angle comes from std::rand, so the state behind Math_GetRandomSeed does not advance.
  Math_RotatePointAroundVector(out1, normal, p, Math_RandomUnit() * 360.0f);
  // Removing the normal's part shortened p, so the length has to be restored before the cross
  // product can give a unit out2.
  Math_NormalizeVec3(out1);
  Vec3_Cross(normal, out1, out2);
}

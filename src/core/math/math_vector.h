#pragma once
// Vector helpers over caller-owned f32 arrays. Outputs may alias inputs only where marked
// "in place"; the small inline helpers below evaluate left to right, so callers on the server
// and in client prediction get the same bits.

#include <cstdint>

#include "core/math/math_types.h"

inline float Vec3_Dot(const vec3_t a, const vec3_t b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Vec3_LengthSquared(const vec3_t v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
inline float Vec3_DistanceSquared(const vec3_t a, const vec3_t b) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}
inline void Vec3_Copy(const vec3_t v, vec3_t out) {
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[2];
}
inline void Vec3_Set(vec3_t out, float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
inline void Vec3_Add(const vec3_t a, const vec3_t b, vec3_t out) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
  out[2] = a[2] + b[2];
}
inline void Vec3_Sub(const vec3_t a, const vec3_t b, vec3_t out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
inline void Vec3_Scale(const vec3_t v, float s, vec3_t out) {
  out[0] = v[0] * s;
  out[1] = v[1] * s;
  out[2] = v[2] * s;
}
// out = v + s·d
inline void Vec3_MA(const vec3_t v, float s, const vec3_t d, vec3_t out) {
  out[0] = v[0] + s * d[0];
  out[1] = v[1] + s * d[1];
  out[2] = v[2] + s * d[2];
}
float Vec3_Length(const vec3_t v);
// out = a × b.
void Vec3_Cross(const vec3_t a, const vec3_t b, vec3_t out);

// v (in place) divided by its former length, which is returned; a zero vector stays zero.
float Math_NormalizeVec3(vec3_t v);
// The game's approximate 1/sqrt(x): the 0x5F3759DF guess and one Newton step.
float Math_FastInvSqrt(float x);
// out = v / |v| (a zero vector is divided by 1); returns |v|.
float Vec3NormalizeTo(const vec3_t v, vec3_t out);
float Vec2_Normalize(vec2_t v);
float Vec2_NormalizeTo(const vec2_t v, vec2_t out);
float Vec2_Distance(const vec2_t a, const vec2_t b);
float Vec2_DistanceSquared(const vec2_t a, const vec2_t b);
// qsort comparison of two u16 values: -1, 0 or 1.
int32_t Com_CompareU16(const void* a, const void* b);
void Vec2_Rotate(const vec2_t v, float radians, vec2_t out);
void Vec2_RotateDegrees(vec2_t v, float degrees);
// m = the signed largest component; out = v / m, or (1, 1, 1) when m is 0.
float Vec3_NormalizeByMax(const vec3_t v, vec3_t out);
// A unit vector perpendicular to the unit vector v, built from the axis v points least along.
void Vec3_PerpendicularUnit(const vec3_t v, vec3_t out);
// out2 = Vec3_PerpendicularUnit(v), out1 = out2 × v.
void Vec3_Perpendicular(const vec3_t v, vec3_t out1, vec3_t out2);
void Math_ProjectVectorOntoPlane(const vec3_t v, const vec3_t normal, vec3_t out);
// Returns (or stores through t) the parameter of the projection along the unit direction.
float Math_ProjectPointOnLine(const vec3_t point, const vec3_t origin, const vec3_t dir, vec3_t out);
void Math_ProjectPointOnLine(const vec3_t point, const vec3_t origin, const vec3_t dir, vec3_t out, float* t);
// Two unit vectors completing n to a basis, turned about n by a random angle (C library draw).
void Math_RandomPerpendicularBasis(const vec3_t normal, vec3_t out1, vec3_t out2);

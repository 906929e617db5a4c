/*
 * Converts between angle triples, direction vectors and axes, with a few helpers for slopes,
 * angular velocity and leaning. The functions keep no state and write results through their output
 * arrays. Direction-to-angle conversions go through AtanDegrees, so they share its rounding, and
 * the pitch is negated there because positive pitch looks down. Flattening and leaning build on
 * Math_AngleVectors.
 */
#include "core/math/math_angles.h"

#include <cmath>

#include "core/math/math_vector.h"

float Math_RadToDegD(double radians) { return static_cast<float>(radians * static_cast<double>(MATH_RAD2DEG)); }

static float AtanDegrees(float y, float x) {
  return Math_RadToDegD(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float Math_AngleDelta(float a, float b) {
  float x = (a - b) * (1.0f / 360.0f);
  // Subtracts the nearest whole number of turns. For 350 and 10, x is 0.944, one turn comes off
  // and the result is -20; a difference of exactly 180 gives -180.
  return (x - std::floor(x + 0.5f)) * 360.0f;
}

void Math_AnglesDelta(const vec3_t a, const vec3_t b, vec3_t out) {
  out[0] = Math_AngleDelta(a[0], b[0]);
  out[1] = Math_AngleDelta(a[1], b[1]);
  out[2] = Math_AngleDelta(a[2], b[2]);
}

void Math_AngleVectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up) {
  float yaw = angles[YAW] * MATH_DEG2RAD;
  float sy = std::sin(yaw);
  float cy = std::cos(yaw);
  float pitch = angles[PITCH] * MATH_DEG2RAD;
  float sp = std::sin(pitch);
  float cp = std::cos(pitch);
  // Forward does not depend on roll, so a caller wanting only forward skips the roll's sine and
  // cosine. It is written before the roll is read, so it must not share storage with angles when
  // right or up is also requested.
  if (forward) Vec3_Set(forward, cp * cy, cp * sy, -sp);
  if (!right && !up) return;
  float roll = angles[ROLL] * MATH_DEG2RAD;
  float sr = std::sin(roll);
  float cr = std::cos(roll);
  // At zero angles this is (0, -1, 0): right points along -y, the opposite of the left row in an
  // axis.
  if (right) Vec3_Set(right, -sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp);
  if (up) Vec3_Set(up, cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

// Both conversions share the vertical case and differ only in wrapping negative angles.
static void VectorToAngles(const vec3_t v, vec3_t angles, bool wrap) {
  float yaw;
  float pitch;
  // Straight up gives 270 wrapped or -90 signed. The zero vector also comes here and yields pitch
  // 90, because -0.0 >= 0 holds.
  if (v[0] == 0.0f && v[1] == 0.0f) {
    yaw = 0.0f;
    if (wrap)
      pitch = -v[2] >= 0.0f ? 90.0f : 270.0f;
    else
      pitch = -v[2] >= 0.0f ? 90.0f : -90.0f;
  } else {
    yaw = AtanDegrees(v[1], v[0]);
    float flat = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    // The vector (1, 0, 1) points upwards and gives -45, which wrapping turns into 315.
    pitch = -AtanDegrees(v[2], flat);
    if (wrap) {
      if (yaw < 0.0f) yaw += 360.0f;
      if (pitch < 0.0f) pitch += 360.0f;
    }
  }
  Vec3_Set(angles, pitch, yaw, 0.0f);
}

void Math_VectorToAngles(const vec3_t v, vec3_t angles) { VectorToAngles(v, angles, true); }

void Math_VectorToAnglesSigned(const vec3_t v, vec3_t angles) { VectorToAngles(v, angles, false); }

float Math_VectorToPitch(const vec3_t v) {
  vec3_t angles;
  Math_VectorToAngles(v, angles);
  return angles[PITCH];
}

float Math_VectorToYaw(const vec3_t v) {
  // Without this test, a negative zero in x would make the arc tangent return 180 degrees for a
  // vertical vector.
  if (v[0] == 0.0f && v[1] == 0.0f) return 0.0f;
  float yaw = AtanDegrees(v[1], v[0]);
  if (yaw < 0.0f) yaw += 360.0f;
  return yaw;
}

float Math_VectorToYawSigned(const vec3_t v) {
  if (v[0] == 0.0f && v[1] == 0.0f) return 0.0f;
  return AtanDegrees(v[1], v[0]);
}

void Math_YawToAxis2D(float yaw, vec2_t forward, vec2_t right) {
  float a = yaw * MATH_DEG2RAD;
  float c = std::cos(a);
  float s = std::sin(a);
  if (forward) {
    forward[0] = c;
    forward[1] = s;
  }
  if (right) {
    // The same right vector that Math_AngleVectors gives for zero pitch and roll.
    right[0] = s;
    right[1] = -c;
  }
}

void Math_YawToAxis(float yaw, vec3_t forward, vec3_t right) {
  float a = yaw * MATH_DEG2RAD;
  float c = std::cos(a);
  float s = std::sin(a);
  if (forward) Vec3_Set(forward, c, s, 0.0f);
  if (right) Vec3_Set(right, s, -c, 0.0f);
}

void Math_YawToAxisMatrix(float yaw, vec3_t axis[3]) {
  float a = yaw * MATH_DEG2RAD;
  float c = std::cos(a);
  float s = std::sin(a);
  Vec3_Set(axis[0], c, s, 0.0f);
  // The second row is left, so its signs are opposite to the right vector of Math_YawToAxis.
  Vec3_Set(axis[1], -s, c, 0.0f);
  Vec3_Set(axis[2], 0.0f, 0.0f, 1.0f);
}

// The roll is read off the left row after undoing the yaw and then the pitch.
void Math_AxisToAngles(const vec3_t axis[3], vec3_t angles) {
  vec3_t fromForward;
  Math_VectorToAngles(axis[0], fromForward);
  float pitch = fromForward[PITCH];
  float yaw = fromForward[YAW];
  const float* left = axis[1];

  // Rotates left about z by the negative yaw; t and u are its new x and y.
  float a = yaw * -MATH_DEG2RAD;
  float ca = std::cos(a);
  float sa = std::sin(a);
  float t = ca * left[0] - sa * left[1];
  float u = left[1] * ca + sa * left[0];

  // Undoes the pitch in the x-z plane. For an orthonormal axis, v is then about 0, u is the cosine
  // of the roll and w its sine.
  float b = pitch * -MATH_DEG2RAD;
  float cb = std::cos(b);
  float sb = std::sin(b);
  float v = left[2] * sb + t * cb;
  float w = left[2] * cb - t * sb;

  float r;
  if (u == 0.0f && v == 0.0f)
    r = -w >= 0.0f ? 90.0f : -90.0f;
  else
    r = -AtanDegrees(w, std::sqrt(u * u + v * v));

  float roll;
  // r covers only -90 to 90, so the sign of u picks the half turn. With w = 0.5, r is -30: a
  // positive u gives roll 30, a negative one 150.
  if (u >= 0.0f)
    roll = -r;
  else
    roll = r < 0.0f ? r + 180.0f : r - 180.0f;
  Vec3_Set(angles, pitch, yaw, roll);
}

void Math_FlattenAnglesToPlane(const vec3_t angles, const vec3_t normal, vec3_t out) {
  vec3_t forward;
  Math_AngleVectors(angles, forward, nullptr, nullptr);
  vec3_t flat;
  // Only the direction survives the projection: the input's roll is dropped and the output's is 0.
  Math_ProjectVectorOntoPlane(forward, normal, flat);
  Math_VectorToAngles(flat, out);
}

float Math_PitchOnSlope(float yaw, const vec3_t normal) {
  // A vertical surface would divide by zero; 270 is straight up in wrapped angles.
  if (normal[2] == 0.0f) return 270.0f;
  float a = yaw * MATH_DEG2RAD;
  // How far the normal leans along the heading. Normal (0.6, 0, 0.8) at yaw 0 gives 0.75, about
  // 36.9 degrees, downhill; an uphill result is negative and is not wrapped.
  float along = std::cos(a) * normal[0] + std::sin(a) * normal[1];
  return std::atan(along / normal[2]) * 180.0f / MATH_PI;
}

void Math_AngleRatesToAngularVelocity(const vec3_t rates, const vec3_t angles, vec3_t out) {
  float p = rates[PITCH] * MATH_DEG2RAD;
  float y = rates[YAW] * MATH_DEG2RAD;
  float r = rates[ROLL] * MATH_DEG2RAD;
  float pitch = angles[PITCH] * MATH_DEG2RAD;
  float yaw = angles[YAW] * MATH_DEG2RAD;
  float sp = std::sin(pitch);
  float cp = std::cos(pitch);
  float sy = std::sin(yaw);
  float cy = std::cos(yaw);
  // Sums three spins: yaw about z, pitch about the yawed left vector (-sy, cy, 0) and roll about
  // forward.
  Vec3_Set(out, r * cy * cp - sy * p, r * sy * cp + cy * p, y - sp * r);
}

// A cosine a hair beyond ±1 from rounding is taken as ±1 rather than giving NaN.
float Math_AcosClamped(float x) {
  if (x > 1.0f) x = 1.0f;
  if (x < -1.0f) x = -1.0f;
  float a = static_cast<float>(std::acos(static_cast<double>(x)));
  return a > MATH_PI ? MATH_PI : a;
}

float Math_FastAtan2(float y, float x) {
  // The small addend keeps the denominators nonzero when both inputs are 0; that case returns
  // about π/2.
  float ay = std::fabs(y) + 1e-10f;
  float r;
  float base;
  if (x >= 0.0f) {
    r = (x - ay) / (x + ay);
    base = 0.7853982f;
  } else {
    r = (x + ay) / (ay - x);
    base = 2.3561945f;
  }
  // r runs from 1 to -1 across each quadrant and is 0 on its diagonal, where the result is exactly
  // base. For y = 0 and positive x, r is about 1 and the terms cancel to nearly 0.
  float angle = base + (0.1963f * r * r - 0.9817f) * r;
  return y < 0.0f ? -angle : angle;
}

void Math_AddLeanToPosition(vec3_t point, float yaw, float lean, float rollScale, float distance) {
  if (lean == 0.0f) return;
  // Eases out towards full lean: 0.5 gives 0.75, 1 gives 1, and the sign is kept.
  const float s = (2.0f - std::fabs(lean)) * lean;
  const vec3_t angles = {0.0f, yaw, s * rollScale};
  vec3_t right;
  Math_AngleVectors(angles, nullptr, right, nullptr);
  // The rolled right vector also has a z part, so with a small positive roll scale and a positive
  // distance the point drops slightly whichever way the lean goes.
  Vec3_MA(point, s * distance, right, point);
}

#pragma once
// Angle triples {pitch, yaw, roll} in degrees (yaw counter-clockwise about +z from +x, positive
// pitch looks down) and axes {forward, left, up}.

#include "core/math/math_types.h"

enum { PITCH = 0, YAW = 1, ROLL = 2 };

// The f32 nearest π/180. Degrees from radians use 57.295776, one f32 step below the nearest
// value of 180/π: server and clients must agree on it to the bit.
constexpr float MATH_DEG2RAD = 0.017453292f;
constexpr float MATH_RAD2DEG = 57.295776f;
constexpr float MATH_PI = 3.1415927f;

// Radians from a double-precision arc function to f32 degrees: the product is taken in double.
float Math_RadToDegD(double radians);

// (a - b) brought into [-180, 180).
float Math_AngleDelta(float a, float b);
void Math_AnglesDelta(const vec3_t a, const vec3_t b, vec3_t out);
// Any output may be null.
void Math_AngleVectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up);
// Pitch and yaw in [0, 360), roll 0.
void Math_VectorToAngles(const vec3_t v, vec3_t angles);
// Yaw in (-180, 180], pitch in [-90, 90], roll 0.
void Math_VectorToAnglesSigned(const vec3_t v, vec3_t angles);
float Math_VectorToPitch(const vec3_t v);
float Math_VectorToYaw(const vec3_t v);
float Math_VectorToYawSigned(const vec3_t v);
// An approximate angle of (x, y) in radians, from a cubic instead of the arc tangent.
float Math_FastAtan2(float y, float x);
// Either output may be null.
void Math_YawToAxis2D(float yaw, vec2_t forward, vec2_t right);
void Math_YawToAxis(float yaw, vec3_t forward, vec3_t right);
void Math_YawToAxisMatrix(float yaw, vec3_t axis[3]);
void Math_AxisToAngles(const vec3_t axis[3], vec3_t angles);
void Math_FlattenAnglesToPlane(const vec3_t angles, const vec3_t normal, vec3_t out);
float Math_PitchOnSlope(float yaw, const vec3_t normal);
// Rates and angles in degrees; the angular velocity in radians.
void Math_AngleRatesToAngularVelocity(const vec3_t rates, const vec3_t angles, vec3_t out);
float Math_AcosClamped(float x);
// Moves the point sideways by a lean: s = (2 - |lean|) * lean, the point goes s * distance
// along the right vector of (0, yaw, s * rollScale).
void Math_AddLeanToPosition(vec3_t point, float yaw, float lean, float rollScale, float distance);

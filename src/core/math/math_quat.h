#pragma once
// Quaternions {x, y, z, w}. A unit quaternion's axis rows are those of the rotation v·R, so the
// quaternion of yaw a about +z, (0, 0, sin a/2, cos a/2), has forward (cos a, sin a, 0).

#include "core/math/math_types.h"

void Quat_FromAxisAngle(float radians, const vec3_t axis, quat_t out);
void Quat_Conjugate(const quat_t q, quat_t out);
// out = b * a, the Hamilton product with b on the left.
void Quat_Multiply(const quat_t a, const quat_t b, quat_t out);
// q (in place) divided by its former length, which is returned; a zero quaternion is kept.
float Quat_Normalize(quat_t q);
// Not normalized; takes the short way.
void Quat_Lerp(const quat_t a, const quat_t b, float t, quat_t out);
void Quat_LerpNormalized(const quat_t a, const quat_t b, float t, quat_t out);
void Quat_Slerp(const quat_t a, const quat_t b, float t, quat_t out);
void Quat_FromTwoVectors(const vec3_t from, const vec3_t to, quat_t out);
void Quat_ToAxisAngle(const quat_t q, float* radians, vec3_t axis);
// Any length; scaled by 2 / |q|².
void Quat_ToAxis(const quat_t q, Mat33 out);
void Quat_UnitToAxis(const quat_t q, Mat33 out);
void Quat_ToForward(const quat_t q, vec3_t out);
void Quat_ToAngles(const quat_t q, vec3_t angles);
void Math_QuatTransformVec3(const quat_t q, const vec3_t v, vec3_t out);
void Quat_RotatePointAroundOrigin(const vec3_t point, const quat_t q, const vec3_t origin, vec3_t out);
void Math_AxisToQuat(const Mat33 m, quat_t out);
void Mat44_ToQuat(const Mat44 m, quat_t out);
// From degrees through a polynomial sine and cosine; close to, not exactly, unit length.
void Math_AnglesToQuat(const vec3_t angles, quat_t out);
void Math_AnglesToUnitQuat(const vec3_t angles, quat_t out);
void Math_AnglesToAxis(const vec3_t angles, Mat33 axis);
void Math_AnglesRadToAxis(const vec3_t radians, Mat33 axis);
// The yaw in degrees of a quaternion about z given as {z, w}.
float Quat2D_ToYaw(const float* zw);
void Math_TransformPointQuatTrans(const vec3_t point, const QuatTrans* transform, vec3_t out);

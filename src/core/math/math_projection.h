#pragma once
// View and projection matrices of the renderer. View space: x right, y up, z forward; depth is 1
// at the near plane and falls toward 0 far away.

#include "core/math/math_types.h"

// The horizontal tangent never exceeds √3 (120 degrees).
constexpr float MATH_MAX_TAN_FOV_X = 1.7320508f;

void Mat44_FromScaledAxisOrigin(Mat44 out, const vec3_t origin, const vec3_t axis[3], float scale);
void Mat44_ViewFromOriginAxis(const vec3_t origin, const vec3_t axis[3], Mat44 out);
void Mat44_ViewFromAxis(const vec3_t axis[3], Mat44 out);
void Mat44_Perspective(float tanX, float tanY, float zNear, float zFar, Mat44 out);
void Mat44_InfinitePerspective(float tanX, float tanY, float zNear, Mat44 out);
// The field of view is the horizontal one of a 4:3 view, in degrees.
void Math_FovToTangents(float fov, float aspect, float* tanX, float* tanY);

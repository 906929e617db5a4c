#pragma once
// Small easing and orientation helpers.

#include "core/math/math_types.h"

struct ComOrientation {
  vec3_t origin;
  vec3_t axis[3];
};

float Com_EaseOutSigned(float x);
float Com_EaseInCircular(float x);
// Adds the roll-eased right axis of (0, yaw, e * rollScale) times e * distance.
void Com_AddRollOffset(vec3_t vector, float yaw, float amount, float rollScale, float distance);
void Com_RotateByAxis(const ComOrientation* orientation, const vec3_t vector, vec3_t out);

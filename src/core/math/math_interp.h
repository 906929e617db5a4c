#pragma once
// Smoothing of a current value towards a goal, and piecewise-linear curves.

#include "core/math/math_types.h"

// Closer than this to the goal counts as arrived.
constexpr float MATH_ARRIVAL_TOLERANCE = 0.001f;

float Math_LerpTowardsClamped(float goal, float current, float rate, float deltaTime);
float Math_ApproachConstant(float goal, float current, float rate, float deltaTime);
// Angles in degrees, taking the short way round; results in [-180, 180).
float Math_AngleLerpTowards(float goal, float current, float rate, float deltaTime);
float Math_AngleApproachConstant(float goal, float current, float rate, float deltaTime);
// (2 - |a|) a: eases out towards 1 at either end of [-1, 1].
float Math_SignedEaseOut(float a);
// -1 with fewer than two points or beyond the last point.
float Math_EvalPiecewiseLinear(int count, const vec2_t* points, float x);

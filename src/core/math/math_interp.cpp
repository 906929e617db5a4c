#include "core/math/math_interp.h"

#include <cmath>

#include "core/math/math_angles.h"

float Math_LerpTowardsClamped(float goal, float current, float rate, float deltaTime) {
  float d = goal - current;
  float step = d * rate * deltaTime;
  if (std::fabs(d) <= MATH_ARRIVAL_TOLERANCE || std::fabs(step) > std::fabs(d)) return goal;
  return current + step;
}

float Math_ApproachConstant(float goal, float current, float rate, float deltaTime) {
  float d = goal - current;
  float step = rate * deltaTime;
  if (!(d > 0.0f)) step = -step;
  if (std::fabs(d) <= MATH_ARRIVAL_TOLERANCE || std::fabs(step) > std::fabs(d)) return goal;
  return current + step;
}

float Math_SignedEaseOut(float a) { return (2.0f - std::fabs(a)) * a; }

// Beyond this many degrees apart whole turns are removed at once, so that the turn-by-turn
// wrapping below stays short for any input.
static constexpr float ANGLE_WRAP_LIMIT = 360.0f * 1024.0f;

// Moves goal by whole turns until goal - current lies in [-180, 180]. Where a turn is below the
// float spacing the goal cannot move and stays.
static float WrapGoal(float goal, float current) {
  float d = goal - current;
  if (std::fabs(d) > ANGLE_WRAP_LIMIT) goal = current + std::fmod(d, 360.0f);
  while (goal - current > 180.0f && goal - 360.0f != goal) goal -= 360.0f;
  while (goal - current < -180.0f && goal + 360.0f != goal) goal += 360.0f;
  return goal;
}

float Math_AngleLerpTowards(float goal, float current, float rate, float deltaTime) {
  float moved = WrapGoal(goal, current);
  return Math_AngleDelta(Math_LerpTowardsClamped(moved, current, rate, deltaTime), 0.0f);
}

float Math_AngleApproachConstant(float goal, float current, float rate, float deltaTime) {
  float moved = WrapGoal(goal, current);
  return Math_AngleDelta(Math_ApproachConstant(moved, current, rate, deltaTime), 0.0f);
}

float Math_EvalPiecewiseLinear(int count, const vec2_t* points, float x) {
  if (count < 2) return -1.0f;
  for (int i = 1; i < count; i++) {
    float dx = points[i][0] - points[i - 1][0];
    if (dx == 0.0f || points[i][0] < x) continue;
    return (x - points[i - 1][0]) / dx * (points[i][1] - points[i - 1][1]) + points[i - 1][1];
  }
  return -1.0f;
}

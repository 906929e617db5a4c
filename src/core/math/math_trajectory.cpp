/*
 * Solves constant-acceleration motion for the one unknown each function returns.
 * Math_TrajectoryFlightTime builds on Math_TrajectoryLaunchAngle, so it follows the low arc and
 * passes on its NaN for unreachable targets.
 */
#include "core/math/math_trajectory.h"

#include <cmath>

#include "core/math/math_angles.h"

float Math_TrajectoryLaunchAngle(float speed, float gravity, float x, float y) {
  float v2 = speed * speed;
  float disc = v2 * v2 - gravity * (gravity * x * x + 2.0f * y * v2);
  double root = std::sqrt(static_cast<double>(disc));
  // Subtracting the root picks the lower arc. Speed 10, gravity 10, x 10 and y 0 give a root of 0
  // and slope 1, so 45 degrees, the limit of reach. gravity * x must not be 0.
  double slope = (static_cast<double>(v2) - root) / static_cast<double>(gravity * x);
  return Math_RadToDegD(std::atan(slope));
}

void Math_TrajectoryInitialVelocity(const vec3_t start, const vec3_t end, const vec3_t gravity, float time,
                                    vec3_t out) {
  // Here gravity is a signed acceleration vector, so downward is a negative z; time must be
  // nonzero.
  for (int i = 0; i < 3; i++) out[i] = (end[i] - start[i] - 0.5f * gravity[i] * time * time) / time;
}

float Math_TrajectoryMinimumSpeed(const vec3_t start, const vec3_t end, float gravity) {
  double dx = static_cast<double>(end[0]) - start[0];
  double dy = static_cast<double>(end[1]) - start[1];
  double h = static_cast<double>(end[2]) - start[2];
  double g = gravity;
  double dSq = dx * dx + dy * dy;
  double gh2 = 2.0 * g * h;
  // Equals sqrt(g(h + sqrt(d² + h²))): g 1, distance 3 and height 4 give sqrt(9) = 3.
  return static_cast<float>(std::sqrt((std::sqrt(4.0 * g * g * dSq + gh2 * gh2) + gh2) * 0.5));
}

float Math_TrajectoryDisplacement(float speed, float deceleration, float time) {
  // Peaks at time = speed / deceleration and falls afterwards, as motion reverses.
  return speed * time - 0.5f * deceleration * time * time;
}

float Math_TrajectoryFlightTime(const vec3_t start, const vec3_t end, float speed, float gravity) {
  float dx = end[0] - start[0];
  float dy = end[1] - start[1];
  float d = std::sqrt(dx * dx + dy * dy);
  float theta = Math_TrajectoryLaunchAngle(speed, gravity, d, end[2] - start[2]) * MATH_DEG2RAD;
  // Horizontal speed stays constant in flight, so distance over it is the time.
  return d / (std::cos(theta) * speed);
}

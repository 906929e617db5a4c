#pragma once
// Projectile formulas of the script builtins: gravity g > 0 acts downward, angles in degrees.

#include "core/math/math_types.h"

// The low launch angle reaching horizontal distance x at height y; NaN when out of reach.
float Math_TrajectoryLaunchAngle(float speed, float gravity, float x, float y);
void Math_TrajectoryInitialVelocity(const vec3_t start, const vec3_t end, const vec3_t gravity, float time,
                                    vec3_t out);
float Math_TrajectoryMinimumSpeed(const vec3_t start, const vec3_t end, float gravity);
float Math_TrajectoryDisplacement(float speed, float deceleration, float time);
float Math_TrajectoryFlightTime(const vec3_t start, const vec3_t end, float speed, float gravity);

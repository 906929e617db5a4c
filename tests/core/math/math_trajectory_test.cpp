#include "core/math/math_trajectory.h"

#include <gtest/gtest.h>

#include <cmath>

// Expected values from the ballistic formulas by hand, and the low launch angle of speed 20 to
// distance 10 under gravity 10, atan((400 - √150000) / 100) = 7.2387561 degrees, with python3.

TEST(MathTrajectory, LaunchAngle) {
  EXPECT_NEAR(Math_TrajectoryLaunchAngle(10.0f, 10.0f, 10.0f, 0.0f), 45.0f, 1e-4f);  // the farthest throw
  EXPECT_NEAR(Math_TrajectoryLaunchAngle(20.0f, 10.0f, 10.0f, 0.0f), 7.2387561f, 1e-4f);
  EXPECT_TRUE(std::isnan(Math_TrajectoryLaunchAngle(5.0f, 10.0f, 10.0f, 0.0f)));  // out of reach
}

TEST(MathTrajectory, InitialVelocity) {
  const vec3_t start = {1, 2, 3};
  const vec3_t end = {11, 2, 3};
  const vec3_t gravity = {0, 0, -10};
  vec3_t out;
  Math_TrajectoryInitialVelocity(start, end, gravity, 2.0f, out);
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 10.0f);  // rises 20 and falls 20 in two seconds
}

TEST(MathTrajectory, MinimumSpeed) {
  const vec3_t start = {0, 0, 0};
  const vec3_t level = {6, 8, 0};
  EXPECT_NEAR(Math_TrajectoryMinimumSpeed(start, level, 10.0f), 10.0f, 1e-5f);  // v² = g·d
  const vec3_t above = {0, 0, 10};
  EXPECT_NEAR(Math_TrajectoryMinimumSpeed(start, above, 10.0f), std::sqrt(200.0f), 1e-5f);  // v² = 2gh
  const vec3_t below = {0, 0, -10};
  EXPECT_NEAR(Math_TrajectoryMinimumSpeed(start, below, 10.0f), 0.0f, 1e-5f);
}

TEST(MathTrajectory, DisplacementAndFlightTime) {
  EXPECT_EQ(Math_TrajectoryDisplacement(10.0f, 2.0f, 3.0f), 21.0f);
  EXPECT_EQ(Math_TrajectoryDisplacement(10.0f, 0.0f, 0.5f), 5.0f);
  const vec3_t start = {0, 0, 0};
  const vec3_t end = {6, 8, 0};
  // At 45 degrees the flight takes 2·v·sin 45 / g.
  EXPECT_NEAR(Math_TrajectoryFlightTime(start, end, 10.0f, 10.0f), 1.4142136f, 1e-4f);
}

#include "core/math/math_interp.h"

#include <gtest/gtest.h>

#include <cmath>

// Expected values worked out by hand from the smoothing rules; where the closing
// normalization rounds, with python3 rounding every f32 step (struct.pack('f')).

TEST(MathInterp, LerpTowardsClamped) {
  struct Case {
    float goal, current, rate, time, result;
  };
  const Case cases[] = {
      {10.0f, 0.0f, 0.5f, 1.0f, 5.0f},
      {10.0f, 0.0f, 2.0f, 1.0f, 10.0f},      // overshoot: the goal
      {-10.0f, 0.0f, 0.25f, 2.0f, -5.0f},
      {0.0005f, 0.0f, 0.1f, 0.1f, 0.0005f},  // within the tolerance
      {0.001f, 0.0f, 0.1f, 0.1f, 0.001f},    // the tolerance itself counts as arrived
      {3.0f, 3.0f, 1.0f, 1.0f, 3.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_LerpTowardsClamped(c.goal, c.current, c.rate, c.time), c.result);
}

TEST(MathInterp, ApproachConstant) {
  struct Case {
    float goal, current, rate, time, result;
  };
  const Case cases[] = {
      {10.0f, 0.0f, 3.0f, 1.0f, 3.0f},
      {-10.0f, 0.0f, 3.0f, 1.0f, -3.0f},
      {10.0f, 4.0f, 2.0f, 0.5f, 5.0f},
      {1.0f, 0.0f, 5.0f, 1.0f, 1.0f},           // step beyond the goal: the goal exactly
      {0.0005f, 0.0f, 0.0001f, 1.0f, 0.0005f},  // 0.0005 away: arrived
      {2.0f, 2.0f, 1.0f, 1.0f, 2.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_ApproachConstant(c.goal, c.current, c.rate, c.time), c.result);
}

TEST(MathInterp, AngleLerpTowardsTakesTheShortWayThrough180) {
  float current = 170.0f;
  for (int step = 0; step < 60; step++) {
    current = Math_AngleLerpTowards(-170.0f, current, 0.2f, 1.0f);
    EXPECT_TRUE(current >= 170.0f || current <= -170.0f) << "step " << step << " at " << current;
    EXPECT_GE(current, -180.0f);
    EXPECT_LT(current, 180.0f);
  }
  EXPECT_EQ(current, -170.0f);
  // One step of half the way: 170 → 180, normalized to -180.
  EXPECT_EQ(Math_AngleLerpTowards(-170.0f, 170.0f, 0.5f, 1.0f), -180.0f);
  // A goal several turns away is the same direction.
  EXPECT_EQ(Math_AngleLerpTowards(1090.0f, 0.0f, 0.5f, 1.0f), 5.0f);
  EXPECT_EQ(Math_AngleLerpTowards(-1070.0f, 0.0f, 2.0f, 1.0f), 10.0f);
}

TEST(MathInterp, AngleApproachConstant) {
  // The closing normalization rounds: 175 comes back as 175.000015 (python3, f32 steps).
  EXPECT_EQ(Math_AngleApproachConstant(-170.0f, 170.0f, 5.0f, 1.0f), 175.000015f);
  EXPECT_EQ(Math_AngleApproachConstant(-170.0f, 175.0f, 5.0f, 1.0f), -180.0f);
  EXPECT_EQ(Math_AngleApproachConstant(-170.0f, -180.0f, 5.0f, 1.0f), -175.000015f);
  EXPECT_EQ(Math_AngleApproachConstant(-170.0f, -175.0f, 50.0f, 1.0f), -170.0f);
  EXPECT_EQ(Math_AngleApproachConstant(350.0f, 10.0f, 5.0f, 1.0f), 5.0f);
}

TEST(MathInterp, AngleSmoothingEndsForHugeAngles) {
  // Angles from outside (scripts, the network) may be huge; the wrapping must still end.
  float r = Math_AngleLerpTowards(1e30f, 0.0f, 0.5f, 1.0f);
  EXPECT_GE(r, -180.0f);
  EXPECT_LT(r, 180.0f);
  r = Math_AngleApproachConstant(0.0f, 1e10f, 1.0f, 1.0f);
  EXPECT_TRUE(std::isfinite(r));
  r = Math_AngleApproachConstant(-3e9f, 3e9f, 1.0f, 1.0f);
  EXPECT_TRUE(std::isfinite(r));
}

TEST(MathInterp, EvalPiecewiseLinear) {
  const vec2_t steps[] = {{0, 0}, {0, 5}, {10, 10}};
  const vec2_t ramp[] = {{0, 0}, {10, 20}, {20, 0}};
  struct Case {
    const vec2_t* points;
    int count;
    float x, y;
  };
  const Case cases[] = {
      {steps, 3, 5.0f, 7.5f},    // the zero-width segment is skipped
      {steps, 3, 0.0f, 5.0f},
      {steps, 3, 10.0f, 10.0f},
      {steps, 3, 10.5f, -1.0f},  // beyond the last point
      {ramp, 3, 5.0f, 10.0f},
      {ramp, 3, 15.0f, 10.0f},
      {ramp, 3, 10.0f, 20.0f},
      {ramp, 3, -5.0f, -10.0f},  // extrapolates along the first segment
      {ramp, 1, 5.0f, -1.0f},
      {ramp, 0, 5.0f, -1.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(Math_EvalPiecewiseLinear(c.count, c.points, c.x), c.y) << c.x;
}

/*
 * Checks the easing curves, the roll offset and the axis rotation against values worked out by
 * hand.
 */
#include "core/text/com_ease.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The ease-in values follow 1 - sqrt(1 - x), so -0.5 gives a negative result; ease-out is odd,
// with 0.75 at 0.5 and -0.75 at -0.5.
TEST(ComEase, Curves) {
  struct Case {
    float x, easeOut, easeIn;
  };
  const Case cases[] = {{0.0f, 0.0f, 0.0f},
                        {0.5f, 0.75f, 1.0f - std::sqrt(0.5f)},
                        {1.0f, 1.0f, 1.0f},
                        {-0.5f, -0.75f, 1.0f - std::sqrt(1.5f)}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Com_EaseOutSigned(c.x), c.easeOut) << c.x;
    EXPECT_FLOAT_EQ(Com_EaseInCircular(c.x), c.easeIn) << c.x;
  }
}

TEST(ComEase, RollOffset) {
  vec3_t v = {1.0f, 2.0f, 3.0f};
  Com_AddRollOffset(v, 90.0f, 0.0f, 10.0f, 5.0f);  // no amount: unchanged
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[2], 3.0f);

  // Amount 1 eases to 1; yaw 0 with no roll gives the right axis (0, -1, 0).
  vec3_t w = {0.0f, 0.0f, 0.0f};
  Com_AddRollOffset(w, 0.0f, 1.0f, 0.0f, 4.0f);
  EXPECT_NEAR(w[0], 0.0f, 1e-6f);
  EXPECT_NEAR(w[1], -4.0f, 1e-5f);
  EXPECT_NEAR(w[2], 0.0f, 1e-6f);
}

TEST(ComEase, RotateByAxis) {
  const ComOrientation o = {{9.0f, 9.0f, 9.0f}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}}};
  const vec3_t v = {1.0f, 2.0f, 3.0f};
  vec3_t out;
  // Each output is the dot product of v with one axis row, as in 1*0 + 2*1 + 3*0 = 2; the leading
  // nines are not added.
  Com_RotateByAxis(&o, v, out);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[1], -1.0f);
  EXPECT_EQ(out[2], 6.0f);
}

}  // namespace

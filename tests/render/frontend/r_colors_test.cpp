/*
 * Checks float colour conversion to bytes, including out-of-range, NaN and null input.
 */
#include "render/frontend/r_colors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ColorToBytesTest, RoundsAndClampsEachChannel) {
  struct Case {
    float in[4];
    uint8_t out[4];
  };
  // 0.003 * 255 = 0.765 rounds up to 1, while 0.001 gives 0.255 and drops to 0.
  const Case cases[] = {
      {{1.0f, 0.5f, 0.0f, -1.0f}, {255, 128, 0, 0}},
      {{2.0f, 0.001f, 0.999f, NAN}, {255, 0, 255, 0}},
      {{0.25f, 0.75f, 0.003f, 0.001f}, {64, 191, 1, 0}},
  };
  for (const Case& c : cases) {
    // No case expects 7, so an unwritten channel fails.
    uint8_t out[4] = {7, 7, 7, 7};
    R_ConvertColorToBytes(c.in, out);
    for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], c.out[i]) << c.in[i];
  }
  uint8_t white[4] = {};
  R_ConvertColorToBytes(nullptr, white);
  for (uint8_t b : white) EXPECT_EQ(b, 255);
}

}  // namespace

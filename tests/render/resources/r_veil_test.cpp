// The veil's level weights and the plan of its two chains over the scene's mip levels.

#include "render/resources/r_veil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(VeilTest, WeightsAreDividedByTheirSumUnlessItIsZero) {
  GfxVeilSettings veil = {};
  const float weights[R_VEIL_LEVELS] = {0.25f, 0.75f, 1.5f, 2.0f, 2.5f, 3.0f};  // sum 10
  const float scales[R_VEIL_LEVELS] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < R_VEIL_LEVELS; i++) {
    veil.weights[i] = weights[i];
    veil.radiusScales[i] = scales[i];
  }
  GfxVeilTables t;
  R_NormalizeVeilWeights(&veil, &t);
  for (int i = 0; i < R_VEIL_LEVELS; i++) {
    EXPECT_FLOAT_EQ(t.weights[i], weights[i] / 10.0f) << i;
    EXPECT_EQ(t.radiusScales[i], scales[i]) << i;
  }
  veil = {};
  R_NormalizeVeilWeights(&veil, &t);
  for (int i = 0; i < R_VEIL_LEVELS; i++) EXPECT_EQ(t.weights[i], 0.0f) << "no division: " << i;
}

TEST(VeilTest, TheChainsRunOverTheMipsPastTheSecond) {
  struct Case {
    uint32_t measureLevel, mips;
    int down, up;
  };
  const Case cases[] = {
      {4, 3, 0, 0},  // three mips or fewer: only MIP1 and MIP2
      {0, 2, 0, 0},
      {4, 8, 6, 6},
      {4, 12, 6, 6},  // never past MIP8
      {7, 5, 5, 3},   // the measurement level asks for more downsampled levels
      {0, 5, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.measureLevel << " mips " << c.mips);
    EXPECT_EQ(R_VeilDownsampleLevels(c.measureLevel, c.mips), c.down);
    EXPECT_EQ(R_VeilUpsampleLevels(c.mips), c.up);
  }
}

// "Upscale" blurs every upsample level and no downsample level, "Downscale" the reverse; the
// hybrids split them, the reference one at offsets over the square root of 2.
TEST(VeilTest, ThePlacementChoosesTheBlurredLevels) {
  const float r = 1.0f / std::sqrt(2.0f);
  struct Case {
    uint8_t placement;
    bool down[6];
    bool up[6];
    float downScale0, upScaleLast;
  };
  const Case cases[] = {
      {R_VEIL_BLUR_UPSCALE, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 1.0f, 1.0f},
      {R_VEIL_BLUR_DOWNSCALE, {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, 1.0f, 1.0f},
      {R_VEIL_BLUR_HYBRID_FAST, {1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 1}, r, r},
      {R_VEIL_BLUR_HYBRID_REFERENCE, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, r, r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.placement));
    for (int i = 0; i < 6; i++) {
      float scale;
      EXPECT_EQ(R_VeilDownsampleBlurs(c.placement, i, &scale), c.down[i]) << "down " << i;
      if (i == 0) {
        EXPECT_FLOAT_EQ(scale, c.downScale0);
      }
      EXPECT_EQ(R_VeilUpsampleBlurs(c.placement, i, 6, &scale), c.up[i]) << "up " << i;
      if (i == 5) {
        EXPECT_FLOAT_EQ(scale, c.upScaleLast);
      }
    }
  }
}

}  // namespace

/*
 * Checks the gradient noise against reference values and against properties that hold for any
 * implementation of it: zero on the integer lattice, a period of 256 cells, and bounded output for
 * extreme input. The fractal and vector forms are then pinned at a few points.
 */
#include <gtest/gtest.h>

#include "core/math/math_noise.h"

namespace {

// Expected values from an independent double-precision implementation of improved noise.
constexpr float kNoiseTolerance = 2e-5f;

TEST(MathNoise, PerlinTable) {
  struct Case {
    float x, y, z, expected;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 0.5f, -0.25f},
      {1.25f, -2.75f, 3.5f, 0.120097160f},
      {-0.3f, 0.7f, -1.1f, 0.069331185f},
      {100.1f, 200.2f, 300.3f, 0.178256911f},
      {3.7f, 0.0f, -8.2f, -0.337962005f},
      {-300.5f, 511.25f, 0.125f, -0.150946081f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Noise_Perlin3D(c.x, c.y, c.z), c.expected, kNoiseTolerance)
        << c.x << " " << c.y << " " << c.z;
  }
}

TEST(MathNoise, ZeroOnEveryLatticePoint) {
  // The steps run past ±256 and hit 0 exactly, so the wrap of the lattice index is covered on both
  // sides.
  for (int x = -260; x <= 260; x += 13) {
    for (int y = -5; y <= 5; y++) {
      for (int z = -3; z <= 3; z++) {
        // On a lattice point the offset to the contributing corner is zero, so its gradient
        // product vanishes without rounding.
        EXPECT_EQ(Noise_Perlin3D(static_cast<float>(x), static_cast<float>(y),
                                 static_cast<float>(z)),
                  0.0f);
      }
    }
  }
}

TEST(MathNoise, RepeatsEvery256Cells) {
  // Each coordinate is shifted by one period, up for x and y and down for z; these values stay
  // exact in a float.
  EXPECT_NEAR(Noise_Perlin3D(1.25f, -2.75f, 3.5f), Noise_Perlin3D(257.25f, 253.25f, -252.5f),
              kNoiseTolerance);
}

TEST(MathNoise, NonFiniteInputStaysInRange) {
  const float inf = __builtin_inff();
  const float n = Noise_Perlin3D(inf, 1e30f, -1e30f);
  // Written as a negation so that a NaN passes: both comparisons are false for it. An infinite
  // result fails.
  EXPECT_FALSE(n > 2.0f || n < -2.0f);
}

TEST(MathNoise, FractalSums) {
  // With no octaves the sum is empty and gives 0; the negative count below behaves the same.
  EXPECT_EQ(Noise_Fractal2D(0.3f, 1.7f, 0, 2.0f, 0.5f), 0.0f);
  EXPECT_NEAR(Noise_Fractal2D(0.3f, 1.7f, 4, 2.0f, 0.5f), 0.0026832231f, kNoiseTolerance);
  EXPECT_NEAR(Noise_Fractal2D(-5.2f, 2.25f, 3, 1.9f, 0.6f), 0.0037694265f, kNoiseTolerance);
  const vec3_t p = {0.3f, 1.7f, -2.4f};
  EXPECT_EQ(Noise_Fractal3D(p, -1, 2.0f, 0.5f), 0.0f);
  EXPECT_NEAR(Noise_Fractal3D(p, 5, 2.0f, 0.5f), -0.3962838888f, kNoiseTolerance);
}

TEST(MathNoise, VectorNoise) {
  const vec3_t p = {0.3f, 1.7f, -2.4f};
  vec3_t out;
  Noise_Vector3D(p, out);
  EXPECT_NEAR(out[0], 0.4831652348f, kNoiseTolerance);
  EXPECT_NEAR(out[1], 0.1128567338f, kNoiseTolerance);
  EXPECT_NEAR(out[2], 0.0275149488f, kNoiseTolerance);
}

}  // namespace

#include "render/frontend/r_sun_override.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/frontend/r_light.h"

namespace {

class SunOverrideTest : public ::testing::Test {
 protected:
  void SetUp() override { R_ClearSunOverrides(); }
  void TearDown() override { R_ClearSunOverrides(); }
};

void ExpectDir(const float* d, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(d[0], x, tol);
  EXPECT_NEAR(d[1], y, tol);
  EXPECT_NEAR(d[2], z, tol);
}

TEST_F(SunOverrideTest, GettersLeaveTheirOutputWhileOff) {
  float color[3] = {7, 7, 7}, intensity = 7, dir[3] = {7, 7, 7};
  EXPECT_EQ(R_GetSunColorOverride(color), 0);
  EXPECT_EQ(R_GetSunIntensityOverride(&intensity), 0);
  EXPECT_EQ(R_GetSunDirectionOverride(1000, dir), 0);
  ExpectDir(color, 7, 7, 7, 0);
  EXPECT_EQ(intensity, 7);
  ExpectDir(dir, 7, 7, 7, 0);
  EXPECT_FALSE(R_SunCasterMaskOff());

  const float c[3] = {1, 0.5f, 0.25f};
  R_SetSunColorOverride(c);
  R_SetSunIntensityOverride(2.5f);
  ASSERT_EQ(R_GetSunColorOverride(color), 1);
  ExpectDir(color, 1, 0.5f, 0.25f, 0);
  ASSERT_EQ(R_GetSunIntensityOverride(&intensity), 1);
  EXPECT_EQ(intensity, 2.5f);
  R_ClearSunColorOverride();
  color[0] = 9;
  EXPECT_EQ(R_GetSunColorOverride(color), 0);
  EXPECT_EQ(color[0], 9);

  // A fixed direction, with and without the caster-mask request.
  const float d[3] = {0, 0, -1};
  R_SetSunDirectionOverride(d, 1);
  ASSERT_EQ(R_GetSunDirectionOverride(123456, dir), 1);
  ExpectDir(dir, 0, 0, -1, 0);
  EXPECT_TRUE(R_SunCasterMaskOff());
  R_SetSunDirectionOverride(d, 0);
  EXPECT_FALSE(R_SunCasterMaskOff());
  R_ClearSunDirectionOverride();
  EXPECT_EQ(R_GetSunDirectionOverride(0, dir), 0);
}

TEST_F(SunOverrideTest, MovingDirection) {
  const float from[3] = {1, 0, 0}, to[3] = {0, 1, 0};
  const float h = std::sqrt(0.5f);
  // (5/6, 1/6, 0) normalised: a sixth of the way, where the speed-up of 0.5 s in 2 s ends.
  const float sixth = 1.0f / std::sqrt(26.0f);
  struct Case {
    const char* name;
    int32_t accel, decel, time;
    float x, y, tol;
  } cases[] = {
      {"linear, before the start", 0, 0, 500, 1, 0, 1e-6f},
      {"linear, halfway", 0, 0, 2000, h, h, 1e-6f},
      {"linear, at the end", 0, 0, 3000, 0, 1, 0},
      {"linear, after the end", 0, 0, 9000, 0, 1, 0},
      {"eased, at the start", 500, 500, 1000, 1, 0, 1e-6f},
      {"eased, end of the speed-up", 500, 500, 1500, 5 * sixth, sixth, 1e-5f},
      {"eased, halfway", 500, 500, 2000, h, h, 1e-5f},
      {"eased, at the end", 500, 500, 3000, 0, 1, 1e-5f},
      {"eased, after the end", 500, 500, 5000, 0, 1, 1e-5f},
      {"speed-up only, at the end", 500, 0, 3000, 0, 1, 0},
      // 2/3 of the way at full speed when the last second's slow-down begins.
      {"slow-down only, halfway", 0, 1000, 2000, 1 / std::sqrt(5.0f), 2 / std::sqrt(5.0f), 1e-5f},
  };
  for (const Case& k : cases) {
    R_LerpSunDirectionOverride(from, to, 1000, 3000, k.accel, k.decel);
    float dir[3] = {};
    ASSERT_EQ(R_GetSunDirectionOverride(k.time, dir), 1) << k.name;
    ExpectDir(dir, k.x, k.y, 0, k.tol);
    EXPECT_NEAR(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2], 1.0f, 1e-5f) << k.name;
  }
}

// Spans the arithmetic cannot divide by end at the target, never at NaN.
TEST_F(SunOverrideTest, DegenerateSpansEndAtTheTarget) {
  const float from[3] = {1, 0, 0}, to[3] = {0, 0, 1};
  struct Case {
    int32_t start, end, accel, decel, time;
    float x, z;
  } cases[] = {
      {1000, 1000, 0, 0, 999, 1, 0},    // no span: the start until then
      {1000, 1000, 0, 0, 1000, 0, 1},   // and the target from then on
      {1000, 2000, 1500, 1500, 1500, 0, 1},  // easing longer than the span
      {1000, 2000, 1000, 1000, 1500, 0, 1},
  };
  for (const Case& k : cases) {
    R_LerpSunDirectionOverride(from, to, k.start, k.end, k.accel, k.decel);
    float dir[3];
    R_GetSunDirectionOverride(k.time, dir);
    ExpectDir(dir, k.x, 0, k.z, 1e-6f);
  }
  // A path of no length keeps its direction.
  R_LerpSunDirectionOverride(from, from, 0, 1000, 100, 100);
  float dir[3];
  R_GetSunDirectionOverride(500, dir);
  ExpectDir(dir, 1, 0, 0);
}

TEST_F(SunOverrideTest, TheViewsSunTakesTheOverrides) {
  GfxLight lights[3] = {};
  auto reset = [&] {
    for (GfxLight& l : lights) l = {};
    lights[1].dir[2] = 1;
    lights[1].color[0] = 2;
    lights[1].color[1] = 1;
    lights[1].color[2] = 0.5f;
  };
  reset();
  EXPECT_TRUE(R_SetupSunLight(lights, 3, 1, true, 0));
  const GfxFrameSun* sun = R_GetFrameSun();
  ExpectDir(sun->dir, 0, 0, 1, 0);
  EXPECT_EQ(sun->override, 0);
  ExpectDir(lights[1].color, 2, 1, 0.5f, 0);

  // The intensity scales the colour so that its largest part is the intensity.
  R_SetSunIntensityOverride(4);
  R_SetupSunLight(lights, 3, 1, true, 0);
  ExpectDir(lights[1].color, 4, 2, 1);
  reset();
  const float white[3] = {1, 1, 1};
  R_SetSunColorOverride(white);
  R_SetupSunLight(lights, 3, 1, true, 0);
  ExpectDir(lights[1].color, 4, 4, 4);

  const float down[3] = {0, 0, -1};
  R_SetSunDirectionOverride(down, 1);
  R_SetupSunLight(lights, 3, 1, true, 0);
  ExpectDir(sun->dir, 0, 0, -1, 0);
  // The sun light turns with it (the shadow choice matches the two), the other lights do not.
  ExpectDir(lights[1].dir, 0, 0, -1, 0);
  ExpectDir(lights[2].dir, 0, 0, 0, 0);
  EXPECT_EQ(sun->overrideWithShadows, 1);
  EXPECT_EQ(sun->override, 1);
  R_SetupSunLight(lights, 3, 1, false, 0);
  EXPECT_EQ(sun->overrideWithShadows, 0);
  EXPECT_EQ(sun->override, 1);

  // No sun: index 0, or one past the lights copied.
  for (uint32_t index : {0u, 3u}) {
    EXPECT_FALSE(R_SetupSunLight(lights, 3, index, true, 0)) << index;
    ExpectDir(sun->dir, 0, 0, 0, 0);
    EXPECT_EQ(sun->override, 0);
  }
}

}  // namespace

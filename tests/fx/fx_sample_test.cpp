/*
 * Feeds small hand-made curves to the sampling functions and compares the results with worked
 * arithmetic or with entries of fx_randomTable. FX_BeginVisualSample has to run first: it fixes
 * the definition, seed and place on the curve, and the FX_Sample functions then each fill their
 * own part of an FxVisualState. Rest easing and element axes are tested without a sample.
 */
#include "fx/fx_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/fx_effect_def.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int kIntervals = 4;

// Four intervals: five samples whose fields are set per test.
struct SampledDef {
  float samples[kIntervals + 1][FX_SAMPLE_FLOATS] = {};
  EffectElemDef def{};
  FxEffect effect{};
  // The definition points into this object's own samples array, so a copied SampledDef would still
  // read the curves of the one it was copied from.
  SampledDef() {
    def.count200 = kIntervals;
    def.data200 = reinterpret_cast<uint8_t*>(samples);
  }
  void SetLower(int field, float base, float step) {
    for (int i = 0; i <= kIntervals; ++i) samples[i][field] = base + step * i;
  }
  // Writes the second half of each sample row. Its meaning depends on the field: for colours (0 to
  // 6) it is the other end of a blend, for fields 9 to 13 a factor on a random number that is
  // added to the lower curve.
  void SetUpper(int field, float v) {
    for (int i = 0; i <= kIntervals; ++i) samples[i][FX_SAMPLE_HALF + field] = v;
  }
  // The sample leads back to def, as FX_SampleColourAndRotation returns the definition's visual
  // from it, so this object must outlive the sample.
  FxVisualSample Begin(float fraction, uint32_t seed = 77) {
    FxVisualSample s;
    FX_BeginVisualSample(&def, &effect, seed, fraction, &s);
    return s;
  }
};

TEST(FxSampleTest, LifeFractionPicksTheIntervalAndBlendsItsEnds) {
  struct Case {
    // Fraction 0.6 of 4 intervals is 2.4: interval 2, blended 0.4 of the way from 20 to 30, gives
    // 24. Fraction 1 must land on the last sample, 40.
    float fraction;
    float size;  // sample k holds 10 k
  } cases[] = {{0.0f, 0.0f}, {0.6f, 24.0f}, {0.99f, 39.6f}, {1.0f, 40.0f}};
  for (const Case& c : cases) {
    SampledDef d;
    d.SetLower(9, 0.0f, 10.0f);
    FxVisualSample s = d.Begin(c.fraction);
    FxVisualState v{};
    FX_SampleSizes(&s, &v);
    EXPECT_NEAR(v.size[0], c.size, 1e-4f) << c.fraction;
    EXPECT_EQ(v.size[1], v.size[0]) << "size 1 follows size 0 without its flag";
    EXPECT_EQ(s.alphaScale[0], 1.0f);
    EXPECT_EQ(s.alphaScale[1], 1.0f);
  }
}

// A zone's graph of count 0 holds one sample, and an element may come with none: neither is read
// past its end (the sanitizers watch the heap copy), the one sample holds for the whole life.
TEST(FxSampleTest, AGraphOfOneSampleHoldsItAndOneOfNoneSamplesZero) {
  struct Case {
    bool withSamples;
    float size;
  } cases[] = {{true, 7.0f}, {false, 0.0f}};
  for (const Case& c : cases) {
    std::vector<float> one(FX_SAMPLE_FLOATS, 0.0f);
    one[9] = 7.0f;
    // Equal ends give 0.5 whatever weight the seed draws. The upper half of field 9 stays 0, so no
    // random share is added to the 7.
    one[0] = one[FX_SAMPLE_HALF] = 0.5f;  // the colour's two alternatives alike
    EffectElemDef def{};
    def.count200 = 0;
    def.data200 = c.withSamples ? reinterpret_cast<uint8_t*>(one.data()) : nullptr;
    FxEffect effect{};
    for (float fraction : {0.0f, 0.5f, 1.0f}) {
      FxVisualSample s;
      FX_BeginVisualSample(&def, &effect, 5, fraction, &s);
      FxVisualState v{};
      FX_SampleSizes(&s, &v);
      FX_SampleColourAndRotation(&s, 100.0f, &v);
      EXPECT_FLOAT_EQ(v.size[0], c.size) << c.withSamples << " at " << fraction;
      EXPECT_FLOAT_EQ(v.colour[0], c.withSamples ? 0.5f : 0.0f);
    }
  }
}

TEST(FxSampleTest, NonColourFieldsTakeTheirOwnRandomTimesTheUpperCurve) {
  SampledDef d;
  d.def.flags = FX_ELEM_SEPARATE_SIZE_1;
  // All curves here are flat (step 0), so the fraction 0.3 has no effect and only the random share
  // varies. Each field has its own table offset from the seed: size 0 reads entry 1234 + 26 =
  // 1260, size 1 the next one.
  d.SetLower(9, 2.0f, 0.0f);
  d.SetUpper(9, 4.0f);
  d.SetLower(10, 1.0f, 0.0f);
  d.SetUpper(10, 8.0f);
  d.SetLower(11, 3.0f, 0.0f);
  d.SetUpper(11, 1.0f);
  d.SetLower(12, 5.0f, 0.0f);
  d.SetUpper(12, 2.0f);
  d.SetLower(13, -1.0f, 0.0f);
  d.SetUpper(13, 6.0f);
  const uint32_t seed = 1234;
  FxVisualSample s = d.Begin(0.3f, seed);
  FxVisualState v{};
  FX_SampleSizes(&s, &v);
  FX_SampleScale(&s, &v);
  FX_SampleExtraValues(&s, &v);
  const float r = fx_randomTable.values[seed + 26];
  EXPECT_NEAR(v.size[0], 2.0f + 4.0f * r, 1e-5f);
  EXPECT_NEAR(v.size[1], 1.0f + 8.0f * fx_randomTable.values[seed + 27], 1e-5f);
  EXPECT_NEAR(v.scale, 3.0f + fx_randomTable.values[seed + 28], 1e-5f);
  EXPECT_NEAR(v.valueA, 5.0f + 2.0f * fx_randomTable.values[seed + 29], 1e-5f);
  EXPECT_NEAR(v.valueB, -1.0f + 6.0f * fx_randomTable.values[seed + 30], 1e-5f);
  FX_ClearExtraValueA(&v);
  EXPECT_EQ(v.valueA, 0.0f);
}

TEST(FxSampleTest, ColoursBlendLowerAndUpperByOneWeight) {
  SampledDef d;
  for (int k = 0; k < 7; ++k) {
    // From 0 to 1 the blend equals its weight, so each channel exposes the weight it used;
    // separate weights per channel would shift the hue.
    d.SetLower(k, 0.0f, 0.0f);
    d.SetUpper(k, 1.0f);
  }
  d.SetLower(0, 0.5f, 0.0f);  // red: both curves 0.5
  d.SetUpper(0, 0.5f);
  const uint32_t seed = 4000;
  FxVisualSample s = d.Begin(0.5f, seed);
  FxVisualState v{};
  FX_SampleColourAndRotation(&s, 100.0f, &v);
  const float w = fx_randomTable.values[seed + 23];
  EXPECT_FLOAT_EQ(v.colour[0], 0.5f);
  for (int k = 1; k < 4; ++k) EXPECT_FLOAT_EQ(v.colour[k], w) << k;
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v.colour2[k], w) << k;
}

// The rotation is the total stored at sample i plus the area under the speed line within the
// interval. For f = 0.5 the two speeds weigh f - f²/2 = 0.375 and f²/2 = 0.125, so the sum is
// 0.50625, times 100 plus the initial 1.
TEST(FxSampleTest, RotationIntegratesTheSpeedCurveOverTheLifespan) {
  SampledDef d;
  d.def.initialRotation[0] = 1.0f;
  d.samples[2][7] = 0.01f;  // speed at sample i
  d.samples[2][8] = 0.5f;   // rotation reached at sample i
  d.samples[3][7] = 0.02f;  // speed at sample i + 1
  FxVisualSample s = d.Begin(0.625f);  // 2.5 intervals: i = 2, f = 0.5
  FxVisualState v{};
  FX_SampleColourAndRotation(&s, 100.0f, &v);
  // 1 + 100 x (0.01 x 0.375 + 0.5 + 0.02 x 0.125)
  EXPECT_NEAR(v.rotation, 51.625f, 1e-4f);
}

TEST(FxSampleTest, AlphaMultipliersDimColourOnlyForPremultipliedMaterials) {
  for (uint8_t materialFlag : {uint8_t{0}, uint8_t{1}}) {
    SampledDef d;
    for (int k = 0; k < 4; ++k) {
      d.SetLower(k, 0.8f, 0.0f);
      d.SetUpper(k, 0.8f);
    }
    Material material{};
    material.info.flags2D = materialFlag;
    d.def.type = FX_ELEM_TYPE_SPRITE;
    d.def.visualCount = 1;
    d.def.visual.material = &material;
    FxVisualSample s = d.Begin(0.0f);
    // Both multipliers apply to alpha: 0.8 x 0.5 x 0.5 = 0.2. Colour follows only when the
    // material flag is set.
    s.alphaScale[0] = 0.5f;
    s.alphaScale[1] = 0.5f;
    FxVisualState v{};
    EXPECT_EQ(FX_SampleColourAndRotation(&s, 100.0f, &v), &d.def.visual);
    EXPECT_FLOAT_EQ(v.colour[3], 0.2f);
    EXPECT_FLOAT_EQ(v.colour[0], materialFlag ? 0.2f : 0.8f);
  }
}

// The scale is 1 + tint / 255 x (2 x light - 1), so light 0.5 is neutral. Tint 51 at light 1 gives
// 1 + 0.2 x 1 = 1.2; alpha is left alone.
TEST(FxSampleTest, TintScalesByTheEffectLightingSample) {
  struct Case {
    uint8_t tint;
    float light;
    float scale;
  } cases[] = {{0, 0.9f, 1.0f}, {255, 0.75f, 1.5f}, {255, 0.25f, 0.5f}, {51, 1.0f, 1.2f}};
  for (const Case& c : cases) {
    SampledDef d;
    d.def.colourTint = c.tint;
    d.effect.lighting[0] = d.effect.lighting[1] = d.effect.lighting[2] = c.light;
    FxVisualSample s = d.Begin(0.0f);
    float colour[4] = {0.4f, 0.4f, 0.4f, 0.7f};
    FX_TintColourByEffectLight(&s, colour, &d.def);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(colour[k], 0.4f * c.scale, 1e-5f) << int(c.tint);
    EXPECT_EQ(colour[3], 0.7f);
  }
}

// Past the rest age, d ms later, the eased time is rest + d - d²/600. Its slope reaches 0 at d =
// 300, where it holds at 500 + 150 = 650.
TEST(FxSampleTest, RestingRotationSlowsToAStopWithin300Ms) {
  // Rest byte 125 of a 1020 ms life: at rest from age 500.
  struct Case {
    float age, eased;
  } cases[] = {{400, 400}, {500, 500}, {600, 600 - 100.0f * 100.0f / 600}, {800, 650}, {5000, 650}};
  for (const Case& c : cases) EXPECT_NEAR(FX_EaseRestTime(c.age, 1020.0f, 125), c.eased, 1e-3f) << c.age;
  EXPECT_EQ(FX_EaseRestTime(900.0f, 1000.0f, 255), 900.0f);
}

// The angle is base + speed x time in radians, and the returned angles leave the frame out. In the
// third case the local forward becomes y, which is the frame's second row, (-1, 0, 0). Yaw alone
// keeps the up axis.
TEST(FxSampleTest, ElementAxesTurnByTheirAnglesInsideTheFrame) {
  const float quarter = 1.5707964f;
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float yawed[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  struct Case {
    float yawBase, yawSpeed, time;
    const float (*frame)[3];
    float forward[3];
  } cases[] = {
      {quarter, 0, 0, identity, {0, 1, 0}},
      {0, quarter / 1000, 1000, identity, {0, 1, 0}},
      {quarter, 0, 0, yawed, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    EffectElemDef def{};
    def.initialAngles[1][0] = c.yawBase;
    def.angularVelocity[1][0] = c.yawSpeed;
    float angles[3], axes[3][3];
    FX_GetElemAxes(&def, 5, c.frame, c.time, angles, axes);
    EXPECT_NEAR(angles[1], quarter, 1e-5f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(axes[0][k], c.forward[k], 1e-5f) << k;
    EXPECT_NEAR(axes[2][2], 1.0f, 1e-5f);
  }
}

}  // namespace

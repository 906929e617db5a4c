// Exposure metering and tonemapping on the CPU: the measurement level and rectangle, the
// reductions the GPU path needs, the log average, the exposure steps against the exposure-value
// relations, the filmic curve's meeting point and the tonemap materials.

#include "render/resources/r_tonemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "render/resources/r_code_materials.h"

namespace {

TEST(TonemapTest, TheLevelHalvesTheSceneUntilItFits160By90) {
  struct Case {
    uint32_t width, height, level;
  };
  const Case cases[] = {{1920, 1080, 4}, {1280, 720, 3}, {160, 90, 0}, {161, 90, 1}, {160, 91, 1}, {640, 100, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(R_TonemapMeasureLevelFor(c.width, c.height), c.level) << c.width << " x " << c.height;
  }
  EXPECT_EQ(1920u >> 4, 120u);
  EXPECT_EQ(1080u >> 4, 67u);
}

TEST(TonemapTest, MoreThan128PartialSumsNeedContinueSteps) {
  struct Case {
    uint32_t sums;
    int steps;
  };
  const Case cases[] = {{1, 0}, {128, 0}, {129, 1}, {128 * 128, 1}, {128 * 128 + 1, 2}};
  for (const Case& c : cases) EXPECT_EQ(R_TonemapContinueSteps(c.sums), c.steps) << c.sums;
}

TEST(TonemapTest, TheMeteringRectangleIsClampedAndScaledOntoTheLevel) {
  const int16_t view[4] = {0, 0, 1920, 1080};
  struct Case {
    const char* name;
    int16_t meter[4];
    GfxMeasureRect expected;
  };
  const Case cases[] = {
      {"the whole view", {0, 0, 1919, 1079}, {0, 0, 120, 67}},
      {"clamped into the view", {-50, -50, 4000, 4000}, {0, 0, 120, 67}},
      // 1919 scene pixels onto 119 level pixels: 960 -> 59.53, 1919 -> 119.
      {"the right half", {960, 0, 1919, 1079}, {60, 0, 60, 67}},
      {"no level pixel inside", {10, 10, 11, 11}, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GfxMeasureRect r = R_TonemapMeasureRect(c.meter, view, 120, 67, 1920, 1080);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

TEST(TonemapTest, PackedPixelsDecodeTheirThreeSmallFloats) {
  float rgb[3];
  // Red 1.0 (exponent 15), green 2.0 (16), blue 0.5 (14), no mantissa bits.
  R_DecodeR11G11B10Pixel((15u << 6) | (16u << 6) << 11 | (14u << 5) << 22, rgb);
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 2.0f);
  EXPECT_EQ(rgb[2], 0.5f);
  // Red 1.5 (half the 6-bit mantissa), green denormal, blue not a number.
  R_DecodeR11G11B10Pixel((15u << 6 | 32u) | (1u << 11) | ((31u << 5 | 1u) << 22), rgb);
  EXPECT_EQ(rgb[0], 1.5f);
  EXPECT_FLOAT_EQ(rgb[1], std::ldexp(1.0f / 64.0f, -14));
  EXPECT_TRUE(std::isnan(rgb[2]));
}

std::vector<float> Grey(float value, int count) { return std::vector<float>(3 * count, value); }

TEST(TonemapTest, NotANumberPixelsAddNothingButAreCounted) {
  const std::vector<float> four = Grey(0.25f, 4);
  std::vector<float> withNan = four;
  withNan[0] = withNan[1] = withNan[2] = NAN;
  float lo, hi;
  const float all = R_AverageSceneLuminance(four.data(), 4, nullptr, nullptr);
  const float three = R_AverageSceneLuminance(withNan.data(), 4, &lo, &hi);
  // The sum of three logs over four pixels.
  EXPECT_NEAR(std::log(three), 0.75f * std::log(all), 1e-5f);
  EXPECT_FLOAT_EQ(lo, 0.25f);
  EXPECT_FLOAT_EQ(hi, 0.25f);
  // Values past the half-float range and at 0 are clamped before they are averaged.
  EXPECT_FLOAT_EQ(R_AverageSceneLuminance(Grey(1e9f, 2).data(), 2, nullptr, &hi),
                  R_AverageSceneLuminance(Grey(65504.0f, 2).data(), 2, nullptr, nullptr));
  EXPECT_EQ(hi, 65504.0f);
  EXPECT_FLOAT_EQ(R_AverageSceneLuminance(Grey(0.0f, 2).data(), 2, &lo, nullptr),
                  R_AverageSceneLuminance(Grey(0.000061f, 2).data(), 2, nullptr, nullptr));
  EXPECT_FLOAT_EQ(lo, 0.000061f);
}

// Pixels are metered four at a time with the rest one by one: every pixel must count alike
// wherever it falls, so the figures cannot depend on the pixels' order.
TEST(TonemapTest, TheMeteringDoesNotDependOnWherePixelsFall) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-2.0f, 70000.0f);
  const float special[] = {NAN, INFINITY, -INFINITY, 0.0f, 1e-30f, 65504.0f, 1e9f};
  for (uint32_t count : {1u, 3u, 4u, 5u, 7u, 8u, 13u, 8041u}) {
    SCOPED_TRACE(count);
    std::vector<float> rgb(3 * count);
    for (float& v : rgb) v = value(random);
    for (uint32_t i = 0; i < count; i += 5) rgb[3 * i + i % 3] = special[i % 7];
    float lo = 0, hi = 0;
    const float average = R_AverageSceneLuminance(rgb.data(), count, &lo, &hi);
    // Each pixel alone gives its own clamped luminance as both extremes.
    float wantLo = INFINITY, wantHi = -INFINITY;
    for (uint32_t i = 0; i < count; i++) {
      float l, h;
      R_AverageSceneLuminance(&rgb[3 * i], 1, &l, &h);
      if (l == l) wantLo = std::fmin(wantLo, l), wantHi = std::fmax(wantHi, h);
    }
    EXPECT_EQ(lo, wantLo);
    EXPECT_EQ(hi, wantHi);
    for (int shift : {1, 2, 3}) {
      std::vector<float> moved(rgb.size());
      for (uint32_t i = 0; i < count; i++) std::copy_n(&rgb[3 * ((i + shift) % count)], 3, &moved[3 * i]);
      EXPECT_EQ(R_AverageSceneLuminance(moved.data(), count, nullptr, nullptr), average) << "shift " << shift;
    }
    std::vector<float> reversed(rgb.size());
    for (uint32_t i = 0; i < count; i++) std::copy_n(&rgb[3 * (count - 1 - i)], 3, &reversed[3 * i]);
    EXPECT_EQ(R_AverageSceneLuminance(reversed.data(), count, nullptr, nullptr), average);
  }
}

// The log sum must stay exact however many pixels there are: a picture of one grey averages to
// that grey's own figure at any size, the brightest one included.
TEST(TonemapTest, AnEvenPictureMetersAsOneOfItsPixels) {
  for (float grey : {65504.0f, 1e9f, 0.000061f, 1.0f, 300.0f}) {
    float one, lo, hi;
    one = R_AverageSceneLuminance(Grey(grey, 1).data(), 1, nullptr, nullptr);
    for (int count : {4, 64, 68, 8040, 120 * 67 * 4 + 3}) {
      SCOPED_TRACE(testing::Message() << "grey " << grey << " count " << count);
      EXPECT_FLOAT_EQ(R_AverageSceneLuminance(Grey(grey, count).data(), count, &lo, &hi), one);
      EXPECT_EQ(lo, std::fmin(std::fmax(grey, 0.000061f), 65504.0f));
      EXPECT_EQ(hi, lo);
    }
  }
}

class ExposureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    R_ResetTonemapSlots();
    s_ = {};
    s_.op = R_TONEMAP_REINHARD;
    s_.lensK = 1.0f;
    s_.evCap = -100.0f;  // a cap on brightening: the value at -100 EV never binds
    s_.whiteScale = 1.0f;
  }
  GfxTonemapSettings s_;
};

// 0.18 / (2^(ev - 2.84) k), 0.001 for a k that is not positive.
double Reference(double ev, double k) { return 0.18 / (std::pow(2.0, ev - 2.84) * (k > 0.0 ? k : 0.001)); }

TEST_F(ExposureTest, ExposureValuesFollowMiddleGreyAndTheBias) {
  for (float k : {1.0f, 0.5f, 0.0f, -2.0f}) {
    for (float ev : {-3.0f, 0.0f, 2.84f, 9.5f}) {
      SCOPED_TRACE(testing::Message() << "k " << k << " ev " << ev);
      EXPECT_NEAR(ExposureForEV(ev, k), Reference(ev, k), 1e-5 * Reference(ev, k));
      // Bright scenes (small 0.18 / e) move by the 0.000061 the inverse adds to stay finite.
      if (ev >= 0.0f) {
        EXPECT_NEAR(EVForExposure(ExposureForEV(ev, k), k), ev, 1e-3);
      }
    }
  }
  EXPECT_FLOAT_EQ(EVToLuminance(1.0f), 0.36f);
}

TEST_F(ExposureTest, TheLinearOperatorTakesTheManualValueAboveMinus10) {
  s_.op = R_TONEMAP_LINEAR;
  struct Case {
    float ev;
    double exposure;
  };
  const Case cases[] = {{-10.0f, 1.0}, {-11.0f, 1.0}, {-9.0f, Reference(-9.0, 1.0)}, {3.0f, Reference(3.0, 1.0)}};
  for (const Case& c : cases) {
    s_.manualEV = c.ev;
    R_UpdateExposureFromPixels(&s_, nullptr, 0);
    EXPECT_NEAR(s_.exposure, c.exposure, 1e-5 * c.exposure) << c.ev;
    EXPECT_FLOAT_EQ(s_.constants[12], s_.exposure) << "the block carries it";
  }
}

TEST_F(ExposureTest, ManualExposureIsShiftedByTheOffsetAndLimitedByTheCap) {
  s_.manualEV = 4.0f;
  struct Case {
    float offset, cap;
    double exposure;
  };
  const Case cases[] = {
      {0.0f, -100.0f, Reference(4.0, 1.0)},
      {1.0f, -100.0f, 2.0 * Reference(4.0, 1.0)},  // one EV less: twice the exposure
      {0.0f, 6.0f, Reference(6.0, 1.0)},          // never above the cap's exposure
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " cap " << c.cap);
    s_.evOffset = c.offset;
    s_.evCap = c.cap;
    std::vector<float> picture = Grey(0.5f, 8);
    R_UpdateExposureFromPixels(&s_, picture.data(), 8);
    EXPECT_NEAR(s_.exposure, c.exposure, 2e-3 * c.exposure);
  }
}

TEST_F(ExposureTest, AutomaticExposureMeetsItsTargetAndAdapts) {
  s_.autoExposure = 1;
  s_.fixedTarget = 1;
  s_.targetEV = 1.0f;  // luminance 0.36
  const float average = 0.09f;
  EXPECT_NEAR(R_ExposureFromAverage(&s_, average), 4.0f, 1e-2f);
  EXPECT_FLOAT_EQ(s_.targetLuminance, 0.36f);
  EXPECT_FLOAT_EQ(s_.averageLuminance, average);
  // Half way from the reset's 1.0 towards ln 4 each frame.
  s_.adaptation = 1;
  s_.adaptSpeed = 0.5f;
  R_ResetTonemapSlots();
  const float first = R_ExposureFromAverage(&s_, average);
  EXPECT_NEAR(std::log(first), 1.0f + (std::log(4.0f) - 1.0f) * 0.5f, 3e-3f);
  // A scene too dark to meter holds the adaptation where it is.
  EXPECT_NEAR(R_ExposureFromAverage(&s_, 0.00005f), first, 1e-3f * first);
  // The curve's target is held between its minimum and maximum target values.
  s_.fixedTarget = 0;
  s_.adaptation = 0;
  const float curve[8] = {-2, 2, 8, -1, 1, 3, 2, 2};
  memcpy(s_.targetCurve, curve, sizeof(curve));
  R_ExposureFromAverage(&s_, average);
  EXPECT_FLOAT_EQ(s_.targetLuminance, 0.72f);
}

// The shoulder and the toe meet at the crossover with the value
// k = P / ((white - crossover)(1 - shoulder^0.25) + P), P = (crossover - black)(1 - toe^2),
// whatever the exposure, which only moves the crossover.
TEST_F(ExposureTest, TheFilmicSegmentsMeetAtTheCrossover) {
  s_.op = R_TONEMAP_FILMIC;
  const float filmic[5] = {0.02f, 8.0f, 0.6f, 0.3f, 0.4f};
  memcpy(s_.filmic, filmic, sizeof(filmic));
  const double p = (0.6 - 0.02) * (1 - 0.16);
  const double k = p / ((8.0 - 0.6) * (1 - std::pow(0.3, 0.25)) + p);
  for (float exposure : {0.18f, 0.36f, 0.09f}) {
    SCOPED_TRACE(exposure);
    float c[10];
    R_ComputeFilmicCurve(&s_, exposure, c);
    EXPECT_NEAR(c[0], 0.6f * 0.18f / exposure, 1e-6f);
    EXPECT_NEAR(c[1], k, 1e-5);
    const float x = c[0];
    EXPECT_NEAR((x * c[6] + c[8]) / (x * c[7] + c[9]), k, 1e-5) << "the toe's value there";
  }
  s_.exposure = 0.36f;
  R_BuildTonemapConstants(&s_);
  EXPECT_EQ(s_.constants[12], 0.0f) << "the filmic curve holds the exposure itself";
  EXPECT_EQ(s_.constants[13], 0.0f);
}

TEST_F(ExposureTest, OtherOperatorsGetANeutralCurveAndTheRangeScale) {
  s_.exposure = 2.0f;
  s_.averageLuminance = 0.25f;
  s_.rangeExponent = 2.0f;
  s_.whiteScale = 4.0f;
  R_BuildTonemapConstants(&s_);
  const float expected[16] = {0, 0.5f, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 2.0f, 2.0f * 0.25f * 2.0f, 0.25f, 0.25f};
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(s_.constants[i], expected[i]) << i;
}

TEST(TonemapTest, MaterialsAreNamedByOperatorAndOptions) {
  struct Case {
    uint8_t op, veil, blur, dark;
    int index;
    const char* name;
  };
  const Case cases[] = {
      {R_TONEMAP_LINEAR, 0, 0, 0, 0, "tonemap_linear"},
      {R_TONEMAP_REINHARD, 1, 0, 0, 9, "tonemap_veil_reinhard"},
      {R_TONEMAP_PERCEPTUAL, 0, 0, 1, 34, "tonemap_dark_hist"},
      {R_TONEMAP_FILMIC, 1, 1, 1, 60, "tonemap_veil_blur_dark_filmic"},
      {R_TONEMAP_LUMINANCE, 0, 1, 0, 18, "tonemap_luminance"},
  };
  for (const Case& c : cases) {
    GfxTonemapSettings s = {};
    s.op = c.op;
    s.veil = c.veil;
    s.blur = c.blur;
    s.dark = c.dark;
    EXPECT_EQ(R_TonemapMaterialIndex(&s), c.index) << c.name;
    EXPECT_STREQ(R_TonemapMaterialName(&s), c.name);
  }
  // Every combination names one of the renderer's code materials: 33 in all.
  std::set<std::string> codeMaterials, used;
  for (int i = 0; i < R_CODE_MATERIAL_COUNT; i++) codeMaterials.insert(R_GetCodeMaterialSlotName(i));
  for (uint8_t op = 0; op <= R_TONEMAP_LUMINANCE; op++) {
    for (int options = 0; options < 8; options++) {
      GfxTonemapSettings s = {};
      s.op = op;
      s.veil = options & 1;
      s.blur = (options >> 1) & 1;
      s.dark = (options >> 2) & 1;
      const std::string name = R_TonemapMaterialName(&s);
      EXPECT_TRUE(codeMaterials.count(name)) << name;
      used.insert(name);
    }
  }
  EXPECT_EQ(used.size(), static_cast<size_t>(R_TONEMAP_MATERIAL_COUNT));
}

TEST(TonemapTest, OnlyTheLinearOperatorAlwaysMetersOnTheProcessor) {
  GfxTonemapSettings s = {};
  s.gpuMeasure = 1;
  s.op = R_TONEMAP_LINEAR;
  EXPECT_FALSE(R_UsesGPUExposure(&s));
  s.op = R_TONEMAP_FILMIC;
  EXPECT_TRUE(R_UsesGPUExposure(&s));
  s.gpuMeasure = 0;
  EXPECT_FALSE(R_UsesGPUExposure(&s));
}

}  // namespace

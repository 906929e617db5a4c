#include "render/backend/r_gaussian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "render/backend/r_back_end_fixture.h"
#include "render/resources/r_material_types.h"

namespace {

struct PlanResult {
  std::unique_ptr<GaussianPlan> plan = std::make_unique<GaussianPlan>();
  uint32_t count = 0;
};

PlanResult Plan(float sx, float sy, float sw, float sh, float dw, float dh, uint32_t variant = 0,
                uint32_t flags = 0) {
  PlanResult r;
  r.count = R_BuildGaussianPasses(r.plan.get(), sx, sy, sw, sh, dw, dh, R_GAUSSIAN_MAX_PASSES, variant, flags);
  return r;
}

std::string MaterialName(const GaussianPass& pass) { return pass.material ? pass.material->info.name : "(none)"; }

TEST(GaussianPlanTest, SmallBlursPlanNothingAndEqualSigmasGoYThenX) {
  EXPECT_EQ(Plan(0.32f, 0.1f, 1280, 720, 1280, 720).count, 0u) << "both below the smallest sigma worth a pass";
  EXPECT_EQ(Plan(NAN, -3.0f, 1280, 720, 1280, 720).count, 0u);

  PlanResult r = Plan(10, 10, 1280, 720, 1280, 720);
  ASSERT_EQ(r.count, 2u);
  EXPECT_EQ(r.plan->passes[0].axis, R_GAUSSIAN_AXIS_Y);
  EXPECT_EQ(r.plan->passes[1].axis, R_GAUSSIAN_AXIS_X);
  for (uint32_t i = 0; i < 2; i++) {
    const GaussianPass& p = r.plan->passes[i];
    EXPECT_FLOAT_EQ(p.sigma, 10.0f);
    // Scaled pair weights at sigma 10: tap 9 (texels 18, 19) is 0.0145, tap 10 (20, 21) 0.0098.
    EXPECT_EQ(p.tapCount, 10u);
    EXPECT_EQ(MaterialName(p), "filter_symmetric_10");
    EXPECT_EQ(p.filterMode, 7u);
  }
  // The tap offsets lie on the pass's axis only.
  EXPECT_EQ(r.plan->passes[0].taps[3][0], 0.0f);
  EXPECT_GT(r.plan->passes[0].taps[3][1], 0.0f);
  EXPECT_GT(r.plan->passes[1].taps[3][0], 0.0f);
  EXPECT_EQ(r.plan->passes[1].taps[3][1], 0.0f);
}

// Variances add up: each pass takes at most 18.408936 and leaves sqrt(r^2 - 338.88892).
TEST(GaussianPlanTest, AWideBlurSplitsIntoPassesWhoseVariancesAddUp) {
  PlanResult r = Plan(40, 0, 1280, 720, 1280, 720);
  ASSERT_EQ(r.count, 5u);
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(r.plan->passes[i].axis, R_GAUSSIAN_AXIS_X);
    EXPECT_FLOAT_EQ(r.plan->passes[i].sigma, 18.408936f) << i;
  }
  // Remainders 35.51, 30.37, 24.15, 15.63.
  EXPECT_NEAR(r.plan->passes[4].sigma, 15.635f, 0.01f);
  EXPECT_EQ(r.plan->passes[4].axis, R_GAUSSIAN_AXIS_X);
}

// A huge radius is clamped so that the plan fits its passes: both axes then take the same
// number of passes and together cover the largest sigma, instead of the array's end cutting
// the blur off part-way with the y axis ahead.
TEST(GaussianPlanTest, AHugeSigmaIsClampedToWhatThePlanCanHold) {
  PlanResult r = Plan(5000, 5000, 1280, 720, 1280, 720);
  ASSERT_LE(r.count, static_cast<uint32_t>(R_GAUSSIAN_MAX_PASSES));
  double variance[2] = {0, 0};
  int passes[2] = {0, 0};
  for (uint32_t i = 0; i < r.count; i++) {
    const GaussianPass& p = r.plan->passes[i];
    ASSERT_LT(p.axis, 2u);
    variance[p.axis] += double(p.sigma) * p.sigma;
    passes[p.axis]++;
  }
  EXPECT_EQ(passes[0], R_GAUSSIAN_MAX_AXIS_PASSES);
  EXPECT_EQ(passes[1], R_GAUSSIAN_MAX_AXIS_PASSES);
  const double limit = 15.0 * 18.408936 * 18.408936;
  EXPECT_NEAR(variance[0], limit, limit * 1e-3);
  EXPECT_NEAR(variance[1], limit, limit * 1e-3);
  EXPECT_NEAR(R_GAUSSIAN_MAX_SIGMA, std::sqrt(limit), 1e-3);
}

TEST(GaussianPlanTest, DifferentSizesStartWithAResamplePass) {
  // Half size: the taps sit half a texel off (h = 0.5), the x offsets mirrored, y shared by a row.
  PlanResult half = Plan(4, 4, 1280, 720, 640, 360);
  ASSERT_GE(half.count, 1u);
  const GaussianPass& p = half.plan->passes[0];
  EXPECT_EQ(p.axis, R_GAUSSIAN_AXIS_BOTH);
  EXPECT_EQ(p.tapCount, 8u);
  EXPECT_EQ(MaterialName(p), "filter_symmetric_8");
  EXPECT_FLOAT_EQ(p.sigma, R_GAUSSIAN_MAX_RESAMPLE_SIGMA);
  EXPECT_FLOAT_EQ(p.taps[0][0], -p.taps[1][0]);
  EXPECT_FLOAT_EQ(p.taps[2][0], -p.taps[3][0]);
  EXPECT_FLOAT_EQ(p.taps[0][1], p.taps[3][1]);
  float sum = 0;
  for (int i = 0; i < 8; i++) sum += p.taps[i][3];
  EXPECT_NEAR(sum, 0.5f, 1e-5f) << "each axis's side sums to 0.5; the shader mirrors y";

  // The shift by hand, sigma 1 at source size 1: downsampling by two puts the pair at texels
  // 0.5 and 1.5; by three at 0 (halved) and 1.
  float w[2], o[2];
  R_GaussianTapWeights(1.0f, 1.0f, 0.5f, 2, w, o);
  const double a = std::exp(-0.125), b = std::exp(-1.125);
  EXPECT_NEAR(w[0], a + b, 1e-5);
  EXPECT_NEAR(o[0], (0.5 * a + 1.5 * b) / (a + b), 1e-5);
  R_GaussianTapWeights(1.0f, 3.0f, 1.0f, 2, w, o);
  const double c = std::exp(-0.5);
  EXPECT_NEAR(w[0], 0.5 + c, 1e-5);
  EXPECT_NEAR(o[0], c / ((0.5 + c) * 3.0), 1e-5);
}

TEST(GaussianPlanTest, NearlyEqualSmallRemaindersMergeIntoOne2DPass) {
  PlanResult r = Plan(1.2f, 1.0f, 1280, 720, 1280, 720);
  ASSERT_EQ(r.count, 1u);
  EXPECT_EQ(r.plan->passes[0].axis, R_GAUSSIAN_AXIS_BOTH);
  EXPECT_FLOAT_EQ(r.plan->passes[0].sigma, 1.1f);
}

TEST(GaussianPlanTest, TheSrgbFirstPassReadsWithThePlainFilter) {
  PlanResult r = Plan(10, 10, 1280, 720, 1280, 720, 1, R_BLUR_SRGB_FIRST);
  ASSERT_EQ(r.count, 2u);
  EXPECT_EQ(MaterialName(r.plan->passes[0]), "filter_symmetric_10");
  EXPECT_EQ(MaterialName(r.plan->passes[1]), "filter_symmetric_10_lin");
  PlanResult linear = Plan(10, 10, 1280, 720, 1280, 720, 1, 0);
  EXPECT_EQ(MaterialName(linear.plan->passes[0]), "filter_symmetric_10_lin");
}

TEST(GaussianPlanTest, TapCountFollowsTheWeightsThatStillCount) {
  EXPECT_EQ(R_GaussianTapCount(0.0f), 1u);
  EXPECT_EQ(R_GaussianTapCount(0.05f), 1u);
  EXPECT_EQ(R_GaussianTapCount(100.0f), 16u);
  // Sigma 1: the pair sums fall off fast; the third pair (texels 4.5 and 5.5) adds under 1 %.
  EXPECT_EQ(R_GaussianTapCount(1.0f), 2u);
}

// The passes applied the way the filter shader samples (bilinear reads at the mirrored offsets)
// to an impulse give the Gaussian of the asked sigma: the variances of a split blur add up.
TEST(GaussianPlanTest, PlannedPassesReproduceTheGaussianOfTheirSigma) {
  constexpr int kSize = 1024;
  auto fetch = [](const std::vector<double>& in, double x) {
    const int i = static_cast<int>(std::floor(x));
    const double f = x - i;
    auto at = [&](int k) { return k >= 0 && k < kSize ? in[k] : 0.0; };
    return at(i) * (1.0 - f) + at(i + 1) * f;
  };
  for (float sigma : {3.0f, 10.0f, 40.0f}) {
    SCOPED_TRACE(sigma);
    PlanResult r = Plan(sigma, 0, kSize, kSize, kSize, kSize);
    std::vector<double> signal(kSize, 0.0);
    signal[kSize / 2] = 1.0;
    for (uint32_t p = 0; p < r.count; p++) {
      const GaussianPass& pass = r.plan->passes[p];
      ASSERT_EQ(pass.axis, R_GAUSSIAN_AXIS_X);
      std::vector<double> out(kSize, 0.0);
      for (int i = 0; i < kSize; i++) {
        for (uint32_t t = 0; t < pass.tapCount; t++) {
          const double o = pass.taps[t][0] * kSize;
          out[i] += pass.taps[t][3] * (fetch(signal, i + o) + fetch(signal, i - o));
        }
      }
      signal = out;
    }
    // Taps under weight 0.01 are dropped and a pass has at most 16, which cuts each pass's
    // kernel near two of its sigmas: within one pass the shape inside one sigma is the
    // Gaussian's; a split blur comes out somewhat narrower than asked, never wider.
    const double peak = 1.0 / (sigma * std::sqrt(2.0 * M_PI));
    double worst = 0.0, total = 0.0, moment = 0.0;
    for (int i = 0; i < kSize; i++) {
      const double x = i - kSize / 2;
      total += signal[i];
      moment += signal[i] * x * x;
      if (std::fabs(x) > sigma) continue;
      worst = std::max(worst, std::fabs(signal[i] - peak * std::exp(-x * x / (2.0 * sigma * sigma))));
    }
    EXPECT_GT(total, 0.9);
    EXPECT_LE(total, 1.0 + 1e-9);
    const double deviation = std::sqrt(moment / total);
    if (r.count == 1) {
      EXPECT_LT(worst / peak, 0.05);
    } else {
      EXPECT_GT(deviation, 0.75 * sigma) << "passes " << r.count;
      EXPECT_LE(deviation, sigma);
    }
  }
}

class GaussianBlurTest : public BackEndPassTest {
 protected:
  struct Draw {
    uint32_t target;
    std::string material;
    const GfxImageResource* source;
  };
  static std::vector<Draw>& Draws() {
    static std::vector<Draw> draws;
    return draws;
  }
  static void Capture() {
    const Tess2D* tess = R_GetTess2D();
    Draws().push_back({R_GetImmediateStateCache()->renderTarget, tess->material ? tess->material->info.name : "",
                       State()->constants.textures[12]});
  }
  void SetUp() override {
    BackEndPassTest::SetUp();
    Draws().clear();
    R_SetTess2DDrawHookForTest(Capture);
  }
};

// Float targets ping-pong through the one HDR intermediate, the last pass writing the
// destination; others through the two ping-pong targets.
TEST_F(GaussianBlurTest, PassesPingPongAndTheLastWritesTheDestination) {
  // Sigma 10 pixels at 720 lines is radius 10 x 480 / 720.
  const float radius = 10.0f * 480.0f / 720.0f;
  R_GaussianBlur(radius, R_RENDERTARGET_HDR_POSTFX_0, R_RENDERTARGET_HDR_POSTFX_1, nullptr, 0);
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].target, static_cast<uint32_t>(R_RENDERTARGET_HDR_PINGPONG));
  EXPECT_EQ(Draws()[0].source, R_GetRenderTarget(R_RENDERTARGET_HDR_POSTFX_0)->image);
  EXPECT_EQ(Draws()[1].target, static_cast<uint32_t>(R_RENDERTARGET_HDR_POSTFX_1));
  EXPECT_EQ(Draws()[1].source, R_GetRenderTarget(R_RENDERTARGET_HDR_PINGPONG)->image);
  EXPECT_EQ(Draws()[0].material, "filter_symmetric_10");
  EXPECT_EQ(State()->maxFilterLevel, GFX_CODE_MAX_FILTER_LEVEL) << "the filter level is restored";

  Draws().clear();
  R_GaussianBlurEx(radius * 4.0f, R_RENDERTARGET_HDR_POSTFX_0, R_RENDERTARGET_HDR_POSTFX_1, nullptr);
  ASSERT_EQ(Draws().size(), 10u) << "sigma 40 on both axes: five passes each, alternating";
  for (size_t i = 0; i + 1 < Draws().size(); i++) {
    EXPECT_EQ(Draws()[i].target, static_cast<uint32_t>(i % 2 ? R_RENDERTARGET_PINGPONG_1 : R_RENDERTARGET_PINGPONG_0))
        << i;
  }
  EXPECT_EQ(Draws().back().target, static_cast<uint32_t>(R_RENDERTARGET_HDR_POSTFX_1));
  EXPECT_EQ(Draws()[0].material.substr(Draws()[0].material.size() - 4), "_lin");

  Draws().clear();
  R_GaussianBlur(0.1f, R_RENDERTARGET_HDR_POSTFX_0, R_RENDERTARGET_HDR_POSTFX_1, nullptr, 0);
  EXPECT_TRUE(Draws().empty()) << "a radius too small for a pass leaves the destination untouched";
}

}  // namespace

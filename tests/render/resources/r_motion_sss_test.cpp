// Motion blur and subsurface scattering on the recording device: their draws in order, and the
// scattering kernel against the profile's distribution worked out here.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_motion_blur.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/post/r_sss.h"
#include "r_post_recording_fixture.h"

namespace {

class ScenePostTest : public PostPassTest {
 protected:
  void TearDown() override {
    R_SetSSSEnabledSettings(false);
    PostPassTest::TearDown();
  }
  static const GfxImageResource* Scene(const Draw& d) { return d.textures[TEXTURE_SRC_CODE_RESOLVED_SCENE]; }
};

// The tile chain runs the same way for every quality; the last draw blurs the current scene
// into the other by the quality's material and leaves the resolved scene at the destination.
TEST_F(ScenePostTest, MotionBlurReducesTheTilesThenBlursByQuality) {
  const char* const materials[3] = {"mblur_low", "mblur_med", "mblur_high"};
  for (uint8_t q = 0; q < 3; q++) {
    SCOPED_TRACE(q);
    Draws().clear();
    View().post.motionBlurQuality = q;
    R_RunPostPass(R_POST_MOTION_BLUR, &View(), frame_.get());
    EXPECT_EQ(Materials(), (std::vector<std::string>{"mblur_tile_downsample_0", "mblur_tile_downsample_1",
                                                      "mblur_tile_neighbor", materials[q]}));
    EXPECT_EQ(Targets(), (std::vector<uint32_t>{R_RENDERTARGET_SCENE_VELOCITY_TILE0_PINGPONG,
                                                R_RENDERTARGET_SCENE_VELOCITY_TILE0, R_RENDERTARGET_SCENE_VELOCITY_TILE1,
                                                R_RENDERTARGET_SCENE_PINGPONG}));
    ASSERT_EQ(Draws().size(), 4u);
    EXPECT_EQ(Scene(Draws()[3]), Image(R_RENDERTARGET_SCENE));
    EXPECT_EQ(State()->constants.textures[TEXTURE_SRC_CODE_RESOLVED_SCENE], Image(R_RENDERTARGET_SCENE_PINGPONG));
    EXPECT_EQ(R_GetViewCurrentTarget(&View()), R_RENDERTARGET_SCENE) << "the caller flips";
  }
  EXPECT_STREQ(R_MotionBlurMaterial(&View(), false), "mblur_old");
}

// Scattering runs across into the other target and back down into the current one, so the
// scene index is unchanged; width 0 still runs both passes; a view that disables it, or a back
// end with it off, draws nothing.
TEST_F(ScenePostTest, ScatteringRunsAcrossThenDownAndKeepsTheScene) {
  struct Case {
    const char* name;
    bool enabled;
    uint8_t disabled;
    bool widthOn;
    int quality;
    size_t draws;
  };
  const Case cases[] = {{"on", true, 0, true, 1, 2},
                        {"width 0", true, 0, false, 2, 2},
                        {"the view disables it", true, 1, true, 1, 0},
                        {"the back end has it off", false, 0, true, 1, 0}};
  static const char* const kSuffix[3] = {"low", "med", "high"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draws().clear();
    R_SetSSSEnabledSettings(c.enabled);
    View().post.sssDisabled = c.disabled;
    Dvar_SetBool(Dvar_FindByHash(R_DVAR_HASH_SSS_ON), c.widthOn);
    Dvar_SetInt(Dvar_FindByHash(R_DVAR_HASH_SSS_QUALITY), c.quality);
    R_RunPostPass(R_POST_SSS, &View(), frame_.get());
    ASSERT_EQ(Draws().size(), c.draws);
    EXPECT_EQ(R_GetViewCurrentTarget(&View()), R_RENDERTARGET_SCENE);
    if (!c.draws) continue;
    EXPECT_EQ(Draws()[0].material, std::string("sss_reflectance_x_") + kSuffix[c.quality]);
    EXPECT_EQ(Draws()[0].target, static_cast<uint32_t>(R_RENDERTARGET_SCENE_PINGPONG));
    EXPECT_EQ(Scene(Draws()[0]), Image(R_RENDERTARGET_SCENE));
    EXPECT_EQ(Draws()[1].material, std::string("sss_reflectance_y_") + kSuffix[c.quality]);
    EXPECT_EQ(Draws()[1].target, static_cast<uint32_t>(R_RENDERTARGET_SCENE));
    EXPECT_EQ(Scene(Draws()[1]), Image(R_RENDERTARGET_SCENE_PINGPONG));
    EXPECT_EQ(R_GetCodeConstant(State(), CONST_SRC_CODE_SSSS_SCALE)[0], 0.0f) << "no lateral scale: no reach";
  }
}

// The profile's channel of the largest first-lobe sigma, integrated finely here.
struct Distribution {
  std::vector<double> cdf;  // at x = -1 + 2 i / (N - 1)
  static constexpr int N = 200001;
  Distribution(const GfxSSSProfile& p, int channel) : cdf(N) {
    double sum = 0;
    float prev[3];
    R_SSSProfile(&p, -1.0f, prev);
    cdf[0] = 0;
    for (int i = 1; i < N; i++) {
      float rgb[3];
      R_SSSProfile(&p, static_cast<float>(-1.0 + 2.0 * i / (N - 1)), rgb);
      sum += 0.5 * (prev[channel] + rgb[channel]) * 2.0 / (N - 1);
      cdf[i] = sum;
      std::copy(rgb, rgb + 3, prev);
    }
    for (double& v : cdf) v /= sum;
  }
  double Inverse(double u) const {
    const auto it = std::lower_bound(cdf.begin(), cdf.end(), u);
    return -1.0 + 2.0 * static_cast<double>(it - cdf.begin()) / (N - 1);
  }
};

// The offsets sit where the dominant channel's distribution reaches the samples' midpoints: the
// red channel for the default lobes, the green one when it has the widest first lobe; the
// centre sample (offset 0 of the symmetric profile) comes first, the rest in order; the
// dominant channel's weights are positive and, from 9 samples on, add up to its integral over
// -1 .. 1 within the error of one Simpson step a sample (5 samples are too coarse for that).
TEST(SSSKernelTest, TheDominantChannelPlacesTheSamples) {
  struct Case {
    const char* name;
    GfxSSSProfile profile;
    int dominant;
  };
  const Case cases[] = {
      {"default lobes: red", {{1.0f, 0.3f, 0.05f}, {0.25f, 0.08f, 0.02f}, 0.6f}, 0},
      {"green widest", {{0.3f, 1.0f, 0.05f}, {0.25f, 0.08f, 0.02f}, 0.6f}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Distribution dist(c.profile, c.dominant);
    for (int n : {5, 9, 13}) {
      std::vector<float> flat(n * 4);
      auto* out = reinterpret_cast<float(*)[4]>(flat.data());
      R_BuildSSSKernel(&c.profile, n, out);
      std::vector<double> expected;
      for (int j = 0; j < n; j++) expected.push_back(dist.Inverse((2.0 * j + 1) / (2.0 * n)));
      const int centre = n / 2;
      EXPECT_NEAR(out[0][3], expected[centre], 3e-3) << "the centre first, n = " << n;
      EXPECT_NEAR(out[0][3], 0.0f, 3e-3);
      for (int j = 0; j < centre; j++) EXPECT_NEAR(out[j + 1][3], expected[j], 3e-3) << j;
      for (int j = centre + 1; j < n; j++) EXPECT_NEAR(out[j][3], expected[j], 3e-3) << j;
      {
        const int ch = c.dominant;
        double integral = 0, total = 0;
        for (int i = 0; i < 20000; i++) {
          float rgb[3];
          R_SSSProfile(&c.profile, static_cast<float>(-1.0 + (i + 0.5) / 10000.0), rgb);
          integral += rgb[ch] / 10000.0;
        }
        for (int j = 0; j < n; j++) {
          EXPECT_GT(out[j][ch], 0.0f);
          total += out[j][ch];
        }
        if (n >= 9) {
          EXPECT_NEAR(total, integral, integral * 0.05) << "n = " << n;
        }
      }
    }
  }
}

}  // namespace

// The post-opaque pass drawn by the Vulkan device: the occlusion of depth pictures whose answer
// is known (a plane facing the camera, a corner), the occlusion applied to the scene, fog over a
// known distance, and a view with nothing to apply left as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_occlusion.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_post_passes.h"
#include "r_post_vulkan_fixture.h"

namespace {

class OcclusionVulkanTest : public PostVulkanTest {
 protected:
  void SetUp() override {
    PostVulkanTest::SetUp();
    if (IsSkipped()) return;
    GfxViewOcclusion& o = View().post.occlusion;
    o.intensity = 1.0f;
    o.p0 = 1.0f;
    o.radius = 60.0f;  // 12 pixels at 144 lines
    // The light set's defaults: full strength from 30 units on, the falloffs, fade and rejection.
    o.a = 1.0f / 30.0f;
    o.c = 0.25f;
    o.d = 0.05f;
    o.e = 2500.0f;
    o.f = 2500.0f;
    o.g = o.radius;
    o.variant = 1;
    o.sampleCount = R_AO_SAMPLES_16;
    o.blurMode = R_AO_BLUR_DISABLED;
    View().ambientOcclusion = R_AO_HIGH;
    View().post.fog.vector[1] = 1.0f;
    UploadScene(R_RENDERTARGET_SCENE, UniformScene(1.0f));
  }
  std::vector<float> Occlusion() {
    return ReadUnorm8(R_BackEndContext().state->constants.textures[TEXTURE_SRC_CODE_SSAO]);
  }
  // A concave corner running down the picture: deepest (40) at the middle column, nearer by the
  // same slope on each side.
  static float CornerDepth(uint32_t x, uint32_t) {
    return 40.0f - 0.05f * std::fabs(static_cast<float>(x) + 0.5f - kWidth / 2);
  }
  // The mean over columns [first, first + 8) and every row: the rotation image's period, over
  // which the per-pixel turns of the samples average out.
  static double Window(const std::vector<float>& picture, int first) {
    double sum = 0;
    for (uint32_t y = 0; y < kHeight; y++) {
      for (int x = first; x < first + 8; x++) sum += picture[size_t(y) * kWidth + x];
    }
    return sum / (8.0 * kHeight);
  }
};

// A plane has no crease anywhere, facing the camera or slanted in perspective as a floor or a
// wall seen from the side: occlusion 1 within one step of the 8-bit target, at full and at half
// resolution and through every blur, and the scene comes out as it went in.
TEST_F(OcclusionVulkanTest, APlaneIsNotOccludedWhateverItsSlant) {
  struct Plane {
    const char* name;
    float (*depth)(uint32_t, uint32_t);
  };
  // View-space depth of a plane: its inverse is linear across the picture.
  const Plane planes[] = {
      {"facing", [](uint32_t, uint32_t) { return 40.0f; }},
      {"floor", [](uint32_t, uint32_t y) { return 40.0f / (1.0f + 0.006f * (static_cast<float>(y) - 72.0f)); }},
      {"wall", [](uint32_t x, uint32_t) { return 200.0f / (1.0f + 0.003f * (static_cast<float>(x) - 128.0f)); }}};
  struct Mode {
    const char* name;
    uint8_t half, multi, blur;
  };
  const Mode modes[] = {{"full", 0, 0, R_AO_BLUR_DISABLED},
                        {"half, blurred", 1, 0, R_AO_BLUR_BLURRED},
                        {"multi-resolution, upsampled", 0, 1, R_AO_BLUR_DISABLED}};
  for (const Plane& plane : planes) {
    UploadDepth(plane.depth);
    for (const Mode& m : modes) {
      SCOPED_TRACE(std::string(plane.name) + ", " + m.name);
      View().pingPong.index = 0;
      View().post.occlusion.halfResolution = m.half;
      View().post.occlusion.multiResolution = m.multi;
      View().post.occlusion.blurMode = m.blur;
      R_RunPostPass(R_POST_AO, &View(), frame_.get());
      const std::vector<float> ao = Occlusion();
      ASSERT_FALSE(ao.empty());
      EXPECT_GE(*std::min_element(ao.begin(), ao.end()), 1.0f - 1.0f / 255.0f);
      const std::vector<float> scene = ReadSceneRed(R_RENDERTARGET_SCENE_PINGPONG);
      ASSERT_EQ(scene.size(), size_t{kWidth} * kHeight);
      EXPECT_GE(*std::min_element(scene.begin(), scene.end()), 1.0f - 1.0f / 64.0f);
    }
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A concave corner: towards the edge more samples land on the other wall, in front of the pixel,
// so the occlusion falls monotonically towards the edge, and the scene darkens as the occlusion
// says.
TEST_F(OcclusionVulkanTest, ACornerDarkensTowardsItsEdge) {
  const int cx = kWidth / 2;
  UploadDepth(CornerDepth);
  R_RunPostPass(R_POST_AO, &View(), frame_.get());
  const std::vector<float> ao = Occlusion();
  ASSERT_EQ(ao.size(), size_t{kWidth} * kHeight);
  for (int t = 1; t < 40; t++) {
    EXPECT_LE(Window(ao, cx + t - 1), Window(ao, cx + t) + 0.5 / 255.0) << "right of the edge at " << t;
    EXPECT_LE(Window(ao, cx - 8 - t + 1), Window(ao, cx - 8 - t) + 0.5 / 255.0) << "left of the edge at " << t;
  }
  EXPECT_LT(Window(ao, cx), Window(ao, cx + 30) - 0.01) << "the edge is clearly darker than the walls";
  const std::vector<float> scene = ReadSceneRed(R_RENDERTARGET_SCENE_PINGPONG);
  EXPECT_NEAR(Window(scene, cx), Window(ao, cx), 1.0 / 32.0);
  EXPECT_NEAR(Window(scene, cx + 30), Window(ao, cx + 30), 1.0 / 32.0);
  ExpectLikePassPicture("post_opaque_corner", scene, kWidth, kHeight);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// The strength ramps up with the depth from the level's minimum strength depth over its depth
// range and fades out towards the fade depth: the corner, about 40 units away, darkens fully past
// the ramp, not at all nearer than its start (as a view model would be), and by half halfway up
// the ramp or halfway to the fade depth.
TEST_F(OcclusionVulkanTest, TheCornersDarkeningRampsUpWithDepthAndFadesOutFarAway) {
  const int cx = kWidth / 2;
  UploadDepth(CornerDepth);
  struct Case {
    const char* name;
    float minDepth, maxDepth, fade, share;
  };
  const Case cases[] = {{"past the ramp", 0.0f, 30.0f, 2500.0f, 1.0f},
                        {"nearer than the ramp", 50.0f, 80.0f, 2500.0f, 0.0f},
                        {"halfway up the ramp", 30.0f, 50.0f, 2500.0f, 0.5f},
                        {"halfway to the fade depth", 0.0f, 30.0f, 80.0f, 0.5f}};
  double full = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GfxViewOcclusion& o = View().post.occlusion;
    o.a = 1.0f / (c.maxDepth - c.minDepth);
    o.b = c.minDepth;
    o.e = c.fade;
    View().pingPong.index = 0;
    R_RunPostPass(R_POST_AO, &View(), frame_.get());
    const std::vector<float> ao = Occlusion();
    ASSERT_EQ(ao.size(), size_t{kWidth} * kHeight);
    const double darkening = 1.0 - Window(ao, cx);
    if (c.share == 1.0f) full = darkening;
    ASSERT_GT(full, 0.02) << "the corner darkens at full strength";
    EXPECT_NEAR(darkening, c.share * full, 0.1 * full + 2.0 / 255.0);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// Standard fog alone over a uniform depth: the scene moves towards the fog colour by
// 1 - e^(-density x distance), with the start distance taken off in the fsf form, no further
// than the fog's opacity; the far plane, where nothing was drawn, is left to the sky's own fog.
TEST_F(OcclusionVulkanTest, FogMixesTowardsItsColourByTheDistance) {
  View().ambientOcclusion = 0;
  GfxViewFog& f = View().post.fog;
  f.density = 0.02f;
  f.densityScale = 1.0f;
  f.rows[0][0] = f.rows[1][1] = f.rows[2][2] = 1.0f;
  UploadScene(R_RENDERTARGET_SCENE, UniformScene(0.0f));
  struct Case {
    const char* what;
    float start, opacity, depth, expected;
  };
  const Case cases[] = {
      {"from the eye", 10000.0f, 1.0f, 50.0f, 1.0f - std::exp(-0.02f * 50.0f)},
      {"past the start", 20.0f, 1.0f, 50.0f, 1.0f - std::exp(-0.02f * 30.0f)},
      {"at most the opacity", 20.0f, 0.3f, 50.0f, 0.3f},
      {"the far plane", 20.0f, 1.0f, 1.0e30f, 0.0f},
  };
  f.color[0] = f.color[1] = f.color[2] = 1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    View().pingPong.index = 0;
    f.startDistance = c.start;
    f.maxOpacity = c.opacity;
    UploadDepth([&c](uint32_t, uint32_t) { return c.depth; });
    R_RunPostPass(R_POST_AO, &View(), frame_.get());
    const std::vector<float> scene = ReadSceneRed(R_RENDERTARGET_SCENE_PINGPONG);
    ASSERT_FALSE(scene.empty());
    EXPECT_NEAR(scene[size_t(kHeight / 2) * kWidth + kWidth / 2], c.expected, c.expected / 32.0f + 1e-3f);
  }
  // The picture of a floor-like depth that grows towards the top, past the start.
  View().pingPong.index = 0;
  f.startDistance = 20.0f;
  f.maxOpacity = 1.0f;
  UploadDepth([](uint32_t x, uint32_t y) { return 10.0f + 0.25f * x + 2.0f * (kHeight - y); });
  R_RunPostPass(R_POST_AO, &View(), frame_.get());
  ExpectLikePassPicture("post_opaque_fog", ReadSceneRed(R_RENDERTARGET_SCENE_PINGPONG), kWidth, kHeight);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// No occlusion and no fog: both scene targets are as they were, and the view stays on its
// first target.
TEST_F(OcclusionVulkanTest, NothingToApplyLeavesThePictureUnchanged) {
  View().ambientOcclusion = 0;
  std::vector<uint32_t> scene(size_t{kWidth} * kHeight);
  for (size_t i = 0; i < scene.size(); i++) scene[i] = PackGrey(static_cast<float>((i * 7) % 32) / 32.0f);
  UploadScene(R_RENDERTARGET_SCENE, scene);
  const std::vector<uint32_t> other = ReadScene(R_RENDERTARGET_SCENE_PINGPONG);
  R_RunPostPass(R_POST_AO, &View(), frame_.get());
  EXPECT_EQ(ReadScene(R_RENDERTARGET_SCENE), scene);
  EXPECT_EQ(ReadScene(R_RENDERTARGET_SCENE_PINGPONG), other);
  EXPECT_EQ(R_GetViewCurrentTarget(&View()), R_RENDERTARGET_SCENE);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// Each halved depth level holds the nearest of its two-by-two block of the level above, down to
// the last multi-resolution level (whose source has an odd height): a depth of no pattern the
// halving could line up with by chance.
TEST_F(OcclusionVulkanTest, EachHalvedDepthLevelHoldsItsBlocksNearestDepth) {
  UploadDepth([](uint32_t x, uint32_t y) { return 10.0f + static_cast<float>((x * 7 + y * 13 + x * y) % 31); });
  View().post.occlusion.multiResolution = 1;
  R_RunPostPass(R_POST_AO, &View(), frame_.get());
  auto read = [](GfxRenderTargetId id, uint32_t* w, uint32_t* h) {
    const GfxRenderTarget* t = Target(id);
    *w = t->width;
    *h = t->height;
    const std::vector<uint8_t> bytes = ReadBytes(t->image->texture, t->width, t->height, GPU_FORMAT_R32_FLOAT);
    std::vector<float> z(bytes.size() / 4);
    if (!z.empty()) memcpy(z.data(), bytes.data(), bytes.size());
    return z;
  };
  uint32_t w = 0, h = 0;
  std::vector<float> above = read(R_RENDERTARGET_FLOAT_Z, &w, &h);
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    uint32_t hw = 0, hh = 0;
    const std::vector<float> half = read(static_cast<GfxRenderTargetId>(R_RENDERTARGET_SSAO_FLOATZ_MIP1 + i), &hw, &hh);
    ASSERT_EQ(hw, w / 2);
    ASSERT_EQ(hh, h / 2);
    ASSERT_EQ(half.size(), size_t{hw} * hh);
    int wrong = 0;
    for (uint32_t y = 0; y < hh; y++) {
      for (uint32_t x = 0; x < hw; x++) {
        const size_t at = size_t{2 * y} * w + 2 * x;
        const float nearest = std::min({above[at], above[at + 1], above[at + w], above[at + w + 1]});
        if (half[size_t{y} * hw + x] != nearest && wrong++ < 3) ADD_FAILURE() << "texel " << x << ", " << y;
      }
    }
    EXPECT_EQ(wrong, 0);
    above = half;
    w = hw;
    h = hh;
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

// The compute occlusion drawn by the Vulkan device (validation on) over depth fixtures at
// 256 x 144: the depth step writes the float depth from the depth buffer; a wall facing the camera
// keeps the scene as it was; a corner darkens towards its edge and not far from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/math/math_projection.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_hemiao.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_passes.h"
#include "r_post_vulkan_fixture.h"

namespace {

class HemiAOVulkanTest : public PostVulkanTest {
 protected:
  void SetUp() override {
    PostVulkanTest::SetUp();
    if (IsSkipped()) return;
    GfxViewInfo& v = View();
    v.ambientOcclusion = 2;
    v.hemisphericalOcclusion = 1;
    GfxViewOcclusion& o = v.post.occlusion;
    o.intensity = o.hemiIntensity = 1.0f;
    o.p0 = 1.0f;  // the occlusion as it is, over the whole intensity
    o.hemi = 1;
    o.hemiScale = 1.0f;
    o.hemiFalloff = 1.0f;
    o.hemiUpsample = -2.0f;
    Mat44 projection;
    // Half-angle tangents 1 across and 144 / 256 up.
    Mat44_InfinitePerspective(1.0f, static_cast<float>(kHeight) / kWidth, 1.0f, projection);
    memcpy(v.viewParms.projectionMatrix.m, projection, sizeof(projection));
  }
  // The depth buffer of view depths z(x, y) (reversed: d = m22 + m32 / z).
  template <typename Fn>
  void UploadSceneDepth(Fn depth) {
    const float(*m)[4] = View().viewParms.projectionMatrix.m;
    // The buffer holds the depth and stencil texel in 8 bytes; the depth copy reads the rows of
    // 4-byte depths packed from the start of what is uploaded.
    std::vector<float> d(size_t{kWidth} * kHeight * 2);
    for (uint32_t y = 0; y < kHeight; y++) {
      for (uint32_t x = 0; x < kWidth; x++) d[size_t{y} * kWidth + x] = m[2][2] + m[3][2] / depth(x, y);
    }
    const GfxImageResource* image = R_GetSceneDepthImage();
    ASSERT_NE(image, nullptr);
    Gpu_UpdateTexture(nullptr, image->texture, 0, nullptr, d.data(), kWidth * 8);
  }
  // The depth step, then the pass; the scene the pass wrote, red channel.
  std::vector<float> Run(uint8_t levels, uint8_t quality) {
    View().post.occlusion.hemiLevels = levels;
    View().post.occlusion.hemiQualityLevels = quality;
    View().pingPong.index = 0;
    UploadScene(R_RENDERTARGET_SCENE, UniformScene(0.5f));
    R_RunPostPass(R_POST_HEMI_AO_FLOAT_Z, &View(), frame_.get());
    R_RunPostPass(R_POST_AO, &View(), frame_.get());
    EXPECT_EQ(R_GetViewCurrentTarget(&View()), R_RENDERTARGET_SCENE_PINGPONG);
    return ReadSceneRed(R_RENDERTARGET_SCENE_PINGPONG);
  }
  static float At(const std::vector<float>& v, uint32_t x, uint32_t y) { return v[size_t{y} * kWidth + x]; }
  static std::vector<float> ReadFloatZ() {
    const GfxRenderTarget* t = Target(R_RENDERTARGET_FLOAT_Z);
    const std::vector<uint8_t> bytes = ReadBytes(t->image->texture, t->width, t->height, GPU_FORMAT_R32_FLOAT);
    std::vector<float> z(bytes.size() / 4);
    if (!z.empty()) memcpy(z.data(), bytes.data(), bytes.size());
    return z;
  }
};

// A wall at depth 40 facing the camera: every level count and high-quality count leaves each
// pixel of the scene as it was, and the float depth holds 40.
TEST_F(HemiAOVulkanTest, AWallFacingTheCameraIsNotDarkened) {
  UploadSceneDepth([](uint32_t, uint32_t) { return 40.0f; });
  const uint8_t counts[][2] = {{1, 0}, {2, 1}, {4, 0}, {4, 4}};
  for (const auto& c : counts) {
    SCOPED_TRACE(testing::Message() << "n " << int{c[0]} << " q " << int{c[1]});
    const std::vector<float> scene = Run(c[0], c[1]);
    ASSERT_EQ(scene.size(), size_t{kWidth} * kHeight);
    const auto [lo, hi] = std::minmax_element(scene.begin(), scene.end());
    EXPECT_NEAR(*lo, 0.5f, 0.5f / 255.0f);
    EXPECT_NEAR(*hi, 0.5f, 0.5f / 255.0f);
    const std::vector<float> z = ReadFloatZ();
    ASSERT_EQ(z.size(), size_t{kWidth} * kHeight);
    const auto [zlo, zhi] = std::minmax_element(z.begin(), z.end());
    EXPECT_NEAR(*zlo, 40.0f, 0.01f);
    EXPECT_NEAR(*zhi, 40.0f, 0.01f);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// Two walls meeting at 90 degrees in a vertical edge down the middle, the edge the farthest
// point (the inside of a room's corner): along a row the scene is darkest at the edge and grows
// lighter step by step away from it, until the walls are flat again and untouched.
TEST_F(HemiAOVulkanTest, ACornerDarkensTowardsItsEdge) {
  // A ray through pixel x meets the wall z = 40 - |view x| at z = 40 / (1 + |ndc x|).
  UploadSceneDepth([](uint32_t x, uint32_t) {
    const float ndc = (x + 0.5f) / kWidth * 2.0f - 1.0f;
    return 40.0f / (1.0f + std::fabs(ndc));
  });
  const std::vector<float> scene = Run(2, 0);
  ASSERT_EQ(scene.size(), size_t{kWidth} * kHeight);
  const uint32_t y = kHeight / 2, mid = kWidth / 2;
  const float edge = std::min(At(scene, mid - 1, y), At(scene, mid, y));
  EXPECT_LT(edge, 0.5f * 0.8f);
  for (uint32_t step = 4; step + 4 < mid; step += 4) {
    SCOPED_TRACE(step);
    EXPECT_LE(At(scene, mid - step, y), At(scene, mid - step - 4, y) + 0.004f);
    EXPECT_LE(At(scene, mid + step, y), At(scene, mid + step + 4, y) + 0.004f);
  }
  EXPECT_NEAR(At(scene, 4, y), 0.5f, 0.5f / 255.0f);
  EXPECT_NEAR(At(scene, kWidth - 5, y), 0.5f, 0.5f / 255.0f);
  ExpectLikePassPicture("hemiao_corner", scene, kWidth, kHeight, 0.5f);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

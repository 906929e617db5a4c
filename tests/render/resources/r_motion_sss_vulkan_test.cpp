// Motion blur and subsurface scattering drawn by the Vulkan device: still pixels come through
// unchanged, a moving line is smeared over its velocity, and scattering of width 0 changes
// nothing while a wider one spreads a bright dot.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/config/dvar.h"
#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/post/r_sss.h"
#include "render/resources/r_post_passes.h"
#include "r_post_vulkan_fixture.h"

namespace {

class MotionSSSVulkanTest : public PostVulkanTest {
 protected:
  // The velocity target's 10-10-10-2 texels of one velocity in texture coordinates.
  static void UploadVelocity(float vx, float vy) {
    const uint32_t r = static_cast<uint32_t>(std::lround(vx * 1023.0f)), g = static_cast<uint32_t>(std::lround(vy * 1023.0f));
    std::vector<uint32_t> texels(size_t{kWidth} * kHeight, r | g << 10 | 3u << 30);
    Upload(R_RENDERTARGET_SCENE_MOTIONBLUR_VELOCITY, texels.data(), 4);
  }
  // A black scene with one white column.
  static std::vector<uint32_t> Line(uint32_t column) {
    std::vector<uint32_t> scene = UniformScene(0.0f);
    for (uint32_t y = 0; y < kHeight; y++) scene[size_t{y} * kWidth + column] = PackGrey(1.0f);
    return scene;
  }
  void TearDown() override {
    R_SetSSSEnabledSettings(false);
    PostVulkanTest::TearDown();
  }
};

// Zero velocity: every quality gives the scene back bit for bit.
TEST_F(MotionSSSVulkanTest, ZeroVelocityLeavesTheSceneUnchanged) {
  std::vector<uint32_t> scene(size_t{kWidth} * kHeight);
  for (size_t i = 0; i < scene.size(); i++) scene[i] = PackGrey(static_cast<float>((i * 5) % 32 + 1) / 32.0f);
  UploadScene(R_RENDERTARGET_SCENE, scene);
  UploadVelocity(0.0f, 0.0f);
  for (uint8_t q = 0; q < 3; q++) {
    View().post.motionBlurQuality = q;
    R_RunPostPass(R_POST_MOTION_BLUR, &View(), frame_.get());
    EXPECT_EQ(ReadScene(R_RENDERTARGET_SCENE_PINGPONG), scene) << int(q);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A sideways velocity of 16 pixels smears a one-pixel line over the 16 pixels centred on it,
// keeping its energy along the row; nothing reaches past them or moves along the column.
TEST_F(MotionSSSVulkanTest, AMovingLineIsSmearedOverItsVelocity) {
  const uint32_t column = kWidth / 2;
  UploadScene(R_RENDERTARGET_SCENE, Line(column));
  UploadVelocity(16.0f / kWidth, 0.0f);
  View().post.motionBlurQuality = 2;
  R_RunPostPass(R_POST_MOTION_BLUR, &View(), frame_.get());
  const std::vector<float> out = ReadSceneRed(R_RENDERTARGET_SCENE_PINGPONG);
  ASSERT_EQ(out.size(), size_t{kWidth} * kHeight);
  const size_t row = size_t{kHeight / 2} * kWidth;
  double energy = 0;
  for (uint32_t x = 0; x < kWidth; x++) energy += out[row + x];
  EXPECT_NEAR(energy, 1.0, 0.1);
  EXPECT_LT(out[row + column], 0.2f) << "the line is spread";
  for (int d = -6; d <= 6; d++) EXPECT_GT(out[row + column + d], 0.02f) << d;
  for (int d : {-10, 10, 20}) EXPECT_EQ(out[row + column + d], 0.0f) << d;
  ExpectLikePassPicture("motion_blur_line", out, kWidth, kHeight, 0.25f);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// Scattering of width 0 runs both passes and changes nothing; with a width the bright dot
// spreads to its neighbours on both axes while a uniform area stays as it was.
TEST_F(MotionSSSVulkanTest, ScatteringSpreadsByItsWidth) {
  R_SetSSSEnabledSettings(true);
  Dvar_SetFloat(Dvar_FindByHash(R_DVAR_HASH_SSS_STRENGTH), 1.0f);
  View().post.sssLateralScale = 1.0f;
  UploadDepth([](uint32_t, uint32_t) { return 10.0f; });
  std::vector<uint32_t> scene = UniformScene(0.0f);
  const uint32_t cx = kWidth / 2, cy = kHeight / 2;
  scene[size_t{cy} * kWidth + cx] = PackGrey(1.0f);
  for (uint32_t x = 0; x < 16; x++) {
    for (uint32_t y = 0; y < 16; y++) scene[size_t{y} * kWidth + x] = PackGrey(0.5f);
  }
  UploadScene(R_RENDERTARGET_SCENE, scene);
  Dvar_SetBool(Dvar_FindByHash(R_DVAR_HASH_SSS_ON), false);
  R_RunPostPass(R_POST_SSS, &View(), frame_.get());
  EXPECT_EQ(ReadScene(R_RENDERTARGET_SCENE), scene) << "width 0";

  Dvar_SetBool(Dvar_FindByHash(R_DVAR_HASH_SSS_ON), true);
  Dvar_SetFloat(Dvar_FindByHash(R_DVAR_HASH_SSS_WIDTH), 2.0f);  // 0.1 of the width at depth 10
  R_RunPostPass(R_POST_SSS, &View(), frame_.get());
  const std::vector<float> out = ReadSceneRed(R_RENDERTARGET_SCENE);
  ASSERT_EQ(out.size(), scene.size());
  EXPECT_LT(out[size_t{cy} * kWidth + cx], 0.9f);
  EXPECT_GT(out[size_t{cy} * kWidth + cx + 1], 0.0f);
  EXPECT_GT(out[size_t{cy + 1} * kWidth + cx], 0.0f);
  EXPECT_NEAR(out[size_t{4} * kWidth + 4], 0.5f, 1.0f / 64.0f) << "inside the uniform square";
  // A board of 32-pixel squares, its edges softened.
  for (uint32_t y = 0; y < kHeight; y++) {
    for (uint32_t x = 0; x < kWidth; x++) scene[size_t{y} * kWidth + x] = PackGrey((x / 32 + y / 32) % 2 ? 1.0f : 0.125f);
  }
  UploadScene(R_RENDERTARGET_SCENE, scene);
  R_RunPostPass(R_POST_SSS, &View(), frame_.get());
  ExpectLikePassPicture("sss_board", ReadSceneRed(R_RENDERTARGET_SCENE), kWidth, kHeight);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

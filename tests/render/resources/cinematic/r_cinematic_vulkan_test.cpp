// A decoded movie frame uploaded into the cinematic images and drawn with the "cinematic" code
// material by the Vulkan device (lavapipe without a GPU), read back from the scene target, with
// the validation layers watching.

#include <gtest/gtest.h>

#include <vector>

#include "core/platform/sys_thread.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_tess2d.h"
#include "render/frontend/r_cinematic.h"
#include "render/resources/cinematic/r_cinematic.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_image.h"
#include "render/resources/r_vulkan_pass_fixture.h"

namespace {

const char* const kDir = Q7_MOVIE_DIR;

class CinematicVulkanTest : public PassVulkanTest {
 protected:
  void SetUp() override {
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    PassVulkanTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    R_InitBuiltinImages();
    R_Cinematic_InitForTest(kDir);
  }
  void TearDown() override {
    if (window_) {
      R_Cinematic_Shutdown();
      R_ShutdownBuiltinImages();
    }
    PassVulkanTest::TearDown();
  }
  // The movie's planes in the code textures the material reads, as the back end binds them.
  static void BindMovie() {
    const GfxImage* white = R_GetBuiltinImages()->white;
    const int slots[4] = {TEXTURE_SRC_CODE_CINEMATIC_Y, TEXTURE_SRC_CODE_CINEMATIC_CR, TEXTURE_SRC_CODE_CINEMATIC_CB,
                          TEXTURE_SRC_CODE_CINEMATIC_A};
    for (int plane = 0; plane < 4; plane++) {
      const GfxImage* image = R_Cinematic_GetImageForTest(plane);
      R_SetCodeImage(slots[plane], R_GetImageResourceOfImage(image ? image : white));
    }
  }
  // The whole scene target drawn with the material, texture coordinates 0 ... (s1, t1).
  static void DrawCinematic(float s1, float t1) {
    const float black[4] = {0, 0, 0, 1};
    ClearScene(black, 0.0f);
    R_Set2DView(&R_GetBackEndState()->codeState);
    R_TessQuad(R_GetCodeMaterial("cinematic"), 0, 0, kRender, kRender, 0, 0, s1, t1, R_COLOR_WHITE);
    R_FlushTess2D();
  }
};

// The four quarters of the test movie (red and green above, blue and yellow below) land where
// they are in the movie and in their colours: each plane reaches its image and the material's
// sampler.
TEST_F(CinematicVulkanTest, TheUploadedFrameIsDrawnInItsColours) {
  R_Cinematic_Start("quarters", 0, 0);
  R_Cinematic_UploadFrame(false);
  R_Cinematic_TickForTest();  // opens the movie and decodes its first frame
  const int decoded = R_Cinematic_GetLastDecodedForTest();
  ASSERT_GE(decoded, 0);
  R_Cinematic_UploadFrame(false);  // uploads the decoded buffer
  uint32_t yWidth = 0, yHeight = 0;
  ASSERT_NE(R_Cinematic_GetPlaneForTest(decoded, 0, &yWidth, &yHeight), nullptr);
  ASSERT_GE(yWidth, 320u);
  ASSERT_GE(yHeight, 180u);
  BindMovie();
  DrawCinematic(320.0f / static_cast<float>(yWidth), 180.0f / static_cast<float>(yHeight));
  const struct {
    uint32_t x, y;
    float rgb[3];
  } cases[] = {
      {kRender / 4, kRender / 4, {1, 0, 0}},
      {kRender * 3 / 4, kRender / 4, {0, 1, 0}},
      {kRender / 4, kRender * 3 / 4, {0, 0, 1}},
      {kRender * 3 / 4, kRender * 3 / 4, {1, 1, 0}},
  };
  for (const auto& c : cases) {
    const std::vector<float> got = ScenePixel(c.x, c.y);
    for (int ch = 0; ch < 3; ch++) {
      EXPECT_NEAR(got[ch], c.rgb[ch], 0.06f) << "channel " << ch << " at " << c.x << "," << c.y;
    }
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// Cleared images show no picture: black luma and grey chroma give black.
TEST_F(CinematicVulkanTest, ClearedImagesDrawBlack) {
  R_Cinematic_Start("quarters", 0, 0);
  R_Cinematic_UploadFrame(false);
  R_Cinematic_TickForTest();
  R_Cinematic_UploadFrame(false);
  ASSERT_NE(R_Cinematic_GetImageForTest(0), nullptr);
  R_Cinematic_ClearTextures();
  BindMovie();
  DrawCinematic(1, 1);
  for (const uint32_t at : {3u, kRender / 2, kRender - 5}) {
    const std::vector<float> got = ScenePixel(at, at);
    for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(got[ch], 0.0f, 0.01f) << "channel " << ch << " at " << at;
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

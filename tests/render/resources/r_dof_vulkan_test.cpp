// Depth of field drawn by the Vulkan device: with half the picture at the focus distance and
// half far in front of it, the focused half comes through unchanged and the other half's stripes
// are blurred together, for every bokeh shape.

#include <gtest/gtest.h>

#include <cmath>

#include "render/backend/r_scene_passes.h"
#include "render/resources/post/r_dof.h"
#include "render/resources/post/r_post_view.h"
#include "render/resources/r_post_passes.h"
#include "r_post_vulkan_fixture.h"

namespace {

TEST_F(PostVulkanTest, DepthOfFieldKeepsTheFocusAndBlursTheRest) {
  GfxViewLens& lens = View().post.lens;
  lens.focalLength = 50.0f;
  lens.nearFNumber = 2.8f;
  lens.nearFocusDistance = 100.0f;
  lens.minFocusDistance = 1.0f;
  lens.nearPlane = 1.0f / 0.984375f;  // the near field's zero at the focus distance
  lens.farFNumber = 0.0f;             // no far field
  lens.farFocusDistance = 100.0f;
  lens.sensorSize = 36.0f;
  lens.cocScale = 1000.0f;
  lens.maxBlur = 40.0f;
  lens.quality = 2;
  const uint32_t half = kWidth / 2;
  UploadDepth([half](uint32_t x, uint32_t) { return x < half ? 100.0f : 10.0f; });
  std::vector<uint32_t> scene(size_t{kWidth} * kHeight);
  for (uint32_t y = 0; y < kHeight; y++) {
    for (uint32_t x = 0; x < kWidth; x++) scene[size_t{y} * kWidth + x] = PackGrey((x / 2) % 2 ? 1.0f : 0.0f);
  }
  for (uint8_t shape : {R_BOKEH_HEXAGONAL, R_BOKEH_OCTAGONAL, R_BOKEH_CIRCULAR}) {
    SCOPED_TRACE(shape);
    lens.shape = shape;
    View().pingPong.index = 0;
    UploadScene(R_RENDERTARGET_SCENE, scene);
    R_RunPostPass(R_POST_DOF_TILES, &View(), frame_.get());
    ASSERT_EQ(R_GetViewCurrentTarget(&View()), R_RENDERTARGET_SCENE_PINGPONG);
    const std::vector<uint32_t> out = ReadScene(R_RENDERTARGET_SCENE_PINGPONG);
    ASSERT_EQ(out.size(), scene.size());
    const std::vector<float> red = ReadSceneRed(R_RENDERTARGET_SCENE_PINGPONG);
    double contrast = 0;
    int samples = 0;
    for (uint32_t y = 20; y < kHeight - 20; y++) {
      for (uint32_t x = 0; x < half - 24; x++) {
        EXPECT_EQ(out[size_t{y} * kWidth + x], scene[size_t{y} * kWidth + x]) << x << ", " << y;
      }
      for (uint32_t x = half + 24; x < kWidth - 24; x++) {
        contrast += std::fabs(red[size_t{y} * kWidth + x] - red[size_t{y} * kWidth + x + 1]);
        samples++;
      }
    }
    // The stripes step by 1 every second pixel: 0.5 a pixel on average before the blur.
    EXPECT_LT(contrast / samples, 0.2) << "the defocused stripes are blurred together";
    static const char* const kShapes[3] = {"dof_hexagonal", "dof_octagonal", "dof_circular"};
    ExpectLikePassPicture(kShapes[shape], red, kWidth, kHeight);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

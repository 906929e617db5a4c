/*
 * Checks which material names are chosen for scaled copies and resolves, and how a post-tonemap
 * capture turns a request into a numbered file. The capture test runs in a scratch directory
 * because the number depends on which names already exist in the current directory. A request must
 * come first; the next capture call consumes it, and the test reads the result from the last
 * screenshot request.
 */
#include "render/backend/r_resolve.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_screenshot.h"

namespace {

// The ratio is source over destination on each axis: 1280/320 = 4 and 720/360 = 2 give
// downsample_4x2. A 2 by 2 ratio or a zero-sized destination gets the plain copy.
TEST(CopyScaledTest, TheSizeRatioChoosesTheMaterial) {
  struct Case {
    int sw, sh, dw, dh;
    bool gamma;
    const char* material;
  } cases[] = {
      {1280, 720, 1280, 720, false, "feedbackreplace"},
      {1280, 720, 1280, 720, true, "feedbackreplace_gamma"},
      {1280, 720, 320, 180, false, "downsample_4x4"},
      {1280, 720, 320, 360, false, "downsample_4x2"},
      {1280, 720, 640, 360, false, "feedbackreplace"},  // twice as large: a stretched copy
      {1280, 720, 0, 0, false, "feedbackreplace"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(R_GetCopyScaledMaterialName(c.sw, c.sh, c.dw, c.dh, c.gamma), c.material)
        << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
  }
  EXPECT_STREQ(R_GetResolveMaterialName(1), "$color_resolve_msaa");
  EXPECT_STREQ(R_GetResolveMaterialName(11), "$color_resolve_msaa_wide_cov_tm");
  EXPECT_EQ(R_GetResolveMaterialName(12), nullptr);
}

class CaptureTest : public BackEndPassTest {
 protected:
  void SetUp() override {
    BackEndPassTest::SetUp();
    // The process id keeps concurrent test processes out of each other's directory, where a stray
    // file would shift the expected numbers.
    dir_ = std::filesystem::temp_directory_path() / ("q7_capture_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before deleting it, so the process does not keep a current directory
    // that is gone.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    BackEndPassTest::TearDown();
  }
  static void Touch(const char* name) { fclose(fopen(name, "wb")); }
  std::filesystem::path dir_, old_;
};

// The first name not on disk is taken, each request served once; the copy reads the view's
// current scene target through the gamma copy into the frame buffer.
TEST_F(CaptureTest, TheFirstFreeNumberIsUsedAndEachRequestServedOnce) {
  Touch("posttonemapping0000.tga");
  Touch("posttonemapping0001.tga");
  GfxViewInfo view = {};
  view.pingPong.target[0] = R_RENDERTARGET_SCENE;
  view.pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
  // Compared as a difference, since the record comes from a global getter and may already count
  // earlier requests.
  const uint32_t before = R_GetLastScreenshotRequest()->count;
  R_CapturePostTonemapFrame(&view, true);
  EXPECT_EQ(R_GetLastScreenshotRequest()->count, before) << "nothing asked for";

  R_RequestPostTonemapCapture(false);
  R_CapturePostTonemapFrame(&view, true);
  EXPECT_STREQ(R_GetLastScreenshotRequest()->fileName, "posttonemapping0002.tga");
  EXPECT_EQ(R_GetLastScreenshotRequest()->target, R_RENDERTARGET_FRAME_BUFFER);
  EXPECT_EQ(DrawnMaterials(), std::vector<std::string>{"feedbackreplace_gamma"});
  R_CapturePostTonemapFrame(&view, true);
  EXPECT_EQ(R_GetLastScreenshotRequest()->count, before + 1);

  R_RequestPostTonemapCapture(true);
  R_CapturePostTonemapFrame(&view, true);
  EXPECT_STREQ(R_GetLastScreenshotRequest()->fileName, "posttonemapping0003_clut_32.tga");
  EXPECT_TRUE(R_GetLastScreenshotRequest()->lookupTable);
}

}  // namespace

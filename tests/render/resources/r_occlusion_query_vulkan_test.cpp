// The occlusion queries on the Vulkan device (lavapipe without a GPU, which counts samples
// exactly), with the validation layers watching: the sun's sprite in the middle of a view whose
// left half is hidden by something near and whose right half is sky.

#include <gtest/gtest.h>

#include "render/backend/r_scene_passes.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_vulkan_pass_fixture.h"

namespace {

class OcclusionQueryVulkanTest : public PassVulkanTest {
 protected:
  void SetUp() override {
    PassVulkanTest::SetUp();
    if (!window_) return;
    R_InitOcclusionQueries();
    for (uint16_t i = 0; i < MAX_OCCLUSION_QUERIES; i++) R_FreeOcclusionQuery(i);
    R_CreateOcclusionQueries();
  }
  void TearDown() override {
    if (window_) R_ReleaseOcclusionQueries();
    PassVulkanTest::TearDown();
  }
  // Near everywhere, then the right half made far.
  void HideLeftHalf() {
    static const float kZero[4] = {};
    ClearScene(kZero, 1.0f);
    R_Set2DView(&R_GetBackEndState()->codeState);
    R_TessQuad(R_GetCodeMaterial("shadowclear"), kRender / 2, 0, kRender / 2, kRender, 0, 0, 1, 1, R_COLOR_WHITE);
    R_FlushTess2D();
    // The depth pass leaves the colour undefined: grey again, the depth kept.
    static const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    R_ClearBoundTargets(R_BackEndContext(), 4, kGrey, 0.0f, 0);
  }
  void IssueFrame() {
    R_BeginViewPass(view_.get(), "OccQueries");
    R_IssueOcclusionQueries(view_.get());
    R_EndViewPass();
    Gpu_Flush();
    R_GetBackEndState()->frameCount++;
  }
};

TEST_F(OcclusionQueryVulkanTest, AHalfHiddenSpriteCountsHalfItsSamples) {
  HideLeftHalf();
  const float sun[3] = {1, 0, 0};
  const uint16_t slot = R_AllocOcclusionQuery(0, sun, 0, 0, 1);
  const GfxOcclusionQuery* q = R_GetOcclusionQuery(slot);
  ASSERT_NE(q->queries[0], nullptr) << "the device makes query objects";
  IssueFrame();
  EXPECT_EQ(q->expectedSamples[0], 256u) << "16 x 16 at a resolution scale of 1";
  EXPECT_EQ(R_GetOcclusionQueryVisibility(slot), 0.0f) << "nothing read yet";
  for (int frame = 1; frame <= 4; frame++) IssueFrame();
  EXPECT_EQ(q->lastSampleCount, 128u);
  EXPECT_FLOAT_EQ(R_GetOcclusionQueryVisibility(slot), 0.5f);
  EXPECT_EQ(ScenePixel(kRender / 2 + 4, kRender / 2), (std::vector<float>{0.5f, 0.5f, 0.5f})) << "the sprite adds nothing";
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

TEST_F(OcclusionQueryVulkanTest, ASpriteInTheOpenIsFullyVisibleAndOneBehindIsNot) {
  HideLeftHalf();
  const float right[3] = {1, 0.5f, 0}, left[3] = {1, -0.5f, 0};
  const uint16_t open = R_AllocOcclusionQuery(0, right, 0, 0, 0);
  const uint16_t hidden = R_AllocOcclusionQuery(0, left, 0, 0, 0);
  for (int frame = 0; frame <= 4; frame++) IssueFrame();
  EXPECT_FLOAT_EQ(R_GetOcclusionQueryVisibility(open), 1.0f);
  EXPECT_FLOAT_EQ(R_GetOcclusionQueryVisibility(hidden), 0.0f);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// A count above what the sprite can cover is refused with warning 77 and the fraction stays; the
// next good read is stored.
TEST_F(OcclusionQueryVulkanTest, AReadAboveTheExpectedCountIsNotStored) {
  R_SetWarningSink([](int, const char*) {});
  HideLeftHalf();
  const float right[3] = {1, 0.5f, 0};
  const uint16_t slot = R_AllocOcclusionQuery(0, right, 0, 0, 0);
  GfxOcclusionQuery* q = const_cast<GfxOcclusionQuery*>(R_GetOcclusionQuery(slot));
  IssueFrame();
  q->expectedSamples[0] = 100;  // fewer than the 256 the sprite covers
  for (int frame = 1; frame <= 3; frame++) IssueFrame();
  q->fraction = 0.25f;
  const int warned = R_GetWarningCount(R_WARN_OCCLUSION_SAMPLES);
  IssueFrame();  // reads frame 0's query
  EXPECT_EQ(R_GetWarningCount(R_WARN_OCCLUSION_SAMPLES), warned + 1);
  EXPECT_EQ(q->fraction, 0.25f);
  EXPECT_FALSE(q->resultInvalid) << "cleared as the next query is issued";
  IssueFrame();  // frame 1's, of the full 256
  EXPECT_EQ(q->fraction, 1.0f);
  EXPECT_STREQ(R_GetWarningFormat(R_WARN_OCCLUSION_SAMPLES), "drawnSampleCount (%d) > occlusionQuerySamples (%d)\n");
  R_SetWarningSink(nullptr);
}

}  // namespace

// The occlusion queries on the Vulkan device (lavapipe without a GPU, which counts samples
// exactly), with the validation layers watching: the sun's sprite in the middle of a view whose
// left half is hidden by something near and whose right half is sky.

#include <gtest/gtest.h>

#include <memory>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_window.h"
#include "render/backend/r_back_end_fixture.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_tess.h"
#include "support/render_recording_fixture.h"

namespace {

constexpr uint32_t kRender = 256;

class OcclusionVulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    GfxWindowParms parms = {};
    parms.windowMode = R_WINDOW_MODE_FULLSCREEN;
    parms.displayWidth = parms.sceneWidth = parms.renderWidth = kRender;
    parms.displayHeight = parms.sceneHeight = parms.renderHeight = kRender;
    parms.aspectRatio = 1.0f;
    parms.spotShadowSize = 64;
    parms.sunShadowSize = 128;
    parms.featureFlags = 0x600;
    R_PublishVidConfig(&parms);
    GpuSwapChainDesc desc = {kRender, kRender, GPU_FORMAT_R8G8B8A8_UNORM, 2, false, nullptr};
    window_ = R_GetWindowTarget(0);
    window_->swapChain = Gpu_CreateSwapChain(&desc);
    ASSERT_NE(window_->swapChain, nullptr);
    R_CreateRenderTargetsAndCaches();
    BackEndPassTest::ResetDrawState();
    R_InitOcclusionQueries();
    for (uint16_t i = 0; i < MAX_OCCLUSION_QUERIES; i++) R_FreeOcclusionQuery(i);
    R_CreateOcclusionQueries();
    view_ = std::make_unique<GfxViewInfo>();
    view_->sceneViewport = {0, 0, kRender, kRender};
    view_->pingPong.target[0] = R_RENDERTARGET_SCENE;
    // Looking along +x; a direction lies at depth 0 (far: depth is reversed).
    GfxViewParms& p = view_->viewParms;
    p.viewProjectionMatrix.m[1][0] = p.viewProjectionMatrix.m[2][1] = p.viewProjectionMatrix.m[0][3] = 1;
    p.axis[0][0] = p.axis[1][1] = p.axis[2][2] = 1;
  }
  void TearDown() override {
    if (!window_) return;
    R_ReleaseOcclusionQueries();
    R_GetBackEndState()->frameCount = 0;
    R_GetBackEndState()->codeState.viewParmsSource = nullptr;
    R_ResetTess2D();
    R_ReleaseTess2DResources();
    R_ReleaseRenderTargets();
    Gpu_ReleaseSwapChain(window_->swapChain);
    *window_ = {};
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }
  // Near everywhere, then the right half made far.
  void HideLeftHalf() {
    GfxCmdBufContext context = R_BackEndContext();
    R_MakeTargetCurrent(R_RENDERTARGET_SCENE);
    R_SetViewportFullTarget(&R_GetBackEndState()->codeState);
    static const float kZero[4] = {};
    R_ClearBoundTargets(context, 7, kZero, 1.0f, 0);
    R_Set2DView(&R_GetBackEndState()->codeState);
    R_TessQuad(R_GetCodeMaterial("shadowclear"), kRender / 2, 0, kRender / 2, kRender, 0, 0, 1, 1, R_COLOR_WHITE);
    R_FlushTess2D();
  }
  void IssueFrame() {
    R_BeginViewPass(view_.get(), "OccQueries");
    R_IssueOcclusionQueries(view_.get());
    R_EndViewPass();
    Gpu_Flush();
    R_GetBackEndState()->frameCount++;
  }
  GfxWindowTarget* window_ = nullptr;
  std::unique_ptr<GfxViewInfo> view_;
};

TEST_F(OcclusionVulkanTest, AHalfHiddenSpriteCountsHalfItsSamples) {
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
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

TEST_F(OcclusionVulkanTest, ASpriteInTheOpenIsFullyVisibleAndOneBehindIsNot) {
  HideLeftHalf();
  const float right[3] = {1, 0.5f, 0}, left[3] = {1, -0.5f, 0};
  const uint16_t open = R_AllocOcclusionQuery(0, right, 0, 0, 0);
  const uint16_t hidden = R_AllocOcclusionQuery(0, left, 0, 0, 0);
  for (int frame = 0; frame <= 4; frame++) IssueFrame();
  EXPECT_FLOAT_EQ(R_GetOcclusionQueryVisibility(open), 1.0f);
  EXPECT_FLOAT_EQ(R_GetOcclusionQueryVisibility(hidden), 0.0f);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace

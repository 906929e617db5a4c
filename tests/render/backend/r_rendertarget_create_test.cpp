#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_window.h"
#include "support/render_recording_fixture.h"

namespace {

// The two shadow caches off.
constexpr uint32_t kNoCaches = 0x600;

bool IsZero(const GfxRenderTarget& t) {
  static const GfxRenderTarget zero = {};
  return memcmp(&t, &zero, sizeof(t)) == 0;
}

const GfxRenderTarget& Target(uint32_t id) { return *R_GetRenderTarget(static_cast<GfxRenderTargetId>(id)); }

// The targets of a published configuration of render size W x H, made on a device with a
// back buffer of the display's size.
class RenderTargetCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
  }
  void TearDown() override {
    R_ReleaseRenderTargets();
    GfxWindowTarget* window = R_GetWindowTarget(0);
    if (window->swapChain) Gpu_ReleaseSwapChain(window->swapChain);
    *window = {};
    R_SetRenderTargetsReduced(false);
    Gpu_DestroyDevice();
    Dvar_Shutdown();
  }

  void Create(GpuBackend backend, uint32_t width, uint32_t height, uint32_t featureOff) {
    ASSERT_TRUE(Gpu_CreateDevice(backend)) << Gpu_GetLastError();
    GfxWindowParms parms = {};
    parms.windowMode = R_WINDOW_MODE_FULLSCREEN;
    parms.displayWidth = parms.sceneWidth = parms.renderWidth = width;
    parms.displayHeight = parms.sceneHeight = parms.renderHeight = height;
    parms.aspectRatio = static_cast<float>(width) / static_cast<float>(height);
    parms.spotShadowSize = 64;
    parms.sunShadowSize = 128;
    parms.featureFlags = featureOff;
    R_PublishVidConfig(&parms);
    GpuSwapChainDesc desc = {width, height, GPU_FORMAT_R8G8B8A8_UNORM, 2, false, nullptr};
    R_GetWindowTarget(0)->swapChain = Gpu_CreateSwapChain(&desc);
    ASSERT_NE(R_GetWindowTarget(0)->swapChain, nullptr);
    R_CreateRenderTargetsAndCaches();
  }
};

TEST_F(RenderTargetCreationTest, SceneMipsAt1920x1080) {
  Create(GPU_BACKEND_RECORDING, 1920, 1080, 0);
  EXPECT_EQ(Target(R_RENDERTARGET_SCENE_MIPMAP).width, 960);
  EXPECT_EQ(Target(R_RENDERTARGET_SCENE_MIPMAP).height, 540);
  EXPECT_EQ(R_GetSceneMipCount(), 8u);
  struct Case {
    uint32_t id;
    uint16_t width, height;
    uint32_t parent;
  } cases[] = {
      {R_RENDERTARGET_SCENE_MIP1, 960, 540, R_RENDERTARGET_SCENE_MIPMAP},
      {R_RENDERTARGET_SCENE_MIP8, 7, 4, R_RENDERTARGET_SCENE_MIPMAP},
      {R_RENDERTARGET_VEIL_MIP2, 480, 270, R_RENDERTARGET_NONE},
      {R_RENDERTARGET_VEIL_MIP8, 7, 4, R_RENDERTARGET_NONE},
      {R_RENDERTARGET_SCENE_MIP2_PINGPONG, 480, 135, R_RENDERTARGET_NONE},
      {R_RENDERTARGET_SCENE_MIP8_PINGPONG, 7, 2, R_RENDERTARGET_NONE},
      {R_RENDERTARGET_BLUR_DISTORTION_MIP5, 8, 8, R_RENDERTARGET_BLUR_DISTORTION_MIPMAP},
      // Shadow maps: L x 3L and S x 4S.
      {R_RENDERTARGET_SHADOWMAP_LARGE, 128, 384, R_RENDERTARGET_NONE},
      {R_RENDERTARGET_SHADOWMAP_SMALL, 64, 256, R_RENDERTARGET_NONE},
      {R_RENDERTARGET_CACHED_SUN_79, 64, 64, R_RENDERTARGET_NONE},
      {R_RENDERTARGET_CACHED_SPOT_0, 128, 128, R_RENDERTARGET_NONE},
      {R_RENDERTARGET_SCENE_VELOCITY_TILE0, 96, 54, R_RENDERTARGET_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(R_GetRenderTargetName(c.id));
    const GfxRenderTarget& t = Target(c.id);
    EXPECT_EQ(t.width, c.width);
    EXPECT_EQ(t.height, c.height);
    EXPECT_EQ(t.parentId, c.parent);
    EXPECT_TRUE(t.colorView || t.depthView);
  }
  EXPECT_EQ(Target(R_RENDERTARGET_SCENE_MIP8).mipLevel, 7);
  // Level 0 of the chain is the first scene mip; the first pair of mips has no veil or pingpong.
  EXPECT_TRUE(IsZero(Target(R_RENDERTARGET_SCENE_MIP1_PINGPONG)));
  EXPECT_TRUE(IsZero(Target(R_RENDERTARGET_VEIL_MIP1)));
  EXPECT_TRUE(R_HaveCachedSpotShadows());
  EXPECT_TRUE(R_HaveCachedSunShadows());
  EXPECT_TRUE(R_IsSavedScreenUndefined());
}

// Copies share their source's views; the no-depth ones drop the depth view.
TEST_F(RenderTargetCreationTest, CopiesShareViews) {
  Create(GPU_BACKEND_RECORDING, 640, 480, 0);
  const GfxRenderTarget& fb = Target(R_RENDERTARGET_FRAME_BUFFER);
  const GfxRenderTarget& fbNoDepth = Target(R_RENDERTARGET_FRAME_BUFFER_NODEPTH);
  ASSERT_NE(fb.colorView, nullptr);
  EXPECT_NE(fb.srgbColorView, nullptr);
  EXPECT_EQ(fb.image, nullptr);
  EXPECT_EQ(fbNoDepth.colorView, fb.colorView);
  EXPECT_EQ(fbNoDepth.depthView, nullptr);
  const GfxRenderTarget& scene = Target(R_RENDERTARGET_SCENE);
  const GfxRenderTarget& sceneNoDepth = Target(R_RENDERTARGET_SCENE_NODEPTH);
  ASSERT_NE(scene.depthView, nullptr);
  EXPECT_EQ(sceneNoDepth.colorView, scene.colorView);
  EXPECT_EQ(sceneNoDepth.depthView, nullptr);
  // Every target paired with the shared depth has the same view.
  for (uint32_t id : {R_RENDERTARGET_SCENE_VELOCITY, R_RENDERTARGET_SMAA_EDGES, R_RENDERTARGET_SCENE_PINGPONG,
                      R_RENDERTARGET_SCENE_HIGHLIGHTDIR, R_RENDERTARGET_DEPTH_HACK_DOF}) {
    EXPECT_EQ(Target(id).depthView, scene.depthView) << R_GetRenderTargetName(id);
  }
  EXPECT_EQ(Target(R_RENDERTARGET_SCENE_PINGPONG_NODEPTH).depthView, nullptr);
  EXPECT_EQ(Target(R_RENDERTARGET_RESOLVED_POST_SUN).colorView, Target(R_RENDERTARGET_RESOLVED_SCENE).colorView);
  EXPECT_EQ(Target(R_RENDERTARGET_DEPTH_HACK_DOF).colorView, Target(R_RENDERTARGET_FLOAT_Z).colorView);
  EXPECT_EQ(Target(R_RENDERTARGET_TRANS_SHADOWMAP_LARGE).depthView,
            Target(R_RENDERTARGET_SHADOWMAP_LARGE).readOnlyDepthView);
  EXPECT_NE(Target(R_RENDERTARGET_MDAO).unorderedView, nullptr);
  EXPECT_STREQ(R_GetSceneDepthImage()->name, "$scene_depth");
  EXPECT_EQ(R_GetSceneDepthImage()->width, 640);
}

TEST_F(RenderTargetCreationTest, ReducedModeKeepsTheFrameBufferAndTheScene) {
  R_SetRenderTargetsReduced(true);
  Create(GPU_BACKEND_RECORDING, 640, 480, kNoCaches);
  for (uint32_t id = 0; id < R_RENDERTARGET_COUNT; id++) {
    const bool kept = id == R_RENDERTARGET_FRAME_BUFFER || id == R_RENDERTARGET_FRAME_BUFFER_NODEPTH ||
                      id == R_RENDERTARGET_SCENE || id == R_RENDERTARGET_SCENE_NODEPTH;
    EXPECT_EQ(IsZero(Target(id)), !kept) << R_GetRenderTargetName(id);
  }
}

// A feature that is off leaves its targets all zero; so does a caching switch, and with
// several GPUs the caches are not made at all.
TEST_F(RenderTargetCreationTest, FeatureBitsLeaveTargetsOut) {
  struct Case {
    uint32_t off;
    uint32_t left, kept;
  } cases[] = {
      {0x2, R_RENDERTARGET_SMAA_BLEND, R_RENDERTARGET_SCENE_VELOCITY},
      {0x4, R_RENDERTARGET_SCENE_VELOCITY_TILE1, R_RENDERTARGET_SSAO},
      {0x8, R_RENDERTARGET_SSAO_BLURRED_W3H0, R_RENDERTARGET_MDAO},
      {0x10, R_RENDERTARGET_MDAO_FLOATZ_SCALED, R_RENDERTARGET_DOF_TILE1},
      {0x20, R_RENDERTARGET_DOF_TILE1, R_RENDERTARGET_SCENE_HIGHLIGHTDIR},
      {0x40, R_RENDERTARGET_SCENE_HIGHLIGHTDIR_SCALED, R_RENDERTARGET_SCENE_ALBEDO},
      {0x80, R_RENDERTARGET_SCENE_ALBEDO, R_RENDERTARGET_FLOAT_Z_COPY},
      {0x100, R_RENDERTARGET_FLOAT_Z_COPY, R_RENDERTARGET_FLOAT_Z},
      {0x200, R_RENDERTARGET_CACHED_SUN_0, R_RENDERTARGET_CACHED_SPOT_0},
      {0x400, R_RENDERTARGET_CACHED_SPOT_15, R_RENDERTARGET_CACHED_SUN_0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    Create(GPU_BACKEND_RECORDING, 320, 200, c.off);
    EXPECT_TRUE(IsZero(Target(c.left)));
    EXPECT_FALSE(IsZero(Target(c.kept)));
    TearDown();
    SetUp();
  }
  Create(GPU_BACKEND_RECORDING, 320, 200, 0x200);
  EXPECT_FALSE(R_HaveCachedSunShadows());
  EXPECT_TRUE(R_HaveCachedSpotShadows());
  R_ReleaseRenderTargets();
  Dvar_SetBool(r_multiGpu, true);
  R_CreateRenderTargetsAndCaches();
  EXPECT_TRUE(IsZero(Target(R_RENDERTARGET_CACHED_SPOT_0)));
  EXPECT_TRUE(R_HaveCachedSpotShadows()) << "several GPUs keep the flags as they were";
}

// A render width of 1: halves are clamped to 1, the tile targets (W / 20) stay 0 wide.
TEST_F(RenderTargetCreationTest, TinyRenderWidth) {
  Create(GPU_BACKEND_RECORDING, 1, 64, kNoCaches);
  EXPECT_EQ(Target(R_RENDERTARGET_SSAO_BLURRED_W1H0).width, 1);
  EXPECT_EQ(Target(R_RENDERTARGET_POST_EFFECT_0).width, 1);
  EXPECT_EQ(Target(R_RENDERTARGET_SCENE_VELOCITY_TILE0).width, 0);
  EXPECT_EQ(Target(R_RENDERTARGET_SCENE_VELOCITY_TILE0).colorView, nullptr);
  EXPECT_EQ(Target(R_RENDERTARGET_DOF_TILE0).width, 0);
  EXPECT_EQ(R_GetSceneMipCount(), 0u);
}

TEST_F(RenderTargetCreationTest, ReleasingTwiceLeavesAnEmptyTable) {
  Create(GPU_BACKEND_RECORDING, 320, 200, kNoCaches);
  Gpu_ClearRecords();
  R_ReleaseRenderTargets();
  const int released = Gpu_CountRecords("ReleaseTexture");
  EXPECT_GT(released, 0);
  R_ReleaseRenderTargets();
  EXPECT_EQ(Gpu_CountRecords("ReleaseTexture"), released);
  for (uint32_t id = 0; id < R_RENDERTARGET_COUNT; id++) EXPECT_TRUE(IsZero(Target(id))) << id;
  EXPECT_EQ(R_GetSceneMipCount(), 0u);
}

// Both shared depth formats, and every target format, on the Vulkan device, with the
// validation layers watching.
TEST_F(RenderTargetCreationTest, EveryTargetOnVulkan) {
  for (bool nvidia : {true, false}) {
    SCOPED_TRACE(nvidia ? "D24_UNORM_S8_UINT" : "D32_FLOAT_S8X24_UINT");
    Dvar_SetBool(r_isNvidia, nvidia);
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    Gpu_DestroyDevice();
    Create(GPU_BACKEND_VULKAN, 640, 360, 0);
    EXPECT_NE(Target(R_RENDERTARGET_SCENE).depthView, nullptr);
    EXPECT_NE(Target(R_RENDERTARGET_FRAME_BUFFER).srgbColorView, nullptr);
    EXPECT_NE(Target(R_RENDERTARGET_SCENE_MIP4).colorView, nullptr);
    EXPECT_NE(Target(R_RENDERTARGET_CACHED_SPOT_0).depthView, nullptr);
    R_ReleaseRenderTargets();
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
    TearDown();
    SetUp();
  }
}

// Every optional target off and several GPUs (no caches): what stays, counted by hand at a
// 64 x 32 render size with 16 and 8 shadow sizes (the depth buffer at 8 bytes a texel).
TEST_F(RenderTargetCreationTest, MemoryEstimateOfTheTargetsThatAlwaysExist) {
  ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
  GfxWindowParms parms = {};
  parms.displayWidth = parms.sceneWidth = parms.renderWidth = 64;
  parms.displayHeight = parms.sceneHeight = parms.renderHeight = 32;
  parms.aspectRatio = 2.0f;
  parms.spotShadowSize = 8;
  parms.sunShadowSize = 16;
  parms.featureFlags = 0x7FE;
  R_PublishVidConfig(&parms);
  Dvar_SetBool(r_multiGpu, true);
  Dvar_SetBool(r_isNvidia, false);
  const uint64_t expected = 64 * 32 * 8            // shared depth, D32_FLOAT_S8X24_UINT
                            + 2 * 64 * 32 * 4      // frame buffer and saved screen
                            + 2 * 64 * 32 * 4      // scene and resolved scene
                            + 16 * 48 * 4 + 8 * 32 * 4  // shadow maps, D32_FLOAT
                            + 64 * 32 * 4          // float z
                            + 16 * 48 + 8 * 32     // translucent shadow maps, A8
                            + 4 * 16 * 8 * 4       // post effects and pingpongs
                            + 2 * 64 * 32 * 4      // LDR pingpongs
                            + 3 * 16 * 8 * 8       // HDR targets
                            + 64 * 32 * 4          // scene pingpong
                            + 2 * 32 * 16          // depth blur
                            + 2 * 2048 * 512 * 4   // UI 3-D
                            + (512 + 128 + 32 + 8 + 2 + 1) * 4  // scene mip chain 32 x 16
                            + (16 * 8 + 16 * 4 + 8 * 4 + 8 * 2 + 4 * 2 + 4 * 1 + 2 * 1 + 2 * 1) * 4  // veils, pingpongs
                            + (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1) * 4;  // blur distortion chain
  EXPECT_EQ(R_EstimateRenderTargetMemory(), expected);
  EXPECT_EQ(R_GetSceneMipCount(), 5u);
  EXPECT_EQ(R_GetTextureBytes(GPU_FORMAT_R8_UNORM, 3, 1, 1, 1), 4u) << "rounded up to 4";
}

}  // namespace

#pragma once
// The Vulkan device (lavapipe without a GPU) with the render targets of a square display, the
// validation layers watching, and a view of the whole scene target looking along +x.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_back_end_fixture.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_window.h"
#include "render/resources/r_tess.h"
#include "render/resources/r_tonemap.h"
#include "support/render_recording_fixture.h"

namespace q7test {

// A full-screen display of that size: its swap chain in window target 0, and the render targets
// and caches of that render size (no shadow caches).
inline GfxWindowTarget* StartVulkanDisplay(uint32_t width, uint32_t height) {
  GfxWindowParms parms = {};
  parms.windowMode = R_WINDOW_MODE_FULLSCREEN;
  parms.displayWidth = parms.sceneWidth = parms.renderWidth = width;
  parms.displayHeight = parms.sceneHeight = parms.renderHeight = height;
  parms.aspectRatio = static_cast<float>(width) / static_cast<float>(height);
  parms.spotShadowSize = 64;
  parms.sunShadowSize = 128;
  parms.featureFlags = 0x600;  // no shadow caches
  R_PublishVidConfig(&parms);
  GpuSwapChainDesc desc = {width, height, GPU_FORMAT_R8G8B8A8_UNORM, 2, false, nullptr};
  GfxWindowTarget* window = R_GetWindowTarget(0);
  window->swapChain = Gpu_CreateSwapChain(&desc);
  if (window->swapChain) {
    R_CreateRenderTargetsAndCaches();
    R_InitDynamicBuffers();
  }
  return window;
}
inline GfxWindowTarget* StartSquareVulkanDisplay(uint32_t size) { return StartVulkanDisplay(size, size); }

// Everything the start made, and the device, its mutex and the settings.
inline void StopSquareVulkanDisplay(GfxWindowTarget* window) {
  R_ResetTess2D();
  R_ReleaseTess2DResources();
  R_ShutdownDynamicBuffers();
  R_ReleaseRenderTargets();
  Gpu_ReleaseSwapChain(window->swapChain);
  *window = {};
  Gpu_DestroyDevice();
  R_DestroyDeviceMutex();
  Dvar_Shutdown();
}

}  // namespace q7test

class PassVulkanTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kRender = 256;
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    window_ = q7test::StartSquareVulkanDisplay(kRender);
    ASSERT_NE(window_->swapChain, nullptr);
    BackEndPassTest::ResetDrawState();
    view_ = std::make_unique<GfxViewInfo>();
    view_->sceneViewport = {0, 0, kRender, kRender};
    view_->pingPong.target[0] = R_RENDERTARGET_SCENE;
    view_->pingPong.target[1] = R_RENDERTARGET_SCENE_PINGPONG;
    // Screen x follows +y, screen y follows +z; a direction lies at depth 0 (far: depth is reversed).
    GfxViewParms& p = view_->viewParms;
    p.viewProjectionMatrix.m[1][0] = p.viewProjectionMatrix.m[2][1] = p.viewProjectionMatrix.m[0][3] = 1;
    p.axis[0][0] = p.axis[1][1] = p.axis[2][2] = 1;
  }
  void TearDown() override {
    if (!window_) return;
    R_GetBackEndState()->frameCount = 0;
    R_GetBackEndState()->codeState.viewParmsSource = nullptr;
    q7test::StopSquareVulkanDisplay(window_);
  }
  // The scene target cleared to a colour (and its depth to a value).
  static void ClearScene(const float* color, float depth) {
    R_MakeTargetCurrent(R_RENDERTARGET_SCENE);
    R_SetViewportFullTarget(&R_GetBackEndState()->codeState);
    R_ClearBoundTargets(R_BackEndContext(), 7, color, depth, 0);
  }
  // The scene target's colour at a pixel.
  static std::vector<float> ScenePixel(uint32_t x, uint32_t y) {
    GpuTextureDesc desc = {kRender, kRender, 1, 1, 1, GPU_FORMAT_R11G11B10_FLOAT, GPU_TEXTURE_STAGING};
    GpuTexture* staging = Gpu_CreateTexture(&desc, nullptr);
    std::vector<float> rgb(3, -1.0f);
    GpuMapped mapped;
    if (!staging) return rgb;
    Gpu_CopyResource(nullptr, staging, R_TargetImage(R_RENDERTARGET_SCENE)->texture);
    if (Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped)) {
      uint32_t packed;
      std::memcpy(&packed, static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch + x * 4, 4);
      R_DecodeR11G11B10Pixel(packed, rgb.data());
      Gpu_UnmapTexture(staging, 0);
    }
    Gpu_ReleaseTexture(staging);
    return rgb;
  }
  GfxWindowTarget* window_ = nullptr;
  std::unique_ptr<GfxViewInfo> view_;
};

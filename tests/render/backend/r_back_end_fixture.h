#pragma once
// The recording device with the render targets of a 1280 x 720 configuration, the back end's
// code state loaded from the default template and the immediate context's cache reset.

#include <string>
#include <vector>

#include "render/backend/r_exec.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_tess2d.h"
#include "render/backend/r_window.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "support/render_recording_fixture.h"

class BackEndPassTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    GfxWindowParms parms = {};
    parms.displayWidth = parms.sceneWidth = parms.renderWidth = 1280;
    parms.displayHeight = parms.sceneHeight = parms.renderHeight = 720;
    parms.aspectRatio = 1280.0f / 720.0f;
    parms.spotShadowSize = 8;
    parms.sunShadowSize = 16;
    parms.featureFlags = FeatureFlags();
    R_PublishVidConfig(&parms);
    GpuSwapChainDesc desc = {1280, 720, GPU_FORMAT_R8G8B8A8_UNORM, 2, true, nullptr};
    R_GetWindowTarget(0)->swapChain = Gpu_CreateSwapChain(&desc);
    R_CreateRenderTargets();
    ResetDrawState();
    R_ClearTess2DDrawLog();
    Gpu_ClearRecords();
  }
  void TearDown() override {
    R_SetTess2DDrawHookForTest(nullptr);
    R_ResetTess2D();
    R_ReleaseRenderTargets();
    Gpu_ReleaseSwapChain(R_GetWindowTarget(0)->swapChain);
    *R_GetWindowTarget(0) = {};
    RecordingDeviceTest::TearDown();
  }

  static GfxCodeState* State() { return &R_GetBackEndState()->codeState; }
  // 0x600: no shadow caches.
  virtual uint32_t FeatureFlags() const { return 0x600; }

 public:
  // The immediate cache, the code state, the view scale and the 2-D batch as a frame starts.
  static void ResetDrawState() {
    GfxGpuStateCache* cache = R_GetImmediateStateCache();
    cache->context = nullptr;
    R_ResetGpuStateCache(cache);
    R_InitCodeState(&R_GetBackEndState()->codeState, R_GetDefaultCodeStateTemplate(), false);
    R_SetFrameViewScale(1.0f);
    R_ResetTess2D();
    R_ForgetTess2DMaterial();
  }

 protected:
  // The material names of the draws since the last clear.
  static std::vector<std::string> DrawnMaterials() {
    const Tess2DDrawRecord* records;
    int n = R_GetTess2DDrawLog(&records);
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back(records[i].material ? records[i].material->info.name : "(none)");
    return names;
  }
};

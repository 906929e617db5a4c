#pragma once
// The renderer benchmarks' start: the main thread, the renderer's settings and device mutex, and
// the Vulkan device (lavapipe without a GPU).

#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_init.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_window.h"

// False with the reason in skip when there is no Vulkan device.
inline bool Bench_StartVulkanRenderer(std::string* skip) {
  Sys_InitMainThread();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Dvar_RegisterBool(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD, "", false, DVAR_READONLY);
  R_RegisterDvars();
  R_CreateDeviceMutex();
  if (Gpu_CreateDevice(GPU_BACKEND_VULKAN)) return true;
  *skip = std::string("no Vulkan device: ") + Gpu_GetLastError();
  return false;
}

// A full-screen display of the size with every optional target off (unless the feature flags
// say otherwise), its swap chain, the render targets of the render size, the dynamic buffers (the
// 2-D batches draw from their transient streams, and draw nothing without them), and the
// immediate context and code state as a frame starts.
inline void Bench_CreateVulkanTargets(uint32_t width, uint32_t height, uint32_t renderWidth, uint32_t renderHeight,
                                      uint32_t featureFlags = 0x7FE) {
  GfxWindowParms parms = {};
  parms.windowMode = R_WINDOW_MODE_FULLSCREEN;
  parms.displayWidth = width;
  parms.displayHeight = height;
  parms.sceneWidth = parms.renderWidth = renderWidth;
  parms.sceneHeight = parms.renderHeight = renderHeight;
  parms.aspectRatio = static_cast<float>(width) / static_cast<float>(height);
  parms.spotShadowSize = 64;
  parms.sunShadowSize = 128;
  parms.featureFlags = featureFlags;
  R_PublishVidConfig(&parms);
  GpuSwapChainDesc desc = {width, height, GPU_FORMAT_R8G8B8A8_UNORM, 2, false, nullptr};
  R_GetWindowTarget(0)->swapChain = Gpu_CreateSwapChain(&desc);
  R_CreateRenderTargetsAndCaches();
  R_InitDynamicBuffers();
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  cache->context = nullptr;
  R_ResetGpuStateCache(cache);
  R_InitCodeState(&R_GetBackEndState()->codeState, R_GetDefaultCodeStateTemplate(), false);
}

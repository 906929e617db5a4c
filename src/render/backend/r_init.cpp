#include "render/backend/r_init.h"

#include "render/backend/r_light_set.h"
#include "render/backend/r_model_lighting.h"
#include "render/backend/r_umbra.h"
#include "render/frontend/r_client_game.h"
#include "render/resources/r_code_images.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_window.h"
#include "database/db_zonelist.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_capture.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_display.h"
#include "render/backend/r_screenshot.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_fence.h"
#include "render/backend/r_frame_helpers.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_sampler_states.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_state_objects.h"
#include "render/backend/r_vidmode.h"
#include "render/backend/r_mesh_buffer.h"
#include "render/backend/r_shader_preupload.h"
#include "database/db_transient.h"
#include "render/draw/r_gpu_skin.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_tess.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_shader_upload.h"
#include "render/resources/cinematic/r_cinematic.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_font.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material.h"
#include "render/resources/r_image_stream.h"
#include "render/resources/r_shaders.h"
#include "render/resources/r_zone_state.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_spot_shadow.h"
#include "render/frontend/r_sun_shadow.h"
#include "render/frontend/r_light_grid_data.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_support.h"
#include "render/frontend/r_water.h"
#include "render/draw/r_techniques.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/post/r_post_run.h"
#include "render/resources/r_fog_settings.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_post_frame.h"
#include "render/resources/r_sun_flare.h"
#include "render/resources/r_tonemap.h"
#include "render/resources/r_veil.h"

namespace {

struct RendererInitGlobals {
  GfxConfiguration config;
  bool configured;
  uint8_t rendererInitialised;
  uint8_t backEndInitialised;
  uint8_t deviceCreated;
  // Raised by a present that lost the device, cleared by its reset; read by the workers.
  std::atomic<uint8_t> deviceLost;
  // The workers' device work begun and not ended: a reset releases nothing before it is 0.
  std::atomic<int> deviceWork;
  std::atomic<uint32_t> deviceResets;  // the resets finished
  bool backEndStarted;
  GfxWindowTarget windows[R_MAX_WINDOW_TARGETS];
  uint32_t windowCount;
  uint32_t currentWindow;
  GpuCommandBuffer* deferred[R_DEFERRED_CONTEXT_COUNT];
  GpuQuery* frameQuery;
  GpuQuery* eventQueries[R_EVENT_QUERY_COUNT];
  void* vendorExtension[2];
  bool (*createHook)(int backend);
};

RendererInitGlobals s_ri;

}  // namespace

void R_SetCreateDeviceHookForTest(bool (*create)(int backend)) { s_ri.createHook = create; }

static bool R_CreateGpuDevice(GpuBackend backend) {
  return s_ri.createHook ? s_ri.createHook(backend) : Gpu_CreateDevice(backend);
}

// Start-up

void R_StartBackEnd() {
  if (s_ri.backEndStarted) return;
  if (!Sys_IsBackendLockOwner()) Sys_EnterBackendLock();
  R_StartRenderThread();
  s_ri.backEndStarted = true;
}

void R_InitRenderer() {
  R_ShaderUpload_Init();
  R_ShaderPreUpload_RegisterCommands();
  R_ResetTechniqueState();
  R_StartBackEnd();
}

void R_SetConfiguration(const GfxConfiguration* config) {
  s_ri.config = *config;
  reinterpret_cast<uint8_t*>(&s_ri.config.ready)[0] = 1;
  s_ri.configured = true;
  R_RegisterDvars();
  R_UmbraRegisterDvars();
  R_InitCommandLists();
  R_InitModelLightingMemory(s_ri.config.modelLightingCapacity);
}

const GfxConfiguration* R_GetConfiguration() { return &s_ri.config; }

void R_ResetBackEndState() {
  // What the back end keeps between frames lies with the passes, which reset their own state
  // when they are built; the state cache starts over on the next context hand-over.
  R_ClearFrameFencePending();
  R_InitCodeTextures();
}

void R_Init(GfxVidConfig* vidConfigOut) {
  s_ri.rendererInitialised = 0;
  R_RegisterDvars();
  R_UmbraRegisterDvars();
  // A started renderer shows each warning again once.
  R_ClearWarningTimes();
  g_rClientGame.resetSceneViewCapture();
  R_ResetBackEndState();
  R_InitSceneBuffers();
  R_InitGraphics();
  R_RegisterCommands();
  R_RegisterDebugFont();
  s_ri.rendererInitialised = 1;
  *vidConfigOut = *R_GetVidConfig();
  s_ri.backEndInitialised = 1;
  if (s_ri.backEndStarted) R_MarkRendererThreaded();
  R_ResumeRenderThread();
}

void R_InitGraphics() {
  if (R_IsDeviceCreated()) return;  // a restart that kept the device re-registers only
  R_EnumerateDisplayModes();
  for (;;) {
    GfxWindowParms parms;
    R_SetWindowParms(&parms, nullptr);
    if (R_CreateGameWindow(&parms) && R_InitGraphicsApi(&parms)) break;
    if (!R_LowerVideoSettings()) Sys_DirectXFatalError();
  }
  s_ri.currentWindow = 0;
  Sys_HideSplashWindow();
}

void R_ReleaseDeviceResources(bool keepDevice) {
  for (int i = 0; i < R_MAX_WINDOW_TARGETS; i++) {
    GfxWindowTarget& target = s_ri.windows[i];
    if (target.swapChain && Gpu_GetFullscreenState(target.swapChain)) Gpu_SetFullscreenState(target.swapChain, false);
    target.backBuffer = nullptr;
    target.exclusiveFullscreen = 0;
  }
  // A reset keeps the loaded textures; the run-time ones go now and come back after it.
  if (keepDevice) R_ReleaseRuntimeImages();
  R_LockDevice();
  R_ShutdownColorBlindFilter();
  R_ShutdownTonemapping();
  R_ShutdownScreenSpacePasses();
  R_ShutdownColorGradingLookups();
  R_ShutdownBuiltinImages();
  R_ReleaseDefaultDepthImage();
  if (!keepDevice) R_ShutdownFontSystem();
  R_ShutdownConstantBuffers();
  R_ShutdownStateObjects();
  R_ReleaseRenderTargets();
  R_ReleaseTess2DResources();
  R_ReleaseCaptureStaging();
  R_ReleaseTessConstantBuffers();
  R_ReleaseSubdivConstantBuffers();
  R_ShutdownSkinningBuffers();
  R_ReleaseSubdomainMapping();
  R_ShutdownDynamicBuffers();
  R_ShutdownParticleCloudBuffers();
  R_UnlockDevice();
  R_ShutdownBackEndData();
  // The swap chains after the render targets, whose frame-buffer views look at their images.
  for (int i = R_MAX_WINDOW_TARGETS - 1; i >= 0; i--) {
    if (s_ri.windows[i].swapChain) Gpu_ReleaseSwapChain(s_ri.windows[i].swapChain);
    s_ri.windows[i].swapChain = nullptr;
  }
  if (s_ri.frameQuery) {
    R_LockDevice();
    R_ResetFrameFences();
    R_UnlockDevice();
    if (!keepDevice) {
      Gpu_ReleaseQuery(s_ri.frameQuery);
      s_ri.frameQuery = nullptr;
    }
  }
  if (!keepDevice) {
    R_SetFenceQueries(nullptr);
    R_LockDevice();
    R_ReleaseModelLightingTextures();
    R_UnlockDevice();
    for (int i = R_EVENT_QUERY_COUNT - 1; i >= 0; i--) {
      if (s_ri.eventQueries[i]) Gpu_ReleaseQuery(s_ri.eventQueries[i]);
      s_ri.eventQueries[i] = nullptr;
    }
    R_FreeSunOcclusionQuery();
    R_ReleaseOcclusionQueries();
  }
  R_LockDevice();
  R_ResetGpuStateCache(R_GetImmediateStateCache());
  R_ReleaseFixedConstantBuffers();
  R_UnlockDevice();
}

// The device itself once its resources are gone: contexts, vendor extension, mutex.
static void R_ReleaseDevice() {
  R_LockDevice();
  // The loaded assets' fields first, so that none keeps an object of the device that goes.
  R_ReleaseShaderObjects();
  R_StreamReleaseDeviceTextures();
  R_ReleaseZoneImageTextures();
  R_ClearCodeMaterials();
  R_ReleaseAllMaterialConstantBuffers();
  R_ReleaseAllZoneBuffers();
  R_ReleaseAllZoneStateSets();
  R_ReleaseSamplerStates();
  for (int i = R_DEFERRED_CONTEXT_COUNT - 1; i >= 0; i--) {
    if (s_ri.deferred[i]) Gpu_ReleaseCommandBuffer(s_ri.deferred[i]);
    s_ri.deferred[i] = nullptr;
  }
  s_ri.vendorExtension[0] = s_ri.vendorExtension[1] = nullptr;
  R_UnlockDevice();
  Gpu_DestroyDevice();
  R_ForgetAllBuffers();
  R_DestroyDeviceMutex();
  for (GfxWindowTarget& target : s_ri.windows) target = {};
  s_ri.windowCount = 0;
  s_ri.deviceCreated = 0;
}

// Everything R_CreateDevice made, so that a retry starts clean (the window stays).
void R_DestroyDevice() {
  R_ReleaseDeviceResources(false);
  R_ReleaseDevice();
}

void R_DestroyDeviceAndWindow() {
  // The zones the renderer's restart loads again go first; the permanent ones stay.
  if (DB_AnyZoneLoadedWithFlags(R_RESTART_UNLOAD_ZONE_FLAGS)) {
    DB_ResetTransientLoads();
    ZoneLoadRequest unload = {nullptr, 0, R_RESTART_UNLOAD_ZONE_FLAGS};
    DB_LoadZones(&unload, 1, DB_LOAD_ASYNC);
  }
  R_ReleaseDeviceResources(false);
  // The window goes with its thread.
  Sys_StopWindowThread();
  for (GfxWindowTarget& target : s_ri.windows) target.hwnd = nullptr;
  R_ReleaseDevice();
  R_ShutdownDisplayModes();
}

void R_Shutdown(bool destroyWindow, int worldFlag) {
  (void)worldFlag;  // no world keeps renderer data of its own yet
  R_PauseRenderThread();
  s_ri.backEndInitialised = 0;
  if (R_IsDeviceCreated()) {
    R_ReleaseVertexStreamBindings();
    R_UnmapFrameVertexBuffer();
  }
  R_ShaderUpload_Stop();
  if (destroyWindow) R_Cinematic_Shutdown();
  R_ShutdownDynamicLights();
  if (destroyWindow && R_IsDeviceCreated()) {
    R_DestroyDeviceAndWindow();
    R_ShutdownCommandLists();
    R_ShutdownAgs();
  }
  R_UnregisterCommands();
}

bool R_IsBackEndInitialised() { return s_ri.backEndInitialised != 0; }

bool R_InitGraphicsApi(GfxWindowParms* parms) {
  if (!R_CreateDevice(parms)) return false;
  R_InitVideoMemoryInfo(R_GetAdapterSharedMemory(), R_GetAdapterDesc());
  R_PublishVidConfig(parms);
  if (!R_CreateDeviceResources(false)) {
    R_ShutdownBackEndData();
    R_ReleaseRenderTargets();
    R_DestroyDevice();
    return false;
  }
  // Zones that stayed loaded across a device restart get their shaders, shared states and
  // material constant buffers again; the code zones' materials and compute shaders are found
  // once they are loaded.
  R_RecreateShaderObjects();
  R_RecreateZoneStateSets();
  R_RecreateAllMaterialConstantBuffers();
  R_LoadRendererZones();
  R_Cinematic_Init();
  if (DB_IsZoneInLoadedList("code_post_gfx_mp")) R_InitCodeMaterials();
  R_LoadIdentityClut();
  R_InitDynamicLights();
  R_InitSunShadowTileCache();
  R_InitSpotShadowCache();
  R_InitLightGridTables();
  GfxWindowTarget* target = &s_ri.windows[0];
  target->hwnd = parms->hwnd;
  target->bufferWidth = parms->displayWidth;
  target->bufferHeight = parms->displayHeight;
  s_ri.windowCount = 1;
  for (int i = 0; i < R_WORKER_DVAR_COUNT; i++) {
    Dvar* worker = r_smpWorkerThreads[i];
    if (!worker) continue;
    Dvar_ClearModified(worker);
    if (Dvar_GetBool(worker)) Sys_ResumeThreadSlot(i + 2);
  }
  return true;
}

void R_SetupSwapChainDesc(const GfxWindowParms* parms, GpuSwapChainDesc* desc) {
  *desc = {};
  if (parms->windowMode == R_WINDOW_MODE_FULLSCREEN) {
    desc->width = R_GetChosenResolutionWidth();
    desc->height = R_GetChosenResolutionHeight();
  } else {
    desc->width = parms->displayWidth;
    desc->height = parms->displayHeight;
  }
  desc->format = GPU_FORMAT_R8G8B8A8_UNORM;
  desc->bufferCount = 2;
  desc->window = parms->hwnd;
  desc->windowed = parms->windowMode != R_WINDOW_MODE_FULLSCREEN;
}

int32_t R_CreateSwapChain(const GfxWindowParms* parms, GpuSwapChain** swapChainOut) {
  GpuSwapChainDesc desc;
  R_SetupSwapChainDesc(parms, &desc);
  *swapChainOut = nullptr;
  if (!desc.window) {
    // No window: the device draws offscreen.
    *swapChainOut = Gpu_CreateSwapChain(&desc);
    return *swapChainOut ? 0 : R_HRESULT_FAIL;
  }
  SysSwapChainCreateParms message = {swapChainOut, &desc};
  intptr_t result = Sys_SendMainWindowMessage(SYS_WM_SWAPCHAIN_CREATE, 0, reinterpret_cast<intptr_t>(&message));
  return result == 0 && *swapChainOut ? 0 : R_HRESULT_FAIL;
}

bool R_CreateDevice(GfxWindowParms* parms) {
  // Without a display, a machine without Vulkan 1.3 still runs on the recording device.
  if (!R_CreateGpuDevice(GPU_BACKEND_VULKAN) && (parms->hwnd || !R_CreateGpuDevice(GPU_BACKEND_RECORDING))) {
    return false;
  }
  s_ri.vendorExtension[0] = s_ri.vendorExtension[1] = nullptr;
  GfxWindowTarget* target = &s_ri.windows[0];
  *target = {};
  if (R_CreateSwapChain(parms, &target->swapChain) != 0) {
    Gpu_DestroyDevice();
    return false;
  }
  target->hwnd = parms->hwnd;
  target->windowMode = parms->windowMode;
  target->exclusiveFullscreen = parms->windowMode == R_WINDOW_MODE_FULLSCREEN ? 1 : 0;
  if (target->exclusiveFullscreen) {
    GfxRefreshRate rate = R_GetChosenRefreshRate();
    target->fullscreenMode = {R_GetChosenResolutionWidth(), R_GetChosenResolutionHeight(), rate.numerator,
                              rate.denominator, GPU_FORMAT_R8G8B8A8_UNORM, 0, 0};
  }
  Gpu_MakeWindowAssociation(parms->hwnd, 1);
  for (GpuCommandBuffer*& context : s_ri.deferred) context = Gpu_CreateCommandBuffer();
  R_DetectGpuVendor();
  R_CreateDeviceMutex();
  R_InitWaterTables();
  s_ri.deviceCreated = 1;
  s_ri.deviceLost = 0;
  if (Dvar_GetBool(r_isAmd)) R_InitAmdExtension();
  return true;
}

bool R_CreateGameWindow(GfxWindowParms* parms) {
  bool bordered = parms->windowMode != R_WINDOW_MODE_BORDERLESS;
  Sys_StartWindowThread();
  parms->hwnd = Sys_GetMainWindow();
  if (!parms->hwnd) return true;  // no display: offscreen
  if (!Sys_PlaceMainWindow(parms->x, parms->y, static_cast<int>(parms->displayWidth),
                           static_cast<int>(parms->displayHeight), bordered)) {
    Sys_Error("Unable to set window placement, result is %#08x.\n", 0u);
  }
  return true;
}

bool R_CreateDeviceResources(bool keepDevice) {
  R_LockDevice();
  R_CreateRenderTargetsAndCaches();
  R_UnlockDevice();
  R_UpdateTonemapMeasureLevel();
  R_InitBackEndData();
  R_InitLightGridDirections();
  R_CreateFixedConstantBuffers();
  R_InitDynamicBuffers();
  R_CreateSubdomainMapping();
  R_CreateTessConstantBuffers();
  R_CreateSubdivConstantBuffers();
  R_InitSkinningBuffers();
  R_InitParticleCloudBuffers();
  R_InitRasterizerStates();
  R_InitConstantBuffers();
  R_SetTextureFilterSettings();
  R_InitFontSystem();  // the glyph cache's image is one of the built-in images
  R_RegisterButtonGlyphMaterials();
  R_LockDevice();
  R_CreateDefaultDepthImage();
  R_UnlockDevice();
  R_InitBuiltinImages();
  if (keepDevice) R_RecoverImages();
  R_InitColorBlindFilter();
  R_RegisterVeilSettings();
  R_InitTonemapping();
  R_InitScreenSpacePasses();
  R_InitColorGradingLookups();
  R_SetupPostProcessImages();  // after the targets and built-in images whose images it holds
  R_ClearFrameFencePending();
  R_LockDevice();
  bool ok = true;
  if (!keepDevice) {
    R_ResetMemoryCounters();
    R_CreateModelLightingTextures();
    s_ri.frameQuery = Gpu_CreateQuery(GPU_QUERY_EVENT);
    ok = s_ri.frameQuery != nullptr;
    for (int i = 0; ok && i < R_EVENT_QUERY_COUNT; i++) {
      s_ri.eventQueries[i] = Gpu_CreateQuery(GPU_QUERY_EVENT);
      ok = s_ri.eventQueries[i] != nullptr;
    }
    if (ok) {
      R_InitOcclusionQueries();
      R_ResetFogSettings();
      R_CreateOcclusionQueries();
      R_AllocSunOcclusionQuery();
    }
    if (ok) R_SetFenceQueries(s_ri.eventQueries);
  }
  // The immediate context starts from known state (its reset sets the scissor to none).
  if (ok) R_ResetGpuStateCache(R_GetImmediateStateCache());
  if (ok) R_ResetViewportCache();
  R_UnlockDevice();
  return ok;
}

bool R_ResetLostDevice() {
  s_ri.deviceLost = 1;
  // A worker's list recorded now would name the targets and images about to go.
  while (s_ri.deviceWork.load() > 0) Sys_Sleep(0);
  R_Cinematic_PauseForDeviceReset();
  R_ReleaseRuntimeImages();
  R_LockDevice();
  R_ShutdownBuiltinImages();
  R_ReleaseDefaultDepthImage();
  R_ReleaseRenderTargets();
  R_CreateRenderTargetsAndCaches();
  R_CreateDefaultDepthImage();
  R_UnlockDevice();
  // Outside the device lock: the built-in set looks at the zones' images.
  R_InitBuiltinImages();
  R_LockDevice();
  R_SetupPostProcessImages();
  R_ResetBackEndTextures();
  // Nothing stays bound to the objects that went.
  R_ResetGpuStateCache(R_GetImmediateStateCache());
  // The frame the present lost is not waited for.
  R_ResetFrameFences();
  R_UnlockDevice();
  R_RecoverImages();
  R_Cinematic_ResumeAfterDeviceReset();
  s_ri.deviceLost = 0;
  s_ri.deviceResets.fetch_add(1);
  return true;
}

// A zone the game folder does not hold is left out: the database would end the process.
void R_LoadRendererZones() {
  static const struct {
    const char* name;
    uint32_t flags;
  } kZones[] = {{"code_post_gfx_mp", DB_ZONE_FLAG_PERMANENT}, {"ui_mp", DB_ZONE_FLAG_FRONT_END},
                {"common_mp", DB_ZONE_FLAG_PERMANENT}};
  ZoneLoadRequest requests[3];
  uint32_t count = 0;
  for (const auto& zone : kZones) {
    if (DB_ZoneFileExists(zone.name)) requests[count++] = {zone.name, zone.flags, 0};
  }
  if (count) DB_LoadZones(requests, count, DB_LOAD_SYNC);
}

void R_PreuploadShaders() {}

// Vendors

void R_DetectGpuVendor() {
  Dvar_SetBool(r_isNvidia, false);
  Dvar_SetBool(r_isAmd, false);
  GpuAdapterDesc desc = {};
  Gpu_GetDeviceAdapter(&desc);
  if (desc.vendorId == R_VENDOR_NVIDIA && R_InitNvidiaApi()) Dvar_SetBool(r_isNvidia, true);
  if (desc.vendorId == R_VENDOR_AMD || desc.vendorId == R_VENDOR_AMD_ALT) Dvar_SetBool(r_isAmd, true);
  if (Dvar_GetBool(r_isAmd)) R_InitAgs();
  // Neither vendor's multi-GPU query exists here: one GPU.
  Dvar_SetBool(r_multiGpu, false);
  Dvar_SetInt(r_gpuCount, 1);
}

bool R_InitNvidiaApi() { return false; }
bool R_InitAmdExtension() { return false; }

// The hint needs the vendor library, which never loads here: with both settings on (which the
// vendor detection never leaves) the hint fails.
bool R_SetSliResourceHint(GpuTexture* resource) {
  (void)resource;
  return !Dvar_GetBool(r_isNvidia) || !Dvar_GetBool(r_multiGpu);
}

// Queries

bool R_IsDeviceCreated() { return s_ri.deviceCreated != 0; }
bool R_IsDeviceUsable() { return s_ri.deviceCreated && !s_ri.deviceLost; }
bool R_IsDeviceLost() { return s_ri.deviceLost != 0; }
uint32_t R_GetDeviceResetCount() { return s_ri.deviceResets.load(); }

// The count goes up before the flag is read, and the reset raises the flag before it reads the
// count: either the work sees the device lost, or the reset waits for it.
bool R_BeginDeviceWork() {
  s_ri.deviceWork.fetch_add(1);
  if (!s_ri.deviceLost) return true;
  s_ri.deviceWork.fetch_sub(1);
  return false;
}
void R_EndDeviceWork() { s_ri.deviceWork.fetch_sub(1); }
void R_ResyncGpuState() {
  if (!R_IsBackEndInitialised() || !R_IsDeviceUsable()) return;
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  R_ClearVertexImages(cache);
  R_ClearDomainImages(cache);
  R_ClearPixelImages(cache);
  R_FlushShaderResources(cache);
}
void R_SetDeviceStateForTest(bool usable, bool lost) {
  s_ri.deviceCreated = usable ? 1 : 0;
  s_ri.deviceLost = lost ? 1 : 0;
}

uint64_t R_GetAdapterDesc() {
  GpuAdapterDesc desc;
  if (!Gpu_GetDeviceAdapter(&desc)) return 0;
  uint64_t video = desc.dedicatedVideoMemory;
  int gpus = Dvar_GetInt(r_gpuCount);
  if (Dvar_GetBool(r_isAmd) && gpus >= 1 && gpus <= 8) video /= static_cast<uint64_t>(gpus);
  return video;
}

uint64_t R_GetAdapterSharedMemory() {
  GpuAdapterDesc desc;
  return Gpu_GetDeviceAdapter(&desc) ? desc.sharedSystemMemory : 0;
}

const char* R_ErrorDescription(int32_t result) {
  static char text[1024];
  const char* device = Gpu_GetLastError();
  if (device && device[0]) {
    snprintf(text, sizeof(text), "%s", device);
  } else {
    snprintf(text, sizeof(text), "(error 0x%x)", static_cast<unsigned>(result));
  }
  return text;
}

GfxWindowTarget* R_GetWindowTarget(int index) {
  return index >= 0 && index < R_MAX_WINDOW_TARGETS ? &s_ri.windows[index] : nullptr;
}
uint32_t R_GetWindowTargetCount() { return s_ri.windowCount; }
GpuCommandBuffer* R_GetDeferredContext(int index) {
  return index >= 0 && index < R_DEFERRED_CONTEXT_COUNT ? s_ri.deferred[index] : nullptr;
}

void R_SetDeferredContextsForTest(GpuCommandBuffer* const* contexts) {
  for (int i = 0; i < R_DEFERRED_CONTEXT_COUNT; i++) s_ri.deferred[i] = contexts ? contexts[i] : nullptr;
}

bool R_HaveSpotShadowTargets() { return false; }

GpuQuery* R_GetFrameEventQuery() { return s_ri.frameQuery; }
GpuQuery* R_GetEventQuery(int index) {
  return index >= 0 && index < R_EVENT_QUERY_COUNT ? s_ri.eventQueries[index] : nullptr;
}


int32_t R_SetFullscreenState(bool fullscreen) {
  GfxWindowTarget* target = &s_ri.windows[0];
  if (!target->swapChain) return R_HRESULT_FAIL;
  if (!target->hwnd) return Gpu_SetFullscreenState(target->swapChain, fullscreen) == GPU_OK ? 0 : R_HRESULT_FAIL;
  SysFullscreenParms message = {target->swapChain, target->fullscreenOutput};
  intptr_t result = Sys_SendMainWindowMessage(SYS_WM_SWAPCHAIN_FULLSCREEN, fullscreen ? 1 : 0,
                                              reinterpret_cast<intptr_t>(&message));
  if (result == 0) target->exclusiveFullscreen = fullscreen ? 1 : 0;
  return result == 0 ? 0 : R_HRESULT_FAIL;
}

bool R_InitAgs() { return false; }
// Nothing to give back: the vendor library never initialises here.
void R_ShutdownAgs() {}

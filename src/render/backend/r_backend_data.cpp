#include "render/backend/r_backend_data.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_techniques.h"
#include "render/backend/r_mdao.h"
#include "render/backend/r_model_lighting.h"
#include "render/backend/r_model_surfaces.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/mem_heap.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "fx/fx_sight.h"
#include "fx/fx_system.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_services.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_frame_skip.h"
#include "render/backend/r_init.h"
#include "render/backend/r_mesh_buffer.h"
#include "render/backend/r_sampler_states.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_gpu_skin.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_ent_surfs.h"
#include "render/frontend/r_model_light.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_reactive_motion.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_sun_file.h"
#include "render/frontend/r_workers.h"
#include "render/frontend/r_world_surfaces.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_sort.h"

const GfxMeshBufferSize g_frameMeshBufferSizes[GFX_FRAME_MESH_BUFFER_COUNT] = {
    {105984, 70656, 48}, {0x18000, 0x10000, 48}, {24576, 16384, 48},
    {24576, 16384, 48},  {24576, 16384, 48},     {18432, 8448, 32},
    {36864, 24576, 144}, {0, 36864, 20},         {24576, 16384, 48},
};

// The shadow mesh buffers: per spot-shadow map size a single quad, sixteen buffers of 1024
// quads' indices, and for the second shadow group 4 x 3 x 9 pairs of 4096 quads and a quad.
constexpr int GFX_SHADOW_QUAD_BUFFERS = 2;
constexpr int GFX_SHADOW_INDEX_BUFFERS = 16;
constexpr int GFX_SHADOW_PAIR_COUNT = 4 * 3 * 9;

// The settings whose change pauses the render thread before it is applied.
static const uint32_t s_frameSettingHashes[] = {
    0x168987A1, 0x32DCE893, 0xF841194F, 0x239CF2A0, 0x0663EB13, 0xD9045F3A, 0x1425E969, 0xDCA8D624,
    0x7473A6E3, 0xDB18C2B3, 0x7917CB78, 0x79FA2A77, 0xB9811A63, 0x96E795C5, 0x1710A831, 0x11A00425,
    0xC42E1F38, 0x83B3D510, 0xF51D649F, 0x3CCD584C, 0x0F7E037D, 0xB3192CAE, 0x826D6CA7, 0xC5FFD3AD,
    0x80939BC7, 0x344AAF86, 0x7C130D5C, 0x0C0B789B, 0x7A548302, 0xA47AADC0, 0x7BE95AF5, 0xEED6A1E7,
    0x204B31E2, 0xDF9A1737, 0xF791FF99, 0xC45DA792, 0xC5D695D7, 0xD9CE87B0, 0x4D117293, 0xDDF61C7C,
    0xAA4C2ECC, 0x99E28468, 0x754E27D4, 0x5EA6F193, 0x0CDE8313, 0x98A92A97, 0x24B9687A, 0x7D069979,
    0xB69C1CA5, 0xED3C2D60, 0xA373E220, 0x0006E946,
};
constexpr uint32_t R_DVAR_HASH_TRANSMITTANCE = 0xED3C2D60;
constexpr int GFX_FRAME_SETTING_COUNT = sizeof(s_frameSettingHashes) / sizeof(s_frameSettingHashes[0]);

struct BackEndDataGlobals {
  GfxBackEndData frames[GFX_BACKEND_FRAME_COUNT];
  GfxBackEndData* current;
  uint32_t frameIndex;
  uint32_t commandListIndex;
  uint32_t frameCounter;
  bool handedOffEarly;
  bool dynamicVbNearlyFull;
  uint32_t sceneCount;
  float timeScale;
  uint32_t parity;
  int dynamicVbIndex;
  GfxMeshBuffer shadowQuads[GFX_SHADOW_QUAD_BUFFERS];
  GfxMeshBuffer shadowIndices[GFX_SHADOW_INDEX_BUFFERS];
  GfxMeshBuffer shadowPairs[GFX_SHADOW_PAIR_COUNT][2];
  DvarValue lastSettings[GFX_FRAME_SETTING_COUNT];
  bool settingsSeen;
  int reloadRequest;
  bool reloadRequested;
  // Handed to the grid every frame; nothing turns it on yet, so the map's own entry 1 stays.
  GfxLightGridOverride lightGridOverride;
};

static BackEndDataGlobals s_bd;
// Each frame's model-lighting patches, filled by the front end and packed into the atlas.
static GfxModelLightingUpdate s_lightingPatches[GFX_BACKEND_FRAME_COUNT][GFX_LIGHT_GRID_MAX_PATCHES];

// Start-up and shutdown

void R_InitBackEndData() {
  for (GfxBackEndData& data : s_bd.frames) {
    data = {};
    for (int i = 0; i < GFX_FRAME_MESH_BUFFER_COUNT; i++) {
      const GfxMeshBufferSize& size = g_frameMeshBufferSizes[i];
      R_InitMeshBuffer(&data.meshBuffers[i], size.indexCapacity, size.vertexCount, size.vertexStride);
    }
    data.deferredContext = Gpu_CreateCommandBuffer();
    data.computeCmdBlock = static_cast<uint8_t*>(Mem_VirtualAllocCommitted(GFX_COMPUTE_CMD_BLOCK_SIZE));
    R_InitComputeCmdList(&data.computeCmdList, data.computeCmdBlock, GFX_COMPUTE_CMD_BLOCK_SIZE);
  }
  s_bd.current = nullptr;
  s_bd.timeScale = 1.0f;
  R_BindComputeCmdsJob();
  R_InstallBspTessHooks();
  R_BindSubdivCmdHandlers();
  R_BindSkinningCmdHandler();
  R_InitShadowMeshBuffers();
}

void R_InitShadowMeshBuffers() {
  if (!R_HaveSpotShadowTargets()) return;
  for (GfxMeshBuffer& mb : s_bd.shadowQuads) R_InitMeshBuffer(&mb, 6, 4, 32);
  for (GfxMeshBuffer& mb : s_bd.shadowIndices) R_InitMeshBuffer(&mb, 6144, 4096, 32);
  for (auto& pair : s_bd.shadowPairs) {
    R_InitMeshBuffer(&pair[0], 24576, 16384, 32);
    R_InitMeshBuffer(&pair[1], 6, 4, 32);
  }
}

void R_ShutdownShadowMeshBuffers() {
  for (int i = GFX_SHADOW_PAIR_COUNT - 1; i >= 0; i--) {
    R_FreeMeshBuffer(&s_bd.shadowPairs[i][1]);
    R_FreeMeshBuffer(&s_bd.shadowPairs[i][0]);
  }
  for (GfxMeshBuffer& mb : s_bd.shadowIndices) R_FreeMeshBuffer(&mb);
  for (GfxMeshBuffer& mb : s_bd.shadowQuads) R_FreeMeshBuffer(&mb);
}

void R_ShutdownBackEndData() {
  for (GfxBackEndData& data : s_bd.frames) {
    for (int i = GFX_FRAME_MESH_BUFFER_COUNT - 1; i >= 0; i--) R_FreeMeshBuffer(&data.meshBuffers[i]);
    if (data.computeCmdBlock) Mem_VirtualFree(data.computeCmdBlock);
    if (data.deferredContext) Gpu_ReleaseCommandBuffer(data.deferredContext);
    data = {};
  }
  s_bd.current = nullptr;
  R_ShutdownShadowMeshBuffers();
}

void R_ClearFrontEndFrame() {
  R_UnmapFrameVertexBuffer();
  s_bd.sceneCount = 0;
  s_bd.current = nullptr;
}

GfxBackEndData* R_GetBackEndFrame(int index) { return &s_bd.frames[index & 1]; }
GfxBackEndData* R_GetCurrentFrontEndFrame() { return s_bd.current; }

// The main thread's frame

void R_RequestRendererReload(int request) {
  s_bd.reloadRequest = request;
  s_bd.reloadRequested = true;
}

void R_RunPendingRendererReload(int request) {
  (void)request;  // what a reload rebuilds belongs to the material and image code
  if (!Sys_IsRenderThread()) R_PauseRenderThread();
}

// The texture-filtering settings, whose change rebuilds the sampler states.
static bool R_IsTextureFilterSetting(uint32_t hash) {
  return hash == 0x168987A1 || hash == 0x32DCE893 || hash == 0xF841194F || hash == 0x239CF2A0 || hash == 0xD9045F3A;
}

void R_ApplyRendererSettingChanges() {
  bool changed = false, filtersChanged = false;
  for (int i = 0; i < GFX_FRAME_SETTING_COUNT; i++) {
    const Dvar* var = Dvar_FindByHash(s_frameSettingHashes[i]);
    DvarValue now = var ? var->current : DvarValue{};
    if (s_bd.settingsSeen && memcmp(&now, &s_bd.lastSettings[i], sizeof(now)) != 0) {
      changed = true;
      filtersChanged |= R_IsTextureFilterSetting(s_frameSettingHashes[i]);
    }
    s_bd.lastSettings[i] = now;
  }
  s_bd.settingsSeen = true;
  if (changed) R_PauseRenderThread();
  // The render thread is paused: nothing samples while the objects are made again.
  if (filtersChanged && R_IsDeviceCreated() && R_HasDeviceMutex()) {
    R_LockDevice();
    R_SetTextureFilterSettings();
    R_ResetGpuStateCache(R_GetImmediateStateCache());  // nothing stays bound to the old objects
    R_UnlockDevice();
  }
  // The transmittance switch: the pixel buffers are rebuilt with the render thread paused.
  const bool transmittance = Dvar_GetBoolByHash(R_DVAR_HASH_TRANSMITTANCE);
  if (transmittance != R_IsTransmittanceApplied()) {
    R_PauseRenderThread();
    R_SetTransmittanceEnabled(transmittance);
  }
  R_ApplyShadowQualityPreset();
  R_UpdateFrameCodeTextures();
  R_SetModelLightingCodeTexture();
  // Sun edits show at once while the live switch is on.
  if (Dvar_GetBoolByHash(R_DVAR_HASH_SUN_LIVE_UPDATE)) R_SetSunFromDvars(R_GetWorldSunSettings());
}

void R_BeginFrame() {
  s_bd.frameCounter++;
  // Which surfaces were refined is per frame; nothing else clears it.
  R_ClearSubdivRequests();
  s_bd.timeScale = 1.0f;
  if (Sys_IsMainThread()) R_ApplyRendererSettingChanges();
  if (s_bd.reloadRequested && Sys_IsDatabaseIdle()) {
    s_bd.reloadRequested = false;
    R_RunPendingRendererReload(s_bd.reloadRequest);
  }
  // The material order changes only between zone loads.
  if (Sys_IsMainThread() && Sys_IsDatabaseIdle()) {
    R_UpdateMaterialSort();
    // A new world's surfaces go into the material order just taken. They move: no worker and
    // no back-end frame may still be reading them.
    if (R_IsWorldRefreshPending()) {
      R_FinishAllWorkerCmds();
      R_PauseRenderThread();
      R_RefreshWorldRendererData();
    }
  }
  s_bd.parity ^= 1;
}

static bool R_IsPendingFrameSlotEmpty() { return Sys_IsRenderWorkValueEmpty(); }

// A presented frame the back end would skip, judged while the back end rests.
static bool R_IsFrameSkippedBeforeHandOff(const GfxBackEndData* data) {
  return (data->issueFlags & GFX_ISSUE_PRESENT) && data->presentNumber && Sys_HasNoPendingFrame() &&
         R_SkipFrameBeforeHandOff(data);
}

static void R_HandOffFrame(GfxBackEndData* data) {
  R_ProcessWorkerCmdsUntil(R_IsPendingFrameSlotEmpty, 1);
  Sys_IssueRenderWork(reinterpret_cast<uint64_t>(data));
}

void R_BeginFrontEndFrame() {
  if (Sys_IsMainThread() && R_IsRendererThreaded() && R_IsRenderThreadPaused()) R_ResumeRenderThread();
  g_rClientGame.recordFrameTime();
  // The sight blockers the last frame's effects drew become the ones sight tests read.
  for (int localClient = 0; localClient < FX_MAX_LOCAL_CLIENTS; localClient++) FX_SwapSightBlockerLists(localClient);
  R_ProcessWorkerCmdsUntil(Sys_HasFewPendingFrames, 1);

  // The client game's lighting-change mark is not kept yet: only moving entries' positions age.
  R_BeginModelLightingFrame(false);
  R_BeginSceneSurfaceFrame();
  R_ResetBspStreamBuffer();
  R_ResetStaticModelFrameData();
  R_SwitchMaterialOverrideHalf();
  R_UpdateTechniqueSwitch();
  s_bd.frameIndex ^= 1;
  const int ringSize = R_GetFrameVertexBufferRingSize();
  s_bd.dynamicVbIndex = ringSize > 0 ? (s_bd.dynamicVbIndex + 1) % ringSize : 0;

  GfxBackEndData* data = &s_bd.frames[s_bd.frameIndex];
  s_bd.current = data;
  data->frameIndex = s_bd.frameIndex;
  data->frameCounterMod3 = s_bd.frameCounter % 3;
  data->sceneCount = s_bd.sceneCount;
  data->viewCount = 0;
  data->commandListIndex = s_bd.commandListIndex;
  data->commandList = R_GetCommandList(static_cast<int>(s_bd.commandListIndex));

  const int prev = ringSize > 0 ? (s_bd.dynamicVbIndex + ringSize - 1) % ringSize : 0;
  data->prevDynamicVb = ringSize > 0 ? R_GetFrameVertexBuffer(prev) : nullptr;
  data->dynamicVb = ringSize > 0 ? R_GetFrameVertexBuffer(s_bd.dynamicVbIndex) : nullptr;
  memset(data->frameCounters, 0, sizeof(data->frameCounters));
  data->skipVertexMapping = 0;
  data->subdiv = R_GetSubdivRecord(static_cast<int>(s_bd.frameIndex));
  data->constantBlockCount = 0;
  data->modelLightingUpdates = s_lightingPatches[s_bd.frameIndex];
  R_BeginLightGridPatches(s_lightingPatches[s_bd.frameIndex], &data->modelLightingUpdateCount);
  R_SetLightGridOverride(&s_bd.lightGridOverride);
  data->occluders = R_GetOccluderData(static_cast<int>(s_bd.frameIndex));
  R_MapFrameVertexBuffer();
  if (data->dynamicVb) {
    const GfxVertexStream* vb = data->dynamicVb;
    R_UpdateStatsRecord(vb->capacity > vb->used ? vb->capacity - vb->used : 0);
    data->dynamicVb->used = 0;
  }

  R_SetCurrentCommandList(data->commandList);
  for (GfxMeshBuffer& mb : data->meshBuffers) R_ResetMeshBuffer(&mb);
  R_ResetCodeMeshFrame(data);
  R_SnapshotReactiveMotion();
  data->sparkCount = 0;
  data->sortedSparkCount = 0;
  data->sparkEntryCount = 0;
  data->cloudEntryCount = 0;
  data->flareElemCount = 0;
  data->worldMarkList = data->modelMarkList = {};
  data->markEntryCount = 0;
  data->glassSurfaceCount = 0;
  data->ui3dCommandStart = nullptr;
  R_BeginComputeCmdFrame(data);
  data->issueFlags = 0;
  data->earlyHandOffAllowed = 0;
  data->viewsReady = data->stage1Ready = data->stage2Ready = data->stage3Ready = 0;
  std::atomic_ref<uint32_t>(data->issued).store(0, std::memory_order_relaxed);
  std::atomic_ref<uint32_t>(data->abandoned).store(0, std::memory_order_relaxed);
  data->spotShadowSlotCount = 0;
  data->sunJobsStarted = 0;
  memset(data->lightMask, 0, sizeof(data->lightMask));
  R_SetSunShadowsAvailable(false);
  data->viewSetupReady = 0;
  data->presentNumber = 0;
  data->extraViewCount = 0;
  s_bd.handedOffEarly = false;
}

void R_HandOffFrameEarly(uint32_t issueFlags) {
  GfxBackEndData* data = s_bd.current;
  if (!data) return;
  // Without a render thread a handed-off frame would never run, and the next frame would wait
  // for it for ever.
  bool allowed = R_IsRendererThreaded() && Dvar_GetBoolByHash(R_DVAR_HASH_WORKER_JOBS_ON_RENDER_THREAD) &&
                 Dvar_GetBoolByHash(R_DVAR_HASH_EARLY_HAND_OFF) && !R_IsRenderThreadUpdatingScreen();
  data->earlyHandOffAllowed = allowed ? 1 : 0;
  data->issueFlags = issueFlags;
  if (R_IsDeviceLost()) return;
  // A frame that will present takes a frame slot: the main thread stays at most two frames
  // ahead of the presented ones. Without a device nothing would present it.
  if ((issueFlags & GFX_ISSUE_PRESENT) && R_IsDeviceUsable()) data->presentNumber = R_WaitForFrameSlot();
  // After a skipped frame the next is most likely skipped too: handed over once it is issued, it
  // can be judged first, and the back end is not woken for it.
  if (allowed && Sys_AreZonesFinished() && !R_WasLastFrameSkipped()) {
    s_bd.handedOffEarly = true;
    R_HandOffFrame(data);
  }
}

void R_SetFrameStage1Ready() { R_SetFrameFlag(s_bd.current->stage1Ready); }
void R_SetFrameStage2Ready() { R_SetFrameFlag(s_bd.current->stage2Ready); }
void R_SetFrameStage3Ready() { R_SetFrameFlag(s_bd.current->stage3Ready); }
void R_SetFrameViewSetupReady() { R_SetFrameFlag(s_bd.current->viewSetupReady); }

GfxViewInfo* R_AllocViewInfo() {
  GfxBackEndData* data = s_bd.current;
  if (data->viewCount >= GFX_MAX_FRAME_VIEWS) {
    Com_Error(ERR_DROP, "R_AllocViewInfo: more than %i views in a frame", GFX_MAX_FRAME_VIEWS);
  }
  GfxViewInfo* view = &data->views[data->viewCount++];
  *view = {};
  return view;
}

static const uint8_t* R_CommandWritePosition() {
  const GfxCmdList* list = R_GetCurrentCommandList();
  return list->base + list->used;
}

void R_MarkViewCommandStart(GfxViewInfo* view) { view->commandStart = R_CommandWritePosition(); }
void R_MarkUI3DCommandStart() { s_bd.current->ui3dCommandStart = R_CommandWritePosition(); }

void R_EndCommandList() {
  R_AddCmdEndOfList();
  // The bytes stay for the render thread, which reads up to the end-of-list command.
  if (s_bd.current) R_ResetCommandList(s_bd.current->commandList);
  R_CloseCurrentCommandList();
  s_bd.sceneCount = 0;
  s_bd.commandListIndex ^= 1;
}

void R_IssueFrame() {
  GfxBackEndData* data = s_bd.current;
  if (!data) return;
  // The UI 3-D windows drawn into this frame, for the back end's replay; the next frame counts afresh.
  R_CopyUI3DWindowsToFrame(&data->ui3d);
  R_ClearUI3DCounters();
  R_SetFrameFlag(data->issued);
  if (data->earlyHandOffAllowed && !s_bd.handedOffEarly) {
    if (R_IsFrameSkippedBeforeHandOff(data)) {
      R_CountPresentedFrame();  // the frame slot it took goes back, as its present would
    } else {
      R_HandOffFrame(data);
    }
  }
  s_bd.dynamicVbNearlyFull = data->dynamicVb && data->dynamicVb->used >= GFX_DYN_VB_NEARLY_FULL_BYTES;
  R_UnmapFrameVertexBuffer();
  s_bd.current = nullptr;
  R_EndSceneBuilding();
  // Changed worker switches take effect here, while every worker is between commands.
  if (Sys_IsMainThread()) R_UpdateWorkerThreadStates();

  if (data->earlyHandOffAllowed) {
    if (Sys_IsMainThread() && R_IsRenderThreadPaused()) R_ResumeRenderThread();
    return;
  }
  if (R_IsDeviceLost()) return;
  bool main = Sys_IsMainThread();
  if (main) {
    R_PauseRenderThread();
    R_SetMainThreadRunsBackEnd(true);
  }
  if (R_IsDeviceUsable()) {
    R_BeginBackEndFrame(data);
    R_DrawBackEndScene();
    R_ExecuteFrameCommands();
    R_ClearBackEndFrame();
    R_EndBackEndFrame(data->issueFlags);
  }
  if (main) R_SetMainThreadRunsBackEnd(false);
}

void R_FinishWorkerCmdsOnError() {
  R_FinishAllWorkerCmds();
  R_EndSceneBuilding();
}

void R_AbandonFrame() {
  if (s_bd.current) R_SetFrameFlag(s_bd.current->abandoned);
}

uint32_t R_RunBackEndFrame(GfxBackEndData* data) {
  uint32_t flags = 0;
  if (!R_IsDeviceUsable()) return 0;
  R_BeginBackEndFrame(data);
  R_DrawBackEndScene();
  R_ExecuteFrameCommands();
  if (R_IsFrameFlagSet(data->issued)) flags = data->issueFlags;
  R_ClearBackEndFrame();
  return flags;
}

// Queries

uint32_t R_GetCommandListIndex() { return s_bd.commandListIndex; }
uint32_t R_GetExtraViewCount(const GfxBackEndData* data) { return data->extraViewCount; }
uint32_t R_GetFrontEndFrameCounter() { return s_bd.frameCounter; }
bool R_IsDynamicVertexBufferNearlyFull() { return s_bd.dynamicVbNearlyFull; }
bool R_WasFrameHandedOffEarly() { return s_bd.handedOffEarly; }

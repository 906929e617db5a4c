/*
 * Draws each queued material's techniques once with a dummy triangle or patch, so that the driver
 * compiles their shaders before play. R_ShaderUpload_QueueTechset appends to a ring, and
 * R_ShaderUpload_Frame decides whether to drop the queue, wait, or lock the device, build the
 * dummy meshes and call R_ShaderUpload_Run. Run takes materials from the head and hands them to
 * R_ShaderUpload_UploadTechset, which waits on a GPU event query after each technique and stops
 * when the time budget is spent. The shared s_upload keeps the ring counters, the technique to
 * resume at and the map-load times, so work carries on over several frames.
 */
#include "render/backend/r_shader_preupload.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_progress.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_world_order.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_material_types.h"

constexpr uint32_t R_DVAR_HASH_PREUPLOAD = 0x4E163A23;
constexpr uint32_t R_DVAR_HASH_QUEUE_ZONE_MATERIALS = 0x49A44AFB;
constexpr uint32_t R_DVAR_HASH_REMEMBER_UPLOADED = 0x59136004;
constexpr uint32_t R_DVAR_HASH_STOP_WITH_LOCAL_SERVER = 0x4713D374;
constexpr uint32_t R_DVAR_HASH_TIME_LIMIT = 0x83E792E0;
constexpr uint32_t R_DVAR_HASH_SECONDS_AFTER_START = 0x039A2571;
constexpr uint32_t R_DVAR_HASH_SECONDS_AFTER_END = 0x77904502;
constexpr uint32_t R_DVAR_HASH_FINISHED = 0xBA839946;

// Kept in the first 16 bits of the technique set's bytes8, so materials that share a technique set
// share the mark.
constexpr uint16_t R_TECHSET_FLAG_UPLOADED = 0x1;
constexpr int R_UPLOAD_PATCH_VERTICES = 16;
constexpr int R_UPLOAD_TRIANGLE_VERTICES = 3;
// Passes with a hull or domain shader search for a layout from this format up; other passes search
// from 0.
constexpr int R_UPLOAD_PATCH_FIRST_FORMAT = 6;

namespace {

struct ShaderUploadGlobals {
  const Material* queue[R_SHADER_UPLOAD_QUEUE_SIZE];
  // Running counts, reduced modulo the ring size only when a slot is addressed. Equal counts mean
  // an empty queue, and write - read is the number waiting.
  uint32_t read, write;
  uint32_t refused;  // appends a full ring turned away
  uint32_t cursor;   // the next technique of the material at the head
  // The map whose load is being timed; empty when no load is pending, which makes
  // R_ShaderUpload_FinishMapLoad ignore zones.
  char mapName[R_SHADER_UPLOAD_MAP_NAME_LEN + 1];
  uint32_t mapStartMs, mapEndMs;
  bool fastFileMode;
  // True while the four buffers and the query belong to this module; it guards against creating or
  // releasing them twice.
  bool geometry;
  GpuBuffer* patchIndices;
  GpuBuffer* patchVertices;
  GpuBuffer* triangleIndices;
  GpuBuffer* triangleVertices;
  GpuQuery* query;
  int (*clock)();
};
ShaderUploadGlobals s_upload = {{}, 0, 0, 0, 0, {}, R_SHADER_UPLOAD_TIME_NOT_SET, R_SHADER_UPLOAD_TIME_NOT_SET,
                                false, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

static int R_ShaderUploadNow() { return s_upload.clock ? s_upload.clock() : static_cast<int>(Sys_GetTimeMs()); }

// A setting that is not registered counts as off.
static bool R_UploadBool(uint32_t hash) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar && Dvar_GetBool(dvar);
}
// A setting that is not registered gives -1, which R_ShaderUploadTimedOut takes as "no limit".
static int R_UploadInt(uint32_t hash) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? Dvar_GetInt(dvar) : -1;
}

// Vertices

uint32_t R_PackUploadNormal(float nx, float ny, float nz) {
  // Clamping comes before the conversion because a value outside -1..1 would spill out of its 10
  // bits. For (0, 0, 1) the fields are 511, 511 and 1023, which with the two top bits gives
  // 0xFFF7FDFF.
  const float in[3] = {nx, ny, nz};
  uint32_t packed = 0xC0000000u;
  for (int i = 0; i < 3; i++) {
    float c = in[i] < -1.0f ? -1.0f : (in[i] > 1.0f ? 1.0f : in[i]);
    if (c != c) c = -1.0f;  // NaN packs as the lowest value
    packed |= (static_cast<uint32_t>((c + 1.0f) * 511.5f) & 0x3FFu) << (10 * i);
  }
  return packed;
}

void R_PackUploadVertex(GfxPackedVertex* vertex, float x, float y, float z, float w, float nx, float ny, float nz,
                        float s, float t, uint32_t color) {
  vertex->xyzw[0] = x;
  vertex->xyzw[1] = y;
  vertex->xyzw[2] = z;
  vertex->xyzw[3] = w;
  vertex->color = color;
  vertex->texCoord[0] = s;
  vertex->texCoord[1] = t;
  vertex->normal = R_PackUploadNormal(nx, ny, nz);
}

// Creates the meshes on first use and does nothing while they exist. The device must be locked by
// the caller, as R_ShaderUpload_Frame does.
void ShaderUpload_InitializeGeometry() {
  if (s_upload.geometry) return;
  uint16_t patchIndices[R_UPLOAD_PATCH_VERTICES];
  GfxPackedVertex patch[R_UPLOAD_PATCH_VERTICES];
  // Sixteen control points on a 4 x 4 grid: vertex 5 lies at (1, 1, -1) with normal (0.3125,
  // 0.6875, 1) before packing and both texture coordinates 0.3125.
  for (int i = 0; i < R_UPLOAD_PATCH_VERTICES; i++) {
    patchIndices[i] = static_cast<uint16_t>(i);
    const float f = static_cast<float>(i) / 16.0f;
    R_PackUploadVertex(&patch[i], static_cast<float>(i % 4), static_cast<float>(i / 4), -1.0f, 1.0f, f,
                       static_cast<float>(16 - i) / 16.0f, 1.0f, f, f, 0);
  }
  static const uint16_t kTriangleIndices[R_UPLOAD_TRIANGLE_VERTICES] = {0, 1, 2};
  GfxPackedVertex triangle[R_UPLOAD_TRIANGLE_VERTICES];
  R_PackUploadVertex(&triangle[0], -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
  R_PackUploadVertex(&triangle[1], -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0);
  R_PackUploadVertex(&triangle[2], 1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0);
  R_NoteCreation("ShaderUpload_InitializeGeometry", sizeof(patchIndices) + sizeof(kTriangleIndices));
  s_upload.patchIndices = R_CreateStaticIndexBuffer(patchIndices, R_UPLOAD_PATCH_VERTICES);
  s_upload.triangleIndices = R_CreateStaticIndexBuffer(kTriangleIndices, R_UPLOAD_TRIANGLE_VERTICES);
  s_upload.patchVertices = R_CreateStaticVertexBuffer(patch, sizeof(patch));
  s_upload.triangleVertices = R_CreateStaticVertexBuffer(triangle, sizeof(triangle));
  s_upload.query = Gpu_CreateQuery(GPU_QUERY_EVENT);
  s_upload.geometry = true;
}

// Call with the device locked and the render thread paused, since a draw could still be using
// these buffers.
static void R_ShaderUploadFreeGeometry() {
  if (!s_upload.geometry) return;
  for (GpuBuffer** buffer :
       {&s_upload.patchIndices, &s_upload.patchVertices, &s_upload.triangleIndices, &s_upload.triangleVertices}) {
    R_ReleaseBuffer(*buffer);
    *buffer = nullptr;
  }
  if (s_upload.query) Gpu_ReleaseQuery(s_upload.query);
  s_upload.query = nullptr;
  s_upload.geometry = false;
}

// The queue

void R_ShaderUpload_Init() {
  // The name and times are cleared here because R_ShaderUpload_Stop leaves them alone: a stopped
  // upload still belongs to the map being loaded.
  s_upload.mapName[0] = 0;
  s_upload.mapStartMs = s_upload.mapEndMs = R_SHADER_UPLOAD_TIME_NOT_SET;
  R_ShaderUpload_Stop();
}

void R_ShaderUpload_Stop() {
  // Pausing comes first because the counters, the cursor and the meshes are changed below without
  // any other guard.
  R_PauseRenderThread();
  s_upload.read = s_upload.write = 0;
  s_upload.cursor = 0;
  if (s_upload.geometry) {
    // The device may have gone before (a failed start): its objects went with it.
    if (Gpu_GetBackend() != GPU_BACKEND_NONE) {
      R_LockDevice();
      R_ShaderUploadFreeGeometry();
      R_UnlockDevice();
    } else {
      s_upload.patchIndices = s_upload.patchVertices = s_upload.triangleIndices = s_upload.triangleVertices = nullptr;
      s_upload.query = nullptr;
      s_upload.geometry = false;
    }
  }
}

void R_ShaderUpload_QueueTechset(const Material* material) {
  if (!material || !material->info.name) return;
  if (!R_EitherSettingOn()) return;
  if (strstr(material->info.name, "_msaa")) return;
  // A full ring keeps what it holds: overwriting would drop materials never uploaded.
  if (s_upload.write - s_upload.read >= R_SHADER_UPLOAD_QUEUE_SIZE) {
    s_upload.refused++;
    return;
  }
  // With 10624 slots, write 10627 lands in slot 3, which is allowed once read has reached 4 and
  // that slot's old material is done. The ring stores the pointer alone, so the material must
  // outlive its stay in the queue.
  s_upload.queue[s_upload.write % R_SHADER_UPLOAD_QUEUE_SIZE] = material;
  s_upload.write++;
}

void R_ShaderUpload_StartMapLoad(const char* mapName) {
  // The precision cuts the name at 64 characters, leaving the 65th byte for the terminator. A null
  // name becomes empty, and no zone can then end the load.
  snprintf(s_upload.mapName, sizeof(s_upload.mapName), "%.*s", static_cast<int>(R_SHADER_UPLOAD_MAP_NAME_LEN),
           mapName ? mapName : "");
  if (Dvar* finished = Dvar_FindByHash(R_DVAR_HASH_FINISHED)) Dvar_SetBool(finished, false);
  s_upload.mapEndMs = R_SHADER_UPLOAD_TIME_NOT_SET;
  s_upload.mapStartMs = static_cast<uint32_t>(R_ShaderUploadNow());
}

void R_ShaderUpload_FinishMapLoad(const char* zoneName) {
  // The comparison stops at 64 characters, matching the cut made when the name was stored, so a
  // longer zone name still finds its map.
  if (!s_upload.mapName[0] || !zoneName || strncmp(s_upload.mapName, zoneName, R_SHADER_UPLOAD_MAP_NAME_LEN) != 0) {
    return;
  }
  // Clearing the name makes the first matching zone set the end time; a later zone of the same
  // name cannot move it.
  s_upload.mapName[0] = 0;
  s_upload.mapEndMs = static_cast<uint32_t>(R_ShaderUploadNow());
}

void R_ShaderUpload_SetPaused(bool paused) { s_upload.fastFileMode = paused; }
bool R_ShaderUpload_IsDone() { return s_upload.read >= s_upload.write; }
bool R_ShaderUpload_IsDrained() { return R_ShaderUpload_IsDone(); }
void R_ShaderUpload_Reset() { R_ShaderUpload_Stop(); }
void R_ShaderUpload_SetActive(bool on) {
  if (Dvar* queue = Dvar_FindByHash(R_DVAR_HASH_QUEUE_ZONE_MATERIALS)) Dvar_SetBool(queue, on);
  R_ShaderUpload_SetPaused(on);
}
float R_ShaderUpload_GetProgress() {
  // Both counts run from the last stop, so 3 uploaded of 12 queued gives 0.25. An empty count
  // gives 0 rather than a division by zero.
  return s_upload.write ? static_cast<float>(s_upload.read) / static_cast<float>(s_upload.write) : 0.0f;
}

bool R_ShaderUpload_IsSpecialTechnique(int technique) {
  switch (technique) {
    // Three runs that step by 60: 2, 62, 122, 182, then 5, 65, 125, 185, then 58, 118, 178, 238.
    case 2: case 5: case 58: case 62: case 65: case 118: case 122: case 125: case 178: case 182: case 185: case 238:
      return true;
    default: return false;
  }
}

// The upload

// Elapsed time in wrapping milliseconds.
static bool R_ShaderUploadOverBudget(int startMs, int budgetMs) {
  // Unsigned subtraction survives the clock's wrap: start 0xFFFFFFF0 and now 0x10 give 32 ms.
  // Exactly the budget is still within it.
  return static_cast<int>(static_cast<uint32_t>(R_ShaderUploadNow()) - static_cast<uint32_t>(startMs)) > budgetMs;
}

// Ends the event query and waits for the GPU; false when the budget ran out meanwhile.
static bool R_ShaderUploadWaitForGpu(int startMs, int budgetMs) {
  // Without a query there is nothing to wait on, so the clock alone decides. A negative budget
  // means no limit.
  if (!s_upload.query) return budgetMs < 0 || !R_ShaderUploadOverBudget(startMs, budgetMs);
  Gpu_EndQuery(nullptr, s_upload.query);
  Sys_Sleep(0);
  uint64_t answer = 0;
  bool inBudget = true;
  while (Gpu_GetQueryData(s_upload.query, &answer) == GPU_NOT_READY) {
    // Running out of budget is noted but does not leave the loop: the function returns once the
    // query no longer reports "not ready", so the query is not ended again while still pending.
    if (budgetMs >= 0 && R_ShaderUploadOverBudget(startMs, budgetMs)) inBudget = false;
    Gpu_Flush();
    Sys_Sleep(0);
  }
  return inBudget && (budgetMs < 0 || !R_ShaderUploadOverBudget(startMs, budgetMs));
}

// The first vertex format the declaration has a layout for, from `first` up; -1: none.
static int R_ShaderUploadVertexFormat(const VertexDecl* decl, int first) {
  // Without a declaration there is no layout to match, so the first candidate is accepted.
  if (!decl) return first;
  for (int f = first; f < VERTEX_FORMAT_COUNT; f++) {
    if (R_GetVertexDeclLayout(decl, f)) return f;
  }
  return -1;
}

static void R_ShaderUploadDrawPass(GfxCmdBufContext context, const MaterialPass* pass, uint32_t passIndex) {
  GfxGpuStateCache* cache = context.cache;
  // A pass without device shaders has nothing for the driver to compile.
  const auto* vs = static_cast<const ShaderAsset*>(static_cast<const void*>(pass->vertexShader));
  const auto* ps = static_cast<const ShaderAsset*>(static_cast<const void*>(pass->pixelShader));
  if (!vs || !vs->shader || !ps || !ps->shader) return;
  const bool patch = pass->hullShader || pass->domainShader;
  const int format = R_ShaderUploadVertexFormat(pass->vertexDecl, patch ? R_UPLOAD_PATCH_FIRST_FORMAT : 0);
  if (format < 0) return;
  // The binding calls below get no format argument; the cache is how the choice reaches them.
  cache->vertexFormat = format;
  R_SetupPass(context, passIndex);
  R_SetVertexShader(cache);
  R_SetPerPrimitiveArgs(context);
  R_SetPerObjectArgs(context);
  R_SetStableArgs(context);
  if (patch) {
    R_SetIndexBuffer(cache, s_upload.patchIndices);
    R_SetVertexStream(cache, 0, s_upload.patchVertices, sizeof(GfxPackedVertex), 0);
    // The topology must be set before the draw, which derives its index count from it: one
    // 16-point patch reads 16 indices, one triangle reads 3.
    R_SetPrimitiveTopology(cache, R_TOPOLOGY_PATCH_LIST_16);
    R_DrawIndexedPrims(cache, 1, 0, 0);
  } else {
    R_SetIndexBuffer(cache, s_upload.triangleIndices);
    R_SetVertexStream(cache, 0, s_upload.triangleVertices, sizeof(GfxPackedVertex), 0);
    R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
    R_DrawIndexedPrims(cache, 1, 0, 0);
  }
}

static uint16_t* R_TechSetFlags(const Material* material) {
  return reinterpret_cast<uint16_t*>(material->techniqueSet->bytes8);
}

// The upload's own code state: the throwaway target it binds is never the frame's.
static GfxCodeState* R_ShaderUploadCodeState() {
  // Built on the first call and reused, so its contents carry over from one material to the next.
  static GfxCodeState* state = [] {
    static GfxCodeState storage;
    R_InitCodeState(&storage, R_GetDefaultCodeStateTemplate(), false);
    return &storage;
  }();
  return state;
}

// Returns true when the material is finished, including when there was nothing to draw, and false
// when the budget ended the work. On false the caller must keep it at the head of the queue,
// because the cursor refers to that material.
bool R_ShaderUpload_UploadTechset(const Material* material, int startMs) {
  GfxCmdBufContext context = {R_ShaderUploadCodeState(), R_GetImmediateStateCache()};
  R_BindRenderTarget(context, R_RENDERTARGET_SCENE_MIPMAP);
  if (!material->techniqueSet) return true;
  const bool remember = R_UploadBool(R_DVAR_HASH_REMEMBER_UPLOADED);
  if (remember && (*R_TechSetFlags(material) & R_TECHSET_FLAG_UPLOADED)) return true;
  const int budget = R_SHADER_UPLOAD_BUDGET_MS;  // no cinematic ever waits to start here
  for (uint32_t c = s_upload.cursor; c < TECHSET_TECHNIQUE_COUNT; c++) {
    const MaterialTechnique* technique = material->techniqueSet->techniques[c];
    // A technique is skipped when the material lacks it or its state entry lies outside the
    // material's state table, which setting up a pass would index.
    if (material->stateBitsEntry[c] >= material->stateCount || !technique) continue;
    // This test does not depend on the technique, so such a material is passed over entirely and
    // counts as finished.
    if (material->textureCount && material->textureTable && material->textureTable[0].kind == MATERIAL_TEXTURE_KIND_GRID) {
      continue;
    }
    if (!R_SetupTechnique(context.cache, material, static_cast<int>(c))) continue;
    for (uint32_t p = 0; p < technique->passCount; p++) R_ShaderUploadDrawPass(context, &technique->passes[p], p);
    // The budget is tested after a technique is drawn, so a technique that started is completed.
    // Running out after technique 7 stores cursor 8.
    if (!R_ShaderUploadWaitForGpu(startMs, budget)) {
      s_upload.cursor = (c + 1) % TECHSET_TECHNIQUE_COUNT;
      return false;
    }
  }
  if (remember) *R_TechSetFlags(material) |= R_TECHSET_FLAG_UPLOADED;
  s_upload.cursor = 0;
  return true;
}

void R_ShaderUpload_Run() {
  // Uploading starts from an idle GPU.
  R_ShaderUploadWaitForGpu(0, -1);
  GfxGpuStateCache* cache = R_GetImmediateStateCache();
  // The cache is brought to known defaults first, so no binding is skipped on the strength of what
  // earlier drawing left in it.
  R_ResetGpuStateCache(cache);
  // Taken once for the whole loop: the materials of one call share a single budget.
  const int start = R_ShaderUploadNow();
  while (s_upload.read < s_upload.write) {
    if (!R_ShaderUpload_UploadTechset(s_upload.queue[s_upload.read % R_SHADER_UPLOAD_QUEUE_SIZE], start)) break;
    s_upload.read++;
  }
  // Leaves triangle topology and a reset cache behind, so that later drawing does not take the
  // dummy meshes for bound.
  R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
  R_ResetGpuStateCache(cache);
}

static bool R_ShaderUploadTimedOut() {
  if (R_UploadBool(R_DVAR_HASH_FINISHED)) return true;
  const uint32_t now = static_cast<uint32_t>(R_ShaderUploadNow());
  const int afterStart = R_UploadInt(R_DVAR_HASH_SECONDS_AFTER_START);
  // 64-bit sums keep the limit from wrapping. A start at 20000 ms with a limit of 30 seconds times
  // out from 50000 ms on.
  if (afterStart >= 0 && static_cast<int64_t>(now) >= static_cast<int64_t>(s_upload.mapStartMs) + afterStart * 1000LL) {
    return true;
  }
  const int afterEnd = R_UploadInt(R_DVAR_HASH_SECONDS_AFTER_END);
  return afterEnd >= 0 && static_cast<int64_t>(now) >= static_cast<int64_t>(s_upload.mapEndMs) + afterEnd * 1000LL;
}

// The checks run from cheapest to strongest: switched off or not ready leaves the queue waiting,
// while a running local server, an expired limit or a 3-D view empties it.
void R_ShaderUpload_Frame() {
  if (!R_UploadBool(R_DVAR_HASH_PREUPLOAD)) return;
  if (CL_IsLocalServerRunning() && R_UploadBool(R_DVAR_HASH_STOP_WITH_LOCAL_SERVER)) {
    R_ShaderUpload_Stop();
    return;
  }
  // With no map load recorded the limit does not apply, since there is no start to count from.
  if (R_UploadBool(R_DVAR_HASH_TIME_LIMIT) && s_upload.mapStartMs != R_SHADER_UPLOAD_TIME_NOT_SET) {
    if (s_upload.mapEndMs == R_SHADER_UPLOAD_TIME_NOT_SET) return;  // the map still loads
    if (R_ShaderUploadTimedOut()) {
      R_ShaderUpload_Stop();
      return;
    }
  }
  const GfxBackEndState* backEnd = R_GetBackEndState();
  if (backEnd->codeState.viewMode == GFX_VIEW_MODE_NONE) return;
  // A frame that draws a 3-D view is play, not loading: the queue goes.
  if (backEnd->frame && backEnd->frame->viewCount) {
    R_ShaderUpload_Stop();
    return;
  }
  // Reported before the return for an empty queue, so that the final count, read equal to write,
  // is passed on too.
  if (s_upload.write) DB_NoteShaderPreloadProgress(s_upload.read, s_upload.write);
  if (s_upload.read >= s_upload.write || !R_IsDeviceUsable()) return;
  R_LockDevice();
  ShaderUpload_InitializeGeometry();
  R_ShaderUpload_Run();
  R_UnlockDevice();
}

GfxShaderUploadCounts R_ShaderUpload_GetCountsForTest() {
  return {s_upload.read, s_upload.write, s_upload.refused, s_upload.cursor, s_upload.geometry};
}
void R_ShaderUpload_SetClockForTest(int (*now)()) { s_upload.clock = now; }

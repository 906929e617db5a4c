#include "render/draw/r_compute_cmds.h"

#include <atomic>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr int R_WARN_COMPUTE_CMD_OVERFLOW = 108;

// Whether a list may run alongside the work before it; a "no" makes a barrier due.
constexpr bool kOverlaps[COMPUTE_CMD_TYPE_COUNT] = {
    true,  true,  false, true,                         // 0-3
    false, true,  true,  false, false, false,          // level 0
    true,  true,  true,  false, false, false,          // level 1
    true,  true,  true,  false, false, false,          // level 2
    true,  true,  true,  false, false, false,          // level 3
};

struct ComputeCmdGlobals {
  ComputeCmdHandler handlers[COMPUTE_CMD_TYPE_COUNT];
  GfxBackEndData* waitFrame;  // the frame R_RunComputeCmds waits on, render thread only
};
ComputeCmdGlobals s_compute = {{R_BspTessFactorsCmd}, nullptr};

std::atomic_ref<int32_t> Used(ComputeCmdList* list) { return std::atomic_ref<int32_t>(list->used); }
std::atomic_ref<uint32_t> Flag(uint32_t& word) { return std::atomic_ref<uint32_t>(word); }

uint32_t* Heads(ComputeCmdList* list) { return reinterpret_cast<uint32_t*>(list->base + list->headsOffset); }

// Whether a vendor UAV-overlap extension is present: none is on this platform.
bool R_HaveVendorUavOverlap() { return false; }

void R_MarkAllDirty(ComputeContext* ctx) {
  ctx->constantsLow = ctx->resourcesLow = ctx->uavsLow = 0;
  ctx->constantsHigh = R_COMPUTE_CB_SLOTS;
  ctx->resourcesHigh = R_COMPUTE_SRV_SLOTS;
  ctx->uavsHigh = R_COMPUTE_UAV_SLOTS;
}

void R_Widen(uint8_t* low, uint8_t* high, int first, int count) {
  if (first < *low) *low = static_cast<uint8_t>(first);
  if (first + count > *high) *high = static_cast<uint8_t>(first + count);
}

// The changed slots within the dirty bounds copied to the bound array; [*first, *last] the
// changed range, false when nothing changed. The bounds go back to idle.
template <typename T>
bool R_TakeChangedRange(T* const* requested, T** bound, uint8_t* low, uint8_t* high, uint8_t idle, int* first,
                        int* last) {
  *first = -1;
  for (int i = *low; i < *high; i++) {
    if (requested[i] == bound[i]) continue;
    bound[i] = requested[i];
    if (*first < 0) *first = i;
    *last = i;
  }
  *low = idle;
  *high = 0;
  return *first >= 0;
}

void R_FlushConstants(ComputeContext* ctx) {
  int first, last;
  if (R_TakeChangedRange(ctx->requestedConstants, ctx->boundConstants, &ctx->constantsLow, &ctx->constantsHigh,
                         R_COMPUTE_CB_SLOTS, &first, &last)) {
    Gpu_SetConstantBuffers(ctx->context, GPU_STAGE_COMPUTE, first, last - first + 1, ctx->boundConstants + first);
  }
}

void R_FlushResources(ComputeContext* ctx) {
  int first, last;
  if (R_TakeChangedRange(ctx->requestedResources, ctx->boundResources, &ctx->resourcesLow, &ctx->resourcesHigh,
                         R_COMPUTE_SRV_SLOTS, &first, &last)) {
    Gpu_SetShaderResources(ctx->context, GPU_STAGE_COMPUTE, first, last - first + 1, ctx->boundResources + first);
  }
}

// A changed unordered-access range first unbinds every bound resource view, so that nothing is
// bound for reading and writing at once; the resource flush after it binds the requested again.
void R_FlushUavs(ComputeContext* ctx) {
  int first, last;
  if (!R_TakeChangedRange(ctx->requestedUavs, ctx->boundUavs, &ctx->uavsLow, &ctx->uavsHigh, R_COMPUTE_UAV_SLOTS,
                          &first, &last)) {
    return;
  }
  int lo = -1, hi = -1;
  for (int i = 0; i < R_COMPUTE_SRV_SLOTS; i++) {
    if (!ctx->boundResources[i]) continue;
    if (lo < 0) lo = i;
    hi = i;
  }
  if (lo >= 0) {
    GpuView* nulls[R_COMPUTE_SRV_SLOTS] = {};
    for (int i = lo; i <= hi; i++) ctx->boundResources[i] = nullptr;
    Gpu_SetShaderResources(ctx->context, GPU_STAGE_COMPUTE, lo, hi - lo + 1, nulls);
    R_Widen(&ctx->resourcesLow, &ctx->resourcesHigh, lo, hi - lo + 1);
  }
  Gpu_SetUnorderedAccessViews(ctx->context, first, last - first + 1, ctx->boundUavs + first);
}

GpuShader* R_ShaderObject(const ComputeShader* shader) {
  return shader ? static_cast<GpuShader*>(shader->shader) : nullptr;
}

void R_FlushShader(ComputeContext* ctx) {
  GpuShader* wanted = R_ShaderObject(ctx->requestedShader);
  if (wanted == ctx->boundShader) return;
  ctx->boundShader = wanted;
  Gpu_SetShader(ctx->context, GPU_STAGE_COMPUTE, wanted);
}

// Looked up at each use: the code shader table is made again with every device.
const ComputeShader* R_NopShader() { return R_FindCodeComputeShader("cs_fence/cs_nop"); }

void R_EndOverlap(ComputeContext*) {}
void R_StartOverlap(ComputeContext*) {}

void R_UnbindAll(GpuCommandBuffer* cb) {
  GpuView* nulls[R_COMPUTE_SRV_SLOTS] = {};
  Gpu_SetShaderResources(cb, GPU_STAGE_COMPUTE, 0, R_COMPUTE_SRV_SLOTS, nulls);
  Gpu_SetUnorderedAccessViews(cb, 0, R_COMPUTE_UAV_SLOTS, nulls);
}

bool R_ComputeOverlapUsable(const ComputeContext* ctx) {
  return !ctx->context && R_HaveVendorUavOverlap() &&
         (Dvar_GetBoolByHash(R_DVAR_HASH_NV_UAV_OVERLAP) || Dvar_GetBoolByHash(R_DVAR_HASH_AMD_UAV_OVERLAP));
}

bool R_ComputeJobDone() {
  GfxBackEndData* data = s_compute.waitFrame;
  return !data || Flag(data->computeJobQueued).load() == 0;
}

}  // namespace

// Producers

void* R_AllocComputeCmdData(ComputeCmdList* list, uint32_t bytes) {
  if (!list || !list->base) return nullptr;
  const int32_t size = static_cast<int32_t>((bytes + 7u) & ~7u);
  const int32_t old = Used(list).fetch_add(size);
  if (int64_t{old} + size > list->capacity) {
    R_WarnRateLimited(R_WARN_COMPUTE_CMD_OVERFLOW);
    return nullptr;
  }
  return list->base + old;
}

void* R_AllocComputeCmdDataAligned(ComputeCmdList* list, uint32_t bytes, uint32_t align) {
  if (align == 0) align = 1;
  auto* at = static_cast<uint8_t*>(R_AllocComputeCmdData(list, bytes + align));
  if (!at) return nullptr;
  const uint32_t offset = static_cast<uint32_t>(at - list->base);
  return list->base + (offset + align - 1) / align * align;
}

namespace {

// Pushes a filled node onto a list: a compare-and-swap of the head, its append count stepped.
void R_PushComputeCmdNode(ComputeCmdList* list, int type, ComputeCmdNode* node) {
  const uint32_t nodeOffset = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(node) - list->base);
  std::atomic_ref<uint32_t> head(Heads(list)[type]);
  uint32_t old = head.load();
  for (;;) {
    node->next = old & R_COMPUTE_CMD_OFFSET_MASK;
    const uint32_t fresh = ((old + 0x1000000u) & ~R_COMPUTE_CMD_OFFSET_MASK) | nodeOffset;
    if (head.compare_exchange_weak(old, fresh)) return;
    Sys_Sleep(0);
  }
}

}  // namespace

bool R_AddComputeCmd(ComputeCmdList* list, int type, const void* payload) {
  if (type < 0 || type >= COMPUTE_CMD_TYPE_COUNT) return false;
  auto* node = static_cast<ComputeCmdNode*>(R_AllocComputeCmdData(list, sizeof(ComputeCmdNode)));
  if (!node) return false;
  node->payload = static_cast<uint32_t>(static_cast<const uint8_t*>(payload) - list->base);
  R_PushComputeCmdNode(list, type, node);
  return true;
}

bool R_AddComputeCmdWithData(ComputeCmdList* list, int type, const void* data, uint32_t bytes) {
  if (type < 0 || type >= COMPUTE_CMD_TYPE_COUNT) return false;
  const uint32_t payloadBytes = (bytes + 7u) & ~7u;
  auto* at = static_cast<uint8_t*>(R_AllocComputeCmdData(list, payloadBytes + sizeof(ComputeCmdNode)));
  if (!at) return false;
  memcpy(at, data, bytes);
  auto* node = reinterpret_cast<ComputeCmdNode*>(at + payloadBytes);
  node->payload = static_cast<uint32_t>(at - list->base);
  R_PushComputeCmdNode(list, type, node);
  return true;
}

void* R_GetComputeCmdData(ComputeCmdList* list, const ComputeCmdNode* node) { return list->base + node->payload; }

const ComputeCmdNode* R_NextComputeCmd(ComputeCmdList* list, const ComputeCmdNode* node) {
  if (node->next == R_COMPUTE_CMD_NONE) return nullptr;
  return reinterpret_cast<const ComputeCmdNode*>(list->base + node->next);
}

const ComputeCmdNode* R_FirstComputeCmd(ComputeCmdList* list, int type) {
  if (!list || !list->base || list->headsOffset == R_COMPUTE_CMD_NONE) return nullptr;
  const uint32_t head = std::atomic_ref<uint32_t>(Heads(list)[type]).load() & R_COMPUTE_CMD_OFFSET_MASK;
  return head == R_COMPUTE_CMD_NONE ? nullptr : reinterpret_cast<const ComputeCmdNode*>(list->base + head);
}

uint32_t R_ComputeCmdAppendCount(const ComputeCmdList* list, int type) {
  const uint32_t* heads = reinterpret_cast<const uint32_t*>(list->base + list->headsOffset);
  return heads[type] >> 24;
}

// Frame control

void R_InitComputeCmdList(ComputeCmdList* list, uint8_t* base, int32_t capacity) {
  list->base = base;
  list->capacity = capacity;
  list->used = 0;
  list->headsOffset = R_COMPUTE_CMD_NONE;
}

void R_ResetComputeCmdList(ComputeCmdList* list) {
  auto* heads = reinterpret_cast<uint32_t*>(list->base);
  for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) heads[t] = R_COMPUTE_CMD_NONE;
  list->headsOffset = 0;
  Used(list).store(static_cast<int32_t>(R_COMPUTE_CMD_HEADS_BYTES));
}

void R_BeginComputeCmdFrame(GfxBackEndData* data) {
  ComputeCmdList* list = &data->computeCmdList;
  if (list->base != data->computeCmdBlock) R_InitComputeCmdList(list, data->computeCmdBlock, GFX_COMPUTE_CMD_BLOCK_SIZE);
  data->computeCmds = nullptr;
  if (list->base) {
    R_ResetComputeCmdList(list);
    data->computeCmds = list;
  }
  data->computeDeferred = Dvar_GetBoolByHash(R_DVAR_HASH_DEFERRED_COMPUTE) ? 1 : 0;
  GfxComputeRawBuffer* raw = R_GetComputeRawBuffer(static_cast<int>(data->frameIndex));
  if (raw) std::atomic_ref<uint32_t>(raw->used).store(0);
  Flag(data->computeCmdsSubmitted).store(0);
}

ComputeCmdList* R_GetCurrentComputeCmdList() {
  GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  return data ? std::atomic_ref<ComputeCmdList*>(data->computeCmds).load() : nullptr;
}

// Every view of a frame closes the list; only the first hands it on, so no list runs twice.
void R_QueueComputeCmds() {
  GfxBackEndData* data = R_GetCurrentFrontEndFrame();
  if (!data) return;
  std::atomic_ref<ComputeCmdList*>(data->computeCmds).store(nullptr);
  if (Flag(data->computeCmdsSubmitted).load()) return;
  if (data->computeDeferred) {
    R_FinishWorkerCmdTypeAlone(WRKCMD_COMPUTE_CMDS);
    Flag(data->computeJobQueued).store(1);
    GfxBackEndData* record = data;
    R_AddWorkerCmd(WRKCMD_COMPUTE_CMDS, &record);
  }
  Flag(data->computeCmdsSubmitted).store(1);
}

void R_ComputeCmdsJob(const void* record) {
  GfxBackEndData* data;
  memcpy(&data, record, sizeof(data));
  ComputeContext ctx = {};
  ctx.context = data->deferredContext;
  ctx.data = data;
  R_MarkAllDirty(&ctx);
  ComputeCmdList* list = &data->computeCmdList;
  if (list->base && Used(list).load() != 0) R_ExecuteComputeCmdLists(&ctx, list, Heads(list));
  Flag(data->computeJobQueued).store(0);
}

void R_BindComputeCmdsJob() { R_SetWorkerCmdHandler(WRKCMD_COMPUTE_CMDS, R_ComputeCmdsJob); }

void R_RunComputeCmds() {
  GfxBackEndData* data = R_GetBackEndCurrentFrame();
  if (!data || !Flag(data->computeCmdsSubmitted).load()) return;
  Flag(data->computeCmdsSubmitted).store(0);
  ComputeCmdList* list = &data->computeCmdList;
  if (data->computeDeferred) {
    s_compute.waitFrame = data;
    R_ProcessWorkerCmdsUntil(R_ComputeJobDone, 1);
    s_compute.waitFrame = nullptr;
    if (!data->deferredContext) return;
    R_LockDevice();
    if (Gpu_FinishCommandList(data->deferredContext)) {
      Gpu_ExecuteCommandList(data->deferredContext);
      if (Dvar_GetBoolByHash(R_DVAR_HASH_COMPUTE_FLUSH)) Gpu_Flush();
    }
    R_UnlockDevice();
    return;
  }
  R_LockDevice();
  ComputeContext ctx = {};
  ctx.data = data;
  ctx.constantsLow = R_COMPUTE_CB_SLOTS;
  ctx.resourcesLow = R_COMPUTE_SRV_SLOTS;
  ctx.uavsLow = R_COMPUTE_UAV_SLOTS;
  if (list->base && list->headsOffset != R_COMPUTE_CMD_NONE && Used(list).load() != 0) {
    R_ExecuteComputeCmdLists(&ctx, list, Heads(list));
  }
  R_UnbindAll(nullptr);
  R_UnlockDevice();
}

ComputeCmdHandler R_SetComputeCmdHandler(int type, ComputeCmdHandler handler) {
  if (type < 0 || type >= COMPUTE_CMD_TYPE_COUNT) return nullptr;
  ComputeCmdHandler old = s_compute.handlers[type];
  s_compute.handlers[type] = handler;
  return old;
}

void R_ExecuteComputeCmdLists(ComputeContext* ctx, ComputeCmdList* list, const uint32_t* heads) {
  R_ComputeBeginOverlap(ctx);
  bool barrierDue = false;
  for (int type = 0; type < COMPUTE_CMD_TYPE_COUNT; type++) {
    if (!kOverlaps[type]) barrierDue = true;
    const uint32_t head = heads[type] & R_COMPUTE_CMD_OFFSET_MASK;
    if (head == R_COMPUTE_CMD_NONE) continue;
    if (barrierDue) {
      R_ComputeBarrier(ctx);
      barrierDue = false;
    }
    const int level = type >= COMPUTE_CMD_SUBDIV_TESS_FACTORS ? (type - COMPUTE_CMD_SUBDIV_TESS_FACTORS) / 6 : 0;
    if (s_compute.handlers[type]) {
      s_compute.handlers[type](ctx, list, reinterpret_cast<const ComputeCmdNode*>(list->base + head), level);
    }
    memset(ctx->requestedResources, 0, sizeof(ctx->requestedResources));
    memset(ctx->requestedUavs, 0, sizeof(ctx->requestedUavs));
    R_MarkAllDirty(ctx);
  }
  R_ComputeResetState(ctx);
  R_ComputeBarrier(ctx);
  if (ctx->overlapActive) {
    R_EndOverlap(ctx);
    ctx->overlapActive = false;
  }
}

// The binding cache

void R_ComputeSetShader(ComputeContext* ctx, const ComputeShader* shader) { ctx->requestedShader = shader; }

void R_ComputeSetConstantBuffers(ComputeContext* ctx, int first, int count, GpuBuffer* const* buffers) {
  for (int i = 0; i < count; i++) ctx->requestedConstants[first + i] = buffers[i];
  R_Widen(&ctx->constantsLow, &ctx->constantsHigh, first, count);
}

void R_ComputeSetResources(ComputeContext* ctx, int first, int count, GpuView* const* views) {
  for (int i = 0; i < count; i++) ctx->requestedResources[first + i] = views[i];
  R_Widen(&ctx->resourcesLow, &ctx->resourcesHigh, first, count);
}

void R_ComputeSetUavs(ComputeContext* ctx, int first, int count, GpuView* const* views) {
  for (int i = 0; i < count; i++) ctx->requestedUavs[first + i] = views[i];
  R_Widen(&ctx->uavsLow, &ctx->uavsHigh, first, count);
}

void R_ComputeClearResources(ComputeContext* ctx, int first, int count) {
  for (int i = 0; i < count; i++) ctx->requestedResources[first + i] = nullptr;
  R_Widen(&ctx->resourcesLow, &ctx->resourcesHigh, first, count);
}

void R_ComputeClearUavs(ComputeContext* ctx, int first, int count) {
  for (int i = 0; i < count; i++) ctx->requestedUavs[first + i] = nullptr;
  R_Widen(&ctx->uavsLow, &ctx->uavsHigh, first, count);
}

void* R_ComputeMapConstants(ComputeContext* ctx, int slot, GpuBuffer* buffer) {
  R_ComputeSetConstantBuffers(ctx, slot, 1, &buffer);
  GpuMapped mapped = {};
  if (!buffer || !Gpu_MapBuffer(ctx->context, buffer, GPU_MAP_WRITE_DISCARD, &mapped)) return nullptr;
  return mapped.data;
}

void R_ComputeUnmapConstants(ComputeContext* ctx, GpuBuffer* buffer) {
  if (buffer) Gpu_UnmapBuffer(ctx->context, buffer);
}

void R_ComputeFlushState(ComputeContext* ctx) {
  R_FlushConstants(ctx);
  R_FlushUavs(ctx);
  R_FlushResources(ctx);
  R_FlushShader(ctx);
}

void R_ComputeDispatch(ComputeContext* ctx, uint32_t x, uint32_t y, uint32_t z) {
  R_ComputeFlushState(ctx);
  Gpu_Dispatch(ctx->context, x, y, z);
}

void R_ComputeBarrier(ComputeContext* ctx) {
  const bool nv = Dvar_GetBoolByHash(R_DVAR_HASH_NV_UAV_OVERLAP);
  if (!R_ComputeOverlapUsable(ctx)) {
    if (nv) Gpu_SetUnorderedAccessViews(ctx->context, 0, 1, ctx->boundUavs);
    return;
  }
  const bool wasActive = ctx->overlapActive;
  if (wasActive) {
    R_EndOverlap(ctx);
    ctx->overlapActive = false;
  }
  GpuView* none = nullptr;
  if (nv) Gpu_SetUnorderedAccessViews(ctx->context, 0, 1, &none);
  GpuShader* nop = R_ShaderObject(R_NopShader());
  Gpu_SetShader(ctx->context, GPU_STAGE_COMPUTE, nop);
  Gpu_Dispatch(ctx->context, 1, 1, 1);
  Gpu_SetShader(ctx->context, GPU_STAGE_COMPUTE, ctx->boundShader);
  if (nv) Gpu_SetUnorderedAccessViews(ctx->context, 0, 1, ctx->boundUavs);
  if (wasActive) {
    R_StartOverlap(ctx);
    ctx->overlapActive = true;
  }
}

void R_ComputeBeginOverlap(ComputeContext* ctx) {
  if (!R_ComputeOverlapUsable(ctx)) return;
  R_StartOverlap(ctx);
  ctx->overlapActive = true;
}

void R_ComputeResetState(ComputeContext* ctx) {
  memset(ctx->requestedConstants, 0, sizeof(ctx->requestedConstants));
  memset(ctx->requestedResources, 0, sizeof(ctx->requestedResources));
  memset(ctx->requestedUavs, 0, sizeof(ctx->requestedUavs));
  ctx->requestedShader = nullptr;
  R_MarkAllDirty(ctx);
  R_ComputeFlushState(ctx);
}

void R_BeginComputeContext(ComputeContext* ctx, GpuCommandBuffer** holder) {
  *ctx = {};
  ctx->holder = holder;
  ctx->context = holder ? *holder : nullptr;
  ctx->constantsLow = R_COMPUTE_CB_SLOTS;
  ctx->resourcesLow = R_COMPUTE_SRV_SLOTS;
  ctx->uavsLow = R_COMPUTE_UAV_SLOTS;
  if (!ctx->context && R_HasDeviceMutex()) {
    R_LockDevice();
    ctx->holdsDeviceMutex = true;
  }
}

void R_EndComputeContext(ComputeContext* ctx) {
  R_UnbindAll(ctx->context);
  if (ctx->holdsDeviceMutex) R_UnlockDevice();
  ctx->holdsDeviceMutex = false;
  ctx->holder = nullptr;
}

const ComputeShader* R_FindCodeComputeShader(const char* name) {
  for (int i = 0; i < R_CODE_COMPUTE_SHADER_COUNT; i++) {
    const char* known = R_GetCodeComputeShaderName(i);
    if (known && strcmp(known, name) == 0) return R_GetCodeComputeShader(i);
  }
  return nullptr;
}

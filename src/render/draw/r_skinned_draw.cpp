#include "render/draw/r_skinned_draw.h"

#include <cstring>

#include "anim/xmodel_types.h"
#include "core/math/math_half.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_model_surfaces.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_model_surf_draws.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_rigid_draw.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/draw/r_surface_draws.h"
#include "render/frontend/r_dobj_skin.h"

namespace {

constexpr uint32_t GFX_MODEL_STATE_LAYOUT_BITS = 0x60;  // the geometry's first byte: bits 5 and 6
constexpr int GFX_MODEL_LAYOUT_PLAIN = 1, GFX_MODEL_LAYOUT_FLAGGED = 3, GFX_MODEL_LAYOUT_BOTH = 9;
constexpr float kVelocityOn[4] = {1.0f, 0.0f, 0.0f, 0.0f};
// The skinned vertices are posed relative to the view origin: the object placement is unturned,
// at the view origin (set when the kind draws), so that the world matrix is the identity.
constexpr GfxPlacement kViewPlacement = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 1.0f};

bool R_VelocityTechnique(uint32_t techniqueType) { return techniqueType == 0 || techniqueType == 3 || techniqueType == 57; }

constexpr uint32_t R_SUBDIV_POSITION_BYTES = 16;
constexpr uint32_t R_NO_INSTANCE_OFFSET = 0xFFFFFFFFu;

// The fields of a skinning record past the kinds' common ones.
uint32_t R_ReadWord(const uint8_t* record, uint32_t offset) {
  uint32_t word;
  memcpy(&word, record + offset, sizeof(word));
  return word;
}
uint32_t R_RecordLevelSelector(const uint8_t* record) { return record[offsetof(GfxSkinnedSurfaceRecord, subdivLevel)]; }
uint32_t R_RecordSubdivVertexOffset(const uint8_t* record) {
  return R_ReadWord(record, offsetof(GfxSkinnedSurfaceRecord, subdivOffset));
}
uint32_t R_RecordSubdivIndexOffset(const uint8_t* record) {
  return R_ReadWord(record, offsetof(GfxSkinnedSurfaceRecord, subdivOffset2));
}

const XModelSurface* R_RecordSurface(const uint8_t* record) {
  const XModelSurface* surface;
  memcpy(&surface, record + R_RIGID_SURFACE_OFFSET, sizeof(surface));
  return surface;
}

// Kind 10 always takes layout 9 with both geometry bits, whatever the pass keeps.
int R_SkinnedVertexLayout(const XModelSurface* surface) {
  if (!surface) return GFX_MODEL_LAYOUT_PLAIN;
  const uint8_t flags = surface->flags;
  if ((flags & GFX_MODEL_STATE_LAYOUT_BITS) == GFX_MODEL_STATE_LAYOUT_BITS) return GFX_MODEL_LAYOUT_BOTH;
  return (flags & 0x8) ? GFX_MODEL_LAYOUT_FLAGGED : GFX_MODEL_LAYOUT_PLAIN;
}

// Constant 83 = (1, 0, stride, offset) as 32-bit words, stored when it changed, and the frame's
// vertex cache at vertex-stage resource slot 5.
void R_SetVertexFetch(GfxCmdBufContext context, const GfxBackEndData* frame, uint32_t stride, uint32_t offset) {
  const uint32_t words[4] = {1, 0, stride, offset};
  float values[4];
  memcpy(values, words, sizeof(values));
  if (context.state) R_SetCodeConstantIfChanged(context.state, CONST_SRC_CODE_MODEL_VELOCITY_SKINNED_PARMS, values);
  const GfxVertexStream* vb = frame ? frame->dynamicVb : nullptr;
  GpuView* view = vb ? vb->rawShaderView : nullptr;
  Gpu_SetShaderResources(context.cache->context, GPU_STAGE_VERTEX, R_SKINNED_FETCH_SLOT, 1, &view);
}

// The entry's skinning record, null when its offset leaves the frame's area.
const uint8_t* R_EntryRecord(const uint8_t* area, uint32_t bytes, const GfxDrawSurfEntry& e) {
  const uint64_t offset = 4ull * ((e.key >> 20) & 0xFFFF);
  return area && offset + R_RIGID_RECORD_BYTES <= bytes ? area + offset : nullptr;
}

}  // namespace

GpuBuffer* R_GetSkinnedVertexBuffer(const GfxBackEndData* frame) {
  const GfxVertexStream* vb = frame ? frame->dynamicVb : nullptr;
  if (!vb) return nullptr;
  return R_GetComputeSkinning() ? vb->rawBuffer : vb->buffer;
}

void R_SetSkinnedVertexFetch(GfxCmdBufContext context, const GfxBackEndData* frame, uint32_t vertexOffset) {
  R_SetVertexFetch(context, frame, R_SKINNED_VERTEX_STRIDE, vertexOffset);
}

void R_DrawSkinnedSurface(GfxCmdBufContext context, const GfxBackEndData* frame, const uint8_t* record) {
  const XModelSurface* surface = R_RecordSurface(record);
  GpuBuffer* vertices = R_GetSkinnedVertexBuffer(frame);
  if (!surface || !surface->indexBuffer || !vertices || surface->triCount == 0) return;
  uint32_t offset;
  memcpy(&offset, record, sizeof(offset));
  // The cache holds whole surfaces only: a record past it was never skinned.
  if (uint64_t{offset} + uint64_t{surface->vertCount} * R_SKINNED_VERTEX_STRIDE > GFX_SKINNED_CACHE_BYTES) return;
  GfxGpuStateCache* cache = context.cache;
  GpuBuffer* indices = static_cast<GpuBuffer*>(surface->indexBuffer);
  R_SetIndexBuffer(cache, indices);
  R_SetVertexStream0(cache, vertices, offset, R_SKINNED_VERTEX_STRIDE);
  R_DrawIndexedPrims(cache, surface->triCount, 0, 0);
}

namespace {

enum SkinnedKind { SKINNED_SURFS, SKINNED_SUBDIV_FACES, SKINNED_SUBDIV_PATCHES };

// Entries of one batch are equal under both masks; technique type 13 also tells stencil bytes apart.
struct SkinnedMask {
  uint64_t key, second;
};
constexpr SkinnedMask kSkinnedRunMask = {0x7FFC1000000FFFFFull, 0x00003FFFFFFFFFFFull};
constexpr SkinnedMask kSkinnedTech13Mask = {0x7FFFF000000FFFFFull, 0x00003FFFFFFFFFFFull};
constexpr uint32_t R_STENCIL_SHIFT = 36;
constexpr uint32_t R_PROBE_AMBIENT_OFFSET = 24;  // four half floats

uint16_t R_RecordLightingIndex(const uint8_t* record) {
  uint16_t index;
  memcpy(&index, record + offsetof(GfxSkinnedSurfaceRecord, specialIndex), sizeof(index));
  return index;
}
uint16_t R_RecordLightProbe(const uint8_t* record) {
  uint16_t probe;
  memcpy(&probe, record + offsetof(GfxSkinnedSurfaceRecord, zero6), sizeof(probe));
  return probe;
}

// Whether an entry draws under the lighting and state of the batch `first` opened.
bool R_SkinnedBatchContinues(const GfxBackEndData* frame, const GfxDrawSurfEntry& first, uint16_t firstIndex,
                             const GfxSceneSpecialModel* firstLit, const GfxDrawSurfEntry& next,
                             const uint8_t* nextRecord, const SkinnedMask& mask, bool modelState) {
  if (((next.key ^ first.key) & mask.key) || ((next.second ^ first.second) & mask.second)) return false;
  if (!(next.key & R_DRAWSURF_SPECIAL_MODEL_BIT)) return true;
  const uint16_t index = nextRecord ? R_RecordLightingIndex(nextRecord) : 0;
  if (index == firstIndex) return true;
  const GfxSceneSpecialModel* lit = R_GetModelLightingRecord(frame, index);
  if (!modelState) return lit->fade == firstLit->fade && lit->extra == firstLit->extra && lit->alpha == firstLit->alpha;
  return !R_ModelLightingDiffers(firstLit, lit);
}

}  // namespace

void R_SetStencilRef(GfxGpuStateCache* cache, uint32_t ref) {
  if (cache->stencilRef == ref) return;
  cache->stencilRef = ref;
  Gpu_SetDepthStencilState(cache->context, cache->depthStencil, ref);
}

namespace {

// Technique type 13's per-entry state: the stencil value, the light probe and its ambient.
void R_SetSkinnedEntryLighting(GfxCmdBufContext context, const GfxDrawSurfEntry& e, const uint8_t* record) {
  R_SetStencilRef(context.cache, static_cast<uint32_t>(e.key >> R_STENCIL_SHIFT) & 0xFF);
  if (!context.state) return;
  R_SetLightingTexelCoordConst(R_RecordLightProbe(record), context.state);
  uint16_t halves[4];
  memcpy(halves, record + R_PROBE_AMBIENT_OFFSET, sizeof(halves));
  float ambient[4];
  for (int k = 0; k < 4; k++) ambient[k] = Math_HalfToFloat(halves[k]);
  R_SetCodeConstantIfChanged(context.state, CONST_SRC_CODE_LIGHT_PROBE_AMBIENT, ambient);
}

// With the pass's model state, a batch takes its record's view mode and depth range.
void R_ApplySkinnedBatchLighting(GfxCmdBufContext context, const GfxSceneSpecialModel* lit) {
  const bool alternate = (lit->flags & GFX_MODEL_LIGHTING_VIEW_MODE) != 0;
  if (context.state) R_SetAlternateProjection(context.state, alternate);
  R_SetDepthRange(context.cache, alternate ? 0 : -1);
}

void R_DrawSkinnedEntry(GfxDrawSurfContext* c, SkinnedKind kind, const uint8_t* record, bool fetch) {
  if (kind == SKINNED_SURFS) {
    if (fetch) R_SetSkinnedVertexFetch(c->context, c->frame, R_ReadWord(record, 0));
    // The pass's arguments take the view placement and the entry's constants, as they changed.
    R_CommitTechniqueConstants(c->context);
    R_DrawSkinnedSurface(c->context, c->frame, record);
  } else if (kind == SKINNED_SUBDIV_FACES) {
    if (fetch) R_SetSubdivVertexFetch(c->context, c->frame, record);
    R_CommitTechniqueConstants(c->context);
    const XModelSurface* surface = R_RecordSurface(record);
    uint32_t count = 0;
    const uint32_t last = R_SubdivDrawLevel(surface, R_RecordLevelSelector(record));
    if (surface && R_SubdivBindSkinnedFaceLevel(c->context, surface, last, R_RecordSubdivVertexOffset(record), &count)) {
      R_DrawIndexedPrims(c->context.cache, count, 0, 0);
    }
  } else {
    R_DrawSubdivPatchLevels(c->context, record, false, fetch);
  }
}

// The common steps of kinds 10, 12 and 14 (object placement, layout, depth range, velocity
// fetch), then the run batch by batch: each batch takes its first entry's lighting record.
void R_DrawSkinnedKind(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor, SkinnedKind kind) {
  GfxDrawSurfCursor end = *cursor;
  R_SkipDrawSurfRun(&end, GFX_DS_MODEL);
  const auto* at = reinterpret_cast<const GfxDrawSurfEntry*>(cursor->pos[GFX_DS_MODEL]);
  const auto* stop = reinterpret_cast<const GfxDrawSurfEntry*>(end.pos[GFX_DS_MODEL]);
  cursor->pos[GFX_DS_MODEL] = end.pos[GFX_DS_MODEL];
  uint32_t bytes = 0;
  const uint8_t* area = c->frame ? R_GetSceneSurfaceAreaHalf(c->frame->frameIndex, &bytes) : nullptr;
  const uint8_t* first = at < stop ? R_EntryRecord(area, bytes, *at) : nullptr;
  if (!first) return;
  GfxCodeState* state = c->context.state;
  GfxGpuStateCache* cache = c->context.cache;
  const bool modelState = c->pass && c->pass->modelStateFlag != 0;
  if (state) {
    state->lastPrevPlacement = nullptr;
    // The skinned vertices are relative to the view origin, as the poses they were skinned by.
    GfxPlacement view = kViewPlacement;
    for (int k = 0; k < 3; k++) view.origin[k] = state->viewOrigin[k];
    R_SetModelPlacement(state, &view, 1.0f, 0);
  }
  if (kind == SKINNED_SURFS) {
    cache->vertexFormat = R_SkinnedVertexLayout(R_RecordSurface(first));
  } else {
    R_SelectModelVertexLayout(c->context);
  }
  // The pass was bound under the last draw's layout: its input layout follows this one.
  if (cache->bind.pass) R_SetVertexShader(cache);
  if (!modelState) {
    if (state) R_SetAlternateProjection(state, false);
    R_SetDepthRange(cache, -1);
  }
  const bool fetch = modelState && R_VelocityTechnique(c->techniqueType);
  if (fetch && state) R_SetCodeConstantIfChanged(state, CONST_SRC_CODE_MODEL_VELOCITY_PARMS, kVelocityOn);
  const bool tech13 = c->techniqueType == 13;
  const SkinnedMask& mask = tech13 ? kSkinnedTech13Mask : kSkinnedRunMask;
  if (kind == SKINNED_SUBDIV_PATCHES) R_SetPrimitiveTopology(cache, R_TOPOLOGY_PATCH_LIST_16);
  while (at < stop) {
    const GfxDrawSurfEntry batch = *at;
    const uint8_t* batchRecord = R_EntryRecord(area, bytes, batch);
    const uint16_t batchIndex = batchRecord ? R_RecordLightingIndex(batchRecord) : 0;
    const GfxSceneSpecialModel* lit = R_GetModelLightingRecord(c->frame, batchIndex);
    if (modelState) R_ApplySkinnedBatchLighting(c->context, lit);
    do {
      const uint8_t* record = R_EntryRecord(area, bytes, *at);
      if (record) {
        if (tech13) R_SetSkinnedEntryLighting(c->context, *at, record);
        R_DrawSkinnedEntry(c, kind, record, fetch);
      }
      ++at;
    } while (at < stop &&
             R_SkinnedBatchContinues(c->frame, batch, batchIndex, lit, *at, R_EntryRecord(area, bytes, *at), mask,
                                     modelState));
  }
  if (kind == SKINNED_SUBDIV_PATCHES) R_SetPrimitiveTopology(cache, R_TOPOLOGY_TRIANGLE_LIST);
}

}  // namespace

void R_DrawSkinnedModelSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) { R_DrawSkinnedKind(c, cursor, SKINNED_SURFS); }
void R_DrawSkinnedSubdivSurfs(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawSkinnedKind(c, cursor, SKINNED_SUBDIV_FACES);
}
void R_DrawSkinnedSubdivPatches(GfxDrawSurfContext* c, GfxDrawSurfCursor* cursor) {
  R_DrawSkinnedKind(c, cursor, SKINNED_SUBDIV_PATCHES);
}

void R_SetSubdivVertexFetch(GfxCmdBufContext context, const GfxBackEndData* frame, const uint8_t* record) {
  const XModelSurface* surface = R_RecordSurface(record);
  if (!surface) return;
  const GfxSubdivLevel* level = R_SubdivLevel(surface, R_SubdivDrawLevel(surface, R_RecordLevelSelector(record)));
  const uint32_t base = level ? level->outputStart : 0;
  const uint32_t stride = R_SubdivAttribStride(surface->flags, false) + R_SUBDIV_POSITION_BYTES;
  R_SetVertexFetch(context, frame, R_SUBDIV_POSITION_BYTES, base * stride + R_RecordSubdivVertexOffset(record));
}

void R_DrawSubdivPatchLevels(GfxCmdBufContext context, const uint8_t* record, bool instanced, bool vsConstants) {
  const XModelSurface* surface = R_RecordSurface(record);
  if (!surface) return;
  // Skinned records carry no instance record: the instanced form hands on "none".
  const int32_t instanceOffset = instanced ? static_cast<int32_t>(R_NO_INSTANCE_OFFSET) : 0;
  const uint32_t last = R_SubdivDrawLevel(surface, R_RecordLevelSelector(record));
  uint32_t slot = R_RecordSubdivIndexOffset(record);
  for (uint32_t level = 0; level <= last; level++) {
    const uint32_t patches = R_SubdivPatchDrawCount(surface, level);
    if (!patches) continue;
    if (!R_SubdivBindEntityPatchLevel(context, surface, level, R_RecordSubdivVertexOffset(record), instanceOffset,
                                      vsConstants)) {
      continue;
    }
    R_SubdivSetPatchConstants(context, surface, level, last, slot);
    R_DrawIndexedPrims(context.cache, patches, 0, 0);
    slot += 4 * patches;
  }
}

/*
 * Eight thin public walkers share one loop, which reads a draw surface's key from the cursor,
 * learns how many instance words follow it, decodes each into a reused GfxStaticModelWord and
 * passes that to the draw routine of the kind. The pass's precompiled index picks the routine, and
 * a small table of flags says which textures, streams and buffers it binds for each model.
 * Placement, lighting and buffers come from the world given to R_SetStaticModelDrawWorld, which
 * has to be set before anything can be drawn. The word remembers the images in pixel slots 1 to 3
 * so that unchanged ones are not sent again, and sampled walks give slots back at the end. Cursor,
 * word and GPU state cache must stay in step, so instance words are consumed even when nothing is
 * drawn for them.
 */
#include "render/draw/r_smodel_draw.h"

#include <atomic>
#include <cstring>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/math/math_half.h"
#include "core/math/math_projection.h"
#include "render/backend/r_code_state.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/frontend/r_smodel_select.h"
#include "render/frontend/r_smodel_surfs.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_xsurface.h"

namespace {

// Borrowed, not owned. The draw loops return early while it is null, and helpers such as
// R_BindModelConstants and R_WriteInstance rely on that and read it without a test of their own.
const GfxStaticModelDrawWorld* s_smodels;

// Draw jobs on several workers issue batches at once: a record's slot is taken atomically.
struct BatchLog {
  GfxStaticModelBatchRecord records[R_SMODEL_BATCH_LOG_CAPACITY];
  // Can pass the capacity by a few when workers race for the last slot, so readers clamp it.
  std::atomic<int> count;
};
BatchLog s_batches;

void R_LogBatch(GfxCmdBufContext context, uint32_t instances, uint32_t indexCount) {
  // A full log takes no more slots, so the count never wraps however long the engine runs.
  if (s_batches.count.load(std::memory_order_relaxed) >= R_SMODEL_BATCH_LOG_CAPACITY) return;
  // The load above only keeps a full log from counting on. Two workers can both see 511 there; one
  // then gets slot 511 and the other 512, which the next test drops.
  const int at = s_batches.count.fetch_add(1, std::memory_order_relaxed);
  if (at >= R_SMODEL_BATCH_LOG_CAPACITY) return;
  s_batches.records[at] = {instances, indexCount, context.state ? context.state->passKind : 0,
                           context.cache->renderTarget, context.cache->context};
}

constexpr int kSamplerSlots = 3;  // pixel slots 1 to 3

// What distinguishes the routines of a family.
struct ModelRoutine {
  // Pixel slot 1 gets the model's lightmap, provided the pass samples that slot.
  bool lightmap;
  bool extra;  // the model's extra constant buffer in vertex slot 9
  // Vertex slot 0 is taken from constantsB instead of constantsA.
  bool tableB;
  bool vertexLit;  // stream 2: the model's vertex lighting
  bool secondary;  // stream 2: the surface's second stream; slots 2 and 3
};
// The values follow the field order: lightmap, extra, tableB, vertexLit, secondary.
// R_DrawModelsOneByOne and the subdivision loops branch on these flags alone, so a new family
// needs a new row and an entry where the index is mapped.
constexpr ModelRoutine kLit = {true, true, false, false, false};
constexpr ModelRoutine kTableA = {false, true, false, false, false};
constexpr ModelRoutine kTableB = {false, true, true, false, false};
constexpr ModelRoutine kVertexLit = {true, true, false, true, false};
constexpr ModelRoutine kSecondary = {true, false, false, false, true};
// The subdivided families take no extra buffer.
constexpr ModelRoutine kSubdivLit = {true, false, false, false, false};
constexpr ModelRoutine kSubdivTableA = {false, false, false, false, false};
// Unlike kTableB, its counterpart for the same index 3, this one binds the lightmap as well.
constexpr ModelRoutine kSubdivLitTableB = {true, false, true, false, false};

// Null for a missing world, a missing table or an index past the count; callers then go on with
// defaults such as no lighting handle or no lightmap.
const GfxStaticModelDrawInfo* R_ModelInfo(uint32_t model) {
  return s_smodels && s_smodels->info && model < s_smodels->count ? &s_smodels->info[model] : nullptr;
}

const GfxStaticModelLighting* R_ModelLighting(uint32_t model) {
  return s_smodels && s_smodels->lighting && model < s_smodels->count ? &s_smodels->lighting[model] : nullptr;
}

uint32_t R_SecondaryIndex(const GfxStaticModelLighting* lighting) {
  uint32_t index = R_SMODEL_NO_SECONDARY;
  // Copied bytewise because the record is a plain byte array. Without a record the result stays
  // all ones, which R_SetModelCodeConstants tests for.
  if (lighting) std::memcpy(&index, lighting->bytes + 16, sizeof(index));
  return index;
}

GpuBuffer* R_ModelBuffer(GpuBuffer* const* table, uint32_t model) {
  // A null result is still handed to the bind calls, so a model without a buffer does not draw
  // with the one of the model before it.
  return table && s_smodels && model < s_smodels->count ? table[model] : nullptr;
}

// Sends an image to a pixel slot when the word's cached one differs; the GPU state follows.
void R_BindWordImage(GfxCmdBufContext context, GfxStaticModelWord* word, int slot, const GfxImageResource* image) {
  // The index is slot - 1 because the array starts at pixel slot 1: slot 3 is compared with
  // cached[2].
  if (word->cached[slot - 1] == image) return;
  word->cached[slot - 1] = image;
  // The state cache is updated together with the device. R_RestoreSlot compares against this entry
  // later and would skip a needed restore if it were stale.
  context.cache->pixelImages[slot] = image;
  GpuView* view = image && image->shaderView ? image->shaderView : nullptr;
  Gpu_SetShaderResources(context.cache->context, GPU_STAGE_PIXEL, static_cast<uint32_t>(slot), 1, &view);
}

const GfxImageResource* R_LightmapImage(uint32_t model) {
  const GfxDrawWorld* world = R_GetDrawWorld();
  const GfxStaticModelDrawInfo* info = R_ModelInfo(model);
  // A model whose lightmap index lies outside the world's table gets no image, and R_BindWordImage
  // then sends a null view.
  if (!world || !info || !world->lightmaps || info->lightmapIndex >= world->lightmapCount) return nullptr;
  return world->lightmaps[info->lightmapIndex].view;
}

// Array 0 feeds pixel slot 3 and array 1 feeds slot 2, as R_BindModelTextures pairs them; one
// index from the lighting record serves both.
const GfxImageResource* R_SecondaryImage(int array, uint32_t model) {
  const GfxDrawWorld* world = R_GetDrawWorld();
  const uint32_t index = R_SecondaryIndex(R_ModelLighting(model));
  if (!world || !world->secondary[array] || index >= world->secondaryCount) return nullptr;
  return world->secondary[array][index].view;
}

// The lightmap and secondary textures of a model, as its routine asks for them.
void R_BindModelTextures(GfxCmdBufContext context, GfxStaticModelWord* word, const ModelRoutine& r, uint32_t model) {
  if (r.lightmap) {
    if (word->passFlags & 0x1) {
      R_BindWordImage(context, word, 1, R_LightmapImage(model));
    } else {
      // Only the word's memory of the slot is dropped; the device and the state cache keep what
      // they hold, as this pass does not sample the slot.
      word->cached[0] = nullptr;
    }
  }
  if (!r.secondary) return;
  if (word->passFlags & 0x4) {
    R_BindWordImage(context, word, 3, R_SecondaryImage(0, model));
  } else {
    word->cached[2] = nullptr;
  }
  if (word->passFlags & 0x2) {
    R_BindWordImage(context, word, 2, R_SecondaryImage(1, model));
  } else {
    word->cached[1] = nullptr;
  }
}

// The model's constant buffer in vertex slot 0 (and the tessellation stages' for patches); the
// per-object registers are written again into whatever the pass binds next.
void R_BindModelConstants(GfxCmdBufContext context, const ModelRoutine& r, uint32_t model, bool patches) {
  // Callers have already checked that the world is set and that the model index is below its
  // count.
  GpuBuffer* buffer = R_ModelBuffer(r.tableB ? s_smodels->constantsB : s_smodels->constantsA, model);
  GfxGpuStateCache* cache = context.cache;
  Gpu_SetConstantBuffers(cache->context, GPU_STAGE_VERTEX, 0, 1, &buffer);
  if (patches) {
    Gpu_SetConstantBuffers(cache->context, GPU_STAGE_HULL, 0, 1, &buffer);
    Gpu_SetConstantBuffers(cache->context, GPU_STAGE_DOMAIN, 0, 1, &buffer);
  }
  // The buffer went straight to the device, so the cache's own record of vertex slot 0 has to be
  // brought in line by hand.
  cache->bind.argBuffers[0] = buffer;
  R_ClearConstantSetKeys(cache, 0);
}

void R_BindSurfaceIndices(GfxGpuStateCache* cache, const XModelSurface* surface) {
  GpuBuffer* indices = static_cast<GpuBuffer*>(surface->indexBuffer);
  R_SetIndexBuffer(cache, indices);
}

// Issues one indexed draw per model. What belongs to the surface (indices, secondary stream) is
// bound once before the loop; what belongs to the model (textures, extra buffer, vertex lighting,
// constants) is bound inside it.
void R_DrawModelsOneByOne(GfxCmdBufContext context, GfxStaticModelWord* word, const ModelRoutine& r) {
  if (!s_smodels) return;
  GfxGpuStateCache* cache = context.cache;
  const XModelSurface* surface = word->surface;
  R_BindSurfaceIndices(cache, surface);
  if (r.secondary) {
    R_SetVertexStream(cache, 2, static_cast<GpuBuffer*>(surface->lmapVertexBuffer), R_STATIC_MODEL_SECONDARY_STRIDE, 0);
  }
  for (uint32_t i = 0; i < word->modelCount; i++) {
    const uint32_t model = word->models[i];
    // Indices past the world's count are skipped, which is what lets the code below index the
    // per-model tables.
    if (model >= s_smodels->count) continue;
    R_BindModelTextures(context, word, r, model);
    const GfxStaticModelDrawInfo* info = R_ModelInfo(model);
    // The flag in the draw info decides whether slot 9 is touched at all; the buffer itself comes
    // from the frame's table.
    if (r.extra && info && info->extraBuffer) {
      GpuBuffer* extra = R_ModelBuffer(s_smodels->extraBuffers, model);
      Gpu_SetConstantBuffers(cache->context, GPU_STAGE_VERTEX, 9, 1, &extra);
    }
    if (r.vertexLit) {
      GpuBuffer* lit = nullptr;
      // Bytes 8 to 15 of the lighting record hold the buffer pointer itself. A model without a
      // record gets a null stream.
      if (const GfxStaticModelLighting* l = R_ModelLighting(model)) std::memcpy(&lit, l->bytes + 8, sizeof(lit));
      R_SetVertexStream(cache, 2, lit, R_STATIC_MODEL_LIT_STRIDE, 0);
    }
    R_BindModelConstants(context, r, model, false);
    const GfxDrawPrimArgs args = {surface->triCount, 0, 0};
    R_DrawIndexed(cache, &args);
  }
  // Stream 2 is shared by the vertex lighting, the secondary stream and the instance data of kind
  // 5, so it is emptied rather than left for the next draw.
  if (r.vertexLit || r.secondary) R_SetVertexStream(cache, 2, nullptr, 0, 0);
}

// Kind 5: the instance matrix and data of one model.
void R_WriteInstance(uint32_t model, int routine, float* matrix, float* data) {
  // Fills one row-major matrix with the translation in the last column: row r holds component r of
  // each scaled axis, then of the origin. Unrotated axes, scale 2 and origin (10, 20, 30) give (2,
  // 0, 0, 10), (0, 2, 0, 20), (0, 0, 2, 30), (0, 0, 0, 1). The caller has checked the model index
  // and that insts is set.
  const GfxStaticModelInst& inst = s_smodels->insts[model];
  const float s = inst.scale;
  for (int row = 0; row < 3; row++) {
    for (int a = 0; a < 3; a++) matrix[row * 4 + a] = inst.axis[a][row] * s;
    matrix[row * 4 + 3] = inst.origin[row];
  }
  matrix[12] = matrix[13] = matrix[14] = 0.0f;
  matrix[15] = 1.0f;
  // Null for routine 2, which takes no per-instance data, and when the world has no data buffer.
  if (!data) return;
  // Routine 3 sends the first 8 bytes of the lighting record, four half floats widened to floats,
  // or zeros when there is no record. Routine 1 falls through to the texel coordinate of the
  // lighting handle.
  if (routine == 3) {
    const GfxStaticModelLighting* l = R_ModelLighting(model);
    for (int k = 0; k < 4; k++) {
      uint16_t h = 0;
      if (l) std::memcpy(&h, l->bytes + 2 * k, sizeof(h));
      data[k] = Math_HalfToFloat(h);
    }
    return;
  }
  const GfxStaticModelDrawInfo* info = R_ModelInfo(model);
  R_LightingTexelCoord(info ? R_GetDrawLightingHandle(info) : R_SMODEL_NO_LIGHTING_HANDLE, data);
}

void R_DrawModelsInstanced(GfxCmdBufContext context, GfxStaticModelWord* word, int routine) {
  // A capacity of zero has to be refused here: the inner loop would take no model, the position
  // would not move and the outer loop would not end.
  if (!s_smodels || !s_smodels->insts || !s_smodels->instanceMatrices || !s_smodels->instanceCapacity) return;
  GfxGpuStateCache* cache = context.cache;
  R_BindSurfaceIndices(cache, word->surface);
  const bool withData = routine != 2 && s_smodels->instanceData;
  // Instances of one draw share pixel slot 1, so when the pass samples the lightmap a batch may
  // hold models of one lightmap only.
  const bool splitByLightmap = routine == 1 && (word->passFlags & 0x1);
  uint32_t at = 0;
  while (at < word->modelCount) {
    if (splitByLightmap && word->models[at] < s_smodels->count) {
      R_BindWordImage(context, word, 1, R_LightmapImage(word->models[at]));
    }
    GpuMapped matrices = {}, data = {};
    // Mapping with discard gives the batch fresh memory, so the same buffer can be refilled while
    // draws of earlier batches still read their contents.
    if (!Gpu_MapBuffer(cache->context, s_smodels->instanceMatrices, GPU_MAP_WRITE_DISCARD, &matrices)) return;
    if (withData && !Gpu_MapBuffer(cache->context, s_smodels->instanceData, GPU_MAP_WRITE_DISCARD, &data)) {
      // The matrix buffer is already mapped here and must be unmapped before leaving.
      Gpu_UnmapBuffer(cache->context, s_smodels->instanceMatrices);
      return;
    }
    uint32_t n = 0;
    for (; at < word->modelCount && n < s_smodels->instanceCapacity; at++) {
      const uint32_t model = word->models[at];
      if (model >= s_smodels->count) continue;
      // Two models on lightmap A followed by one on B give a batch of 2 and a batch of 1. The
      // break leaves the position on the B model, which opens the next batch and has its lightmap
      // bound there.
      if (splitByLightmap && n && R_LightmapImage(model) != word->cached[0]) break;
      // The mapped pointer counts floats, so the byte size is divided by 4. With 64-byte matrices
      // and 16-byte data, instance 2 starts at float 32 of the matrices and float 8 of the data.
      // Skipped models do not raise n, which keeps the instances packed.
      float* matrix = static_cast<float*>(matrices.data) + n * (R_SMODEL_INSTANCE_MATRIX_BYTES / 4);
      float* extra = withData ? static_cast<float*>(data.data) + n * (R_SMODEL_INSTANCE_DATA_BYTES / 4) : nullptr;
      R_WriteInstance(model, routine, matrix, extra);
      n++;
    }
    Gpu_UnmapBuffer(cache->context, s_smodels->instanceMatrices);
    if (withData) Gpu_UnmapBuffer(cache->context, s_smodels->instanceData);
    // With no instance written, the inner loop has run to the end of the list, so this also ends
    // the outer loop.
    if (!n) continue;
    // The streams are set after the unmap, as a buffer must not be mapped while a draw reads it.
    R_SetVertexStream(cache, 1, s_smodels->instanceMatrices, R_SMODEL_INSTANCE_MATRIX_BYTES, 0);
    if (withData) R_SetVertexStream(cache, 2, s_smodels->instanceData, R_SMODEL_INSTANCE_DATA_BYTES, 0);
    Gpu_DrawIndexedInstanced(cache->context, 3u * word->surface->triCount, n, 0, 0, 0);
    R_LogBatch(context, n, 3u * word->surface->triCount);
  }
}

// The code-constant routines' per-model constants; the sampled form adds the lighting values.
void R_SetModelCodeConstants(GfxCodeState* state, uint32_t model, bool sampled) {
  // The caller has checked insts and the index. Without sampling the world matrix is the only
  // constant written.
  R_SetStaticModelWorldMatrix(&s_smodels->insts[model], state);
  if (!sampled) return;
  const GfxStaticModelDrawInfo* info = R_ModelInfo(model);
  const GfxStaticModelLighting* lighting = R_ModelLighting(model);
  if (!info) return;
  // Read once into a local, so the value tested is the value used even if another thread stores a
  // new handle in between.
  const uint16_t handle = R_GetDrawLightingHandle(info);
  if ((info->flags & R_SMODEL_DRAW_LIGHTING_COORD) && handle != R_SMODEL_NO_LIGHTING_HANDLE) {
    R_SetLightingTexelCoordConst(handle, state);
  }
  if ((info->flags & R_SMODEL_DRAW_SHADER_PARAMS) && lighting) {
    uint64_t packed;
    // The same 8 bytes that kind 5's routine 3 unpacks, handed on still packed as four half
    // floats.
    std::memcpy(&packed, lighting->bytes, sizeof(packed));
    R_SetShaderParamsConst(packed, state);
  }
  if ((info->flags & R_SMODEL_DRAW_LIGHTMAP_PARAMS) && lighting && R_SecondaryIndex(lighting) != R_SMODEL_NO_SECONDARY) {
    float w[4];
    std::memcpy(w, lighting->bytes, sizeof(w));
    // The two halves of the record's first 16 bytes change places: words (1, 2, 3, 4) are sent as
    // (3, 4, 1, 2).
    R_SetCodeConstant(state, CONST_SRC_CODE_MODEL_LIGHTMAP_PARAMS, w[2], w[3], w[0], w[1]);
  }
}

// Draws each model's refined faces at a single level. With a routine the model's constants come
// from its own buffer; with a null routine they are written to the code state and committed before
// the draw, and sampled then adds the lighting values.
void R_DrawSubdivFaces(GfxCmdBufContext context, GfxStaticModelWord* word, const ModelRoutine* r, bool sampled) {
  if (!s_smodels || !s_smodels->insts) return;
  for (uint32_t i = 0; i < word->modelCount; i++) {
    const uint32_t model = word->models[i];
    if (model >= s_smodels->count) continue;
    // Levels are stored one below the value passed on: a stored 0 asks for 1, a stored 2 for 3.
    // Without a level list the request is 1. R_SubdivDrawLevel turns the request into the level
    // this surface is drawn at.
    const uint32_t level = R_SubdivDrawLevel(word->surface, word->levels ? word->levels[i] + 1u : 1u);
    // A static instance's refined points are in the surface's own cache, from its start; the
    // record's offset places its patches' factors.
    R_SubdivBindFaceLevel(context, word->surface, 0, level, model);
    const uint32_t triangles = R_SubdivFaceDrawCount(word->surface, level);
    if (r) {
      R_BindModelTextures(context, word, *r, model);
      R_BindModelConstants(context, *r, model, false);
    } else {
      R_SetModelCodeConstants(context.state, model, sampled);
      R_CommitTechniqueConstants(context);
    }
    if (!triangles) continue;
    const GfxDrawPrimArgs args = {triangles, 0, 0};
    R_DrawIndexed(context.cache, &args);
  }
}

void R_DrawSubdivPatches(GfxCmdBufContext context, GfxStaticModelWord* word, const ModelRoutine* r, bool sampled) {
  if (!s_smodels || !s_smodels->insts) return;
  // Each patch takes 16 control points. The topology holds for the whole loop and is put back to
  // triangles at the end, which the other draw routines here count on.
  R_SetPrimitiveTopology(context.cache, R_TOPOLOGY_PATCH_LIST_16);
  for (uint32_t i = 0; i < word->modelCount; i++) {
    const uint32_t model = word->models[i];
    if (model >= s_smodels->count) continue;
    if (r) {
      R_BindModelTextures(context, word, *r, model);
      R_BindModelConstants(context, *r, model, true);
      // Patches also bind the model's buffer in the hull and domain stages, so the second block of
      // cached keys is cleared along with the first, which R_BindModelConstants has cleared.
      R_ClearConstantSetKeys(context.cache, 1);
    } else {
      R_SetModelCodeConstants(context.state, model, sampled);
    }
    const uint32_t last = R_SubdivDrawLevel(word->surface, word->levels ? word->levels[i] + 1u : 1u);
    // Unlike the face draws, which use the last level alone, patches are drawn for each level up
    // to and including the last, because each level contributes its own regular patches.
    for (uint32_t level = 0; level <= last; level++) {
      R_SubdivBindPatchLevel(context, word->surface, level);
      const uint32_t patches = R_SubdivPatchDrawCount(word->surface, level);
      if (!patches) continue;
      R_SubdivBindStaticLevel(context, word->surface, 0, level, model);
      R_SubdivSetPatchConstants(context, word->surface, level, last, word->firstPatchSlot);
      // The factor offset runs on across levels and across the word's models, 4 slots per patch.
      // From offset 100, a level of 3 patches starts at 100, the next of 5 at 112, and the one
      // after at 132. It is advanced after the constants that use it are set, so levels and models
      // must keep their order.
      word->firstPatchSlot += 4 * patches;
      // Committed for each drawn level, after the patch constants have been set, since those
      // change with level and offset.
      if (!r) R_CommitTechniqueConstants(context);
      const GfxDrawPrimArgs args = {patches, 0, 0};
      R_DrawIndexed(context.cache, &args);
    }
  }
  // The early return above comes before the topology change, so this line is reached whenever
  // patches were selected.
  R_SetPrimitiveTopology(context.cache, R_TOPOLOGY_TRIANGLE_LIST);
}

// The routine of a precompiled index (1 to 5) of a family.
const ModelRoutine* R_IndexRoutine(uint8_t index, bool subdiv) {
  // For subdivided models index 4 draws like index 1, and index 5 uses the same routine either
  // way. An unknown index gives null, which the caller takes as nothing to draw.
  switch (index) {
    case 1: return subdiv ? &kSubdivLit : &kLit;
    case 2: return subdiv ? &kSubdivTableA : &kTableA;
    case 3: return subdiv ? &kSubdivLitTableB : &kTableB;
    case 4: return subdiv ? &kSubdivLit : &kVertexLit;
    case 5: return &kSecondary;
    default: return nullptr;
  }
}

// Warning 71 for a pass without a precompiled index; true when there is one.
bool R_CheckPrecompiledIndex(const GfxStaticModelDrawContext* ctx, bool silent) {
  if (ctx->pass.precompiledIndex) return true;
  if (!silent) {
    // Missing names are replaced by empty strings, so the message arguments are never null.
    R_WarnRateLimited(R_WARN_SMODEL_NO_PRECOMPILED_INDEX, ctx->pass.materialName ? ctx->pass.materialName : "",
                      ctx->pass.techniqueName ? ctx->pass.techniqueName : "",
                      ctx->pass.shaderName ? ctx->pass.shaderName : "");
  }
  return false;
}

uint32_t R_TakeDrawSurfKey(GfxStaticModelCursor* cursor) {
  uint64_t key;
  std::memcpy(&key, cursor->at, sizeof(key));
  cursor->at += sizeof(key);
  // The key stores the word count less one: a field of 0 means one instance word, 3 means four.
  // The cursor is left on the first of them. The key is copied bytewise because it may follow an
  // odd number of 4-byte words and so not lie on an 8-byte boundary.
  return static_cast<uint32_t>((key & GFX_SMODEL_INSTANCE_BITS) >> GFX_SMODEL_INSTANCE_SHIFT) + 1;
}

// Must be called exactly as often as the key says; the next draw surface's key starts right after
// the last word.
uint32_t R_TakeInstanceWord(GfxStaticModelCursor* cursor) {
  uint32_t word;
  std::memcpy(&word, cursor->at, sizeof(word));
  cursor->at += sizeof(word);
  return word;
}

void R_BeginWord(GfxStaticModelWord* word, const GfxStaticModelDrawContext* ctx, const GfxStaticModelViewRecord* view,
                 const GfxStaticModelCursor* cursor) {
  *word = {};
  // These fields come from the pass and hold for the whole draw surface. R_DecodeStaticModelWord
  // leaves them and the cached images alone, so images bound for one word are still known at the
  // next.
  word->precompiledIndex = ctx->pass.precompiledIndex;
  word->passFlags = ctx->pass.passFlags;
  word->viewOrigin = view ? view->origin : nullptr;
  word->frame = ctx->frame;
  word->cursor = cursor;
  for (int i = 0; i < kSamplerSlots; i++) word->cached[i] = ctx->cmd.cache->pixelImages[1 + i];
}

// The sampler slots a sampled pass reads, sent at once.
void R_SetSampledSlots(GfxGpuStateCache* cache, uint8_t passFlags) {
  // Bit n of the pass flags stands for pixel slot n + 1: flags 0x5 set the samplers of slots 1 and
  // 3.
  if (passFlags & 0x1) {
    R_SetPixelSampler(cache, 1, Dvar_GetBoolByHash(R_DVAR_HASH_LIGHTMAP_SAMPLER) ? R_SAMPLER_LIGHTMAP_ALT : R_SAMPLER_LIGHTMAP);
  }
  if (passFlags & 0x2) R_SetPixelSampler(cache, 2, R_SAMPLER_SECONDARY);
  if (passFlags & 0x4) R_SetPixelSampler(cache, 3, R_SAMPLER_SECONDARY);
  // The flush sends the samplers now, and is skipped when the pass samples none of the three
  // slots.
  if (passFlags & 0x7) R_FlushSamplersAndResources(cache);
}

// Gives a slot back the resource the walker found there; the device is told when it holds
// another, so that the cache never names what is not bound.
void R_RestoreSlot(GfxCmdBufContext context, int slot, const GfxImageResource* image) {
  if (context.cache->pixelImages[slot] == image) return;
  context.cache->pixelImages[slot] = image;
  GpuView* view = image && image->shaderView ? image->shaderView : nullptr;
  Gpu_SetShaderResources(context.cache->context, GPU_STAGE_PIXEL, static_cast<uint32_t>(slot), 1, &view);
}

enum WalkKind { WALK_K4, WALK_K5, WALK_K6, WALK_K7 };

// The body of all eight public walkers. It consumes one whole draw surface, whether or not
// anything can be drawn, and leaves the cursor on the next key.
void R_WalkStaticModelSurf(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                           const GfxStaticModelViewRecord* view, WalkKind kind, bool sampled) {
  const GfxImageResource* remembered[kSamplerSlots];
  // Taken before any draw can change the slots; these are the images given back at the end of a
  // sampled walk.
  for (int i = 0; i < kSamplerSlots; i++) remembered[i] = ctx->cmd.cache->pixelImages[1 + i];
  const uint32_t words = R_TakeDrawSurfKey(cursor);
  const bool subdiv = kind == WALK_K6 || kind == WALK_K7;
  bool silent = false;
  // Kinds 4 and 5 stay silent by the pass's technique type, the plain walks of kinds 6 and 7 by
  // the view record. The sampled walks of kinds 6 and 7 have no silent case.
  if (kind == WALK_K4 || kind == WALK_K5) {
    silent = ctx->pass.techType == R_TECH_TYPE_NO_SMODEL_WARNING;
  } else if (!sampled) {
    silent = view && view->word0 == R_VIEW_RECORD_NO_SMODEL_WARNING;
  }
  const bool hasIndex = R_CheckPrecompiledIndex(ctx, silent);
  if (sampled) {
    if (subdiv) {
      // Does the same set-up as the other branch and also fills the remembered images again.
      R_BeginStaticModelSampledDraw(ctx, remembered);
    } else {
      R_ClearConstantSetKeys(ctx->cmd.cache, 0);
      R_ClearConstantSetKeys(ctx->cmd.cache, 1);
      R_SetSampledSlots(ctx->cmd.cache, ctx->pass.passFlags);
    }
  } else if (subdiv) {
    R_ClearConstantSetKeys(ctx->cmd.cache, 0);
  }
  // With a precompiled index the subdivided kinds hand over the cursor and the word count, and the
  // called function takes the words itself. The branch below serves kinds 4 and 5 and the
  // subdivided kinds without an index, which draw through code constants.
  if (subdiv && hasIndex) {
    if (kind == WALK_K6) {
      R_DrawSubdivStaticModels(cursor, ctx, view, words);
    } else {
      R_DrawSubdivStaticPatches(cursor, ctx, view, words);
    }
  } else {
    GfxStaticModelWord word;
    R_BeginWord(&word, ctx, view, cursor);
    for (uint32_t w = 0; w < words; w++) {
      R_DecodeStaticModelWord(cursor->instanceBase, R_TakeInstanceWord(cursor), subdiv, &word);
      // Tested after the word has been taken, so a record without surfaces still moves the cursor
      // on.
      if (!word.surface) continue;
      switch (kind) {
        case WALK_K4: R_DrawStaticModelsK4(ctx->cmd, &word); break;
        case WALK_K5: {
          // Bound for each word, as each can name another surface. Kind 5 uses one fixed stride,
          // while kind 4 asks the surface for its own.
          R_SetVertexStream0(ctx->cmd.cache, static_cast<GpuBuffer*>(word.surface->vertexBuffer), 0,
                             R_STATIC_MODEL_VERTEX_STRIDE);
          // Kind 5 has routines for indices 1 to 3 only; with another index the word is consumed
          // and nothing is drawn.
          if (word.precompiledIndex == 1) R_DrawStaticModelsInstancedLit(ctx->cmd, &word);
          if (word.precompiledIndex == 2) R_DrawStaticModelsInstanced(ctx->cmd, &word);
          if (word.precompiledIndex == 3) R_DrawStaticModelsInstancedParams(ctx->cmd, &word);
          break;
        }
        case WALK_K6:
          if (sampled) {
            R_DrawSubdivStaticModelsCodeSampled(ctx->cmd, &word);
          } else {
            R_DrawSubdivStaticModelsCode(ctx->cmd, &word);
          }
          break;
        case WALK_K7:
          if (sampled) {
            R_DrawSubdivStaticPatchesCodeSampled(ctx->cmd, &word);
          } else {
            R_DrawSubdivStaticPatchesCode(ctx->cmd, &word);
          }
          break;
      }
    }
  }
  if (!sampled) return;
  for (int i = 0; i < kSamplerSlots; i++) {
    // Kind 4 gives back all three slots, kind 5 only slot 1, the one its instanced draws bind.
    // Kinds 6 and 7 give back the slots the pass samples: flags 0x6 restore slots 2 and 3.
    const bool back = kind == WALK_K4 || (kind == WALK_K5 && i == 0) || (subdiv && (ctx->pass.passFlags & (1u << i)));
    if (back) R_RestoreSlot(ctx->cmd, 1 + i, remembered[i]);
  }
}

using SubdivWordRoutine = void (*)(GfxCmdBufContext, GfxStaticModelWord*);

// Kind 6's routine of a precompiled index; indices 1 and 4 draw alike.
SubdivWordRoutine R_SubdivFaceRoutine(uint8_t index) {
  // An unknown index returns null; the caller still takes the words and draws nothing.
  switch (index) {
    case 1:
    case 4: return R_DrawSubdivStaticModelsLit;
    case 2: return R_DrawSubdivStaticModelsA;
    case 3: return R_DrawSubdivStaticModelsB;
    case 5: return R_DrawSubdivStaticModelsSecondary;
    default: return nullptr;
  }
}

}  // namespace

// Only the pointer is kept, so the structure and its tables must outlive the draws that use them.
// The store is not atomic and must not overlap draw jobs.
void R_SetStaticModelDrawWorld(const GfxStaticModelDrawWorld* world) { s_smodels = world; }

uint16_t R_GetDrawLightingHandle(const GfxStaticModelDrawInfo* info) {
  // The relaxed load keeps the value whole while another thread stores it, but orders nothing
  // else. The const is cast away only because the atomic reference needs it; nothing is written.
  // Two calls may return different handles, so read once and keep the result.
  return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(info->lightingHandle)).load(std::memory_order_relaxed);
}

uint16_t R_GetDrawStaticModelLightingHandle(uint32_t model) {
  const GfxStaticModelDrawInfo* info = R_ModelInfo(model);
  return info ? R_GetDrawLightingHandle(info) : R_SMODEL_NO_LIGHTING_HANDLE;
}

void R_SetDrawLightingHandle(GfxStaticModelDrawInfo* info, uint16_t handle) {
  std::atomic_ref<uint16_t>(info->lightingHandle).store(handle, std::memory_order_relaxed);
}

void R_DecodeStaticModelWord(const uint8_t* instanceBase, uint32_t word, bool subdivided, GfxStaticModelWord* out) {
  // Bits 0 to 3 of the word are the surface position and bits 4 to 16 the record's place in 4-byte
  // units. Word 0x123 is surface 3 of the record at 0x12, which is byte 72.
  const uint8_t* record = instanceBase + 4u * R_InstanceWordRecord(word);
  const uint32_t position = R_InstanceWordSurface(word);
  const XModelSurface* surfaces;
  uint16_t count;
  // The record starts with an 8-byte pointer to the surfaces, the model count at byte 8 and the
  // 16-bit model indices from byte 10. Records are only placed to 4 bytes, hence the copy instead
  // of a direct pointer read.
  std::memcpy(&surfaces, record, sizeof(surfaces));
  std::memcpy(&count, record + 8, sizeof(count));
  out->surface = surfaces ? &surfaces[position] : nullptr;
  out->modelCount = count;
  out->models = reinterpret_cast<const uint16_t*>(record + 10);
  // Cleared on each decode because the same word structure is reused for the whole draw surface.
  out->levels = nullptr;
  out->subdivOffset = 0;
  if (!subdivided) return;
  out->levels = record + 10 + 2u * count;
  // One level byte per model follows the indices, then one 32-bit offset per surface, rounded up
  // to 4 bytes. With 3 models the indices fill bytes 10 to 15 and the levels 16 to 18, so the
  // offsets start at (10 + 9 + 3) & ~3 = 20 and surface 2 reads byte 28.
  const uint32_t offsets = (10 + 3u * count + 3) & ~3u;
  std::memcpy(&out->subdivOffset, record + offsets + 4 * position, sizeof(out->subdivOffset));
  // The running offset starts afresh for each word; R_DrawSubdivPatches moves it on from here.
  out->firstPatchSlot = out->subdivOffset;
}

int R_GetStaticModelBatchLog(const GfxStaticModelBatchRecord** records) {
  *records = s_batches.records;
  // A slot is counted before its record is written, so read the log once the draw jobs are done.
  // The records are not copied out and stay valid only until the log is cleared and filled again.
  const int n = s_batches.count.load();
  return n < R_SMODEL_BATCH_LOG_CAPACITY ? n : R_SMODEL_BATCH_LOG_CAPACITY;
}
void R_ClearStaticModelBatchLog() { s_batches.count.store(0); }

uint32_t R_RemapTechValueTo5(uint32_t value) { return value == 1 ? 5 : value; }
uint32_t R_RemapTechValueTo4(uint32_t value) { return value == 1 ? 4 : value; }

void R_SetStaticModelWorldMatrix(const GfxStaticModelInst* inst, GfxCodeState* state) {
  Mat44 m;
  Mat44_FromScaledAxisOrigin(m, inst->origin, inst->axis, inst->scale);
  std::memcpy(R_GetWorldMatrixConst(state)->m, m, sizeof(m));
}

void R_BeginStaticModelSampledDraw(GfxStaticModelDrawContext* ctx, const GfxImageResource** remembered) {
  R_ClearConstantSetKeys(ctx->cmd.cache, 0);
  R_ClearConstantSetKeys(ctx->cmd.cache, 1);
  R_SetSampledSlots(ctx->cmd.cache, ctx->pass.passFlags);
  // Recorded after the samplers are sent and before the first model binds an image, so the walker
  // gives back what the slots held before its draws.
  for (int i = 0; i < kSamplerSlots; i++) remembered[i] = ctx->cmd.cache->pixelImages[1 + i];
}

void R_DrawStaticModelSurfsK4(GfxStaticModelCursor* c, GfxStaticModelDrawContext* x, const GfxStaticModelViewRecord* v) {
  R_WalkStaticModelSurf(c, x, v, WALK_K4, false);
}
void R_DrawStaticModelSurfsK4Sampled(GfxStaticModelCursor* c, GfxStaticModelDrawContext* x,
                                     const GfxStaticModelViewRecord* v) {
  R_WalkStaticModelSurf(c, x, v, WALK_K4, true);
}
void R_DrawStaticModelSurfsK5(GfxStaticModelCursor* c, GfxStaticModelDrawContext* x, const GfxStaticModelViewRecord* v) {
  R_WalkStaticModelSurf(c, x, v, WALK_K5, false);
}
void R_DrawStaticModelSurfsK5Sampled(GfxStaticModelCursor* c, GfxStaticModelDrawContext* x,
                                     const GfxStaticModelViewRecord* v) {
  R_WalkStaticModelSurf(c, x, v, WALK_K5, true);
}
void R_DrawStaticModelSurfsK6(GfxStaticModelCursor* c, GfxStaticModelDrawContext* x, const GfxStaticModelViewRecord* v) {
  R_WalkStaticModelSurf(c, x, v, WALK_K6, false);
}
void R_DrawStaticModelSurfsK6Sampled(GfxStaticModelCursor* c, GfxStaticModelDrawContext* x,
                                     const GfxStaticModelViewRecord* v) {
  R_WalkStaticModelSurf(c, x, v, WALK_K6, true);
}
void R_DrawStaticModelSurfsK7(GfxStaticModelCursor* c, GfxStaticModelDrawContext* x, const GfxStaticModelViewRecord* v) {
  R_WalkStaticModelSurf(c, x, v, WALK_K7, false);
}
void R_DrawStaticModelSurfsK7Sampled(GfxStaticModelCursor* c, GfxStaticModelDrawContext* x,
                                     const GfxStaticModelViewRecord* v) {
  R_WalkStaticModelSurf(c, x, v, WALK_K7, true);
}

void R_DrawStaticModelsK4(GfxCmdBufContext context, GfxStaticModelWord* word) {
  const uint8_t index = word->precompiledIndex;
  // An index without a routine leaves before the vertex stream is touched.
  if (index < 1 || index > 5) return;
  R_SetVertexStream0(context.cache, static_cast<GpuBuffer*>(word->surface->vertexBuffer), 0,
                     static_cast<uint32_t>(R_GetSurfaceVertexStride(word->surface)));
  switch (index) {
    case 1: R_DrawStaticModelsK4Lit(context, word); break;
    case 2: R_DrawStaticModelsK4A(context, word); break;
    case 3: R_DrawStaticModelsK4B(context, word); break;
    case 4: R_DrawStaticModelsK4VertexLit(context, word); break;
    case 5: R_DrawStaticModelsK4Secondary(context, word); break;
  }
}
void R_DrawStaticModelsK4Lit(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawModelsOneByOne(context, word, kLit);
}
void R_DrawStaticModelsK4A(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawModelsOneByOne(context, word, kTableA);
}
void R_DrawStaticModelsK4B(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawModelsOneByOne(context, word, kTableB);
}
void R_DrawStaticModelsK4VertexLit(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawModelsOneByOne(context, word, kVertexLit);
}
void R_DrawStaticModelsK4Secondary(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawModelsOneByOne(context, word, kSecondary);
}

void R_DrawStaticModelsInstancedLit(GfxCmdBufContext context, GfxStaticModelWord* word) {
  // The number selects the per-instance data: 1 sends the lighting texel coordinate and splits
  // batches by lightmap, 2 sends the matrix alone, 3 sends the shader parameters.
  R_DrawModelsInstanced(context, word, 1);
}
void R_DrawStaticModelsInstanced(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawModelsInstanced(context, word, 2);
}
void R_DrawStaticModelsInstancedParams(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawModelsInstanced(context, word, 3);
}

void R_DrawSubdivStaticModels(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                              const GfxStaticModelViewRecord* view, uint32_t words) {
  GfxStaticModelWord word;
  R_BeginWord(&word, ctx, view, cursor);
  // Chosen once, since the index belongs to the pass and not to the word.
  const SubdivWordRoutine routine = R_SubdivFaceRoutine(ctx->pass.precompiledIndex);
  for (uint32_t w = 0; w < words; w++) {
    R_DecodeStaticModelWord(cursor->instanceBase, R_TakeInstanceWord(cursor), true, &word);
    if (word.surface && routine) routine(ctx->cmd, &word);
  }
}
void R_DrawSubdivStaticModelsLit(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawSubdivFaces(context, word, &kSubdivLit, false);
}
void R_DrawSubdivStaticModelsA(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawSubdivFaces(context, word, &kSubdivTableA, false);
}
void R_DrawSubdivStaticModelsB(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawSubdivFaces(context, word, &kSubdivLitTableB, false);
}
void R_DrawSubdivStaticModelsSecondary(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawSubdivFaces(context, word, &kSecondary, false);
}
void R_DrawSubdivStaticModelsCode(GfxCmdBufContext context, GfxStaticModelWord* word) {
  // A null routine selects the code-constant path, used when the pass has no precompiled index.
  R_DrawSubdivFaces(context, word, nullptr, false);
}
void R_DrawSubdivStaticModelsCodeSampled(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawSubdivFaces(context, word, nullptr, true);
}

void R_DrawSubdivStaticPatches(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                               const GfxStaticModelViewRecord* view, uint32_t words) {
  GfxStaticModelWord word;
  R_BeginWord(&word, ctx, view, cursor);
  // The subdivided table set is asked for here, whose routines leave vertex slot 9 alone.
  const ModelRoutine* r = R_IndexRoutine(ctx->pass.precompiledIndex, true);
  for (uint32_t w = 0; w < words; w++) {
    R_DecodeStaticModelWord(cursor->instanceBase, R_TakeInstanceWord(cursor), true, &word);
    if (word.surface && r) R_DrawSubdivPatches(ctx->cmd, &word, r, false);
  }
}
void R_DrawSubdivStaticPatchesCode(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawSubdivPatches(context, word, nullptr, false);
}
void R_DrawSubdivStaticPatchesCodeSampled(GfxCmdBufContext context, GfxStaticModelWord* word) {
  R_DrawSubdivPatches(context, word, nullptr, true);
}

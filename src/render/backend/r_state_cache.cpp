/*
 * Keeps a copy of what a device context has bound and skips device calls that would change
 * nothing. Image and sampler setters just record the value and widen a dirty slot range, which
 * R_FlushShaderResources sends before a draw; buffers, targets, viewport, scissor and fixed state
 * are sent by their own setters. Binding a render target first removes its texture from the shader
 * inputs. The shared s_sc holds the immediate cache and two small constant buffers.
 * R_AcquireGpuState and R_ReleaseGpuState must be paired around work on a cache: they take the
 * device lock where needed and copy the immediate state in and back out.
 */
#include "render/backend/r_state_cache.h"

#include <cstring>
#include <initializer_list>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_device_lock.h"

namespace {

// The order matters: vertex, domain and pixel samplers, then vertex, domain and pixel images.
// R_FlushShaderResources finds the stage as range % 3.
constexpr int32_t kRangeCapacity[R_RANGE_COUNT] = {R_SAMPLER_SLOT_COUNT,      R_SAMPLER_SLOT_COUNT,
                                                   R_SAMPLER_SLOT_COUNT,      R_VERTEX_IMAGE_SLOT_COUNT,
                                                   R_DOMAIN_IMAGE_SLOT_COUNT, R_PIXEL_IMAGE_SLOT_COUNT};
// Width and height of the scissor that stands for "no scissor", and also its right and bottom
// edges since it starts at 0, 0.
constexpr uint16_t kScissorNone = 8192;
constexpr uint8_t kDefaultSampler = 1;
// 0.984375. Depth range mode 0 draws below this value and mode 1 above it, so mode 0 geometry
// stays in front under a less-than depth test.
constexpr float kDepthRangeSplit = 63.0f / 64.0f;
constexpr uint32_t kSmallConstantBytes = 80;
constexpr uint32_t kLargeConstantBytes = 128;

// What a slot holds after a hand-over: something no real image is, so that the next bind of
// the slot is issued; flushing it binds nothing.
const GfxImageResource kUnknownImage = {};
// All-ones addresses differ from null as well as from real objects, so even a request to bind
// nothing is seen as a change. They are for comparison and must not be dereferenced.
GpuInputLayout* const kUnknownLayout = reinterpret_cast<GpuInputLayout*>(~uintptr_t{0});
GpuBuffer* const kUnknownBuffer = reinterpret_cast<GpuBuffer*>(~uintptr_t{0});
GpuShader* const kUnknownShader = reinterpret_cast<GpuShader*>(~uintptr_t{0});
constexpr uint8_t kUnknownSampler = 0xFF;

struct StateCacheGlobals {
  GfxGpuStateCache immediate;
  GpuBuffer* smallConstants;
  GpuBuffer* largeConstants;
};
StateCacheGlobals s_sc;

}  // namespace

GfxGpuStateCache* R_GetImmediateStateCache() { return &s_sc.immediate; }

static void R_EmptyRange(GfxGpuStateCache* cache, int range) {
  // Low at the capacity and high at -1 makes high < low mean "clean", and lets the first marked
  // slot set both ends.
  cache->dirty[range][0] = kRangeCapacity[range];
  cache->dirty[range][1] = -1;
}

static void R_MarkRange(GfxGpuStateCache* cache, int range, int slot) {
  // From an empty range, marking slot 5 gives 5..5 and then slot 9 gives 5..9.
  if (slot < cache->dirty[range][0]) cache->dirty[range][0] = slot;
  if (slot > cache->dirty[range][1]) cache->dirty[range][1] = slot;
}

// Sends the null objects without comparing, so cache and context agree afterwards. The cached
// state words are not touched; R_ResetGpuStateCache zeroes them before calling this.
void R_ResetFixedState(GfxGpuStateCache* cache) {
  cache->rasterizer = nullptr;
  Gpu_SetRasterizerState(cache->context, nullptr);
  for (float& f : cache->blendFactor) f = 1.0f;
  cache->sampleMask = 0xFFFFFFFFu;
  cache->blend = nullptr;
  Gpu_SetBlendState(cache->context, nullptr, cache->blendFactor, cache->sampleMask);
  // The default depth-stencil object belongs to the fixed state sets, not built yet: none.
  cache->depthStencil = nullptr;
  // The cached stencil reference is passed on unchanged; after a full reset it is 0.
  Gpu_SetDepthStencilState(cache->context, nullptr, cache->stencilRef);
}

// Puts the cache at its defaults and sends the matching device state where a default is more than
// "unknown". The context pointer is saved first, because clearing the structure would lose it.
void R_ResetGpuStateCache(GfxGpuStateCache* cache) {
  GpuCommandBuffer* context = cache->context;
  *cache = {};
  cache->context = context;
  R_ResetShaderBindState(&cache->bind);
  cache->depthRangeMode = -1;
  cache->maxDepth = 1.0f;
  cache->renderTarget = R_RENDERTARGET_NONE;
  cache->suite = R_SUITE_NONE;
  for (uint32_t& id : cache->suiteIds) id = R_RENDERTARGET_NONE;
  R_ResetFixedState(cache);
  cache->topology = R_TOPOLOGY_TRIANGLE_LIST;
  for (int stage = 0; stage < GPU_STAGE_COUNT; stage++) {
    Gpu_SetShader(context, static_cast<GpuShaderStage>(stage), nullptr);
  }
  // Marked unknown although null was just sent, so that the next pixel shader compares as
  // different even when it is null.
  cache->shaders[GPU_STAGE_PIXEL] = kUnknownShader;
  memset(cache->vertexSamplers, kDefaultSampler, sizeof(cache->vertexSamplers));
  memset(cache->domainSamplers, kDefaultSampler, sizeof(cache->domainSamplers));
  memset(cache->pixelSamplers, kDefaultSampler, sizeof(cache->pixelSamplers));
  GpuState* samplers[R_SAMPLER_SLOT_COUNT];
  // The cache bytes above and the objects sent here must name the same sampler, or later requests
  // for it would be skipped wrongly.
  for (GpuState*& s : samplers) s = R_GetSamplerStateObject(kDefaultSampler);
  for (GpuShaderStage stage : {GPU_STAGE_VERTEX, GPU_STAGE_DOMAIN, GPU_STAGE_PIXEL}) {
    Gpu_SetSamplers(context, stage, 0, R_SAMPLER_SLOT_COUNT, samplers);
  }
  // Needed after clearing the structure: a zeroed range reads 0..0, which would mean that slot 0
  // is dirty.
  for (int range = 0; range < R_RANGE_COUNT; range++) R_EmptyRange(cache, range);
  cache->inputLayout = kUnknownLayout;
  // The vertex buffers were not unbound on the device, so they are recorded as unknown and the
  // next stream is sent.
  for (GpuBuffer*& b : cache->vertexBuffers) b = kUnknownBuffer;
  cache->scissor = {0, 0, kScissorNone, kScissorNone};
  GpuRect none = {0, 0, kScissorNone, kScissorNone};
  Gpu_SetScissorRects(context, 1, &none);
}

void R_UnbindVertexBuffers(GfxGpuStateCache* cache) {
  int low = R_VERTEX_STREAM_COUNT, high = -1;
  for (int i = 0; i < R_VERTEX_STREAM_COUNT; i++) {
    // A leftover stride or offset counts as used too, so that the cached arrays end up fully zero.
    if (cache->vertexBuffers[i] || cache->strides[i] || cache->offsets[i]) {
      if (i < low) low = i;
      high = i;
    }
  }
  if (high < 0) return;
  GpuBuffer* none[R_VERTEX_STREAM_COUNT] = {};
  uint32_t zero[R_VERTEX_STREAM_COUNT] = {};
  for (int i = low; i <= high; i++) {
    cache->vertexBuffers[i] = nullptr;
    cache->strides[i] = cache->offsets[i] = 0;
  }
  // One call covers the span from the first to the last used stream: streams 0 and 2 in use give
  // start 0, count 3. With no stream in use the function has returned already.
  Gpu_SetVertexBuffers(cache->context, static_cast<uint32_t>(low), static_cast<uint32_t>(high - low + 1), none, zero,
                       zero);
}

void R_ResetShaderBindings(GfxGpuStateCache* cache) {
  if (cache->indexBuffer) {
    cache->indexBuffer = nullptr;
    cache->indexFormat = GPU_FORMAT_R16_UINT;
    Gpu_SetIndexBuffer(cache->context, nullptr, GPU_FORMAT_R16_UINT, 0);
  }
  R_UnbindVertexBuffers(cache);
  R_ClearVertexImages(cache);
  R_ClearDomainImages(cache);
  R_ClearPixelImages(cache);
  // The three clears above just mark slots; this sends them, so the context lets go of the images
  // before the function returns.
  R_FlushShaderResources(cache);
}

// Constant slots 0 to 2 of the vertex and pixel stages, of the hull and domain stages, and the
// material's slot 3 of all four.
static const GpuShaderStage kArgStages[2][2] = {{GPU_STAGE_VERTEX, GPU_STAGE_PIXEL}, {GPU_STAGE_HULL, GPU_STAGE_DOMAIN}};
static const GpuShaderStage kMaterialStages[4] = {GPU_STAGE_VERTEX, GPU_STAGE_HULL, GPU_STAGE_DOMAIN, GPU_STAGE_PIXEL};

void R_UnbindMaterialConstantBuffers(GfxGpuStateCache* cache) {
  GfxShaderBindState& bind = cache->bind;
  GpuBuffer* none = nullptr;
  GpuBuffer** groups[2] = {bind.argBuffers, bind.tessArgBuffers};
  for (int kind = 0; kind < 2; kind++) {
    for (uint32_t g = 0; g < R_ARG_GROUP_COUNT; g++) {
      // An empty cached slot needs no call. The group number is also the device's constant slot,
      // and one cached pointer speaks for both stages of its row in kArgStages.
      if (!groups[kind][g]) continue;
      groups[kind][g] = nullptr;
      for (GpuShaderStage stage : kArgStages[kind]) Gpu_SetConstantBuffers(cache->context, stage, g, 1, &none);
    }
  }
  for (int k = 0; k < 4; k++) {
    if (!bind.materialBuffers[k]) continue;
    // materialBuffers and kMaterialStages are parallel arrays, so index k must keep the same stage
    // in both.
    bind.materialBuffers[k] = nullptr;
    Gpu_SetConstantBuffers(cache->context, kMaterialStages[k], R_MATERIAL_CB_SLOT, 1, &none);
  }
}

// The device dropped the buffer from every context: the cache forgets it too, or a buffer made
// later at the same address would be taken for bound and never bound.
void R_ForgetReleasedBuffer(const GpuBuffer* buffer) {
  if (!buffer) return;
  GfxGpuStateCache* cache = &s_sc.immediate;
  if (cache->indexBuffer == buffer) cache->indexBuffer = nullptr;
  // Clearing the pointer is enough: the stride and offset may stay, because the next real buffer
  // differs from null and is sent.
  for (GpuBuffer*& b : cache->vertexBuffers) {
    if (b == buffer) b = nullptr;
  }
  GfxShaderBindState& bind = cache->bind;
  for (GpuBuffer** slots : {bind.argBuffers, bind.tessArgBuffers}) {
    for (int g = 0; g < R_ARG_GROUP_COUNT; g++) {
      if (slots[g] == buffer) slots[g] = nullptr;
    }
  }
  for (GpuBuffer*& b : bind.materialBuffers) {
    if (b == buffer) b = nullptr;
  }
}

void R_SetPrimitiveTopology(GfxGpuStateCache* cache, uint32_t topology) {
  // The device takes the topology with each draw; the cache keeps what the draws count by.
  cache->topology = topology;
}

void R_SetIndexBufferFormat(GfxGpuStateCache* cache, GpuBuffer* buffer, GpuFormat format) {
  // Other formats are folded to 16-bit before the comparison, so the cache holds just the two
  // index formats and equal requests compare equal.
  if (format != GPU_FORMAT_R32_UINT) format = GPU_FORMAT_R16_UINT;
  if (cache->indexBuffer == buffer && cache->indexFormat == format) return;
  cache->indexBuffer = buffer;
  cache->indexFormat = format;
  Gpu_SetIndexBuffer(cache->context, buffer, format, 0);
}

void R_SetIndexBuffer(GfxGpuStateCache* cache, GpuBuffer* buffer) {
  R_SetIndexBufferFormat(cache, buffer, GPU_FORMAT_R16_UINT);
}

// A change in any one of buffer, stride or offset sends the stream again. A stream number beyond
// the table is ignored.
void R_SetVertexStream(GfxGpuStateCache* cache, uint32_t stream, GpuBuffer* buffer, uint32_t stride, uint32_t offset) {
  if (stream >= R_VERTEX_STREAM_COUNT) return;
  if (cache->vertexBuffers[stream] == buffer && cache->strides[stream] == stride && cache->offsets[stream] == offset) {
    return;
  }
  cache->vertexBuffers[stream] = buffer;
  cache->strides[stream] = stride;
  cache->offsets[stream] = offset;
  Gpu_SetVertexBuffers(cache->context, stream, 1, &buffer, &stride, &offset);
}

// Two triangles need 6 indices and one 16-point patch needs 16. An unlisted topology gives 0, so
// the draw has no indices.
uint32_t R_IndexCountForPrims(uint32_t topology, uint32_t primCount) {
  switch (topology) {
    case R_TOPOLOGY_LINE_LIST: return primCount * 2;
    case R_TOPOLOGY_TRIANGLE_LIST:
    case R_TOPOLOGY_PATCH_LIST_3: return primCount * 3;
    case R_TOPOLOGY_PATCH_LIST_16: return primCount * 16;
    default: return 0;
  }
}

// R_SetPrimitiveTopology must come first, since the index count follows from the cached topology.
void R_DrawIndexedPrims(GfxGpuStateCache* cache, uint32_t primCount, uint32_t startIndex, int32_t baseVertex) {
  Gpu_DrawIndexed(cache->context, R_IndexCountForPrims(cache->topology, primCount), startIndex, baseVertex);
}

void R_DrawIndexedPrimsInstanced(GfxGpuStateCache* cache, uint32_t primCount, uint32_t startIndex, int32_t baseVertex,
                                 uint32_t instanceCount) {
  Gpu_DrawIndexedInstanced(cache->context, R_IndexCountForPrims(cache->topology, primCount), instanceCount, startIndex,
                           baseVertex, 0);
}

static bool R_MeshHoldsVertices(const GfxMeshBuffer* mesh, uint32_t vertexCount) {
  // Multiplied in 64 bits: 200,000,000 vertices of 32 bytes are 6,400,000,000 bytes, which would
  // wrap in 32 bits and seem to fit.
  return mesh->vertexBuffer && uint64_t(vertexCount) * mesh->vertexStride <= mesh->vertexCapacity;
}

// A mesh vertex carries everything in its one stream; streams 1 and 2 left by a model draw are
// emptied so that no draw of the mesh reads them.
bool R_SetMeshVertexStreams(GfxCmdBufContext context, const GfxMeshBuffer* mesh, uint32_t vertexCount) {
  GfxGpuStateCache* cache = context.cache;
  // Returns false before touching the cache or device, so the earlier streams stay bound and the
  // caller must skip its draw.
  if (!R_MeshHoldsVertices(mesh, vertexCount)) return false;
  // The initializer fills stream 0 and zeroes the rest, which is what empties the other streams.
  GpuBuffer* buffers[R_VERTEX_STREAM_COUNT] = {mesh->vertexBuffer};
  uint32_t strides[R_VERTEX_STREAM_COUNT] = {mesh->vertexStride};
  const uint32_t offsets[R_VERTEX_STREAM_COUNT] = {};
  // The arrays are compared whole, so one differing stream sends the full set again.
  if (std::memcmp(cache->vertexBuffers, buffers, sizeof(buffers)) == 0 &&
      std::memcmp(cache->strides, strides, sizeof(strides)) == 0 &&
      std::memcmp(cache->offsets, offsets, sizeof(offsets)) == 0) {
    return true;
  }
  std::memcpy(cache->vertexBuffers, buffers, sizeof(buffers));
  std::memcpy(cache->strides, strides, sizeof(strides));
  std::memcpy(cache->offsets, offsets, sizeof(offsets));
  Gpu_SetVertexBuffers(cache->context, 0, R_VERTEX_STREAM_COUNT, buffers, strides, offsets);
  return true;
}

bool R_SetMeshBuffers(GfxCmdBufContext context, const GfxMeshBuffer* mesh, uint32_t vertexCount) {
  // Tested before the index buffer is bound, so a mesh that does not fit leaves both index and
  // vertex bindings as they were.
  if (!R_MeshHoldsVertices(mesh, vertexCount)) return false;
  R_SetIndexBuffer(context.cache, mesh->indexBuffer);
  return R_SetMeshVertexStreams(context, mesh, vertexCount);
}

void R_ClearBoundTargets(GfxCmdBufContext context, uint32_t flags, const float* colour, float depth, uint8_t stencil) {
  GfxGpuStateCache* cache = context.cache;
  // Flag 4 clears the colour view and flags 1 and 2 go on to the depth-stencil clear, so 7 clears
  // everything. With a suite bound, just its first colour view is cleared.
  if ((flags & 4) && cache->boundColor) Gpu_ClearRenderTargetView(cache->context, cache->boundColor, colour);
  if ((flags & 3) && cache->boundDepth) Gpu_ClearDepthStencilView(cache->context, cache->boundDepth, flags & 3, depth, stencil);
}

// Render targets

static bool R_IsFloatFormat(uint32_t format) {
  return format == R_FORMAT_R16G16B16A16_FLOAT || format == R_FORMAT_R11G11B10_FLOAT || format == R_FORMAT_R16_FLOAT;
}

static void R_BindViews(GfxGpuStateCache* cache, uint32_t count, GpuView* const* colour, GpuView* depth) {
  Gpu_SetRenderTargets(cache->context, count, colour, depth);
  // The first colour view and the depth view are remembered for R_ClearBoundTargets, so bindings
  // made elsewhere would make it clear the wrong views.
  cache->boundColor = count ? colour[0] : nullptr;
  cache->boundDepth = depth;
}

// Chooses the views for a target but does not record its id; R_BindRenderTarget does that
// afterwards.
void R_SetRenderTargetViews(GfxCmdBufContext context, GfxRenderTargetId id) {
  GfxGpuStateCache* cache = context.cache;
  const GfxRenderTarget* target = R_GetRenderTarget(id);
  if (!target) return;
  const bool srgb = cache->srgbWanted && !R_IsFloatFormat(target->format);
  GpuView* colour = srgb ? target->srgbColorView : target->colorView;
  GpuView* depth = target->depthView;
  if (cache->renderTarget != R_RENDERTARGET_NONE) {
    const GfxRenderTarget* current = R_GetRenderTarget(static_cast<GfxRenderTargetId>(cache->renderTarget));
    // The views are compared, not the ids: srgbBound tells which colour view the current target
    // has bound. A floating-point target has the same view either way, so toggling sRGB on it
    // makes no device call.
    GpuView* currentColour = current && cache->srgbBound ? current->srgbColorView : current ? current->colorView : nullptr;
    if (current && current->depthView == depth && currentColour == colour) {
      cache->srgbBound = srgb;
      return;
    }
  }
  R_BindViews(cache, colour ? 1 : 0, &colour, depth);
  cache->srgbBound = srgb;
}

void R_UpdateRenderTargetSrgb(GfxCmdBufContext context, uint32_t stateWord0) {
  GfxGpuStateCache* cache = context.cache;
  // Suites are bound through their plain colour views, so the request is dropped while one is
  // active.
  if (cache->suite != R_SUITE_NONE) {
    cache->srgbWanted = 0;
    return;
  }
  // Bit 6 of state word 0 asks for the sRGB view. The target is bound again only when that bit
  // changes.
  const uint8_t wanted = (stateWord0 >> 6) & 1;
  if (wanted == cache->srgbWanted) return;
  cache->srgbWanted = wanted;
  if (cache->renderTarget != R_RENDERTARGET_NONE) {
    R_SetRenderTargetViews(context, static_cast<GfxRenderTargetId>(cache->renderTarget));
  }
}

// Clears the sRGB bit in the cached state words as well as the request. Otherwise R_ApplyStateBits
// would see no change for the next pass that sets the bit, and the new target would keep its plain
// view.
static void R_DropSrgbRequest(GfxCmdBufContext context) {
  if (context.cache->stateBits[0] & (1u << 6)) {
    context.cache->stateBits[0] &= ~(1u << 6);
    R_UpdateRenderTargetSrgb(context, context.cache->stateBits[0]);
  }
}

static void R_UnbindTargetImages(GfxGpuStateCache* cache, GfxRenderTargetId id) {
  const GfxRenderTarget* target = R_GetRenderTarget(id);
  if (!target) return;
  if (target->image) R_UnbindImageFromInputs(cache, target->image);
  // A target with a parent also removes the parent's image from the inputs, since the two may be
  // read and written as one texture.
  if (target->parentId != R_RENDERTARGET_NONE) {
    const GfxRenderTarget* parent = R_GetRenderTarget(static_cast<GfxRenderTargetId>(target->parentId));
    if (parent && parent->image) R_UnbindImageFromInputs(cache, parent->image);
  }
}

void R_BindRenderTarget(GfxCmdBufContext context, GfxRenderTargetId id) {
  GfxGpuStateCache* cache = context.cache;
  if (cache->renderTarget == id) return;
  // Done while the old target is still recorded, because it may have to switch that target's view.
  R_DropSrgbRequest(context);
  // No texture is read and written at once.
  R_UnbindTargetImages(cache, id);
  R_SetRenderTargetViews(context, id);
  // Stored after the views are set: R_SetRenderTargetViews compares against the previous target
  // through this field.
  cache->renderTarget = id;
  cache->suite = R_SUITE_NONE;
  R_CodeStateNoteTargetBound(context.state);
}

// A suite that does not exist or whose ids are all empty has no targets.
bool R_SuiteHasTargets(const GfxCodeState* state, uint32_t suite) {
  const uint16_t* ids = R_CodeStateGetSuite(state, suite);
  if (!ids) return false;
  for (int k = 0; k < R_SUITE_SIZE; k++) {
    if (ids[k] != R_RENDERTARGET_NONE) return true;
  }
  return false;
}

void R_BindRenderTargetSuite(GfxCmdBufContext context, uint32_t suite) {
  GfxGpuStateCache* cache = context.cache;
  // Fetched before the comparison, so that a forced rebind also overrides the early return for an
  // unchanged suite.
  const bool forced = R_CodeStateTakeSuiteRebind(context.state);
  const uint16_t* ids = R_CodeStateGetSuite(context.state, suite);
  // The number alone is not enough: two views fill the same suite with different targets.
  if (cache->suite == suite && !forced) {
    bool same = true;
    for (int k = 0; k < R_SUITE_SIZE; k++) {
      // A missing suite compares as a row of empty ids, the same form in which the loop below
      // records it.
      same = same && cache->suiteIds[k] == (ids ? uint32_t{ids[k]} : uint32_t{R_RENDERTARGET_NONE});
    }
    if (same) return;
  }
  R_DropSrgbRequest(context);
  GpuView* colour[R_SUITE_SIZE] = {};
  GpuView* depth = nullptr;
  int last = -1;
  for (int k = 0; k < R_SUITE_SIZE; k++) {
    const uint32_t id = ids ? uint32_t{ids[k]} : uint32_t{R_RENDERTARGET_NONE};
    cache->suiteIds[k] = id;
    if (id == R_RENDERTARGET_NONE) continue;
    R_UnbindTargetImages(cache, static_cast<GfxRenderTargetId>(id));
    const GfxRenderTarget* target = R_GetRenderTarget(static_cast<GfxRenderTargetId>(id));
    if (!target) continue;
    colour[k] = target->colorView;
    // One depth view serves the whole suite: the first target that has one supplies it.
    if (!depth) depth = target->depthView;
    // The view count runs to the last filled slot, so targets in slots 0 and 2 bind three views
    // with a null one between them.
    last = k;
  }
  cache->srgbBound = 0;
  R_BindViews(cache, static_cast<uint32_t>(last + 1), colour, depth);
  // With no single target recorded, the next R_BindRenderTarget is not skipped, even for a target
  // that is part of this suite.
  cache->renderTarget = R_RENDERTARGET_NONE;
  cache->suite = suite;
  R_CodeStateNoteTargetBound(context.state);
}

// Sends the unbind without checking what was bound, and leaves the sRGB request and the code state
// as they are.
void R_UnbindRenderTargets(GfxCmdBufContext context) {
  context.cache->renderTarget = R_RENDERTARGET_NONE;
  context.cache->suite = R_SUITE_NONE;
  R_BindViews(context.cache, 0, nullptr, nullptr);
}

void R_UnbindRenderTargetIfCurrent(GfxCmdBufContext context, GfxRenderTargetId id) {
  GfxGpuStateCache* cache = context.cache;
  // A target bound as part of a suite does not match here, because binding a suite leaves no
  // single target recorded.
  if (cache->renderTarget != id) return;
  R_DropSrgbRequest(context);
  // With nothing bound, the code state gets a zero target size in place of the old target's.
  R_CodeStateSetTargetSize(context.state, false, 0, 0, 1.0f);
  R_BindViews(cache, 0, nullptr, nullptr);
  cache->renderTarget = R_RENDERTARGET_NONE;
  cache->suite = R_SUITE_NONE;
  R_CodeStateNoteTargetBound(context.state);
}

// Ids whose passes draw into the whole target.
static bool R_IsFullTarget(uint32_t id) {
  return (id >= 9 && id <= 10) || (id >= 23 && id <= 24) || (id >= 29 && id <= 55) || (id >= 65 && id <= 67) ||
         (id >= 69 && id <= 77) || (id >= 82 && id <= 106);
}

void R_SetRenderTargetSize(GfxCodeState* state, GfxRenderTargetId id) {
  uint16_t width = 0, height = 0;
  R_GetRenderTargetSize(id, &width, &height);
  R_CodeStateSetTargetSize(state, R_IsFullTarget(id), width, height, 1.0f);
}

// Textures and samplers

template <int N>
static void R_SetSlot(GfxGpuStateCache* cache, const GfxImageResource* (&slots)[N], int range, int slot,
                      const GfxImageResource* image) {
  // Slots outside the array are ignored, and an unchanged slot is not marked, so repeated requests
  // cost no device call. N comes from the array itself.
  if (slot < 0 || slot >= N || slots[slot] == image) return;
  slots[slot] = image;
  R_MarkRange(cache, range, slot);
}

// The sampler counterpart of R_SetSlot, comparing sampler bytes; the byte becomes a device object
// at the flush.
template <int N>
static void R_SetSamplerSlot(GfxGpuStateCache* cache, uint8_t (&slots)[N], int range, int slot, uint8_t sampler) {
  if (slot < 0 || slot >= N || slots[slot] == sampler) return;
  slots[slot] = sampler;
  R_MarkRange(cache, range, slot);
}

// Records the image; the context sees it at the next R_FlushShaderResources, so that call must
// come before the draw.
void R_SetVertexImage(GfxGpuStateCache* c, int slot, const GfxImageResource* image) {
  R_SetSlot(c, c->vertexImages, R_RANGE_VERTEX_IMAGES, slot, image);
}
void R_SetDomainImage(GfxGpuStateCache* c, int slot, const GfxImageResource* image) {
  R_SetSlot(c, c->domainImages, R_RANGE_DOMAIN_IMAGES, slot, image);
}
// An image without a shader view binds nothing: it is kept as none.
void R_SetPixelImage(GfxGpuStateCache* c, int slot, const GfxImageResource* image) {
  R_SetSlot(c, c->pixelImages, R_RANGE_PIXEL_IMAGES, slot, image && image->shaderView ? image : nullptr);
}
void R_SetVertexSampler(GfxGpuStateCache* c, int slot, uint8_t sampler) {
  R_SetSamplerSlot(c, c->vertexSamplers, R_RANGE_VERTEX_SAMPLERS, slot, sampler);
}
void R_SetDomainSampler(GfxGpuStateCache* c, int slot, uint8_t sampler) {
  R_SetSamplerSlot(c, c->domainSamplers, R_RANGE_DOMAIN_SAMPLERS, slot, sampler);
}
void R_SetPixelSampler(GfxGpuStateCache* c, int slot, uint8_t sampler) {
  R_SetSamplerSlot(c, c->pixelSamplers, R_RANGE_PIXEL_SAMPLERS, slot, sampler);
}

static GpuView* R_ImageView(const GfxImageResource* image) { return image ? image->shaderView : nullptr; }

// Sends each dirty range in one call and empties it, so a second flush without changes makes no
// device call.
void R_FlushShaderResources(GfxGpuStateCache* cache) {
  static const GpuShaderStage kStages[3] = {GPU_STAGE_VERTEX, GPU_STAGE_DOMAIN, GPU_STAGE_PIXEL};
  const uint8_t* samplerSlots[3] = {cache->vertexSamplers, cache->domainSamplers, cache->pixelSamplers};
  const GfxImageResource* const* imageSlots[3] = {cache->vertexImages, cache->domainImages, cache->pixelImages};
  for (int range = 0; range < R_RANGE_COUNT; range++) {
    const int low = cache->dirty[range][0], high = cache->dirty[range][1];
    if (high < low) continue;
    // Range 4 gives 4 % 3 = 1, the domain stage, and since it is not below R_RANGE_VERTEX_IMAGES
    // it holds images.
    const int stage = range % 3;
    const uint32_t count = static_cast<uint32_t>(high - low + 1);
    if (range < R_RANGE_VERTEX_IMAGES) {
      GpuState* samplers[R_SAMPLER_SLOT_COUNT];
      // The whole span is sent, unchanged slots included: changes in slots 2 and 5 send four
      // samplers starting at slot 2.
      for (int i = low; i <= high; i++) samplers[i - low] = R_GetSamplerStateObject(samplerSlots[stage][i]);
      Gpu_SetSamplers(cache->context, kStages[stage], static_cast<uint32_t>(low), count, samplers);
    } else {
      // The array is sized by the vertex stage but serves all three stages, so the domain and
      // pixel slot counts must not exceed it.
      GpuView* views[R_VERTEX_IMAGE_SLOT_COUNT];
      for (int i = low; i <= high; i++) views[i - low] = R_ImageView(imageSlots[stage][i]);
      Gpu_SetShaderResources(cache->context, kStages[stage], static_cast<uint32_t>(low), count, views);
    }
    R_EmptyRange(cache, range);
  }
}

template <int N>
static void R_ClearSlots(GfxGpuStateCache* cache, const GfxImageResource* (&slots)[N], int range) {
  for (int i = 0; i < N; i++) {
    // Empty slots are not marked, which keeps the span to be sent small.
    if (slots[i]) {
      slots[i] = nullptr;
      R_MarkRange(cache, range, i);
    }
  }
}

void R_ClearVertexImages(GfxGpuStateCache* c) { R_ClearSlots(c, c->vertexImages, R_RANGE_VERTEX_IMAGES); }
void R_ClearDomainImages(GfxGpuStateCache* c) { R_ClearSlots(c, c->domainImages, R_RANGE_DOMAIN_IMAGES); }
void R_ClearPixelImages(GfxGpuStateCache* c) { R_ClearSlots(c, c->pixelImages, R_RANGE_PIXEL_IMAGES); }

// Unbinds at once instead of waiting for a flush. If the slot also lies in a dirty range, the
// flush repeats the null binding, which changes nothing.
void R_UnbindDomainImageNow(GfxGpuStateCache* cache, int slot) {
  if (slot < 0 || slot >= R_DOMAIN_IMAGE_SLOT_COUNT || !cache->domainImages[slot]) return;
  cache->domainImages[slot] = nullptr;
  GpuView* none = nullptr;
  Gpu_SetShaderResources(cache->context, GPU_STAGE_DOMAIN, static_cast<uint32_t>(slot), 1, &none);
}

void R_UnbindImageFromInputs(GfxGpuStateCache* cache, const GfxImageResource* image) {
  if (!image) return;
  struct {
    const GfxImageResource** slots;
    int count;
    GpuShaderStage stage;
  } stages[3] = {{cache->vertexImages, R_VERTEX_IMAGE_SLOT_COUNT, GPU_STAGE_VERTEX},
                 {cache->domainImages, R_DOMAIN_IMAGE_SLOT_COUNT, GPU_STAGE_DOMAIN},
                 {cache->pixelImages, R_PIXEL_IMAGE_SLOT_COUNT, GPU_STAGE_PIXEL}};
  for (const auto& s : stages) {
    for (int i = 0; i < s.count; i++) {
      // The search does not stop at the first match, because one image can be bound in several
      // slots and stages.
      if (s.slots[i] != image) continue;
      s.slots[i] = nullptr;
      GpuView* none = nullptr;
      Gpu_SetShaderResources(cache->context, s.stage, static_cast<uint32_t>(i), 1, &none);
    }
  }
  // A slot may already hold another image in the cache while the context still has this one, its
  // change not yet sent. Flushing sends such changes, so the image is off the device's inputs too.
  R_FlushShaderResources(cache);
}

// Viewport and scissor

static void R_SendViewport(GfxGpuStateCache* cache) {
  const GfxViewportRect& r = cache->viewport;
  GpuViewport v = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                   static_cast<float>(r.height), cache->minDepth, cache->maxDepth};
  Gpu_SetViewports(cache->context, 1, &v);
}

void R_SetDepthRange(GfxGpuStateCache* cache, int32_t mode) {
  cache->depthRangeMode = mode;
  switch (mode) {
    case 0: cache->minDepth = 0.0f; cache->maxDepth = kDepthRangeSplit; break;
    case 1: cache->minDepth = kDepthRangeSplit; cache->maxDepth = 1.0f; break;
    // Modes 2 and 3 collapse the range to a single value, putting everything drawn at the far end
    // (1) or the near end (0).
    case 2: cache->minDepth = 1.0f; cache->maxDepth = 1.0f; break;
    case 3: cache->minDepth = 0.0f; cache->maxDepth = 0.0f; break;
    default: cache->minDepth = 0.0f; cache->maxDepth = 1.0f; break;
  }
  // Sent without comparison, even when the mode is the current one.
  R_SendViewport(cache);
}

void R_ApplyViewport(GfxGpuStateCache* cache, const GfxViewportRect* rect) {
  if (memcmp(&cache->viewport, rect, sizeof(*rect)) == 0) return;
  cache->viewport = *rect;
  R_SendViewport(cache);
}

static void R_SendScissor(GfxGpuStateCache* cache, int32_t x, int32_t y, int32_t right, int32_t bottom) {
  GpuRect r = {x, y, right, bottom};
  Gpu_SetScissorRects(cache->context, 1, &r);
  // The device takes edges while the cache keeps a size: x 10 and right 110 are stored as width
  // 100. Later comparisons are against this form.
  cache->scissor = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(right - x),
                    static_cast<uint16_t>(bottom - y)};
}

void R_SetScissor(GfxGpuStateCache* cache, const GfxScissor* rect) {
  // The unsigned fields are read as signed 16-bit values, so 0xFFFF means -1.
  const int16_t x = static_cast<int16_t>(rect->x), y = static_cast<int16_t>(rect->y);
  const int16_t w = static_cast<int16_t>(rect->width), h = static_cast<int16_t>(rect->height);
  const GfxViewportRect& vp = cache->viewport;
  // In a 1280 x 720 viewport at 0, 0, a scissor at 100, 50 of 200 x 100 ends at 300, 150 and is
  // used; one 1300 wide is replaced by the viewport rectangle.
  if (x + w <= vp.x + vp.width && y + h <= vp.y + vp.height) {
    if (memcmp(&cache->scissor, rect, sizeof(*rect)) == 0) return;
    R_SendScissor(cache, x, y, x + w, y + h);
    return;
  }
  // Wider or taller than the viewport: the viewport itself.
  R_SendScissor(cache, vp.x, vp.y, vp.x + vp.width, vp.y + vp.height);
}

void R_ResetScissor(GfxGpuStateCache* cache) {
  const GfxScissor none = {0, 0, kScissorNone, kScissorNone};
  if (memcmp(&cache->scissor, &none, sizeof(none)) == 0) return;
  R_SendScissor(cache, 0, 0, kScissorNone, kScissorNone);
}

void R_SetViewportAndScissor(GfxGpuStateCache* cache, const GfxViewportRect* viewport, const GfxScissor* scissor) {
  // The viewport must be stored first, because R_SetScissor tests the new rectangle against the
  // cached viewport.
  cache->viewport = *viewport;
  R_SendViewport(cache);
  R_SetScissor(cache, scissor);
}

void R_UpdateViewportIfDirty(GfxCmdBufContext context) {
  GfxCodeState* state = context.state;
  // The view is switched before the flag is read, so a viewport change marked by the switch is
  // handled in this same call.
  if (state->viewMode != GFX_VIEW_MODE_3D) R_Set3DView(state);
  if (!(state->flags & GFX_CODE_FLAG_VIEWPORT_DIRTY)) return;
  const GfxViewport vp = R_ComputeViewport(state);
  const GfxViewportRect rect = {static_cast<int16_t>(vp.x), static_cast<int16_t>(vp.y),
                                static_cast<int16_t>(vp.width), static_cast<int16_t>(vp.height)};
  R_ApplyViewport(context.cache, &rect);
  // Updated even when R_ApplyViewport found the rectangle unchanged, because the shader constants
  // are kept apart from the device's viewport.
  R_SetViewportConstants(state, &vp);
}

void R_UpdateViewportAndScissor(GfxCmdBufContext context, const GfxScissor* scissor) {
  R_UpdateViewportIfDirty(context);
  R_SetScissor(context.cache, scissor);
}

// Runs a drawing callback with its own code state. The flags of 0 make the cache start from the
// immediate state and copy its result back afterwards, so the callback must make its bindings
// through the cache it is given.
void R_DrawWithCodeState(GfxCodeStateDrawFn callback, const void* arg, GfxCodeState* state,
                         const GfxViewParms* view, const float* shadowEyeOrigin, int32_t viewTime,
                         GfxGpuStateCache* cache) {
  R_SetupCodeStateForView(state, view, shadowEyeOrigin, viewTime);
  R_AcquireGpuState(0, cache);
  callback(arg, {state, cache});
  R_ReleaseGpuState(0, cache);
}

void R_SetViewportAndScissorIfChanged(GfxGpuStateCache* cache, const GfxViewportRect* viewport,
                                      const GfxScissor* scissor) {
  if (memcmp(&cache->viewport, viewport, sizeof(*viewport)) == 0 &&
      memcmp(&cache->scissor, scissor, sizeof(*scissor)) == 0) {
    return;
  }
  R_SetViewportAndScissor(cache, viewport, scissor);
}

// Fixed-function state

static GfxFixedStateLookup s_fixedLookup;

void R_SetFixedStateLookupForTest(const GfxFixedStateLookup* lookup) { s_fixedLookup = lookup ? *lookup : GfxFixedStateLookup{}; }

// Finds which groups of state bits differ from the last words applied and rebinds just those
// objects. The entry supplies the object indices, so it has to belong to the same pass as the
// words.
void R_ApplyStateBits(GfxCmdBufContext context, const uint32_t* words, const uint8_t* entry) {
  GfxGpuStateCache* cache = context.cache;
  // This points into the cache and is no copy, so the new words may be stored only after the last
  // comparison.
  const uint32_t* old = cache->stateBits;
  if ((words[0] ^ old[0]) & (1u << 6)) R_UpdateRenderTargetSrgb(context, words[0]);
  if (((words[0] ^ old[0]) & 0x38u) || ((words[1] ^ old[1]) & 0x30u)) {
    // The low five bits select the rasterizer object, giving 0 to 31.
    const uint8_t index = entry[R_STATE_ENTRY_RASTERIZER] & 0x1F;
    cache->rasterizer = s_fixedLookup.rasterizer ? s_fixedLookup.rasterizer(index) : R_GetRasterizerStateObject(index);
    Gpu_SetRasterizerState(cache->context, cache->rasterizer);
  }
  const uint8_t set = entry[R_STATE_ENTRY_SET];
  if (((words[1] ^ old[1]) & ~0x30u) || ((words[2] ^ old[2]) & 0xFFFFFFu) ||
      (cache->fixedUnknown & R_FIXED_STATE_DEPTH_STENCIL)) {
    // The override mode is read inside this block alone, so a new mode takes effect when the words
    // differ or R_ForgetFixedState has marked the depth-stencil state.
    int mode = R_CodeStateGetDepthStencilOverride(context.state);
    // With bit 0 of word 1 set, mode 0 reads the entry byte at offset 5 and mode 1 the one at
    // offset 6; other modes keep their own offset.
    if ((words[1] & 1) && (mode == 0 || mode == 1)) mode += 5;
    const uint8_t index = entry[R_STATE_ENTRY_DEPTH_STENCIL + mode];
    GpuState* object = s_fixedLookup.depthStencil ? s_fixedLookup.depthStencil(set, index)
                                                  : R_GetDepthStencilSetObject(set, index);
    const uint32_t ref = (words[2] >> 16) & 0xFF;
    // Different bits can lead to the same object, so the object and the reference are compared
    // before the device call. The reference is bits 16 to 23 of word 2: 0x00120000 gives 0x12.
    if (object != cache->depthStencil || ref != cache->stencilRef) {
      cache->depthStencil = object;
      cache->stencilRef = ref;
      Gpu_SetDepthStencilState(cache->context, object, ref);
    }
  }
  // Bits 11, 23 and 28 to 31 are left out, so a difference there alone does not rebind the blend
  // object.
  constexpr uint32_t kBlendBits = 0x0F7FF7FFu;
  if ((((words[3] ^ old[3]) | (words[4] ^ old[4]) | (words[5] ^ old[5])) & kBlendBits) ||
      (cache->fixedUnknown & R_FIXED_STATE_BLEND)) {
    const uint8_t index = entry[R_STATE_ENTRY_BLEND];
    cache->blend = s_fixedLookup.blend ? s_fixedLookup.blend(set, index) : R_GetBlendSetObject(set, index);
    Gpu_SetBlendState(cache->context, cache->blend, cache->blendFactor, cache->sampleMask);
  }
  memcpy(cache->stateBits, words, sizeof(cache->stateBits));
  // Any group marked as unknown was rebound or compared above, so the marks are used up.
  cache->fixedUnknown = 0;
}

// The marks add up until the next R_ApplyStateBits, which then handles those groups even if the
// state words are unchanged.
void R_ForgetFixedState(GfxGpuStateCache* cache, uint8_t which) { cache->fixedUnknown |= which; }

// Depth-stencil objects

GfxDepthStencilDesc R_DecodeDepthStencilBits(uint32_t bits, uint32_t masks) {
  // Depth function index to comparison: always, greater, equal, greater-equal, less,
  // less-equal, and always twice (6 turns the test off).
  static const uint8_t kDepthFunc[8] = {8, 5, 3, 7, 2, 4, 8, 8};
  constexpr uint32_t kDepthOff = 6;
  GfxDepthStencilDesc d = {};
  // For bits 0x9 the index is 4, giving comparison 2 (less), with the test on and depth writes
  // enabled by bit 0.
  const uint32_t func = (bits >> 1) & 7;
  d.depthEnable = func != kDepthOff;
  d.depthWriteAll = bits & 1;
  d.depthFunc = kDepthFunc[func];
  // Either of bits 6 and 7 turns on the stencil test, which is one switch for both faces.
  d.stencilEnable = (bits & 0xC0) != 0;
  d.stencilReadMask = static_cast<uint8_t>(masks & 0xFF);
  d.stencilWriteMask = static_cast<uint8_t>((masks >> 8) & 0xFF);
  // Four 3-bit fields per face, in bits 8 to 19 for the front and 20 to 31 for the back. Adding 1
  // moves 0..7 to the 1..8 that the device's enumerations use.
  auto face = [bits](int shift) {
    return GfxStencilFace{static_cast<uint8_t>(((bits >> (shift + 3)) & 7) + 1),
                          static_cast<uint8_t>(((bits >> (shift + 6)) & 7) + 1),
                          static_cast<uint8_t>(((bits >> shift) & 7) + 1),
                          static_cast<uint8_t>(((bits >> (shift + 9)) & 7) + 1)};
  };
  d.front = face(8);
  d.back = face(20);
  return d;
}

GpuState* R_CreateDepthStencilStateFromBits(uint32_t bits, uint32_t masks) {
  GpuStateDesc desc = {};
  desc.kind = GPU_STATE_DEPTH_STENCIL;
  const GfxDepthStencilDesc d = R_DecodeDepthStencilBits(bits, masks);
  // The description travels as raw bytes, so it must fit in desc.bytes and keep the layout the
  // device code reads.
  memcpy(desc.bytes, &d, sizeof(d));
  return Gpu_CreateState(&desc);
}

// Fixed constant buffers

void R_CreateFixedConstantBuffers() {
  // Dynamic because R_UploadConstants maps them for writing on each upload.
  s_sc.smallConstants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, kSmallConstantBytes, nullptr);
  s_sc.largeConstants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, kLargeConstantBytes, nullptr);
}

void R_ReleaseFixedConstantBuffers() {
  // Copes with buffers that were not created, and with a second call, since the pointers are
  // cleared at the end.
  for (GpuBuffer* buffer : {s_sc.largeConstants, s_sc.smallConstants}) {
    if (!buffer) continue;
    // Forgotten before the release, while the pointer still identifies the buffer.
    R_ForgetReleasedBuffer(buffer);
    Gpu_ReleaseBuffer(buffer);
  }
  s_sc.smallConstants = s_sc.largeConstants = nullptr;
}

// Binds the buffer if needed and then replaces its whole contents. The data must hold at least the
// given number of bytes.
static void R_UploadConstants(GfxGpuStateCache* cache, GpuBuffer* buffer, const void* data, uint32_t bytes) {
  if (!buffer) return;
  // Vertex slot 0 is the per-primitive arguments' slot too: the context's own record of it says
  // what is bound, so that neither binding is skipped for the other's buffer.
  if (cache->bind.argBuffers[0] != buffer) {
    cache->bind.argBuffers[0] = buffer;
    cache->bind.argBufferBytes[0] = bytes;
    Gpu_SetConstantBuffers(cache->context, GPU_STAGE_VERTEX, 0, 1, &buffer);
  }
  GpuMapped mapped;
  // The binding above stays valid because a discarding map renews the contents and not the buffer
  // object. If mapping fails, nothing is copied.
  if (!Gpu_MapBuffer(cache->context, buffer, GPU_MAP_WRITE_DISCARD, &mapped)) return;
  memcpy(mapped.data, data, bytes);
  Gpu_UnmapBuffer(cache->context, buffer);
}

// Reads exactly 80 bytes from data, five registers of four floats; the large variant reads 128,
// eight registers.
void R_UploadConstantsSmall(GfxGpuStateCache* cache, const void* data) {
  R_UploadConstants(cache, s_sc.smallConstants, data, kSmallConstantBytes);
}
void R_UploadConstantsLarge(GfxGpuStateCache* cache, const void* data) {
  R_UploadConstants(cache, s_sc.largeConstants, data, kLargeConstantBytes);
}
GpuBuffer* R_GetFixedConstantBuffer(bool large) { return large ? s_sc.largeConstants : s_sc.smallConstants; }

// The GPU-state lock

// After a hand-over the context's real bindings are unknown: every slot is issued again.
void R_ForgetPixelShaderResources(GfxGpuStateCache* cache) {
  // Changes the cache alone. Null would not do as the marker, since a request for no image would
  // then be skipped while an old one is still bound.
  for (const GfxImageResource*& image : cache->pixelImages) image = &kUnknownImage;
}

static void R_InvalidateBindings(GfxGpuStateCache* cache) {
  memset(cache->vertexSamplers, kUnknownSampler, sizeof(cache->vertexSamplers));
  memset(cache->domainSamplers, kUnknownSampler, sizeof(cache->domainSamplers));
  memset(cache->pixelSamplers, kUnknownSampler, sizeof(cache->pixelSamplers));
  for (const GfxImageResource*& image : cache->vertexImages) image = &kUnknownImage;
  for (const GfxImageResource*& image : cache->domainImages) image = &kUnknownImage;
  R_ForgetPixelShaderResources(cache);
  R_InvalidateShaderBindState(&cache->bind);
}

// Prepares a cache for drawing. A cache without its own context takes the device lock and holds it
// until R_ReleaseGpuState, which must get the same flags and cache.
void R_AcquireGpuState(uint8_t sourceFlags, GfxGpuStateCache* cache) {
  GfxGpuStateCache* global = &s_sc.immediate;
  if (!cache->context) R_LockDevice();
  if (!(sourceFlags & R_GPU_STATE_FRESH)) {
    if (cache != global) {
      GpuCommandBuffer* context = cache->context;
      *cache = *global;
      // The copy brings over the immediate state but must not bring its context, or commands would
      // go to the wrong one.
      cache->context = context;
    }
  } else {
    R_ResetGpuStateCache(cache);
  }
  // Done on both paths, so the first image, sampler and shader argument bindings afterwards are
  // sent whatever the cache held.
  R_InvalidateBindings(cache);
}

void R_ReleaseGpuState(uint8_t sourceFlags, GfxGpuStateCache* cache) {
  GfxGpuStateCache* global = &s_sc.immediate;
  if (!(sourceFlags & R_GPU_STATE_FRESH)) {
    if (cache != global) {
      GpuCommandBuffer* context = global->context;
      *global = *cache;
      // Copies the final state back so the immediate cache carries on from it, again keeping its
      // own context.
      global->context = context;
    }
  } else {
    // A fresh cache is not copied back; its buffers and images are unbound instead, so they do not
    // linger on its context.
    R_ResetShaderBindings(cache);
  }
  // Unlocking comes last because the steps above still use the shared cache and the device.
  if (!cache->context) R_UnlockDevice();
}

void R_ReleaseVertexStreamBindings() {
  // Without the mutex there is no device lock to take, so nothing is unbound.
  if (!R_HasDeviceMutex()) return;
  R_LockDevice();
  R_UnbindVertexBuffers(&s_sc.immediate);
  R_UnlockDevice();
}

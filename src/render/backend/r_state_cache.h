#pragma once
// The GPU state cache of one device context: what is bound on it, so that redundant calls are
// never issued, with the texture and sampler ranges that go out in as few calls as possible;
// render-target binding, viewport and scissor, and the small draw and clear entry points.

#include <cstdint>

#include "platform/gpu_device.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_shader_bind_state.h"

struct GfxCodeState;

constexpr int R_VERTEX_STREAM_COUNT = 3;
constexpr int R_SAMPLER_SLOT_COUNT = 16;
constexpr int R_VERTEX_IMAGE_SLOT_COUNT = 128;
constexpr int R_DOMAIN_IMAGE_SLOT_COUNT = 128;
constexpr int R_PIXEL_IMAGE_SLOT_COUNT = 64;
constexpr uint32_t R_SUITE_NONE = 8;  // a single target is bound
constexpr int R_SUITE_SIZE = 3;

// Topologies as the device numbers them.
constexpr uint32_t R_TOPOLOGY_POINT_LIST = 1;
constexpr uint32_t R_TOPOLOGY_LINE_LIST = 2;
constexpr uint32_t R_TOPOLOGY_TRIANGLE_LIST = 4;
constexpr uint32_t R_TOPOLOGY_PATCH_LIST_3 = 35;
constexpr uint32_t R_TOPOLOGY_PATCH_LIST_16 = 48;

// Dirty ranges, in the order they are flushed.
enum GfxDirtyRange : int {
  R_RANGE_VERTEX_SAMPLERS,
  R_RANGE_DOMAIN_SAMPLERS,
  R_RANGE_PIXEL_SAMPLERS,
  R_RANGE_VERTEX_IMAGES,
  R_RANGE_DOMAIN_IMAGES,
  R_RANGE_PIXEL_IMAGES,
  R_RANGE_COUNT,
};

struct GfxScissor {
  uint16_t x, y, width, height;
};
struct GfxViewportRect {
  int16_t x, y, width, height;
};

struct GfxGpuStateCache {
  GpuCommandBuffer* context;  // null: the immediate context
  GpuBuffer* indexBuffer;
  GpuFormat indexFormat;  // with the buffer: one buffer can be bound with either index size
  int32_t vertexFormat;
  uint32_t topology;
  uint32_t strides[R_VERTEX_STREAM_COUNT];
  GpuBuffer* vertexBuffers[R_VERTEX_STREAM_COUNT];
  uint32_t offsets[R_VERTEX_STREAM_COUNT];
  GpuInputLayout* inputLayout;
  uint8_t vertexSamplers[R_SAMPLER_SLOT_COUNT];
  uint8_t domainSamplers[R_SAMPLER_SLOT_COUNT];
  uint8_t pixelSamplers[R_SAMPLER_SLOT_COUNT];
  const GfxImageResource* vertexImages[R_VERTEX_IMAGE_SLOT_COUNT];
  const GfxImageResource* domainImages[R_DOMAIN_IMAGE_SLOT_COUNT];
  const GfxImageResource* pixelImages[R_PIXEL_IMAGE_SLOT_COUNT];
  int32_t dirty[R_RANGE_COUNT][2];  // [lowest, highest]; empty is (capacity, -1)
  int32_t depthRangeMode;
  float maxDepth, minDepth;
  uint32_t stateBits[6];
  GpuShader* shaders[GPU_STAGE_COUNT];
  GfxScissor scissor;
  GfxViewportRect viewport;
  uint32_t renderTarget;  // R_RENDERTARGET_NONE: none
  uint32_t suite;         // R_SUITE_NONE: a single target
  uint32_t suiteIds[R_SUITE_SIZE];
  uint32_t stencilRef;
  float blendFactor[4];
  uint32_t sampleMask;
  GpuState* rasterizer;
  GpuState* blend;
  GpuState* depthStencil;
  uint8_t fixedUnknown;  // R_FIXED_STATE_*: objects set past the state words
  uint8_t srgbWanted;
  uint8_t srgbBound;
  GpuView* boundColor;  // what the last target binding put on the context
  GpuView* boundDepth;
  uint8_t passWorldTextureFlags;  // R_WORLD_TEXTURE_* of the bound pass
  GfxShaderBindState bind;  // the material, pass and argument registers
  uint32_t surfaceList;     // the view surface list last drawn (R_DrawViewSurfaceList)
};

// The pair every drawing routine takes.
struct GfxCmdBufContext {
  GfxCodeState* state;
  GfxGpuStateCache* cache;
};

// What target binding tells the code state (its view mode, viewport and suites live there).
void R_CodeStateNoteTargetBound(GfxCodeState* state);
bool R_CodeStateTakeSuiteRebind(GfxCodeState* state);
const uint16_t* R_CodeStateGetSuite(const GfxCodeState* state, uint32_t suite);
void R_CodeStateSetTargetSize(GfxCodeState* state, bool fullTarget, uint16_t width, uint16_t height, float scale);
int R_CodeStateGetDepthStencilOverride(const GfxCodeState* state);
// The sampler-state object of a sampler byte.
GpuState* R_GetSamplerStateObject(uint8_t sampler);
// The fixed-function state objects: the 32 rasterizer states, and the depth-stencil and blend
// objects of a material's state-object set.
GpuState* R_GetRasterizerStateObject(uint8_t index);
GpuState* R_GetDepthStencilSetObject(uint8_t set, uint8_t index);
GpuState* R_GetBlendSetObject(uint8_t set, uint8_t index);
// Tests: the three lookups through other functions (null: the usual ones).
struct GfxFixedStateLookup {
  GpuState* (*rasterizer)(uint8_t index);
  GpuState* (*depthStencil)(uint8_t set, uint8_t index);
  GpuState* (*blend)(uint8_t set, uint8_t index);
};
void R_SetFixedStateLookupForTest(const GfxFixedStateLookup* lookup);

// A pass's material state entry: its six state words, the state-object set, per depth-stencil
// override mode a depth-stencil object index, the blend and the rasterizer object index.
constexpr int R_STATE_ENTRY_SIZE = 40;
constexpr int R_STATE_ENTRY_SET = 24;
constexpr int R_STATE_ENTRY_DEPTH_STENCIL = 26;
constexpr int R_STATE_ENTRY_BLEND = 36;
constexpr int R_STATE_ENTRY_RASTERIZER = 37;
// Sets the objects whose words changed, or which were forgotten, then caches the words.
void R_ApplyStateBits(GfxCmdBufContext context, const uint32_t* words, const uint8_t* entry);
// A drawer that sets a blend or depth-stencil object of its own, outside any state entry: the
// cached words no longer tell what the context has, so the next words select their object
// whatever they are. No value of the cached words could say so: any may be the next entry's.
constexpr uint8_t R_FIXED_STATE_DEPTH_STENCIL = 0x1;
constexpr uint8_t R_FIXED_STATE_BLEND = 0x2;
void R_ForgetFixedState(GfxGpuStateCache* cache, uint8_t which);

// A depth-stencil object's description, in the device's numbering: comparisons 1 (never) to 8
// (always), stencil operations 1 (keep) to 8 (decrement).
struct GfxStencilFace {
  uint8_t failOp, depthFailOp, passOp, func;
};
struct GfxDepthStencilDesc {
  uint8_t depthEnable;
  uint8_t depthWriteAll;
  uint8_t depthFunc;
  uint8_t stencilEnable;
  uint8_t stencilReadMask, stencilWriteMask;
  GfxStencilFace front, back;
};
static_assert(sizeof(GfxDepthStencilDesc) <= sizeof(GpuStateDesc::bytes));
// The description a depth-stencil word gives (masks: read mask in the low byte, write mask in
// the next).
GfxDepthStencilDesc R_DecodeDepthStencilBits(uint32_t bits, uint32_t masks);
GpuState* R_CreateDepthStencilStateFromBits(uint32_t bits, uint32_t masks);

// The immediate context's cache: the real state of the immediate context.
GfxGpuStateCache* R_GetImmediateStateCache();

void R_ResetGpuStateCache(GfxGpuStateCache* cache);
void R_ResetFixedState(GfxGpuStateCache* cache);
void R_ResetShaderBindings(GfxGpuStateCache* cache);
void R_UnbindVertexBuffers(GfxGpuStateCache* cache);
// Unbinds every constant buffer of a material's passes (slots 0 to 3) the context has bound.
void R_UnbindMaterialConstantBuffers(GfxGpuStateCache* cache);
// A buffer about to be released: the immediate context's cache no longer holds it bound.
void R_ForgetReleasedBuffer(const GpuBuffer* buffer);
void R_SetPrimitiveTopology(GfxGpuStateCache* cache, uint32_t topology);
// 16-bit indices, the form every mesh has; the second takes GPU_FORMAT_R16_UINT or R32_UINT.
void R_SetIndexBuffer(GfxGpuStateCache* cache, GpuBuffer* buffer);
void R_SetIndexBufferFormat(GfxGpuStateCache* cache, GpuBuffer* buffer, GpuFormat format);
void R_SetVertexStream(GfxGpuStateCache* cache, uint32_t stream, GpuBuffer* buffer, uint32_t stride, uint32_t offset);
// The index count of a primitive count under the cached topology (0 for a topology it cannot say).
uint32_t R_IndexCountForPrims(uint32_t topology, uint32_t primCount);
void R_DrawIndexedPrims(GfxGpuStateCache* cache, uint32_t primCount, uint32_t startIndex, int32_t baseVertex);
// The same for instanceCount instances from instance 0.
void R_DrawIndexedPrimsInstanced(GfxGpuStateCache* cache, uint32_t primCount, uint32_t startIndex, int32_t baseVertex,
                                 uint32_t instanceCount);
struct GfxMeshBuffer;
// The mesh's 16-bit index buffer unless bound, then its vertex streams. False, and nothing
// bound, when the mesh's vertex stream cannot hold vertexCount vertices.
bool R_SetMeshBuffers(GfxCmdBufContext context, const GfxMeshBuffer* mesh, uint32_t vertexCount);
// The mesh's one vertex stream as stream 0 and the other streams empty; the same test.
bool R_SetMeshVertexStreams(GfxCmdBufContext context, const GfxMeshBuffer* mesh, uint32_t vertexCount);
void R_ClearBoundTargets(GfxCmdBufContext context, uint32_t flags, const float* colour, float depth, uint8_t stencil);

void R_BindRenderTarget(GfxCmdBufContext context, GfxRenderTargetId id);
void R_BindRenderTargetSuite(GfxCmdBufContext context, uint32_t suite);
bool R_SuiteHasTargets(const GfxCodeState* state, uint32_t suite);
void R_UnbindRenderTargets(GfxCmdBufContext context);
void R_UnbindRenderTargetIfCurrent(GfxCmdBufContext context, GfxRenderTargetId id);
void R_SetRenderTargetViews(GfxCmdBufContext context, GfxRenderTargetId id);
void R_UpdateRenderTargetSrgb(GfxCmdBufContext context, uint32_t stateWord0);
void R_UnbindImageFromInputs(GfxGpuStateCache* cache, const GfxImageResource* image);
void R_SetRenderTargetSize(GfxCodeState* state, GfxRenderTargetId id);

void R_SetVertexImage(GfxGpuStateCache* cache, int slot, const GfxImageResource* image);
void R_SetDomainImage(GfxGpuStateCache* cache, int slot, const GfxImageResource* image);
void R_SetPixelImage(GfxGpuStateCache* cache, int slot, const GfxImageResource* image);
void R_SetVertexSampler(GfxGpuStateCache* cache, int slot, uint8_t sampler);
void R_SetDomainSampler(GfxGpuStateCache* cache, int slot, uint8_t sampler);
void R_SetPixelSampler(GfxGpuStateCache* cache, int slot, uint8_t sampler);
void R_FlushShaderResources(GfxGpuStateCache* cache);
void R_ClearVertexImages(GfxGpuStateCache* cache);
void R_ClearDomainImages(GfxGpuStateCache* cache);
void R_ClearPixelImages(GfxGpuStateCache* cache);
void R_UnbindDomainImageNow(GfxGpuStateCache* cache, int slot);

void R_SetDepthRange(GfxGpuStateCache* cache, int32_t mode);
void R_ApplyViewport(GfxGpuStateCache* cache, const GfxViewportRect* rect);
void R_SetScissor(GfxGpuStateCache* cache, const GfxScissor* rect);
void R_ResetScissor(GfxGpuStateCache* cache);
void R_SetViewportAndScissor(GfxGpuStateCache* cache, const GfxViewportRect* viewport, const GfxScissor* scissor);
// The same, only when either rectangle differs from the cached one.
void R_SetViewportAndScissorIfChanged(GfxGpuStateCache* cache, const GfxViewportRect* viewport,
                                      const GfxScissor* scissor);

// The code state's 3-D view, and its viewport sent when marked dirty (with the viewport
// constants); the second form then sets the scissor.
void R_UpdateViewportIfDirty(GfxCmdBufContext context);
void R_UpdateViewportAndScissor(GfxCmdBufContext context, const GfxScissor* scissor);

struct GfxViewParms;
// Runs callback with a command context of the immediate context whose code state is set up for
// the view (shadow eye origin: three floats or null; view time in ms).
using GfxCodeStateDrawFn = void (*)(const void* arg, GfxCmdBufContext context);
void R_DrawWithCodeState(GfxCodeStateDrawFn callback, const void* arg, GfxCodeState* state,
                         const GfxViewParms* view, const float* shadowEyeOrigin, int32_t viewTime,
                         GfxGpuStateCache* cache);

// The fixed 80- and 128-byte constant buffers of vertex slot 0.
void R_CreateFixedConstantBuffers();
void R_ReleaseFixedConstantBuffers();
void R_UploadConstantsSmall(GfxGpuStateCache* cache, const void* data);
void R_UploadConstantsLarge(GfxGpuStateCache* cache, const void* data);
// The 80-byte (large: 128-byte) buffer itself, for binding it to more stages.
GpuBuffer* R_GetFixedConstantBuffer(bool large);

// The GPU-state lock: the immediate context's cache handed to a command context and back.
constexpr uint8_t R_GPU_STATE_FRESH = 0x8;  // the context starts from a reset, not a copy
void R_AcquireGpuState(uint8_t sourceFlags, GfxGpuStateCache* cache);
// The pixel stage's cached images become unknown, so that the next binds reach the device: for
// when something outside the cache changed the device's bindings.
void R_ForgetPixelShaderResources(GfxGpuStateCache* cache);
void R_ReleaseGpuState(uint8_t sourceFlags, GfxGpuStateCache* cache);
// The immediate context's streams 0 to 2 unbound, under the device mutex.
void R_ReleaseVertexStreamBindings();

#pragma once
// Static-model draws: the walkers of the static-model draw-surface lists (surface kinds 4 to 7)
// decode each instance word into one surface of one instance record and hand it to the draw
// routines of its kind, which bind the geometry and per-model resources and draw the models one
// by one (kind 4), instanced (kind 5) or as subdivision faces (6) and patches (7).

#include <cstdint>

#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_state_cache.h"

struct GfxBackEndData;
struct GfxLightingTexture;
struct GfxStaticModelInst;
struct XModelSurface;

constexpr uint32_t R_STATIC_MODEL_VERTEX_STRIDE = 32;
constexpr uint32_t R_STATIC_MODEL_LIT_STRIDE = 20;
constexpr uint32_t R_STATIC_MODEL_SECONDARY_STRIDE = 4;
constexpr int R_WARN_SMODEL_NO_PRECOMPILED_INDEX = 71;
constexpr int R_TECH_TYPE_NO_SMODEL_WARNING = 55;
constexpr uint32_t R_VIEW_RECORD_NO_SMODEL_WARNING = 53;
constexpr int R_SMODEL_INSTANCE_MATRIX_BYTES = R_INSTANCE_MATRIX_BYTES;
constexpr int R_SMODEL_INSTANCE_DATA_BYTES = R_INSTANCE_DATA_BYTES;

// Per-model drawing flags.
constexpr uint16_t R_SMODEL_DRAW_SHADER_PARAMS = 0x20;
constexpr uint16_t R_SMODEL_DRAW_LIGHTING_COORD = 0x40;
constexpr uint16_t R_SMODEL_DRAW_LIGHTMAP_PARAMS = 0x100;
constexpr uint16_t R_SMODEL_NO_LIGHTING_HANDLE = 1;
constexpr uint32_t R_SMODEL_NO_SECONDARY = 0xFFFFFFFF;

// What the draws read of one static model besides its placement.
struct GfxStaticModelDrawInfo {
  uint16_t flags;           // R_SMODEL_DRAW_*
  uint16_t lightingHandle;  // R_SMODEL_NO_LIGHTING_HANDLE: none
  uint8_t extraBuffer;      // nonzero: the model has a per-frame extra constant buffer
  uint8_t lightmapIndex;
  uint16_t reserved;
};

// The model's lighting handle as the draws read it: the camera pass of the next frame may give
// the model a slot while the back end draws this one.
uint16_t R_GetDrawLightingHandle(const GfxStaticModelDrawInfo* info);
void R_SetDrawLightingHandle(GfxStaticModelDrawInfo* info, uint16_t handle);
// A static model of the drawn world by index, without the front end's lock:
// R_SMODEL_NO_LIGHTING_HANDLE for none.
uint16_t R_GetDrawStaticModelLightingHandle(uint32_t model);

// A model's lighting record: four half floats (shader parameters) or the first 16 bytes as the
// four lightmap-parameter words; bytes 8-15 the vertex-lighting buffer; the secondary lighting
// index at byte 16.
struct GfxStaticModelLighting {
  uint8_t bytes[24];
};
static_assert(sizeof(GfxStaticModelLighting) == 24);

// The loaded world's static models as the draws read them.
struct GfxStaticModelDrawWorld {
  const GfxStaticModelInst* insts;
  const GfxStaticModelDrawInfo* info;
  const GfxStaticModelLighting* lighting;
  GpuBuffer* const* constantsA;  // vertex slot 0, per model
  GpuBuffer* const* constantsB;
  GpuBuffer* const* extraBuffers;  // vertex slot 9, per model; the frame's
  uint32_t count;
  // The instanced draws' buffers: 64-byte matrices and 16-byte data, mapped for each batch.
  GpuBuffer* instanceMatrices;
  GpuBuffer* instanceData;
  uint32_t instanceCapacity;  // models a batch can hold
};
void R_SetStaticModelDrawWorld(const GfxStaticModelDrawWorld* world);

// The current pass as the walkers read it.
struct GfxStaticModelPass {
  uint8_t precompiledIndex;  // 0: none
  uint8_t passFlags;         // bit 0 samples slot 1, bits 1 and 2 slots 2 and 3
  int32_t techType;
  const char* materialName;
  const char* techniqueName;
  const char* shaderName;
};

// The view draw record as the walkers read it.
struct GfxStaticModelViewRecord {
  uint32_t word0;
  float origin[3];
};

struct GfxStaticModelDrawContext {
  GfxCmdBufContext cmd;
  GfxStaticModelPass pass;
  GfxBackEndData* frame;
};

// A sub-list being walked: its instance-data base and the current draw surface.
struct GfxStaticModelCursor {
  const uint8_t* instanceBase;
  const uint8_t* at;
};

// One instance word decoded.
struct GfxStaticModelWord {
  const XModelSurface* surface;
  uint32_t modelCount;
  const uint16_t* models;
  const uint8_t* levels;  // kinds 6 and 7
  uint32_t subdivOffset;  // kinds 6 and 7: where the surface's patch factors start
  uint8_t precompiledIndex;
  uint8_t passFlags;
  const float* viewOrigin;
  GfxBackEndData* frame;
  const GfxStaticModelCursor* cursor;
  const GfxImageResource* cached[3];  // pixel slots 1 to 3 as the walker found them
  uint32_t firstPatchSlot;             // kind 7: the running factor offset, from subdivOffset
};

// The surface position and record word index of an instance word.
inline uint32_t R_InstanceWordSurface(uint32_t word) { return word & 0xF; }
inline uint32_t R_InstanceWordRecord(uint32_t word) { return (word >> 4) & 0x1FFF; }
// Decodes an instance word of the sub-list's instance data (subdivided: the kind 6 and 7 layout).
void R_DecodeStaticModelWord(const uint8_t* instanceBase, uint32_t word, bool subdivided, GfxStaticModelWord* out);

// The walkers: each consumes one draw surface (its key and every instance word).
void R_DrawStaticModelSurfsK4(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                              const GfxStaticModelViewRecord* view);
void R_DrawStaticModelSurfsK4Sampled(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                                     const GfxStaticModelViewRecord* view);
void R_DrawStaticModelSurfsK5(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                              const GfxStaticModelViewRecord* view);
void R_DrawStaticModelSurfsK5Sampled(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                                     const GfxStaticModelViewRecord* view);
void R_DrawStaticModelSurfsK6(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                              const GfxStaticModelViewRecord* view);
void R_DrawStaticModelSurfsK6Sampled(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                                     const GfxStaticModelViewRecord* view);
void R_DrawStaticModelSurfsK7(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                              const GfxStaticModelViewRecord* view);
void R_DrawStaticModelSurfsK7Sampled(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                                     const GfxStaticModelViewRecord* view);
// The kind 6 and 7 sampled walkers' set-up: both blocks of cached constant-set keys cleared and
// the sampler slots the pass samples; returns the pixel resources to give back.
void R_BeginStaticModelSampledDraw(GfxStaticModelDrawContext* ctx, const GfxImageResource** remembered);

// 5 (4) for the value 1, any other value unchanged: the kind-4 state-block choice.
uint32_t R_RemapTechValueTo5(uint32_t value);
uint32_t R_RemapTechValueTo4(uint32_t value);
// The world matrix code constant of a static model, in world space.
void R_SetStaticModelWorldMatrix(const GfxStaticModelInst* inst, GfxCodeState* state);

// Kind 4: one draw per model with its constant buffer.
void R_DrawStaticModelsK4(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawStaticModelsK4Lit(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawStaticModelsK4A(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawStaticModelsK4B(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawStaticModelsK4VertexLit(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawStaticModelsK4Secondary(GfxCmdBufContext context, GfxStaticModelWord* word);
// Kind 5: instanced batches.
void R_DrawStaticModelsInstancedLit(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawStaticModelsInstanced(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawStaticModelsInstancedParams(GfxCmdBufContext context, GfxStaticModelWord* word);
// What the instanced draws issued, in order (for tests): one record per batch.
struct GfxStaticModelBatchRecord {
  uint32_t instances;
  uint32_t indexCount;
  uint32_t passKind;  // of the list being drawn
  uint32_t target;    // the context's bound single target, R_RENDERTARGET_NONE with a suite
  GpuCommandBuffer* context;
};
constexpr int R_SMODEL_BATCH_LOG_CAPACITY = 512;
int R_GetStaticModelBatchLog(const GfxStaticModelBatchRecord** records);
void R_ClearStaticModelBatchLog();
// Kind 6: subdivision faces of the last level to draw.
void R_DrawSubdivStaticModels(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                              const GfxStaticModelViewRecord* view, uint32_t words);
void R_DrawSubdivStaticModelsLit(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawSubdivStaticModelsA(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawSubdivStaticModelsB(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawSubdivStaticModelsSecondary(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawSubdivStaticModelsCode(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawSubdivStaticModelsCodeSampled(GfxCmdBufContext context, GfxStaticModelWord* word);
// Kind 7: the regular patches of every level.
void R_DrawSubdivStaticPatches(GfxStaticModelCursor* cursor, GfxStaticModelDrawContext* ctx,
                               const GfxStaticModelViewRecord* view, uint32_t words);
void R_DrawSubdivStaticPatchesCode(GfxCmdBufContext context, GfxStaticModelWord* word);
void R_DrawSubdivStaticPatchesCodeSampled(GfxCmdBufContext context, GfxStaticModelWord* word);

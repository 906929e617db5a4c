#pragma once
// Skinning of animated model surfaces on the GPU: the front end's workers turn each model's bone
// poses into dual quaternions and append one command per skinned surface to the frame's compute
// list 1; the render thread's compute context then uploads the bones and dispatches the
// skinning shaders (blend shapes first where the surface has them) into the frame's
// skinned-vertex buffer, from which the skinned surfaces are drawn.

#include <cstdint>

struct ComputeCmdList;
struct ComputeCmdNode;
struct ComputeContext;
struct DObjAnimMat;
struct GpuBuffer;
struct GpuView;
struct XModelSurface;
struct BoneDualQuat;

constexpr uint32_t R_SKIN_DQ_BUFFER_BYTES = 8128;  // 254 bone dual quaternions
constexpr int R_SKIN_TENSION_BUFFERS = 16;
constexpr uint32_t R_SKIN_TENSION_BUFFER_BYTES = 28000;
constexpr uint32_t R_SKIN_THREAD_GROUP = 64;
// The GPU's bone-influence record of one vertex: 16 u16 values, the influence count n (1 to 8)
// then the 2n - 1 values of the processor's stream (first bone offset, then offset and weight).
constexpr uint32_t R_SKIN_INFLUENCE_RECORD_BYTES = 32;

// Constant-buffer slots of the compute stage.
constexpr int R_SKIN_CB_SKINNING = 1;
constexpr int R_SKIN_CB_BONES = 2;
constexpr int R_SKIN_CB_BLEND_SHAPE = 3;

struct SkinningComputeCmd {
  const XModelSurface* surface;
  const BoneDualQuat* boneDualQuats;  // of the surface's bone range
  const float* blendShapeWeights;     // the model's latest copy; read only with blend shapes
  uint32_t vertexOffset;              // bytes into the skinned-vertex buffer
  uint16_t boneCount;
  uint8_t tensionSkip;
  uint8_t pad;
};
static_assert(sizeof(SkinningComputeCmd) == 32);

// Device lifetime: the constant buffers and the 16 tension buffers with their views.
void R_InitSkinningBuffers();
void R_ShutdownSkinningBuffers();

// One model instance's skinned-surface records (back to back, as the front end builds them);
// poses are the instance's bone buffer (the blend-shape weights follow at byte 32 x its bone
// count: weights), boneMask eight words, most significant bit first. False as soon as the
// block is full (warning 108): the caller drops the model's remaining surfaces.
bool R_AddSkinningComputeCmds(ComputeCmdList* block, const uint8_t* records, const DObjAnimMat* poses,
                              const uint32_t* boneMask, uint32_t recordCount, const float* weights,
                              uint8_t tensionSkip);
// Runs the commands from first to the list's end on the context.
void R_ExecuteSkinningComputeCmds(ComputeContext* ctx, ComputeCmdList* block, const ComputeCmdNode* first);
void R_DispatchSkinning(ComputeContext* ctx, const SkinningComputeCmd* cmd);
void R_DispatchBlendShapeSkinning(ComputeContext* ctx, const SkinningComputeCmd* cmd);
// Installs the executor as the handler of compute list 1.
void R_BindSkinningCmdHandler();

// The normalised weight of each blend shape of a surface: w / W, W the sum of all its weights
// clamped below at 1.
float R_BlendShapeWeightSum(const float* weights, uint32_t count);
// The GPU bone-influence records of a weighted surface (vertCount records) from its u16 stream.
void R_BuildSkinInfluenceRecords(const XModelSurface* surface, uint8_t* out);

// Tension passes started this frame (the counter the executor restarts every frame).
uint32_t R_GetSkinningTensionCount();
GpuBuffer* R_GetSkinningConstantBuffer(int slot);

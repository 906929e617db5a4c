/*
 * Skins model surfaces with compute shaders, writing the results into the frame's dynamic vertex
 * buffer. Producers turn skinned-surface records into commands whose bone and weight data live in
 * the command list. When the list runs, the handler restarts the tension count, uploads bones as
 * they change and sends each surface down the plain or the blend-shape path. The constant and
 * tension buffers are shared by all commands and must be created before any of this runs.
 */
#include "render/draw/r_gpu_skin.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_gpu_resources.h"
#include "render/draw/r_skin.h"
#include "render/frontend/r_dobj_skin.h"

namespace {

constexpr uint8_t XSURFACE_FLAG_TENSION = 0x40;
constexpr float SKIN_BLEND_SHAPE_MIN_WEIGHT = 0.001f;

// One set for the device's lifetime, made by R_InitSkinningBuffers and released by
// R_ShutdownSkinningBuffers. The constant buffers are rewritten between dispatches; the tension
// buffers are handed out by tensionCounter.
struct GpuSkinGlobals {
  GpuBuffer* skinningConstants;  // "skinningConstantBuffer"
  GpuBuffer* dualQuats;          // "skinningDQBuffer"
  GpuBuffer* blendShapeConstants;  // "blendShapeConstantBuffer"
  GpuBuffer* tensionBuffers[R_SKIN_TENSION_BUFFERS];
  GpuView* tensionViews[R_SKIN_TENSION_BUFFERS];
  GpuView* tensionRWViews[R_SKIN_TENSION_BUFFERS];
  uint32_t tensionCounter;  // atomic; restarted by every frame's execution
};
GpuSkinGlobals s_gskin;

// Looked up at each use: the code shader table is made again with every device.
const ComputeShader* R_SkinShader(const char* name) { return R_FindCodeComputeShader(name); }

GpuView* R_SkinnedVertexUav(const ComputeContext* ctx) {
  // The result is null when the context has no frame data or no dynamic vertex buffer; the
  // shader-resource twin below follows the same rule.
  const GfxVertexStream* vb = ctx->data ? ctx->data->dynamicVb : nullptr;
  return vb ? vb->rawUnorderedView : nullptr;
}

GpuView* R_SkinnedVertexSrv(const ComputeContext* ctx) {
  const GfxVertexStream* vb = ctx->data ? ctx->data->dynamicVb : nullptr;
  return vb ? vb->rawShaderView : nullptr;
}

GpuView* R_SurfaceView(void* field) { return static_cast<GpuView*>(field); }

// Tension elements: one per weighted vertex of a tension surface.
uint32_t R_TensionElementCount(const XModelSurface* s) {
  // Surfaces without the tension flag count as zero elements, which is also what the shader
  // constants then report.
  if (!(s->flags & XSURFACE_FLAG_TENSION)) return 0;
  uint32_t n = 0;
  // The counts are signed; a negative one is taken as zero so that the cast cannot turn it into a
  // huge number.
  for (int16_t count : s->blendVertCounts) n += static_cast<uint32_t>(std::max<int16_t>(count, 0));
  return n;
}

void R_SetSkinningConstants(ComputeContext* ctx, const SkinningComputeCmd* cmd) {
  auto* c = static_cast<uint32_t*>(R_ComputeMapConstants(ctx, R_SKIN_CB_SKINNING, s_gskin.skinningConstants));
  if (!c) return;
  // Four 32-bit words, matching the 16 bytes the buffer is created with: vertex count, tension
  // element count, the output offset from the command, and a zero to fill the block.
  const uint32_t values[4] = {cmd->surface->vertCount, R_TensionElementCount(cmd->surface), cmd->vertexOffset, 0};
  memcpy(c, values, sizeof(values));
  R_ComputeUnmapConstants(ctx, s_gskin.skinningConstants);
}

// Rounds up so that a partly filled last group still runs: with groups of 64, 65 items need 2 and
// 64 need 1. A count of 0 gives 0 groups.
uint32_t R_Groups(uint32_t count) { return (count + R_SKIN_THREAD_GROUP - 1) / R_SKIN_THREAD_GROUP; }

// Two passes over vertices already skinned: the first computes tension values into a buffer of
// this surface's own, the second gathers them per vertex and writes into the skinned vertex
// buffer. It must follow the skinning dispatch of the same command, whose constants it relies on.
void R_DispatchTension(ComputeContext* ctx, const SkinningComputeCmd* cmd) {
  const XModelSurface* s = cmd->surface;
  // The calculation reads the vertices that the skinning dispatch has just written, so those
  // writes have to be finished first.
  R_ComputeBarrier(ctx);
  // The atomic add gives each surface its own buffer index, the first being 1. Once the index
  // reaches R_SKIN_TENSION_BUFFERS, further surfaces keep their skinned vertices but get no
  // tension until the counter restarts.
  const uint32_t i = std::atomic_ref<uint32_t>(s_gskin.tensionCounter).fetch_add(1) + 1;
  if (i >= R_SKIN_TENSION_BUFFERS) return;
  R_ComputeSetShader(ctx, R_SkinShader("cs_skinning/cs_skin_tension_calculate"));
  R_ComputeSetUavs(ctx, 0, 1, &s_gskin.tensionRWViews[i]);
  GpuView* inputs[2] = {R_SkinnedVertexSrv(ctx), R_SurfaceView(s->indexBufferView)};
  R_ComputeSetResources(ctx, 0, 2, inputs);
  R_ComputeDispatch(ctx, R_Groups(R_TensionElementCount(s)), 1, 1);
  // The second pass reads the tension buffer filled by the first.
  R_ComputeBarrier(ctx);
  R_ComputeSetShader(ctx, R_SkinShader("cs_skinning/cs_skin_tension_accum"));
  GpuView* out = R_SkinnedVertexUav(ctx);
  R_ComputeSetUavs(ctx, 0, 1, &out);
  GpuView* accum[3] = {R_SurfaceView(s->tensionAccumView), s_gskin.tensionViews[i], R_SurfaceView(s->tensionDataView)};
  R_ComputeSetResources(ctx, 0, 3, accum);
  R_ComputeDispatch(ctx, R_Groups(s->vertCount), 1, 1);
}

// Needs both the surface's flag and a command that does not ask for tension to be skipped.
bool R_UsesTension(const SkinningComputeCmd* cmd) {
  return (cmd->surface->flags & XSURFACE_FLAG_TENSION) && cmd->tensionSkip == 0;
}

bool R_SameBoneRange(int first, int count, int prevFirst, int prevCount) { return first == prevFirst && count == prevCount; }

}  // namespace

// Device lifetime

void R_InitSkinningBuffers() {
  // The sizes here must agree with the writers: 16 bytes are copied for the skinning constants and
  // 16 for each blend shape.
  R_CreateDynamicConstantBuffer(16, "skinningConstantBuffer", &s_gskin.skinningConstants);
  R_CreateDynamicConstantBuffer(R_SKIN_DQ_BUFFER_BYTES, "skinningDQBuffer", &s_gskin.dualQuats);
  R_CreateDynamicConstantBuffer(16, "blendShapeConstantBuffer", &s_gskin.blendShapeConstants);
  for (int i = 0; i < R_SKIN_TENSION_BUFFERS; i++) {
    // Usage 0 places the tension buffers in device memory, where the shaders can write them; they
    // start without data because the calculation pass fills them before they are read.
    R_CreateRawBuffer(R_SKIN_TENSION_BUFFER_BYTES, 0, 0, nullptr, "skinningTensionBuffer", &s_gskin.tensionBuffers[i]);
    R_CreateRawSrv(s_gskin.tensionBuffers[i], "skinningTensionView", &s_gskin.tensionViews[i]);
    R_CreateRawUav(s_gskin.tensionBuffers[i], "skinningTensionRWView", &s_gskin.tensionRWViews[i]);
  }
  std::atomic_ref<uint32_t>(s_gskin.tensionCounter).store(0);
  // Skinned surfaces are drawn from the GPU's skinned-vertex buffer: they are skinned there
  // while the device holds the skinning buffers.
  R_SetComputeSkinning(s_gskin.dualQuats != nullptr);
}

void R_ShutdownSkinningBuffers() {
  // Compute skinning is switched off before the buffers go, so the setting never claims support
  // that is already being torn down.
  R_SetComputeSkinning(false);
  for (int i = 0; i < R_SKIN_TENSION_BUFFERS; i++) {
    R_ReleaseView(&s_gskin.tensionRWViews[i]);
    R_ReleaseView(&s_gskin.tensionViews[i]);
    R_ReleaseBufferObject(&s_gskin.tensionBuffers[i]);
  }
  R_ReleaseBufferObject(&s_gskin.blendShapeConstants);
  R_ReleaseBufferObject(&s_gskin.dualQuats);
  R_ReleaseBufferObject(&s_gskin.skinningConstants);
}

GpuBuffer* R_GetSkinningConstantBuffer(int slot) {
  switch (slot) {
    case R_SKIN_CB_SKINNING: return s_gskin.skinningConstants;
    case R_SKIN_CB_BONES: return s_gskin.dualQuats;
    case R_SKIN_CB_BLEND_SHAPE: return s_gskin.blendShapeConstants;
    default: return nullptr;
  }
}

uint32_t R_GetSkinningTensionCount() { return std::atomic_ref<uint32_t>(s_gskin.tensionCounter).load(); }

// Producers

bool R_AddSkinningComputeCmds(ComputeCmdList* block, const uint8_t* records, const DObjAnimMat* poses,
                              const uint32_t* boneMask, uint32_t recordCount, const float* weights,
                              uint8_t tensionSkip) {
  // Turns each usable record into one skinning command. Bone transforms and weights are written
  // into the command list's own memory, while the surface is kept by pointer and must outlive
  // execution. A false return means the list ran out of room; commands added for earlier records
  // stay in it.
  const uint8_t* at = records;
  int prevFirst = -1, prevCount = -1;
  BoneDualQuat* bones = nullptr;
  const float* weightCopy = nullptr;
  // Wider than the index it is compared with, so -1 can never equal a real weight index and the
  // first surface with blend shapes is sure to copy.
  int64_t prevWeightIndex = -1;
  int prevShapeCount = -1;
  for (uint32_t r = 0; r < recordCount; r++) {
    GfxSkinnedSurfaceRecord rec;
    if (!R_NextSkinnedSurfaceRecord(&at, &rec)) continue;
    const XModelSurface* surface = rec.surface;
    // A range past the bone buffer is never uploaded (models with more bones are refused).
    if (!surface || !rec.basePose || rec.firstBone + rec.boneCount > R_SKIN_MAX_BONES) continue;
    // Neighbouring surfaces with the same bone range share one block of dual quaternions. The
    // executor compares that pointer, so sharing it also saves a repeated upload.
    if (!R_SameBoneRange(rec.firstBone, rec.boneCount, prevFirst, prevCount)) {
      bones = static_cast<BoneDualQuat*>(
          R_AllocComputeCmdDataAligned(block, sizeof(BoneDualQuat) * rec.boneCount, 16));
      if (!bones) return false;
      for (int b = 0; b < rec.boneCount; b++) {
        // Poses and the mask are indexed by the bone's number in the whole instance, base poses
        // and output by its place within the range: with firstBone 20, b = 3 reads pose 23 and
        // writes entry 3.
        const int bone = rec.firstBone + b;
        // Bones missing from the mask are not computed.
        if (!DObj_TestBone(boneMask, bone)) continue;
        GfxBoneMatrix matrix;
        R_BoneSkinningTransform(&poses[bone], &rec.basePose[b], &matrix, &bones[b]);
      }
      prevFirst = rec.firstBone;
      prevCount = rec.boneCount;
    }
    if (surface->blendShapeCount && surface->blendShapes) {
      // The model's first blend-shape weight, counted over the instance's models.
      const uint32_t weightIndex = rec.firstCount;
      // The copy is reused only if both the start and the count match, since another count from
      // the same start needs a block of a different length.
      if (weightIndex != prevWeightIndex || surface->blendShapeCount != prevShapeCount) {
        auto* copy = static_cast<float*>(R_AllocComputeCmdData(block, sizeof(float) * surface->blendShapeCount));
        if (!copy) return false;
        memcpy(copy, weights + weightIndex, sizeof(float) * surface->blendShapeCount);
        weightCopy = copy;
        prevWeightIndex = weightIndex;
        prevShapeCount = surface->blendShapeCount;
      }
    }
    // weightCopy may still point to an earlier surface's weights here. That has no effect on a
    // surface without blend shapes, because execution tests the surface's own shapes before using
    // them.
    const SkinningComputeCmd cmd = {surface, bones, weightCopy, rec.word0, rec.boneCount, tensionSkip, 0};
    if (!R_AddComputeCmdWithData(block, COMPUTE_CMD_SKIN_MODEL, &cmd, sizeof(cmd))) return false;
  }
  return true;
}

// Execution

void R_ExecuteSkinningComputeCmds(ComputeContext* ctx, ComputeCmdList* block, const ComputeCmdNode* first) {
  // Remembers whose bones are in the shared constant buffer. Commands built from the same bone
  // range carry the same pointer, so a run of them uploads once.
  const BoneDualQuat* uploaded = nullptr;
  for (const ComputeCmdNode* node = first; node; node = R_NextComputeCmd(block, node)) {
    const auto* cmd = static_cast<const SkinningComputeCmd*>(R_GetComputeCmdData(block, node));
    if (!cmd->surface) continue;
    if (cmd->boneDualQuats != uploaded) {
      if (void* dst = R_ComputeMapConstants(ctx, R_SKIN_CB_BONES, s_gskin.dualQuats)) {
        // The copy is capped at R_SKIN_MAX_BONES, the same limit the producer applies to a
        // record's range.
        memcpy(dst, cmd->boneDualQuats, sizeof(BoneDualQuat) * std::min<uint32_t>(cmd->boneCount, R_SKIN_MAX_BONES));
        R_ComputeUnmapConstants(ctx, s_gskin.dualQuats);
      }
      uploaded = cmd->boneDualQuats;
    }
    // All three are needed for the blend-shape path; a surface lacking any of them is skinned from
    // its plain vertices.
    if (cmd->surface->blendShapeCount && cmd->surface->blendShapes && cmd->blendShapeWeights) {
      R_DispatchBlendShapeSkinning(ctx, cmd);
    } else {
      R_DispatchSkinning(ctx, cmd);
    }
  }
}

// Single-pass path: source vertices and influences go in, skinned vertices come out at the
// command's vertex offset, followed by the tension passes when they apply.
void R_DispatchSkinning(ComputeContext* ctx, const SkinningComputeCmd* cmd) {
  const XModelSurface* s = cmd->surface;
  R_ComputeSetShader(ctx, R_SkinShader("cs_skinning/cs_skin_main_dqb"));
  R_SetSkinningConstants(ctx, cmd);
  GpuView* out = R_SkinnedVertexUav(ctx);
  R_ComputeSetUavs(ctx, 0, 1, &out);
  GpuView* inputs[2] = {R_SurfaceView(s->vertexBufferView), R_SurfaceView(s->blendVertsView)};
  R_ComputeSetResources(ctx, 0, 2, inputs);
  R_ComputeDispatch(ctx, R_Groups(s->vertCount), 1, 1);
  if (R_UsesTension(cmd)) R_DispatchTension(ctx, cmd);
}

// Sums below 1 are raised to 1, so dividing by the result scales weights down but never up.
// Weights 0.25 and 0.5 give 1 and stay as they are; 1.5 and 0.5 give 2 and become 0.75 and 0.25.
float R_BlendShapeWeightSum(const float* weights, uint32_t count) {
  float sum = 0.0f;
  for (uint32_t i = 0; i < count; i++) sum += weights[i];
  return sum < 1.0f ? 1.0f : sum;
}

// Works in place on the output range: copy the source vertices there, add each active shape's
// deltas, then skin the result. Each stage reads what the one before it wrote, which is why
// barriers stand between them.
void R_DispatchBlendShapeSkinning(ComputeContext* ctx, const SkinningComputeCmd* cmd) {
  const XModelSurface* s = cmd->surface;
  GpuView* out = R_SkinnedVertexUav(ctx);
  R_ComputeSetShader(ctx, R_SkinShader("cs_blendshapes/cs_blendshapes_copy_to_out"));
  R_SetSkinningConstants(ctx, cmd);
  R_ComputeSetUavs(ctx, 0, 1, &out);
  GpuView* source = R_SurfaceView(s->vertexBufferView);
  R_ComputeSetResources(ctx, 0, 1, &source);
  R_ComputeDispatch(ctx, R_Groups(s->vertCount), 1, 1);
  R_ComputeBarrier(ctx);
  const float total = R_BlendShapeWeightSum(cmd->blendShapeWeights, s->blendShapeCount);
  // The shape shader and its output are bound once, at the first shape that passes the test. If
  // none does, the copied vertices go straight to skinning.
  bool first = true;
  for (uint32_t i = 0; i < s->blendShapeCount; i++) {
    const XSurfaceBlendShape& shape = s->blendShapes[i];
    const float w = cmd->blendShapeWeights[i];
    // Written as a negated comparison so that a NaN weight is skipped too. Skipped weights still
    // count towards the total computed above.
    if (!(w >= SKIN_BLEND_SHAPE_MIN_WEIGHT) || shape.vertexCount <= 0) continue;
    if (first) {
      R_ComputeSetShader(ctx, R_SkinShader("cs_blendshapes/cs_blendshapes_main"));
      R_ComputeSetUavs(ctx, 0, 1, &out);
      first = false;
    }
    GpuView* deltas = R_SurfaceView(shape.view);
    R_ComputeSetResources(ctx, 2, 1, &deltas);
    if (auto* c = static_cast<uint8_t*>(R_ComputeMapConstants(ctx, R_SKIN_CB_BLEND_SHAPE, s_gskin.blendShapeConstants))) {
      // The 16-byte block holds the vertex count, the raw weight, the weight divided by the total,
      // and four zero bytes.
      const uint32_t count = static_cast<uint32_t>(shape.vertexCount);
      const float normalised = w / total;
      memcpy(c, &count, 4);
      memcpy(c + 4, &w, 4);
      memcpy(c + 8, &normalised, 4);
      memset(c + 12, 0, 4);
      R_ComputeUnmapConstants(ctx, s_gskin.blendShapeConstants);
    }
    R_ComputeDispatch(ctx, R_Groups(static_cast<uint32_t>(shape.vertexCount)), 1, 1);
    // The next shape adds to the same vertices, so this one's writes must be complete before it
    // starts.
    R_ComputeBarrier(ctx);
  }
  R_ComputeSetShader(ctx, R_SkinShader("cs_blendshapes/cs_blendshapes_skin"));
  R_ComputeSetUavs(ctx, 0, 1, &out);
  GpuView* influences = R_SurfaceView(s->blendVertsView);
  R_ComputeSetResources(ctx, 1, 1, &influences);
  R_ComputeDispatch(ctx, R_Groups(s->vertCount), 1, 1);
  if (R_UsesTension(cmd)) R_ComputeBarrier(ctx);
}

// The compute list's handler; every frame's execution restarts the tension count.
static void R_SkinModelComputeCmd(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int) {
  // Reset before the commands run, so each execution hands out tension buffers from the beginning
  // again.
  std::atomic_ref<uint32_t>(s_gskin.tensionCounter).store(0);
  R_ExecuteSkinningComputeCmds(ctx, list, first);
}

// Until this has been called, this file's handler is not attached to the skinning commands that
// the producer adds.
void R_BindSkinningCmdHandler() { R_SetComputeCmdHandler(COMPUTE_CMD_SKIN_MODEL, R_SkinModelComputeCmd); }

// Expands the packed influence stream into fixed-size records, one per vertex, so that a vertex's
// influences can be found by multiplication. The output must hold vertCount records; vertices
// beyond the listed influences, or all of them when there is no stream, keep zeroed records.
void R_BuildSkinInfluenceRecords(const XModelSurface* surface, uint8_t* out) {
  memset(out, 0, size_t{surface->vertCount} * R_SKIN_INFLUENCE_RECORD_BYTES);
  const uint16_t* in = surface->blendVerts;
  uint32_t vertex = 0;
  // Vertices are grouped by influence count, those with one influence first, so n is the count for
  // the whole group.
  for (int n = 1; n <= XSURFACE_BLEND_COUNTS && in; n++) {
    const int count = std::max<int>(surface->blendVertCounts[n - 1], 0);
    // The vertex index runs on across the groups, and its limit stops the writes at vertCount even
    // if the group counts add up to more.
    for (int v = 0; v < count && vertex < surface->vertCount; v++, vertex++) {
      uint16_t record[R_SKIN_INFLUENCE_RECORD_BYTES / 2] = {static_cast<uint16_t>(n)};
      // A vertex with n influences takes 2n - 1 words in the stream: 1 word for one influence, 5
      // for three. With the count in front a record needs 2n words, so
      // R_SKIN_INFLUENCE_RECORD_BYTES must be at least 4n bytes for the largest n.
      memcpy(record + 1, in, sizeof(uint16_t) * (2 * n - 1));
      memcpy(out + size_t{vertex} * R_SKIN_INFLUENCE_RECORD_BYTES, record, sizeof(record));
      in += 2 * n - 1;
    }
  }
}

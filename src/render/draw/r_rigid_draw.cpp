/*
 * Draws runs of rigid model surfaces as plain triangle meshes, subdivision faces or patches. The
 * entry points choose one of seven routines from a selector and the precompiled index, and each
 * routine passes its kind and number to one shared loop. That loop draws the entry at the cursor,
 * goes on while later entries match the first under the routine's mask, and leaves the cursor on
 * the first that does not. For each entry it reads the surface record, binds buffers, then gives
 * every bone with something to draw its own placement constants and an indexed draw. The run also
 * tracks the image in pixel slot 1.
 */
#include "render/draw/r_rigid_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "core/math/math_half.h"
#include "render/backend/r_code_state.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_model_surf_draws.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_ents.h"

namespace {

// The values index the first dimension of the table in R_RoutineOf, so the order here and there
// must agree.
enum RigidKind { KIND_SURF, KIND_FACES, KIND_PATCHES };
// Numbering starts at 1 and R_RoutineOf subtracts OBJ_PLAIN to index its table. The OBJ routines
// fill an object constant buffer for each bone; the CODE ones write the code state's matrices and
// commit the technique constants.
enum Routine { OBJ_PLAIN = 1, CODE_PLAIN, CODE, CODE_LIT, OBJ_LIGHTING, OBJ_MOTION, OBJ_PARAMS };

// Bits that must be equal in an entry's two words for it to stay in the run; a clear bit may
// differ between entries.
struct Mask {
  uint64_t key, second;
};
// Compares key bits 0-19 and 44-62. The record offset in bits 20-35 and the probe index in bits
// 36-43 are left out, so entries with different records and probes can share a run.
constexpr Mask kPlainRun = {0x7FFFF000000FFFFFull, 0x00003FFFFFFFFFFFull};
// As kPlainRun, but bits 45-49 may differ too.
constexpr Mask kMotionRun = {0x7FFC1000000FFFFFull, 0x00003FFFFFFFFFFFull};
constexpr uint64_t kMaterialKeyWide = 0xFFFFF00FFFFFFFFFull;  // bits 0-35 and 44-63
// Bits 0-19 and 44-63. Without bits 20-35 a run can cross surface records, which the wide mask
// forbids.
constexpr uint64_t kMaterialKeyNarrow = 0xFFFFF000000FFFFFull;
// One bone of a motion block: a 16-byte quaternion followed by a 12-byte integer translation.
constexpr uint32_t kMotionBoneBytes = 28;
constexpr uint32_t kRigidVertexStride = 32;

// The fields of a rigid surface-info record the draws read.
constexpr uint32_t kRecSpecial = 4, kRecLightingProbe = 6, kRecProbeData = 24, kRecMotion = 32, kRecLevel = 34,
                   kRecSurface = R_RIGID_SURFACE_OFFSET, kRecScale = 48, kRecFirstPatch = 52;

// Decides between the wide and the narrow material key for the lit and motion routines of plain
// surfaces.
bool R_IsEffectCategory(uint8_t c) {
  return c == 2 || c == 4 || c == 6 || c == 8 || c == 10 || c == 12 || c == 26 || c == 28 || c == 30;
}

// Records start at any multiple of 4 bytes, so an 8-byte pointer field may be misaligned; copying
// the bytes avoids a misaligned read.
template <typename T>
T R_Field(const uint8_t* record, uint32_t offset) {
  T v;
  std::memcpy(&v, record + offset, sizeof(v));
  return v;
}

// One entry's surface-info record as the draws read it.
struct RigidRecord {
  // This and the bones pointer point into the frame's scene surface buffer, so the struct must not
  // outlive that buffer's contents.
  const uint8_t* base;
  uint32_t boneCount;
  uint16_t special;
  uint16_t lightingProbe;
  uint16_t probeHalves[4];
  uint16_t motion;
  uint8_t level;
  uint8_t lastLevel;  // the finest level drawn, for the patch constants
  const XModelSurface* surface;
  float scale;
  uint32_t firstPatch;
  const GfxRigidBoneRecord* bones;
};

// False when the record lies outside the frame's scene surface buffer.
bool R_ReadRigidRecord(const GfxRigidDrawContext* ctx, const GfxDrawSurfEntry& e, RigidRecord* out) {
  // Key bits 20-35 count 4-byte units: a value of 100 places the record at byte 400, and the
  // furthest reachable start is byte 262140.
  const uint64_t offset = 4ull * ((e.key >> 20) & 0xFFFF);
  if (!ctx->sceneSurfaces || offset + R_RIGID_RECORD_BYTES > ctx->sceneSurfaceBytes) return false;
  const uint8_t* r = ctx->sceneSurfaces + offset;
  const uint32_t word0 = R_Field<uint32_t>(r, 0);
  // The first word counts down from R_RIGID_NOT_DRAWN: a value 3 below it means three bones, the
  // value itself none. Anything larger also gives none, which keeps the unsigned subtraction from
  // wrapping.
  uint64_t bones = word0 <= R_RIGID_NOT_DRAWN ? R_RIGID_NOT_DRAWN - word0 : 0;
  const uint64_t room = (ctx->sceneSurfaceBytes - offset - R_RIGID_RECORD_BYTES) / sizeof(GfxRigidBoneRecord);
  // Bone records follow the surface record directly, so the count is cut to what fits in the rest
  // of the buffer.
  if (bones > room) bones = room;
  out->base = r;
  out->boneCount = static_cast<uint32_t>(bones);
  out->special = R_Field<uint16_t>(r, kRecSpecial);
  out->lightingProbe = R_Field<uint16_t>(r, kRecLightingProbe);
  // The four halves stay packed because the routines use them differently: OBJ_PARAMS decodes them
  // to floats, CODE_LIT sends them as one 64-bit value.
  std::memcpy(out->probeHalves, r + kRecProbeData, sizeof(out->probeHalves));
  out->motion = R_Field<uint16_t>(r, kRecMotion);
  out->level = R_Field<uint8_t>(r, kRecLevel);
  out->lastLevel = out->level;
  out->surface = R_Field<const XModelSurface*>(r, kRecSurface);
  out->scale = R_Field<float>(r, kRecScale);
  out->firstPatch = R_Field<uint32_t>(r, kRecFirstPatch);
  out->bones = reinterpret_cast<const GfxRigidBoneRecord*>(r + R_RIGID_RECORD_BYTES);
  return true;
}

// Index 0 means no special model, so slot 0 of the array is never returned; an index past the end
// gives null as well.
const GfxSceneSpecialModel* R_SpecialOf(const GfxRigidDrawContext* ctx, uint16_t index) {
  return index && ctx->specialModels && index < ctx->specialModelCount ? &ctx->specialModels[index] : nullptr;
}

// An entry whose record cannot be read counts as having no special model.
uint16_t R_EntrySpecialIndex(const GfxRigidDrawContext* ctx, const GfxDrawSurfEntry& e) {
  RigidRecord r;
  return R_ReadRigidRecord(ctx, e, &r) ? r.special : 0;
}

// Whether another entry's special-model record draws under the first's state (a NaN never does).
bool R_SpecialModelsMatch(const GfxSceneSpecialModel& first, const GfxSceneSpecialModel* next) {
  static const GfxSceneSpecialModel kNone = {};
  return !R_ModelLightingDiffers(&first, next ? next : &kNone);
}

// The mask sets how far a run reaches. It depends on the kind as well as the routine: plain
// surfaces use material keys for lighting and motion, while the subdivision kinds use the run
// masks.
Mask R_RoutineMask(const GfxRigidDrawContext* ctx, RigidKind kind, Routine routine) {
  switch (routine) {
    case CODE_LIT: return kPlainRun;
    case OBJ_LIGHTING:
    case OBJ_MOTION:
      if (kind == KIND_SURF) return {R_IsEffectCategory(ctx->stateCategory) ? kMaterialKeyWide : kMaterialKeyNarrow, ~0ull};
      return routine == OBJ_LIGHTING ? kPlainRun : kMotionRun;
    case OBJ_PARAMS: return kind == KIND_SURF ? kPlainRun : kMotionRun;
    default: return kMotionRun;
  }
}

// Consulted by the CODE routines alone; OBJ_MOTION supplies the previous matrix whatever the
// technique type.
bool R_PrevWorldMatrixWanted(int32_t techType) { return techType == 0 || techType == 3 || techType == 57; }

// Matrices are built with the translation in the last row; after this it sits in elements 3, 7 and
// 11, as the object buffers take it.
void R_Transpose(const float m[4][4], float* out) {
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) out[c * 4 + r] = m[r][c];
}

struct RigidRun {
  GfxRigidDrawContext* ctx;
  RigidKind kind;
  Routine routine;
  // Starts as the state cache's slot 1 image. R_BindProbeImage keeps it current, since its direct
  // bind does not go through the cache.
  const GfxImageResource* probeImage;  // the last bound to slot 1
  uint32_t patchSlot;                  // kind 13: the running patch-constant slot
};

// The current placement of bone b, and the previous one (motion block or current bone).
void R_BonePlacement(const RigidRun& run, const RigidRecord& rec, uint32_t b, float current[4][4], float* previous) {
  const GfxRigidDrawContext* ctx = run.ctx;
  const float scale[4] = {rec.scale, rec.scale, rec.scale, rec.scale};
  // The fourth component is negated by R_BuildPlacementMatrix, so -1 puts 1 in the matrix corner.
  const float ref[4] = {ctx->referenceOrigin[0], ctx->referenceOrigin[1], ctx->referenceOrigin[2], -1.0f};
  R_BuildPlacementMatrix(current, rec.bones[b].rotation, rec.bones[b].translation, scale, ref);
  if (!previous) return;
  const float prevRef[4] = {ctx->prevReferenceOrigin[0], ctx->prevReferenceOrigin[1], ctx->prevReferenceOrigin[2],
                            -1.0f};
  float prev[4][4];
  // The motion index counts 4-byte units. A block is one float scale followed by the bones, so
  // bone 2 takes bytes 60 to 87 and the test needs 88 bytes from the block's start.
  const uint64_t block = 4ull * rec.motion;
  if (rec.motion != R_RIGID_NO_MOTION && ctx->motionArea &&
      block + 4 + kMotionBoneBytes * (uint64_t{b} + 1) <= ctx->motionAreaBytes) {
    const uint8_t* m = ctx->motionArea + block;
    const float s = R_Field<float>(m, 0);
    const float prevScale[4] = {s, s, s, s};
    float quat[4];
    int32_t translation[3];
    std::memcpy(quat, m + 4 + kMotionBoneBytes * b, sizeof(quat));
    std::memcpy(translation, m + 4 + kMotionBoneBytes * b + 16, sizeof(translation));
    R_BuildPlacementMatrix(prev, quat, translation, prevScale, prevRef);
  } else {
    // Without a usable motion block the bone keeps its current pose and scale, and only the change
    // of reference origin shows as movement.
    R_BuildPlacementMatrix(prev, rec.bones[b].rotation, rec.bones[b].translation, scale, prevRef);
  }
  std::memcpy(previous, prev, sizeof(prev));
}

// The primitive range of bone b: false when it draws nothing.
bool R_BoneRange(const RigidRun& run, const RigidRecord& rec, uint32_t b, const GfxSubdivLevelDraw* level,
                 GfxDrawPrimArgs* args) {
  // The low 16 bits name the range list. For surfaces and faces the result is true even when the
  // count stays 0; only patches use a zero count to skip the bone.
  const uint32_t list = rec.bones[b].listIndex & 0xFFFF;
  *args = {0, 0, 0};
  if (run.kind == KIND_SURF) {
    const XModelSurface* s = rec.surface;
    if (list == R_RIGID_WHOLE_SURFACE) {
      args->primCount = s->triCount;
    } else if (s->vertLists && list < s->vertListCount) {
      uint16_t range[4];
      std::memcpy(range, s->vertLists[list].bytes0, sizeof(range));
      // Elements 2 and 3 are the first triangle and the triangle count: 10 and 4 give start index
      // 30 and four triangles.
      args->startIndex = 3u * range[2];
      args->primCount = range[3];
    }
    return true;
  }
  if (!level) return false;
  if (run.kind == KIND_FACES) {
    if (list == R_RIGID_WHOLE_SURFACE) {
      args->primCount = 2 * level->quadCount;
    } else if (level->ranges && list < level->rangeCount) {
      // Ranges are in quads, each two triangles and six indices: first quad 5 with count 3 gives
      // start index 30 and six triangles.
      args->startIndex = 6 * level->ranges[list][0];
      args->primCount = 2 * level->ranges[list][1];
    }
    return true;
  }
  // After the 16-bit mask only 65535 passes this test, and it selects every patch of the level.
  if (list > 65534) {
    args->primCount = level->patchCount;
  } else if (level->ranges && list < level->rangeCount) {
    const uint32_t first = level->ranges[list][2];
    args->startIndex = 16 * first;
    // A patch takes 16 indices, and the count is cut at the level's end. With 10 patches, a range
    // of 5 from patch 8 starts at index 128 and draws 2.
    args->primCount = first < level->patchCount ? std::min(level->ranges[list][3], level->patchCount - first) : 0;
  }
  return args->primCount != 0;
}

// The constants of one bone for the routine.
void R_BoneConstants(RigidRun& run, const RigidRecord& rec, uint32_t b, const float* entryData) {
  GfxRigidDrawContext* ctx = run.ctx;
  GfxGpuStateCache* cache = ctx->cmd.cache;
  const bool patches = run.kind == KIND_PATCHES;
  float current[4][4];
  switch (run.routine) {
    case OBJ_PLAIN:
    case OBJ_LIGHTING:
    case OBJ_PARAMS:
    case OBJ_MOTION: {
      // Floats 0-15 hold the current matrix. Floats 16-31 hold the previous one for motion;
      // otherwise 16-19 hold the entry's data, or zeros for the plain routine. The 80-byte upload
      // sends the first 20 floats, the 128-byte one all 32.
      float buffer[32] = {};
      float prev[16];
      R_BonePlacement(run, rec, b, current, run.routine == OBJ_MOTION ? prev : nullptr);
      R_Transpose(current, buffer);
      if (run.routine == OBJ_MOTION) {
        float p[4][4];
        std::memcpy(p, prev, sizeof(p));
        R_Transpose(p, buffer + 16);
      } else if (run.routine != OBJ_PLAIN) {
        std::memcpy(buffer + 16, entryData, 4 * sizeof(float));
      }
      // Kinds 11 and 13 draw plain objects with the motion layout too.
      const bool large = run.routine == OBJ_MOTION || (run.routine == OBJ_PLAIN && run.kind != KIND_SURF);
      if (patches) {
        large ? R_SetObjectConstantsTess128(cache, buffer) : R_SetObjectConstantsTess80(cache, buffer);
      } else {
        large ? R_SetObjectConstants128(cache, buffer) : R_SetObjectConstants80(cache, buffer);
      }
      return;
    }
    default: {
      // For plain surfaces only CODE writes the previous matrix; for faces and patches all three
      // code routines do, given a matching technique type.
      const bool prevWanted = R_PrevWorldMatrixWanted(ctx->techType) && (run.kind != KIND_SURF || run.routine == CODE);
      float prev[16];
      R_BonePlacement(run, rec, b, current, prevWanted ? prev : nullptr);
      // The code state takes the matrix as built, not transposed as for the object buffers. The
      // commit has to follow both copies and is repeated for each bone, because the matrices
      // change between draws.
      std::memcpy(R_GetWorldMatrixConst(ctx->cmd.state)->m, current, sizeof(current));
      if (prevWanted) std::memcpy(R_GetPrevWorldMatrixConst(ctx->cmd.state)->m, prev, sizeof(prev));
      R_CommitTechniqueConstants(ctx->cmd);
      return;
    }
  }
}

// Key bits 36-43 hold the probe index. Null when there is no table or the index lies past its end.
const GfxImageResource* R_ProbeImage(const GfxRigidDrawContext* ctx, const GfxDrawSurfEntry& e) {
  const uint32_t index = uint32_t(e.key >> 36) & 0xFF;
  return ctx->probeImages && index < ctx->probeImageCount ? ctx->probeImages[index].view : nullptr;
}

// Routine 5's reflection-probe image, sent (one view) when it differs from the last bound.
void R_BindProbeImage(RigidRun& run, const GfxDrawSurfEntry& e) {
  GfxRigidDrawContext* ctx = run.ctx;
  // The code routine binds through the state cache, so run.probeImage is left alone here.
  if (run.routine == CODE_LIT) {
    R_BindLightingImage(ctx, uint32_t(e.key >> 36) & 0xFF);
    return;
  }
  if (!(ctx->passFlags & 0x1)) {
    if (run.kind == KIND_SURF) run.probeImage = nullptr;
    return;
  }
  const GfxImageResource* image = R_ProbeImage(ctx, e);
  if (image == run.probeImage) return;
  run.probeImage = image;
  // A null image still reaches the call as a null view, which unbinds slot 1.
  GpuView* view = image ? image->shaderView : nullptr;
  Gpu_SetShaderResources(ctx->cmd.cache->context, GPU_STAGE_PIXEL, 1, 1, &view);
}

void R_DrawBones(RigidRun& run, const RigidRecord& rec, const GfxSubdivLevelDraw* level, const float* entryData) {
  GfxGpuStateCache* cache = run.ctx->cmd.cache;
  for (uint32_t b = 0; b < rec.boneCount; b++) {
    GfxDrawPrimArgs args;
    if (!R_BoneRange(run, rec, b, level, &args)) continue;
    // Must come before the draw and before the slot moves on, since the constants tell the draw
    // where its patches start.
    if (run.kind == KIND_PATCHES) R_SubdivSetPatchConstants(run.ctx->cmd, rec.surface, rec.level, rec.lastLevel, run.patchSlot);
    R_BoneConstants(run, rec, b, entryData);
    R_DrawIndexed(cache, &args);
    // The slot advances four per patch drawn: starting at 100, a bone with 5 patches leaves 120
    // for the next bone.
    if (run.kind == KIND_PATCHES) run.patchSlot += 4 * args.primCount;
  }
}

// Entries with an unreadable record, no surface or no bones draw nothing, yet the run goes on past
// them.
void R_DrawRigidEntry(RigidRun& run, const GfxDrawSurfEntry& e) {
  RigidRecord rec;
  if (!R_ReadRigidRecord(run.ctx, e, &rec) || !rec.surface || !rec.boneCount) return;
  GfxRigidDrawContext* ctx = run.ctx;
  GfxGpuStateCache* cache = ctx->cmd.cache;
  // Per-entry data of the object buffers, and the lit code routine's constants.
  float entryData[4] = {0, 0, 0, 0};
  if (run.routine == OBJ_LIGHTING || run.routine == CODE_LIT) R_LightingTexelCoord(rec.lightingProbe, entryData);
  if (run.routine == OBJ_PARAMS) {
    for (int k = 0; k < 4; k++) entryData[k] = Math_HalfToFloat(rec.probeHalves[k]);
  }
  if (run.routine == CODE_LIT) {
    R_SetLightingTexelCoordConst(rec.lightingProbe, ctx->cmd.state);
    uint64_t packed;
    std::memcpy(&packed, rec.probeHalves, sizeof(packed));
    R_SetShaderParamsConst(packed, ctx->cmd.state);
  }
  const bool probe = run.routine == OBJ_LIGHTING || run.routine == CODE_LIT;
  if (run.kind == KIND_SURF) {
    GpuBuffer* indices = static_cast<GpuBuffer*>(rec.surface->indexBuffer);
    R_SetIndexBuffer(cache, indices);
    R_SetVertexStream0(cache, static_cast<GpuBuffer*>(rec.surface->vertexBuffer), 0, kRigidVertexStride);
    if (probe) R_BindProbeImage(run, e);
    R_DrawBones(run, rec, nullptr, entryData);
    return;
  }
  // Faces draw the resolved level alone, while patches draw every level from 0 up to it.
  const uint32_t last = R_SubdivDrawLevel(rec.surface, rec.level);
  if (run.kind == KIND_FACES) {
    R_SubdivBindFaceLevel(ctx->cmd, rec.surface, 0, last, ~0u);
    if (probe) R_BindProbeImage(run, e);
    R_DrawBones(run, rec, R_SubdivGetLevel(rec.surface, last), entryData);
    return;
  }
  // Set once per entry, not per level, so the slots run on through all bones and levels.
  run.patchSlot = rec.firstPatch;
  for (uint32_t s = 0; s <= last; s++) {
    R_SubdivBindPatchLevel(ctx->cmd, rec.surface, s);
    if (!R_SubdivPatchDrawCount(rec.surface, s)) continue;
    R_SubdivBindStaticLevel(ctx->cmd, rec.surface, 0, s, ~0u);
    if (probe) R_BindProbeImage(run, e);
    // A copy, so the patch constants see the level being drawn and the finest one while the
    // entry's own record stays unchanged.
    RigidRecord atLevel = rec;
    atLevel.level = static_cast<uint8_t>(s);
    atLevel.lastLevel = static_cast<uint8_t>(last);
    R_DrawBones(run, atLevel, R_SubdivGetLevel(rec.surface, s), entryData);
  }
}

// Returns the image last bound to slot 1, which the lighting path writes back to the cache. With
// an empty cursor that is the cache's own value, so the write changes nothing.
const GfxImageResource* R_RunRigid(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor, RigidKind kind,
                                   Routine routine) {
  RigidRun run = {ctx, kind, routine, ctx->cmd.cache->pixelImages[1], 0};
  if (cursor->at >= cursor->end) return run.probeImage;
  const Mask mask = R_RoutineMask(ctx, kind, routine);
  const bool specialTest = routine != OBJ_PLAIN && routine != CODE_PLAIN;
  // Copied because the cursor moves. Each later entry is compared with this first one, not with
  // its neighbour, so small differences cannot add up along a run.
  const GfxDrawSurfEntry first = *cursor->at;
  const uint16_t firstSpecial = specialTest ? R_EntrySpecialIndex(ctx, first) : 0;
  GfxSceneSpecialModel firstRecord = {};
  if (const GfxSceneSpecialModel* s = specialTest ? R_SpecialOf(ctx, firstSpecial) : nullptr) firstRecord = *s;
  for (;;) {
    R_DrawRigidEntry(run, *cursor->at);
    if (++cursor->at >= cursor->end) break;
    const GfxDrawSurfEntry& next = *cursor->at;
    if (((next.key ^ first.key) & mask.key) || ((next.second ^ first.second) & mask.second)) break;
    if (specialTest && (next.key & R_DRAWSURF_SPECIAL_MODEL_BIT)) {
      const uint16_t special = R_EntrySpecialIndex(ctx, next);
      // An equal index needs no comparison. Different indices may still share the run if their
      // records match; when they do not, the cursor stays on this entry, which begins the next
      // run.
      if (special != firstSpecial && !R_SpecialModelsMatch(firstRecord, R_SpecialOf(ctx, special))) break;
    }
  }
  return run.probeImage;
}

void R_SetProbeSampler(GfxGpuStateCache* cache) {
  R_SetPixelSampler(cache, 1, Dvar_GetBoolByHash(R_DVAR_HASH_LIGHTMAP_SAMPLER) ? R_SAMPLER_LIGHTMAP_ALT : R_SAMPLER_LIGHTMAP);
}

// The seven named routines of each kind, by routine number.
using RigidRoutine = const GfxImageResource* (*)(GfxRigidDrawContext*, GfxModelSurfCursor*);
// The columns must follow the order of Routine and the rows that of RigidKind, or a selector would
// run another routine without any error.
RigidRoutine R_RoutineOf(RigidKind kind, Routine routine) {
  static constexpr RigidRoutine kRoutines[3][7] = {
      {R_DrawRigidSurf_ObjPlain, R_DrawRigidSurf_CodePlain, R_DrawRigidSurf_Code, R_DrawRigidSurf_CodeLit,
       R_DrawRigidSurf_ObjLighting, R_DrawRigidSurf_ObjMotion, R_DrawRigidSurf_ObjParams},
      {R_DrawRigidSubdivFaces_ObjPlain, R_DrawRigidSubdivFaces_CodePlain, R_DrawRigidSubdivFaces_Code,
       R_DrawRigidSubdivFaces_CodeLit, R_DrawRigidSubdivFaces_ObjLighting, R_DrawRigidSubdivFaces_ObjMotion,
       R_DrawRigidSubdivFaces_ObjParams},
      {R_DrawRigidSubdivPatches_ObjPlain, R_DrawRigidSubdivPatches_CodePlain, R_DrawRigidSubdivPatches_Code,
       R_DrawRigidSubdivPatches_CodeLit, R_DrawRigidSubdivPatches_ObjLighting, R_DrawRigidSubdivPatches_ObjMotion,
       R_DrawRigidSubdivPatches_ObjParams},
  };
  return kRoutines[kind][routine - OBJ_PLAIN];
}

// A and B choose between object buffers and code constants by whether the precompiled index is
// zero. Any other selector takes the lit path, where 0, 1 and 2 each have a routine and higher
// values use OBJ_PARAMS.
void R_SelectRigid(GfxRigidDrawContext* ctx, GfxModelSurfCursor* cursor, RigidKind kind, char selector) {
  const uint8_t index = ctx->precompiledIndex;
  if (selector == 'A') {
    R_RoutineOf(kind, index ? OBJ_PLAIN : CODE_PLAIN)(ctx, cursor);
    return;
  }
  if (selector == 'B') {
    R_RoutineOf(kind, index ? OBJ_MOTION : CODE)(ctx, cursor);
    return;
  }
  GfxGpuStateCache* cache = ctx->cmd.cache;
  R_ClearConstantSetKeys(cache, 0);
  R_ClearConstantSetKeys(cache, 1);
  if (index == 0) {
    R_RoutineOf(kind, CODE_LIT)(ctx, cursor);
  } else if (index == 2) {
    R_RoutineOf(kind, OBJ_MOTION)(ctx, cursor);
  } else if (index == 1) {
    if (ctx->passFlags & 0x1) {
      R_SetProbeSampler(cache);
      // The routine binds its images straight to the context, so the cached sampler change is
      // flushed before the draws start.
      R_FlushSamplersAndResources(cache);
    }
    // Brings the cache back in step with the direct binds made during the run.
    cache->pixelImages[1] = R_RoutineOf(kind, OBJ_LIGHTING)(ctx, cursor);
  } else {
    R_RoutineOf(kind, OBJ_PARAMS)(ctx, cursor);
  }
}

}  // namespace

// Each row of the 3x3 part is the image of one axis, for row vectors, and is a pure rotation only
// if the quaternion (x, y, z, w) has unit length. The scale is applied per column, after the
// rotation.
void R_BuildPlacementMatrix(float out[4][4], const float* q, const int32_t* translation, const float* scale4,
                            const float* reference4) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                            {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                            {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) out[r][c] = rows[r][c] * scale4[c];
    out[r][3] = 0.0f;
  }
  // Both sides in 1/4096 units before the subtraction: exact far from the world origin.
  for (int k = 0; k < 3; k++) {
    // Truncated to whole units as the translation is. The reference must stay within about 524288
    // world units to fit 32 bits.
    const int32_t ref = static_cast<int32_t>(std::trunc(static_cast<double>(reference4[k]) * 4096.0));
    // The 64-bit difference cannot overflow. For example, translation 8192 with reference 1.5
    // gives 8192 - 6144 = 2048 units, or 0.5.
    out[3][k] = static_cast<float>(static_cast<double>(int64_t{translation[k]} - ref) * (1.0 / 4096.0));
  }
  out[3][3] = static_cast<float>(std::trunc(-static_cast<double>(reference4[3]) * 4096.0) * (1.0 / 4096.0));
}

// Steps past a run without drawing, using the loosest run mask. Special-model records are not
// compared, so one skip may pass entries that drawing would split into several runs.
void R_SkipDrawSurfRun(GfxModelSurfCursor* cursor) {
  if (cursor->at >= cursor->end) return;
  const GfxDrawSurfEntry first = *cursor->at;
  ++cursor->at;
  while (cursor->at < cursor->end && !((cursor->at->key ^ first.key) & kMotionRun.key) &&
         !((cursor->at->second ^ first.second) & kMotionRun.second)) {
    ++cursor->at;
  }
}

// Does nothing unless bit 0 of the pass flags is set. Image and sampler both go through the state
// cache, unlike the direct bind of the object lighting routine.
void R_BindLightingImage(GfxRigidDrawContext* ctx, uint32_t index) {
  if (!(ctx->passFlags & 0x1)) return;
  GfxGpuStateCache* cache = ctx->cmd.cache;
  const GfxImageResource* image =
      ctx->probeImages && index < ctx->probeImageCount ? ctx->probeImages[index].view : nullptr;
  R_SetPixelImage(cache, 1, image);
  R_SetProbeSampler(cache);
}

// The nine entry points differ only in kind and selector: A for plain, B for entity and C for the
// lit path.
void R_DrawRigidSurfPlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* c) { R_SelectRigid(ctx, c, KIND_SURF, 'A'); }
void R_DrawRigidSurfEntity(GfxRigidDrawContext* ctx, GfxModelSurfCursor* c) { R_SelectRigid(ctx, c, KIND_SURF, 'B'); }
void R_DrawRigidSurfTech13(GfxRigidDrawContext* ctx, GfxModelSurfCursor* c) { R_SelectRigid(ctx, c, KIND_SURF, 'C'); }
void R_DrawRigidSubdivFacesPlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* c) {
  R_SelectRigid(ctx, c, KIND_FACES, 'A');
}
void R_DrawRigidSubdivFacesEntity(GfxRigidDrawContext* ctx, GfxModelSurfCursor* c) {
  R_SelectRigid(ctx, c, KIND_FACES, 'B');
}
void R_DrawRigidSubdivFacesTech13(GfxRigidDrawContext* ctx, GfxModelSurfCursor* c) {
  R_SelectRigid(ctx, c, KIND_FACES, 'C');
}
void R_DrawRigidSubdivPatchesPlain(GfxRigidDrawContext* ctx, GfxModelSurfCursor* c) {
  R_SelectRigid(ctx, c, KIND_PATCHES, 'A');
}
void R_DrawRigidSubdivPatchesEntity(GfxRigidDrawContext* ctx, GfxModelSurfCursor* c) {
  R_SelectRigid(ctx, c, KIND_PATCHES, 'B');
}
void R_DrawRigidSubdivPatchesTech13(GfxRigidDrawContext* ctx, GfxModelSurfCursor* c) {
  R_SelectRigid(ctx, c, KIND_PATCHES, 'C');
}

// The seven routines of each kind.
const GfxImageResource* R_DrawRigidSurf_ObjPlain(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_SURF, OBJ_PLAIN);
}
const GfxImageResource* R_DrawRigidSurf_CodePlain(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_SURF, CODE_PLAIN);
}
const GfxImageResource* R_DrawRigidSurf_Code(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_SURF, CODE);
}
const GfxImageResource* R_DrawRigidSurf_CodeLit(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_SURF, CODE_LIT);
}
const GfxImageResource* R_DrawRigidSurf_ObjLighting(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_SURF, OBJ_LIGHTING);
}
const GfxImageResource* R_DrawRigidSurf_ObjMotion(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_SURF, OBJ_MOTION);
}
const GfxImageResource* R_DrawRigidSurf_ObjParams(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_SURF, OBJ_PARAMS);
}
const GfxImageResource* R_DrawRigidSubdivFaces_ObjPlain(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  // Faces use the 128-byte object layout even here, with the previous-matrix half left zero.
  return R_RunRigid(x, c, KIND_FACES, OBJ_PLAIN);
}
const GfxImageResource* R_DrawRigidSubdivFaces_CodePlain(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_FACES, CODE_PLAIN);
}
const GfxImageResource* R_DrawRigidSubdivFaces_Code(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_FACES, CODE);
}
const GfxImageResource* R_DrawRigidSubdivFaces_CodeLit(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_FACES, CODE_LIT);
}
const GfxImageResource* R_DrawRigidSubdivFaces_ObjLighting(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  // Compares the stricter kPlainRun bits, as the patch version does, where plain surfaces use a
  // material key.
  return R_RunRigid(x, c, KIND_FACES, OBJ_LIGHTING);
}
const GfxImageResource* R_DrawRigidSubdivFaces_ObjMotion(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_FACES, OBJ_MOTION);
}
const GfxImageResource* R_DrawRigidSubdivFaces_ObjParams(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_FACES, OBJ_PARAMS);
}
const GfxImageResource* R_DrawRigidSubdivPatches_ObjPlain(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_PATCHES, OBJ_PLAIN);
}
const GfxImageResource* R_DrawRigidSubdivPatches_CodePlain(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_PATCHES, CODE_PLAIN);
}
const GfxImageResource* R_DrawRigidSubdivPatches_Code(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_PATCHES, CODE);
}
const GfxImageResource* R_DrawRigidSubdivPatches_CodeLit(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  // The lighting image is set again for each level that has patches to draw, after that level's
  // buffers are bound.
  return R_RunRigid(x, c, KIND_PATCHES, CODE_LIT);
}
const GfxImageResource* R_DrawRigidSubdivPatches_ObjLighting(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_PATCHES, OBJ_LIGHTING);
}
const GfxImageResource* R_DrawRigidSubdivPatches_ObjMotion(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_PATCHES, OBJ_MOTION);
}
const GfxImageResource* R_DrawRigidSubdivPatches_ObjParams(GfxRigidDrawContext* x, GfxModelSurfCursor* c) {
  return R_RunRigid(x, c, KIND_PATCHES, OBJ_PARAMS);
}

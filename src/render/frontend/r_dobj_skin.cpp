/*
 * Builds the render records of a posed model instance once per frame and queues the work that
 * skins and refines its vertices. R_StartSceneDObjSkinning lets a single caller through for each
 * instance; R_SkinSceneDObj then writes one record or hidden marker per surface into a stack
 * buffer, claims vertex cache space, turns relative offsets into absolute ones and copies the
 * result to the scene's surface area. Skinning goes to compute commands or to a worker, as
 * s_skin.computeSkinning says. The claims share atomic counters that R_BeginSkinningFrame sets
 * back to zero, so it has to run before a frame's first claim, and the skinning origin must be set
 * before rigid records are built.
 */
#include "render/frontend/r_dobj_skin.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/math/math_quat.h"
#include "render/backend/r_model_surfaces.h"
#include "render/draw/r_compute_cmds.h"
#include "render/draw/r_gpu_skin.h"
#include "render/draw/r_skin.h"
#include "render/draw/r_subdiv.h"
#include "render/draw/r_subdiv_draw.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_scene_ents.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

namespace {

constexpr uint32_t GFX_SKINNED_VERTEX_BYTES = 32;
constexpr uint32_t GFX_MOTION_PAIR_BYTES = 8;
// Steps per world unit in the rigid bones' translations. A signed 32-bit value at this scale
// reaches just under 524288 units either way.
constexpr float GFX_FIXED_SCALE = 4096.0f;
// The records of one instance, built aside and copied once.
constexpr uint32_t GFX_LOCAL_RECORD_BYTES = GFX_SKIN_RECORD_BUFFER_LIMIT + sizeof(GfxSkinnedSurfaceRecord) +
                                            255 * sizeof(GfxRigidBoneRecord) + 4 * 1024;

// What a posed instance claimed last frame, for its motion vectors.
struct GfxSkinFrameRecord {
  uint32_t frame;
  uint32_t cacheOffset;
  uint32_t vertexCount;
  uint32_t subdivBytes;
  uint32_t subdivOffset;
};

struct SkinFrame {
  alignas(16) uint8_t motionBlur[GFX_MOTION_BLUR_AREA_BYTES];
  // Bytes handed out so far this frame. Both counters are atomic because claims are made with a
  // bare fetch_add and no lock.
  std::atomic<uint32_t> motionBlurUsed;
  std::atomic<uint32_t> skinnedUsed;
  uint32_t frameNumber;
  float origin[3], prevOrigin[3];
  bool computeSkinning;
};
SkinFrame s_skin;
// One record per slot of the DObj pool, found by the object's index there. R_BeginSkinningFrame
// leaves these alone, since the next frame compares against them.
GfxSkinFrameRecord s_frameRecords[DOBJ_MAX_SLOTS];

// Null when the pool does not exist or the object lies outside it; such an instance is still
// skinned but gets no motion pairs.
GfxSkinFrameRecord* R_FrameRecord(const DObj* dobj) {
  int16_t* clientMap;
  DObj* pool;
  Com_GetDObjTables(&clientMap, &pool);
  if (!pool || dobj < pool || dobj >= pool + DOBJ_MAX_SLOTS) return nullptr;
  return &s_frameRecords[dobj - pool];
}

// Dividing by the squared length makes this right for quaternions that are not unit length: (0, 0,
// 1, 1) has length squared 2, so k is 1 and the result is a quarter turn about z. A zero
// quaternion gives the identity.
void R_RotationMatrix(const float* q, float m[3][3]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float len2 = x * x + y * y + z * z + w * w;
  const float k = len2 > 0.0f ? 2.0f / len2 : 0.0f;
  m[0][0] = 1 - k * (y * y + z * z);
  m[0][1] = k * (x * y - w * z);
  m[0][2] = k * (x * z + w * y);
  m[1][0] = k * (x * y + w * z);
  m[1][1] = 1 - k * (x * x + z * z);
  m[1][2] = k * (y * z - w * x);
  m[2][0] = k * (x * z - w * y);
  m[2][1] = k * (y * z + w * x);
  m[2][2] = 1 - k * (x * x + y * y);
}

// Any bone of the surface's 256-bit set, counted from the model's first bone, hidden.
bool R_SurfaceUsesHiddenBone(const XModelSurface& surface, int firstBone, const uint32_t* hidden) {
  for (int word = 0; word < 8; word++) {
    for (uint32_t bits = surface.partBits[word]; bits; bits &= bits - 1) {
      // Bones count down from the top bit of each word: 0x80000000 in word 1 is bit 0, so with
      // firstBone 10 it names bone 42. Clearing the lowest set bit each round visits only the
      // bones in the set.
      const int bit = 31 - __builtin_ctz(bits);
      const int bone = firstBone + word * 32 + bit;
      // The hidden set has eight 32-bit words, so a bone numbered 256 or more must not be tested
      // against it.
      if (bone < 256 && DObj_TestBone(hidden, bone)) return true;
    }
  }
  return false;
}

// The list's first two bytes hold an offset that advances by 64 per bone, so 128 gives bone 2. The
// result counts from the model's own first bone, not the instance's.
uint16_t R_RigidListBone(const XModelVertexList& list) {
  uint16_t offset;
  std::memcpy(&offset, list.bytes0, sizeof(offset));
  return offset / 64;
}

// The level a model of the instance is refined to: 0 without subdivision surfaces at its level
// of detail, or when its rigid surfaces' refinement cannot be queued.
uint32_t R_DObjModelSubdivLevel(const GfxSceneDObj* entry, const XModel* model, int lod) {
  if (!(R_SubdivLodFlags(model, static_cast<uint32_t>(lod)) & R_SUBDIV_LOD_SUBDIVIDED)) return 0;
  Mat33 axis;
  Quat_UnitToAxis(entry->rotation, axis);
  const uint32_t level = R_SubdivLevelForDistance(model, static_cast<uint32_t>(lod), entry->origin, axis, 1.0f);
  // A failed request gives level 0, which makes R_SkinSceneDObj treat the model's surfaces as
  // unrefined.
  if (level && !R_RequestSubdivision(model, static_cast<uint32_t>(lod), nullptr, nullptr)) return 0;
  return level;
}

// A refined surface's claims in the subdivision bytes of the instance: a skinned surface's
// refined vertices through its last level, and for both kinds the patches' factors.
void R_ClaimSubdivBytes(GfxSkinnedSurfaceRecord* rec, const XModelSurface& surface, bool skinned, uint32_t* bytes) {
  const uint32_t last = R_SubdivDrawLevel(&surface, rec->subdivLevel);
  if (skinned) {
    // Relative to the instance's subdivision claim, whose base is not known yet; R_QueueDObjSubdiv
    // adds it. A rigid record's subdivOffset is left untouched because it carries a float there.
    rec->subdivOffset = *bytes;
    *bytes += R_SubdivVertexBytes(&surface, last, false);
  }
  const uint32_t factors = R_SubdivFactorBytes(&surface, last);
  rec->subdivOffset2 = factors ? *bytes : GFX_SKIN_NO_SUBDIV;
  *bytes += factors;
}

// The refinement of the instance's subdivided surfaces queued, their offsets made absolute: a
// skinned surface from its skinned vertices, a rigid one's factors per bone from the surface's
// own refined cache.
bool R_QueueDObjSubdiv(uint8_t* local, const uint32_t* at, uint32_t count, uint32_t base) {
  // Needs word0 of skinned records to be a final cache offset already, so it runs after the
  // skinned vertices have been claimed and the records patched.
  ComputeCmdList* list = R_GetCurrentComputeCmdList();
  for (uint32_t i = 0; i < count; i++) {
    auto* rec = reinterpret_cast<GfxSkinnedSurfaceRecord*>(local + at[i]);
    const XModelSurface* surface = rec->surface;
    const uint32_t last = R_SubdivDrawLevel(surface, rec->subdivLevel);
    const bool skinned = (surface->flags & 0x04) != 0;
    const bool factors = rec->subdivOffset2 != GFX_SKIN_NO_SUBDIV;
    if (factors) rec->subdivOffset2 += base;
    if (skinned) {
      rec->subdivOffset += base;
      if (!R_AddSubdivSkinnedCmds(list, surface, rec->word0, last, rec->subdivOffset)) return false;
      if (factors && !R_AddSubdivTessCmdsSkinned(list, last, surface, rec->subdivOffset, rec->subdivOffset2)) {
        return false;
      }
      continue;
    }
    if (!factors) continue;
    // A rigid surface's bone records lie directly behind its header, one per vertex list.
    const auto* bones = reinterpret_cast<const GfxRigidBoneRecord*>(rec + 1);
    for (uint32_t l = 0; l < surface->vertListCount; l++) {
      if (!R_AddSubdivTessCmdsEntity(list, last, surface, rec->subdivOffset2, bones[l].rotation,
                                     bones[l].translation, static_cast<int32_t>(bones[l].listIndex), 1.0f)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void R_BeginSkinningFrame(uint32_t frameNumber) {
  s_skin.motionBlurUsed = 0;
  s_skin.skinnedUsed = 0;
  s_skin.frameNumber = frameNumber;
}

// Sizes round up to 16 bytes, so 20 takes 32. The check adds in 64 bits so that a large request
// cannot wrap past it. A failed claim is not given back: the counter stays above the limit, later
// claims fail as well, and R_GetSkinnedCacheUsed can report more than the cache holds.
bool R_AllocSkinnedVerts(uint32_t bytes, uint32_t* offset) {
  const uint32_t rounded = (bytes + 15u) & ~15u;
  const uint32_t start = s_skin.skinnedUsed.fetch_add(rounded);
  if (start + static_cast<uint64_t>(rounded) > GFX_SKINNED_CACHE_BYTES) {
    R_WarnRateLimited(R_WARN_SKINNED_CACHE);
    return false;
  }
  *offset = start;
  return true;
}

// Sizes are not rounded here, so the alignment of an offset depends on earlier requests.
// R_SkinSceneDObj asks for multiples of 8, which its division of the offset by 4 relies on.
int32_t R_AllocMotionBlurBytes(uint32_t bytes) {
  const uint32_t start = s_skin.motionBlurUsed.fetch_add(bytes);
  if (start + static_cast<uint64_t>(bytes) > GFX_MOTION_BLUR_AREA_BYTES) {
    R_WarnRateLimited(R_WARN_MOTION_BLUR_SURFS);
    return -1;
  }
  return static_cast<int32_t>(start);
}

int32_t R_AllocSceneSurfaceBytes(uint32_t bytes) {
  uint32_t offset;
  return R_ClaimSceneSurfaceBytes(bytes, &offset) ? static_cast<int32_t>(offset) : -1;
}

uint8_t* R_GetSceneSurfaceBuffer() { return const_cast<uint8_t*>(R_GetSceneSurfaceArea()); }
uint8_t* R_GetMotionBlurArea() { return s_skin.motionBlur; }
uint32_t R_GetSkinnedCacheUsed() { return s_skin.skinnedUsed.load(); }
bool R_IsSkinnedCacheNearFull() { return R_GetSkinnedCacheUsed() >= GFX_SKIN_CACHE_NEAR_FULL; }

void R_SetSkinningOrigins(const float* origin, const float* prevOrigin) {
  std::memcpy(s_skin.origin, origin, sizeof(s_skin.origin));
  std::memcpy(s_skin.prevOrigin, prevOrigin, sizeof(s_skin.prevOrigin));
}

const float* R_GetSkinningOrigin() { return s_skin.origin; }

// Must not change while instances are being built: R_SkinSceneDObj reads it twice, and a switch
// between the reads would queue the skinning twice or not at all.
void R_SetComputeSkinning(bool on) { s_skin.computeSkinning = on; }
bool R_GetComputeSkinning() { return s_skin.computeSkinning; }

// Gives the pose relative to the base pose, that is the pose applied after the inverse of the
// base. With no rotation, a base at x = 10 and a pose at x = 15, u is -10 and t is 5; an origin of
// 100 then gives 409600 + 20480 = 430080.
void R_RigidBoneTransform(const DObjAnimMat* pose, const XModelBaseMat* base, const float* origin,
                          GfxRigidBoneRecord* out) {
  quat_t conj, rot;
  Quat_Conjugate(base->quat, conj);
  Quat_Multiply(pose->quat, conj, rot);
  Quat_Normalize(rot);
  std::memcpy(out->rotation, rot, sizeof(out->rotation));
  float rb[3][3], rp[3][3];
  R_RotationMatrix(base->quat, rb);
  R_RotationMatrix(pose->quat, rp);
  float u[3];
  // Indexing rb by column applies its transpose, which for a rotation is its inverse; u is thus
  // the translation of the inverted base matrix.
  for (int i = 0; i < 3; i++) u[i] = -(rb[0][i] * base->trans[0] + rb[1][i] * base->trans[1] + rb[2][i] * base->trans[2]);
  for (int i = 0; i < 3; i++) {
    const float t = rp[i][0] * u[0] + rp[i][1] * u[1] + rp[i][2] * u[2] + pose->trans[i];
    // Origin and offset are truncated separately, so the origin adds the same integer for every
    // bone and cannot shift bones against each other by a rounding step.
    out->translation[i] = static_cast<int32_t>(std::trunc(static_cast<double>(origin[i]) * GFX_FIXED_SCALE)) +
                          static_cast<int32_t>(std::trunc(static_cast<double>(t) * GFX_FIXED_SCALE));
  }
}

// Returns the number of surface entries, hidden ones included, or 0 when a claim or a queued
// command fails. Until the copy near the end, records exist only in the local buffer and are found
// again by their byte offsets in skinnedAt and subdivAt.
uint32_t R_SkinSceneDObj(GfxSceneDObj* entry, DObj* dobj, const DObjAnimMat* boneMatrices) {
  alignas(16) uint8_t local[GFX_LOCAL_RECORD_BYTES];
  uint32_t written = 0, records = 0, skinnedVerts = 0;
  uint32_t skinnedAt[1024];
  uint32_t skinnedCount = 0;
  uint32_t subdivAt[1024];
  uint32_t subdivCount = 0, subdivBytes = 0;
  const bool motionVectors = (entry->renderFlags & GFX_RF_MOTION_BLUR) != 0;
  uint32_t hidden[8];
  DObj_GetHidePartBits(dobj, hidden);
  const int32_t marker = GFX_SKIN_SURFACE_HIDDEN;
  int firstBone = 0;
  // Where each model's blend-shape weights start behind the instance's bone poses: the weights
  // of the models before it, whether they are drawn or not.
  uint32_t firstWeight = 0;
  const int modelCount = std::min(DObj_GetNumModels(dobj), GFX_SCENE_MODEL_MAX_PARTS);
  for (int m = 0; m < modelCount; m++) {
    const XModel* model = DObj_GetModel(dobj, m);
    const int bones = model ? XModel_GetNumBones(model) : 0;
    const uint32_t modelWeights = model ? model->numBlendShapeTargets : 0;
    const int lod = entry->lods[m];
    if (!model || lod < 0) {
      // Models that are not drawn still have their bones in the instance's pose, so the running
      // index has to step over them.
      firstBone += bones;
      firstWeight += modelWeights;
      continue;
    }
    const uint32_t subdivLevel = R_DObjModelSubdivLevel(entry, model, lod);
    int count = 0;
    const XModelSurface* surfaces = XModel_GetSurfaces(model, &count, lod);
    for (int s = 0; s < count; s++) {
      const XModelSurface& surface = surfaces[s];
      const uint32_t lists = surface.vertListCount;
      const uint32_t need = sizeof(GfxSkinnedSurfaceRecord) + lists * sizeof(GfxRigidBoneRecord);
      records++;
      // A surface that finds no room still leaves a marker, so the entries stay in step with the
      // count in records. Past the limit only these 4-byte markers are added, and the last 4 *
      // 1024 bytes of the buffer hold 1024 of them.
      if (written > GFX_SKIN_RECORD_BUFFER_LIMIT || written + need > sizeof(local) || skinnedCount >= 1024 ||
          subdivCount >= 1024) {
        if (written > GFX_SKIN_RECORD_BUFFER_LIMIT) R_WarnRateLimited(R_WARN_SURFACE_BUFFER);
        std::memcpy(local + written, &marker, sizeof(marker));
        written += sizeof(marker);
        continue;
      }
      if (R_SurfaceUsesHiddenBone(surface, firstBone, hidden)) {
        std::memcpy(local + written, &marker, sizeof(marker));
        written += sizeof(marker);
        continue;
      }
      GfxSkinnedSurfaceRecord rec = {};
      rec.specialIndex = static_cast<uint16_t>(entry->entityWord & 0xFF);
      rec.basePose = XModel_GetBaseMats(model);
      rec.firstBone = static_cast<uint8_t>(firstBone);
      rec.boneCount = static_cast<uint8_t>(bones);
      rec.motionPair = GFX_SKIN_NO_MOTION_PAIR;
      rec.firstCount = firstWeight;
      rec.surface = &surface;
      rec.subdivOffset2 = GFX_SKIN_NO_SUBDIV;
      rec.subdivLevel = static_cast<uint16_t>(subdivLevel);
      const bool skinned = (surface.flags & 0x04) != 0;
      const bool refined = subdivLevel && surface.subdivCount && R_SubdivData(&surface);
      if (refined) subdivAt[subdivCount++] = written;
      if (skinned) {
        // For now this is the surface's first vertex within the instance; it becomes a byte offset
        // into the cache once the claim is made.
        rec.word0 = skinnedVerts;
        skinnedVerts += surface.vertCount;
        skinnedAt[skinnedCount++] = written;
        if (refined) R_ClaimSubdivBytes(&rec, surface, true, &subdivBytes);
        std::memcpy(local + written, &rec, sizeof(rec));
        written += sizeof(rec);
        continue;
      }
      // Rigid surfaces own no skinned vertices, so the field carries their list count as a
      // negative number: 2 lists give -5.
      rec.word0 = static_cast<uint32_t>(-3 - static_cast<int32_t>(lists));
      const float one = 1.0f;
      // The field that holds a skinned surface's refined vertex offset holds the bits of the float
      // 1.0 in a rigid record.
      std::memcpy(&rec.subdivOffset, &one, sizeof(one));
      if (refined) R_ClaimSubdivBytes(&rec, surface, false, &subdivBytes);
      std::memcpy(local + written, &rec, sizeof(rec));
      written += sizeof(rec);
      for (uint32_t l = 0; l < lists; l++) {
        GfxRigidBoneRecord bone = {};
        const int b = firstBone + (surface.vertLists ? R_RigidListBone(surface.vertLists[l]) : 0);
        // Without a pose or base matrix for the bone, the record keeps an identity rotation and a
        // zero translation.
        if (boneMatrices && rec.basePose && b - firstBone < bones) {
          R_RigidBoneTransform(&boneMatrices[b], &rec.basePose[b - firstBone], s_skin.origin, &bone);
        } else {
          bone.rotation[3] = 1.0f;
        }
        bone.listIndex = l;
        std::memcpy(local + written, &bone, sizeof(bone));
        written += sizeof(bone);
      }
    }
    firstBone += bones;
    firstWeight += modelWeights;
  }

  // One claim for every skinned vertex of the instance.
  if (skinnedVerts) {
    uint32_t base;
    if (!R_AllocSkinnedVerts(skinnedVerts * GFX_SKINNED_VERTEX_BYTES, &base)) return 0;
    GfxSkinFrameRecord* frame = R_FrameRecord(dobj);
    // Last frame's vertices can be paired by position only if the instance was built in the frame
    // just before, 41 for 42, with the same number of skinned vertices. A different level of
    // detail or newly hidden surfaces can change that number.
    const bool samePrevious = frame && frame->frame + 1 == s_skin.frameNumber && frame->vertexCount == skinnedVerts;
    uint32_t pairs = 0;
    const int32_t pairArea = motionVectors && samePrevious
                                 ? R_AllocMotionBlurBytes(std::min(skinnedCount, GFX_MOTION_WORK_BYTES / GFX_MOTION_PAIR_BYTES) *
                                                          GFX_MOTION_PAIR_BYTES)
                                 : -1;
    for (uint32_t i = 0; i < skinnedCount; i++) {
      auto* rec = reinterpret_cast<GfxSkinnedSurfaceRecord*>(local + skinnedAt[i]);
      const uint32_t position = rec->word0;
      // With a base of 4096, vertex 100 lands at 4096 + 3200 = 7296.
      rec->word0 = base + position * GFX_SKINNED_VERTEX_BYTES;
      if (pairArea < 0) continue;
      if (pairs >= GFX_MOTION_WORK_BYTES / GFX_MOTION_PAIR_BYTES) {
        R_WarnRateLimited(R_WARN_MOTION_WORK_BUFFER);
        continue;
      }
      // Reads last frame's cache offset, so the instance's frame record may be overwritten only
      // after this loop.
      const uint32_t pair[2] = {frame->cacheOffset + position * GFX_SKINNED_VERTEX_BYTES, 0xFFFFFFFFu};
      std::memcpy(s_skin.motionBlur + pairArea + pairs * GFX_MOTION_PAIR_BYTES, pair, sizeof(pair));
      // Stored in 4-byte units to fit 16 bits: an area at byte 64 and pair 3 give 16 + 6 = 22.
      rec->motionPair = static_cast<uint16_t>((static_cast<uint32_t>(pairArea) / 4) + pairs * 2);
      pairs++;
    }
    if (frame) {
      frame->cacheOffset = base;
      frame->vertexCount = skinnedVerts;
    }
  }
  // The refined vertices and factors live in the same frame cache as the skinned vertices, one
  // claim beside theirs.
  if (subdivBytes) {
    uint32_t base;
    if (!R_AllocSkinnedVerts(subdivBytes, &base) || !R_QueueDObjSubdiv(local, subdivAt, subdivCount, base)) return 0;
  }
  // Stamped only after the cache claims have succeeded. If one fails, the next frame finds a gap
  // in the frame numbers and makes no motion pairs.
  if (GfxSkinFrameRecord* frame = R_FrameRecord(dobj)) frame->frame = s_skin.frameNumber;

  const int32_t at = R_AllocSceneSurfaceBytes(written);
  if (at < 0) return 0;
  uint8_t* area = R_GetSceneSurfaceBuffer();
  std::memcpy(area + at, local, written);
  // The queued skinning work reads the records through this pointer, so it has to refer to the
  // scene's area and not to the local buffer.
  entry->surfaceRecords = area + at;
  if (skinnedVerts && s_skin.computeSkinning) {
    const int boneCount = DObj_GetNumBones(dobj);
    uint32_t mask[8] = {};
    for (int b = 0; b < std::min(boneCount, R_SKIN_MAX_BONES); b++) DObj_SetBone(mask, b);
    // The blend-shape weights follow directly behind the last bone matrix, so the pose array must
    // hold both.
    const auto* weights = reinterpret_cast<const float*>(boneMatrices + boneCount);
    if (!boneMatrices || !R_AddSkinningComputeCmds(R_GetCurrentComputeCmdList(), entry->surfaceRecords, boneMatrices,
                                                   mask, records, weights, 0)) {
      return 0;
    }
  }
  if (skinnedVerts && !s_skin.computeSkinning) {
    // The command carries pointers to the records and matrices, not their contents, so both must
    // remain valid until the worker has run.
    GfxSkinModelCmd cmd = {entry->surfaceRecords, boneMatrices, records, static_cast<uint32_t>(DObj_GetNumBones(dobj)),
                           0, {}};
    R_AddWorkerCmd(WRKCMD_SKIN_MODEL, &cmd);
  }
  return records;
}

// Only the caller that moves the state from posed to building does the work. Any other gets the
// state it found, because a failed exchange writes it into expected. The finished state is
// GFX_SKIN_DONE plus the entry count, so a build that failed also counts as done and is not tried
// again.
uint32_t R_StartSceneDObjSkinning(GfxSceneDObj* entry, DObj* dobj, int poseCount) {
  (void)poseCount;
  std::atomic_ref<uint32_t> state(entry->skinningState);
  uint32_t found = state.load();
  if (found >= GFX_SKIN_DONE) return found;
  uint32_t expected = GFX_SKIN_POSED;
  if (!state.compare_exchange_strong(expected, GFX_SKIN_BUILDING)) return expected;
  const uint32_t n = R_SkinSceneDObj(entry, dobj, DObj_GetSkelMatrices(dobj));
  DObj_SavePrevSkel(dobj);
  // Stored last, so that a thread that sees the finished state also sees the surface records
  // written before it.
  state.store(GFX_SKIN_DONE + n);
  return GFX_SKIN_DONE + n;
}

bool R_AddSkinnedEntitySurfaces(GfxSceneDObj* entity) {
  // The entity's level is its first part's, as a byte: a part drawn at no level (-1) is 255.
  const bool near = static_cast<uint8_t>(entity->lods[0]) < GFX_SKINNED_ENTITY_LOD_LIMIT;
  // The scene holds the client game's pose read-only but for its use state.
  GfxEntityPose* pose = const_cast<GfxEntityPose*>(entity->pose);
  // An instance that is too far away or not yet posed is not skinned here; its pose is only marked
  // as used.
  if (!near || std::atomic_ref<uint32_t>(entity->skinningState).load() < GFX_SKIN_POSED) {
    if (pose) g_rClientGame.poseMarkUsed(pose);
    return false;
  }
  if (pose) g_rClientGame.poseMarkRenderer(pose);
  // The result is ignored: true means the entity qualified, even if another thread is still
  // building it or it produced no surfaces.
  R_StartSceneDObjSkinning(entity, entity->dobj, 0);
  return true;
}

/*
 * Packs model surfaces into binary draw records inside one of two fixed areas that swap every
 * frame, so one half can be read while the other is filled. A model-level call picks the surfaces
 * of a level of detail, a skinning slot and the hidden parts, then hands over to the block
 * builder. That builder assembles the block on the stack, claims room for it with one atomic add,
 * and copies it in. The claim counter and the current half are the only state kept here, and a
 * frame must be begun before its blocks are added, since that empties the half.
 */
#include "render/backend/r_model_surfaces.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "core/math/math_quat.h"
#include "render/draw/r_skin.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_buffers.h"

namespace {

// The field order gives 88 bytes without padding, with the pointer at 40. In a block a record may
// follow 4-byte skip words, so its pointer can land off an 8-byte boundary; readers should copy
// the record out rather than cast to it.
struct SceneSurfaceRecord {
  int32_t kind;  // R_SCENE_SURFACE_RECORD
  uint16_t drawTag;
  uint16_t zero6;
  uint8_t bytes8[16];
  uint8_t zero24[8];
  uint16_t motionBlurOffset;  // 0xFFFF none
  uint8_t skinningSlot;
  uint8_t bytes35[5];
  const XModelSurface* surface;
  float scale;
  int32_t skinnedCache;
  float quat[4];
  int32_t origin[3];  // x 4096
  uint16_t bytes84;   // 0xFFFF
  uint16_t bytes86;
};
static_assert(sizeof(SceneSurfaceRecord) == R_SCENE_SURFACE_RECORD_SIZE);
static_assert(offsetof(SceneSurfaceRecord, motionBlurOffset) == 32 && offsetof(SceneSurfaceRecord, surface) == 40);
static_assert(offsetof(SceneSurfaceRecord, scale) == 48 && offsetof(SceneSurfaceRecord, origin) == 72);

struct MotionBlurRecord {
  float weight;
  float quat[4];
  int32_t origin[3];
};
static_assert(sizeof(MotionBlurRecord) == R_MOTION_BLUR_RECORD_SIZE);

// Worst case of the surface part: a last record starting at byte 8136 ends at 8224, and up to 1024
// skip words add 4096, giving 12320. Raising the surface limit or the record size must keep this
// sum valid, because the loop has no other bounds check.
constexpr uint32_t kLocalBufferSize = R_MODEL_SURFACE_BUFFER_LIMIT + R_SCENE_SURFACE_RECORD_SIZE + 4 * R_MODEL_MAX_SURFACES;

alignas(16) uint8_t s_sceneSurfaceArea[2][R_SCENE_SURFACE_AREA_SIZE];
std::atomic<uint32_t> s_sceneSurfaceBytes[2];
std::atomic<uint32_t> s_sceneSurfaceFrame;

// Both masks are 8 words, 256 part bits. One shared bit is enough, so a surface spanning several
// parts disappears as soon as any of them is hidden.
bool R_SurfaceHidden(const XModelSurface& surface, const uint32_t* hidden) {
  if (!hidden) return false;
  for (int i = 0; i < 8; i++)
    if (surface.partBits[i] & hidden[i]) return true;
  return false;
}

// Fixed point with 12 fraction bits, truncated toward zero: 1.5 becomes 6144. Coordinates must
// stay within about 524288 units either way to fit 32 bits.
void R_FixedOrigin(const float* origin, int32_t* out) {
  for (int i = 0; i < 3; i++) out[i] = int32_t(origin[i] * 4096.0f);
}

}  // namespace

void R_BeginSceneSurfaceFrame() {
  const uint32_t next = (s_sceneSurfaceFrame.load() + 1) & 1;
  // The count is cleared before the half is made current; the other way round, a claim made in
  // between would be wiped and its bytes handed out twice.
  s_sceneSurfaceBytes[next] = 0;
  s_sceneSurfaceFrame = next;
}

uint32_t R_GetSceneSurfaceBytes() { return s_sceneSurfaceBytes[s_sceneSurfaceFrame.load()].load(); }
const uint8_t* R_GetSceneSurfaceArea() { return s_sceneSurfaceArea[s_sceneSurfaceFrame.load()]; }

// The count is clamped because a refused claim still leaves its bytes added, so the counter can
// stand past the end of the area.
const uint8_t* R_GetSceneSurfaceAreaHalf(uint32_t frameIndex, uint32_t* bytes) {
  const uint32_t half = frameIndex & 1;
  const uint32_t used = s_sceneSurfaceBytes[half].load();
  *bytes = used < R_SCENE_SURFACE_AREA_SIZE ? used : R_SCENE_SURFACE_AREA_SIZE;
  return s_sceneSurfaceArea[half];
}

uint8_t* R_ClaimSceneSurfaceBytes(uint32_t bytes, uint32_t* offset) {
  const uint32_t frame = s_sceneSurfaceFrame.load();
  const uint32_t start = s_sceneSurfaceBytes[frame].fetch_add(bytes);
  // The sum is taken in 64 bits so that a huge request cannot wrap round and pass the test. A
  // refused claim is not given back, so later non-empty claims in this frame fail too.
  if (start + uint64_t{bytes} > R_SCENE_SURFACE_AREA_SIZE) {
    R_WarnRateLimited(R_WARN_MAX_SCENE_SURFS_SIZE);
    return nullptr;
  }
  *offset = start;
  return s_sceneSurfaceArea[frame] + start;
}

bool R_AddSurfaceBlock(uint32_t* entryOut, const XModelSurface* surfaces, int count, const uint32_t* hidden,
                       const GfxPlacement* placement, float scale, const GfxPlacement* prevPlacement,
                       float blurWeight, bool motionBlur, uint16_t drawTag, int modelIndex,
                       uint8_t skinningSlot) {
  if (modelIndex < 0 || count < 0 || uint32_t(count) > R_MODEL_MAX_SURFACES || (count && !surfaces)) return false;
  alignas(16) uint8_t block[kLocalBufferSize + R_MOTION_BLUR_AREA_SIZE];
  MotionBlurRecord blur[R_MOTION_BLUR_AREA_SIZE / R_MOTION_BLUR_RECORD_SIZE];
  uint32_t blurCount = 0, written = 0;
  // A record follows any number of 4-byte skip words: it is built aside and copied into place.
  uint32_t withBlur[R_MOTION_BLUR_AREA_SIZE / R_MOTION_BLUR_RECORD_SIZE];
  const int32_t skipped = R_SCENE_SURFACE_SKIPPED;
  for (int i = 0; i < count; i++) {
    // Past the limit each remaining surface still gets its skip word, so the block keeps exactly
    // one entry per surface, in surface order.
    if (written > R_MODEL_SURFACE_BUFFER_LIMIT) {
      R_WarnRateLimited(R_WARN_MAX_SURFACE_BUFFER);
      std::memcpy(block + written, &skipped, 4);
      written += 4;
      continue;
    }
    if (R_SurfaceHidden(surfaces[i], hidden)) {
      std::memcpy(block + written, &skipped, 4);
      written += 4;
      continue;
    }
    int32_t skinnedCache = R_SCENE_SURFACE_NOT_SKINNED;
    // Runs after the hidden test, so hidden surfaces reserve no skinning space. Slot 0 means no
    // skinning and leaves the "not skinned" marker; a failed reservation drops the surface instead
    // of drawing it unskinned.
    if (skinningSlot && R_IsSurfaceSkinned(&surfaces[i]) &&
        !R_ReserveSkinnedSurface(&surfaces[i], skinningSlot, &skinnedCache)) {
      std::memcpy(block + written, &skipped, 4);
      written += 4;
      continue;
    }
    SceneSurfaceRecord record;
    std::memset(&record, 0, sizeof(record));
    SceneSurfaceRecord* rec = &record;
    rec->kind = R_SCENE_SURFACE_RECORD;
    rec->drawTag = drawTag;
    rec->motionBlurOffset = 0xFFFF;
    rec->surface = &surfaces[i];
    rec->scale = scale;
    rec->skinningSlot = skinningSlot;
    rec->skinnedCache = skinnedCache;
    std::memcpy(rec->quat, placement->quat, sizeof(rec->quat));
    R_FixedOrigin(placement->origin, rec->origin);
    rec->bytes84 = 0xFFFF;
    if (motionBlur) {
      if (blurCount < R_MOTION_BLUR_AREA_SIZE / R_MOTION_BLUR_RECORD_SIZE) {
        MotionBlurRecord& b = blur[blurCount];
        // Without a previous placement the current one is stored, which amounts to no movement.
        const GfxPlacement* prev = prevPlacement ? prevPlacement : placement;
        b.weight = blurWeight;
        std::memcpy(b.quat, prev->quat, sizeof(b.quat));
        R_FixedOrigin(prev->origin, b.origin);
        // Remembers where this record starts, since the position of its blur record is unknown
        // until all surfaces are written.
        withBlur[blurCount++] = written;
      } else {
        R_WarnRateLimited(R_WARN_MOTION_BLUR_BUFFER);
      }
    }
    std::memcpy(block + written, &record, sizeof(record));
    written += R_SCENE_SURFACE_RECORD_SIZE;
  }
  // Motion-blur records go behind the surface records; a record's offset is from the block start.
  for (uint32_t i = 0; i < blurCount; i++) {
    // Two blurred records and no skips end at byte 176, so their blur records sit at 176 and 208.
    // The whole block stays far below 65535 bytes, so an offset cannot be mistaken for the 0xFFFF
    // that means none.
    const uint16_t offset = uint16_t(written);
    std::memcpy(block + withBlur[i] + offsetof(SceneSurfaceRecord, motionBlurOffset), &offset, 2);
    std::memcpy(block + written, &blur[i], sizeof(blur[i]));
    written += R_MOTION_BLUR_RECORD_SIZE;
  }
  const uint32_t frame = s_sceneSurfaceFrame.load();
  // A single add reserves the whole block, so blocks added from several threads never overlap and
  // each stays contiguous.
  const uint32_t start = s_sceneSurfaceBytes[frame].fetch_add(written);
  if (start + written > R_SCENE_SURFACE_AREA_SIZE) {
    R_WarnRateLimited(R_WARN_MAX_SCENE_SURFS_SIZE);
    return false;
  }
  std::memcpy(s_sceneSurfaceArea[frame] + start, block, written);
  // The offset is kept in words: the area's 262144 bytes are 65536 words, which just fits the
  // upper 16 bits. With a draw tag, model index 2 and start 352 the entry is 0x00580201. It relies
  // on every claim being a multiple of 4 bytes, and is left untouched on failure.
  if (entryOut) *entryOut = (drawTag != 0 ? 1u : 0u) | (uint32_t(uint8_t(modelIndex)) << 8) | ((start / 4) << 16);
  return true;
}

bool R_AddModelSceneSurfaces(uint32_t* entryOut, const XModel* model, int lod, const DObj* pose,
                             const GfxPlacement* placement, float scale, const GfxPlacement* prevPlacement,
                             float blurWeight, bool motionBlur, uint16_t drawTag, int modelIndex) {
  if (!model || modelIndex < 0 || lod < 0 || lod >= model->numLods || lod >= XMODEL_LOD_COUNT) return false;
  int count = 0;
  const XModelSurface* surfaces = XModel_GetSurfaces(model, &count, lod);
  if (!surfaces) return false;
  uint8_t slot = 0;
  // The slot is requested once per model and shared by all its surfaces; the builder then uses it
  // only for those flagged as skinned.
  if (model->flags & XMODEL_FLAG_SKINNED) {
    Mat33 axis;
    Quat_ToAxis(placement->quat, axis);
    slot = R_GetModelSkinningSlot(placement->origin, axis, scale);
  }
  uint32_t hidden[8];
  if (pose) DObj_GetHidePartBits(pose, hidden);
  return R_AddSurfaceBlock(entryOut, surfaces, count, pose ? hidden : nullptr, placement, scale, prevPlacement,
                           blurWeight, motionBlur, drawTag, modelIndex, slot);
}

bool R_IsModelSkinned(const DObj* dobj, int modelIndex) {
  if (!dobj || modelIndex < 0 || modelIndex >= DObj_GetNumModels(dobj)) return false;
  const XModel* model = DObj_GetModel(dobj, modelIndex);
  return model && (model->flags & XMODEL_FLAG_SKINNED) != 0;
}

bool R_IsSurfaceSkinned(const XModelSurface* surface) { return (surface->flags & XSURFACE_FLAG_SKINNED) != 0; }

// Each view is released before the buffer it belongs to. The blend vertex pair is released only
// while the surface still carries its skinned flag, so the flag must not be cleared beforehand.
// The blend shape array itself is not freed, only the GPU objects in its elements.
void R_ReleaseSurfaceGpuData(XModelSurface* surface) {
  R_ReleaseShaderViewObject(&surface->vertexBufferView);
  R_ReleaseBufferObject(&surface->vertexBuffer);
  R_ReleaseShaderViewObject(&surface->indexBufferView);
  R_ReleaseBufferObject(&surface->indexBuffer);
  if (R_IsSurfaceSkinned(surface)) {
    R_ReleaseShaderViewObject(&surface->blendVertsView);
    R_ReleaseBufferObject(&surface->blendVertsBuffer);
  }
  R_ReleaseShaderViewObject(&surface->lmapView);
  R_ReleaseBufferObject(&surface->lmapVertexBuffer);
  for (uint16_t i = 0; surface->blendShapes && i < surface->blendShapeCount; i++) {
    R_ReleaseShaderViewObject(&surface->blendShapes[i].view);
    R_ReleaseBufferObject(&surface->blendShapes[i].buffer);
  }
  R_ReleaseShaderViewObject(&surface->tensionAccumView);
  R_ReleaseBufferObject(&surface->tensionAccumBuffer);
  R_ReleaseShaderViewObject(&surface->tensionDataView);
  R_ReleaseBufferObject(&surface->tensionDataBuffer);
}

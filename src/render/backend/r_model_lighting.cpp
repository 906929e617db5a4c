/*
 * Hands out 4 x 4 x 4-texel blocks of a lighting atlas to models and uploads their lighting.
 * Handles from 1 to staticCount are slots for static instances, and the dynamicCount handles after
 * them are entries for other models. Each frame starts with R_BeginModelLightingFrame, which turns
 * the usage bitmaps and lists recyclable static slots. Allocation then reuses or claims blocks and
 * asks the light grid for samples, and R_UploadModelLighting writes the results to a CPU copy and
 * passes the changed rows through one of two staging textures to the atlas.
 */
#include "render/backend/r_model_lighting.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_half.h"
#include "platform/gpu_device.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_light_grid.h"
#include "render/backend/r_light_set.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_draw_consts.h"
#include "render/resources/r_builtin_images.h"
#include "render/frontend/r_warnings.h"

namespace {

constexpr int kBitmapCount = 4;
constexpr uint32_t kDvarRelightOnRequest = 0xA6EC14F3;
constexpr uint32_t kStaticFreeListMax = 4096;
constexpr uint32_t kStaticRecycleFrames = 4;

struct ModelLightingGlobals {
  GfxModelLightingGeometry geo;
  uint32_t words;  // N / 32
  // One bitmap per frame in rotation, most significant bit first; a set bit means the entry was
  // not used in that frame.
  uint32_t* freeBits[kBitmapCount];
  // Marks entries that were allocated with a light passed in, whatever their moving argument was.
  uint32_t* movingBits;
  uint32_t current;
  // Where each dynamic entry was last lit; FLT_MAX in all three marks it as not reusable.
  float (*positions)[3];
  uint64_t* records;
  uint64_t* gridRecords;
  // The bitmap word where the next search starts.
  uint32_t cursor;
  // Set when a search finds nothing, to spare later calls of the frame another full sweep.
  bool full;
  uint32_t minFree;
  uint32_t frameCounter;
  bool lightingChanged;
  bool relightRequested;
  // Static slots.
  GfxStaticModelInstance* instances;
  uint32_t instanceCount;
  uint32_t* dirtyBits;  // one bit per instance
  bool staticDirty;
  uint32_t usedStaticSlots;
  // Indexed by handle, as is slotLastUsed, so element 0 is unused.
  uint16_t* slotOwner;
  uint32_t* slotLastUsed;
  uint16_t freeList[kStaticFreeListMax];
  uint32_t freeCount;
  // The CPU copy of the atlas: 4 slices of `height` rows of kTexelRowBytes.
  uint8_t* texels;
};

constexpr uint32_t kTexelBytes = 8;  // R16G16B16A16_FLOAT
constexpr uint32_t kTexelRowBytes = R_MODEL_LIGHTING_WIDTH * kTexelBytes;

// Rows of a staging copy the atlas took from it, lowest and highest block row (empty: low > high).
struct DirtyRows {
  // Both are the first texel row of a 4-row block, so the rows covered run from low to high + 3.
  int32_t low, high;
};

struct ModelLightingTextures {
  GpuTextureDesc desc;  // the atlas's
  GpuTexture* atlas;
  GpuView* atlasView;
  GpuTexture* staging[2];
  DirtyRows dirty[2];
  uint32_t current;  // the staging copy last written
  uint32_t drawUses;
  GfxImageResource image;  // the atlas as the shaders' code texture
};

ModelLightingGlobals s_ml;
ModelLightingTextures s_mlTex;

// FLT_MAX equals no real position and its squared distance overflows to infinity, so both reuse
// tests in R_AllocModelLighting fail.
void R_InvalidateDynamicPositions(bool movingOnly) {
  for (uint32_t e = 0; e < s_ml.geo.dynamicCount; e++) {
    if (movingOnly && !(s_ml.movingBits[e >> 5] & (0x80000000u >> (e & 31)))) continue;
    s_ml.positions[e][0] = s_ml.positions[e][1] = s_ml.positions[e][2] = FLT_MAX;
  }
}

// Entries unused in this frame and the two before it. With current at 1 the bitmaps read are 1, 0
// and 3; number 2 is the oldest and is the next to be cleared. An entry that a recent frame drew
// with is therefore not overwritten.
uint32_t R_AllocatableWord(uint32_t word) {
  const uint32_t c = s_ml.current;
  return s_ml.freeBits[c][word] & s_ml.freeBits[(c + 3) % kBitmapCount][word] &
         s_ml.freeBits[(c + 2) % kBitmapCount][word];
}

void R_MarkEntryUsed(uint32_t e) { s_ml.freeBits[s_ml.current][e >> 5] &= ~(0x80000000u >> (e & 31)); }

}  // namespace

void R_InitModelLightingMemory(uint32_t capacity) {
  // Also runs on the first call, when all pointers are null. It forgets the static instances too,
  // so R_SetStaticModelInstances has to come after this function.
  R_ShutdownModelLightingMemory();
  GfxModelLightingGeometry& g = s_ml.geo;
  // Handles are 16 bits: from 8 units on the last block's handle would not fit.
  capacity = capacity < 1 ? 1 : capacity > R_MODEL_LIGHTING_MAX_UNITS ? R_MODEL_LIGHTING_MAX_UNITS : capacity;
  g.dynamicCount = capacity * R_MODEL_LIGHTING_ENTRIES_PER_UNIT;
  // Gives the smallest power of two above dynamicCount: 4096 has 19 leading zeros, so bits is 13
  // and the total 8192, leaving 4096 static blocks. The loop below doubles the total until the
  // static share is large enough.
  uint32_t bits = 32 - uint32_t(__builtin_clz(g.dynamicCount));
  g.totalBlocks = 1u << bits;
  while (g.totalBlocks - g.dynamicCount < R_MODEL_LIGHTING_MIN_STATIC) g.totalBlocks <<= 1;
  g.staticCount = g.totalBlocks - g.dynamicCount;
  g.width = R_MODEL_LIGHTING_WIDTH;
  // A row of the atlas holds 256 blocks and each is 4 texels high, hence total / 256 * 4; 8192
  // blocks need 128 rows.
  g.height = g.totalBlocks / 64;
  g.depth = R_MODEL_LIGHTING_DEPTH;
  // Entries are tracked 32 to a word, so dynamicCount has to be a multiple of 32 for each entry to
  // have a bit.
  s_ml.words = g.dynamicCount / 32;
  for (uint32_t*& bitmap : s_ml.freeBits) bitmap = static_cast<uint32_t*>(std::calloc(s_ml.words, 4));
  s_ml.movingBits = static_cast<uint32_t*>(std::calloc(s_ml.words, 4));
  s_ml.positions = static_cast<float(*)[3]>(std::calloc(g.dynamicCount, sizeof(float[3])));
  s_ml.records = static_cast<uint64_t*>(std::calloc(g.dynamicCount, 8));
  s_ml.gridRecords = static_cast<uint64_t*>(std::calloc(g.dynamicCount, 8));
  s_ml.slotOwner = static_cast<uint16_t*>(std::calloc(g.staticCount + 1, 2));
  s_ml.slotLastUsed = static_cast<uint32_t*>(std::calloc(g.staticCount + 1, 4));
  s_ml.texels = static_cast<uint8_t*>(std::calloc(size_t{g.depth} * g.height, kTexelRowBytes));
  // Starts high so that the first count taken replaces it.
  s_ml.minFree = 0x7FFFFFFF;
  R_ResetModelLighting();
}

void R_ShutdownModelLightingMemory() {
  for (uint32_t*& bitmap : s_ml.freeBits) std::free(bitmap), bitmap = nullptr;
  std::free(s_ml.movingBits);
  std::free(s_ml.positions);
  std::free(s_ml.records);
  std::free(s_ml.gridRecords);
  std::free(s_ml.slotOwner);
  std::free(s_ml.slotLastUsed);
  std::free(s_ml.texels);
  std::free(s_ml.dirtyBits);
  // The instance array is the caller's and is only forgotten here, not freed.
  s_ml = {};
}

const GfxModelLightingGeometry* R_GetModelLightingGeometry() { return &s_ml.geo; }

// Handles are one more than the block index, which leaves 0 to mean none. Handle 258 is index 257,
// so column 4 and row 4. On false the outputs are left as they were.
bool R_GetModelLightingBlock(uint16_t handle, uint32_t* column, uint32_t* row) {
  if (handle == 0 || handle > s_ml.geo.totalBlocks) return false;
  const uint32_t i = handle - 1u;
  *column = 4 * (i % 256);
  *row = 4 * (i / 256);
  return true;
}

// Returns the block's centre, 2 texels in from its corner: handle 258 gives texel (6, 6) divided
// by the atlas size. Handle 0 keeps the zeros and so gets the first block's centre.
void R_GetLightingCoords(uint16_t handle, float* out) {
  uint32_t column = 0, row = 0;
  R_GetModelLightingBlock(handle, &column, &row);
  out[0] = float(column + 2) / float(R_MODEL_LIGHTING_WIDTH);
  out[1] = s_ml.geo.height ? float(row + 2) / float(s_ml.geo.height) : 0.0f;
  out[2] = 0.5f;
  out[3] = 1.0f;
}

// Returns all blocks without freeing memory. Instances lit by the atlas go back to slot 0 and must
// allocate again; the others get slot 1, which makes R_AllocStaticModelLighting return at once for
// them.
void R_ResetModelLighting() {
  if (!s_ml.words) return;
  if (s_ml.instances) {
    for (uint32_t i = 0; i < s_ml.instanceCount; i++)
      s_ml.instances[i].slot = (s_ml.instances[i].flags & GFX_STATIC_LIT_BY_ATLAS) ? 0 : 1;
    s_ml.usedStaticSlots = 1;
  } else {
    s_ml.usedStaticSlots = 0;
  }
  for (uint32_t* bitmap : s_ml.freeBits) std::memset(bitmap, 0xFF, s_ml.words * 4);
  std::memset(s_ml.movingBits, 0, s_ml.words * 4);
  s_ml.cursor = 0;
  s_ml.full = false;
  R_InvalidateDynamicPositions(false);
}

void R_BeginModelLightingFrame(bool clientLightingChanged) {
  if (!s_ml.words) return;
  s_ml.frameCounter++;
  s_ml.current = (s_ml.current + 1) % kBitmapCount;
  // The bitmap being reused is the oldest; until it is refilled here its bits describe a frame
  // four back.
  std::memset(s_ml.freeBits[s_ml.current], 0xFF, s_ml.words * 4);
  s_ml.full = false;
  // With this setting on, entries survive from frame to frame and only those lit with a passed-in
  // light are dropped when client lighting changes. With it off, every entry is dropped each
  // frame.
  if (Dvar_GetBoolByHash(R_DVAR_HASH_MODEL_LIGHT_MOVING_ONLY)) {
    if (clientLightingChanged) R_InvalidateDynamicPositions(true);
  } else {
    R_InvalidateDynamicPositions(false);
  }
  // Rebuilt each frame from slots idle for at least 4 frames. The unsigned subtraction stays right
  // when the frame counter wraps.
  s_ml.freeCount = 0;
  // Slots are handles: handle 1 (index 0) is never handed out.
  for (uint32_t slot = 2; slot <= s_ml.usedStaticSlots && s_ml.freeCount < kStaticFreeListMax; slot++)
    if (s_ml.frameCounter - s_ml.slotLastUsed[slot] >= kStaticRecycleFrames) s_ml.freeList[s_ml.freeCount++] = uint16_t(slot);
}

void R_SetModelLightingFrameFlags(bool lightingChanged, bool relightRequested) {
  s_ml.lightingChanged = lightingChanged;
  s_ml.relightRequested = relightRequested;
}

// Tries to keep the model's old entry, then searches for a free one. Returns 0 when there is none,
// leaving handleInOut and recordOut unwritten.
uint16_t R_AllocModelLighting(uint32_t owner, const float* position, uint16_t* handleInOut,
                              GfxModelLightingSampleFn sample, const void* sampleArg, uint64_t* recordOut,
                              const void* lightA, const void* lightB, bool moving) {
  const GfxModelLightingGeometry& g = s_ml.geo;
  if (!s_ml.words) return 0;
  const uint16_t old = *handleInOut;
  const bool reuseAllowed = !s_ml.lightingChanged && !(Dvar_GetBoolByHash(kDvarRelightOnRequest) && s_ml.relightRequested);
  // Accepts only handles in the dynamic range; 0 and static slots fall through to a new
  // allocation.
  if (old > g.staticCount && old <= g.staticCount + g.dynamicCount && reuseAllowed) {
    const uint32_t e = old - g.staticCount - 1u;
    const float* stored = s_ml.positions[e];
    bool reuse;
    if (moving) {
      const float dx = position[0] - stored[0], dy = position[1] - stored[1], dz = position[2] - stored[2];
      const float dist2 = dx * dx + dy * dy + dz * dz;
      reuse = true;
      // Movement under 0.01 units counts as standing still, which also spares the two setting
      // lookups.
      if (dist2 >= 0.0001f) {
        const int refresh = Dvar_GetInt(r_modelLightRefreshFrames);
        const float moveDist = Dvar_GetFloat(r_modelLightMoveDist);
        // Adding the entry number spreads refreshes over frames: with refresh 4, entry 5 is relit
        // in frames 7, 11 and 15, entry 6 one frame earlier. Moving at least moveDist forces it at
        // any time.
        if ((refresh > 0 && (s_ml.frameCounter + e) % uint32_t(refresh) == 0) || dist2 >= moveDist * moveDist) reuse = false;
      }
    } else {
      reuse = stored[0] == position[0] && stored[1] == position[1] && stored[2] == position[2];
    }
    if (reuse) {
      // Without this mark the entry would look idle and be handed to another model within a few
      // frames.
      R_MarkEntryUsed(e);
      if (recordOut) *recordOut = s_ml.records[e];
      return old;
    }
  }
  // Placed after the reuse test, so models that keep their entry still succeed in a full frame.
  if (s_ml.full) return 0;
  if (Dvar_GetBool(r_modelLightStats)) {
    uint32_t free = 0;
    for (uint32_t w = 0; w < s_ml.words; w++) free += uint32_t(__builtin_popcount(R_AllocatableWord(w)));
    if (free < s_ml.minFree) s_ml.minFree = free;
  }
  // The sweep starts in the word that served last, so one word is used up before the next is
  // tried, and it visits each word at most once.
  uint32_t word = s_ml.cursor, bits = 0;
  for (uint32_t tried = 0; tried < s_ml.words; tried++, word = (word + 1) % s_ml.words)
    if ((bits = R_AllocatableWord(word)) != 0) break;
  if (!bits) {
    s_ml.full = true;
    R_WarnRateLimited(R_WARN_MODEL_LIGHT_CACHE_FULL);
    return 0;
  }
  // Inverse of the bit layout: word 1 with top bit 0x40000000 has one leading zero, so entry 33.
  // The count is undefined for 0, which the return above rules out.
  const uint32_t e = word * 32 + uint32_t(__builtin_clz(bits));
  s_ml.cursor = word;
  R_MarkEntryUsed(e);
  std::memcpy(s_ml.positions[e], position, sizeof(float[3]));
  const uint16_t handle = uint16_t(g.staticCount + e + 1);
  *handleInOut = handle;
  // The light grid cell goes in the upper 32 bits, the 16-bit light value in the lower.
  uint64_t record = uint64_t(R_LightGridCellOf(position)) << 32;
  const int mode = Dvar_GetIntByHash(R_DVAR_HASH_MODEL_LIGHT_SET_MODE);
  // In mode 0 the callback's value is an input to the grid sample; in mode 1 the callback is asked
  // only when the grid returned 0; in other modes it is not called.
  const uint16_t lightSet = mode == 0 && sample ? sample(sampleArg) : 0;
  uint16_t value = R_LightGridSampleModel(owner, position, lightSet, handle, lightA, lightB,
                                          reinterpret_cast<uint8_t*>(&s_ml.gridRecords[e]));
  if (mode == 1 && value == 0 && sample) value = sample(sampleArg);
  record |= value;
  const uint32_t bit = 0x80000000u >> (e & 31);
  // Follows the lights and not the moving argument, because the bit selects what a change of
  // client lighting must invalidate.
  if (!lightA && !lightB)
    s_ml.movingBits[e >> 5] &= ~bit;
  else
    s_ml.movingBits[e >> 5] |= bit;
  s_ml.records[e] = record;
  if (recordOut) *recordOut = record;
  return handle;
}

// Static slots and handle 0 have no record and give 0.
uint64_t R_GetModelLightingRecord(uint16_t handle) {
  const GfxModelLightingGeometry& g = s_ml.geo;
  if (handle <= g.staticCount || handle > g.staticCount + g.dynamicCount) return 0;
  return s_ml.records[handle - g.staticCount - 1u];
}

uint32_t R_GetModelLightingMinFree() { return s_ml.minFree; }

void R_ResetStaticSlots() {
  s_ml.usedStaticSlots = 0;
  s_ml.freeCount = 0;
}

// Keeps the caller's array, which must stay valid while it is set; slots are written into it. The
// extra word keeps the bitmap allocation from being empty at a count of 0.
void R_SetStaticModelInstances(GfxStaticModelInstance* instances, uint32_t count) {
  std::free(s_ml.dirtyBits);
  s_ml.instances = instances;
  s_ml.instanceCount = instances ? count : 0;
  s_ml.dirtyBits = static_cast<uint32_t*>(std::calloc((s_ml.instanceCount + 31) / 32 + 1, 4));
  s_ml.staticDirty = false;
  s_ml.usedStaticSlots = 1;  // slot 1 (index 0) marks instances without atlas lighting
}

void R_BuildStaticModelConstants(const GfxStaticModelInstance* inst, float* block) {
  float m[4][4];
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) m[r][c] = inst->axis[r][c] * inst->scale;
    m[r][3] = 0.0f;
  }
  for (int c = 0; c < 3; c++) m[3][c] = inst->origin[c];
  m[3][3] = 1.0f;
  // Stored transposed, so the origin ends up in elements 3, 7 and 11 of the block.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) block[i * 4 + j] = m[j][i];
  float* lighting = block + 16;
  // The first source that applies wins; an instance flagged for a lightmap that is not valid falls
  // through to the next.
  if ((inst->flags & GFX_STATIC_LIGHTMAP_COORDS) && inst->lightmapValid) {
    std::memcpy(lighting, inst->lightmap, 16);
  } else if (inst->flags & GFX_STATIC_PACKED_LIGHTING) {
    for (int i = 0; i < 4; i++) lighting[i] = Math_HalfToFloat(inst->packedLighting[i]);
  } else if (inst->flags & GFX_STATIC_LIT_BY_ATLAS) {
    // While the slot is 0 this yields the first block's centre, which is why the constants are
    // rewritten when a slot is assigned.
    R_GetLightingCoords(inst->slot, lighting);
  } else {
    std::memset(lighting, 0, 16);
  }
}

// Call for each use of an instance: it refreshes the slot's last-used frame, without which the
// slot becomes recyclable. False means no slot could be had this time, and the instance is
// unchanged.
bool R_AllocStaticModelLighting(uint32_t instanceIndex) {
  if (instanceIndex >= s_ml.instanceCount || !s_ml.slotLastUsed) return false;
  GfxStaticModelInstance& inst = s_ml.instances[instanceIndex];
  uint16_t& mine = inst.slot;
  if (mine) {
    if (mine <= s_ml.geo.staticCount) s_ml.slotLastUsed[mine] = s_ml.frameCounter;
    return true;
  }
  uint32_t slot = 0;
  if (s_ml.usedStaticSlots < s_ml.geo.staticCount) {
    slot = ++s_ml.usedStaticSlots;
  } else {
    while (s_ml.freeCount && !slot) {
      const uint16_t candidate = s_ml.freeList[--s_ml.freeCount];
      // The list was made at frame begin, so the owner may have used the slot since; such a slot
      // is dropped from the list.
      if (s_ml.slotLastUsed[candidate] != s_ml.frameCounter) slot = candidate;
    }
    if (!slot) return false;
    const uint16_t previous = s_ml.slotOwner[slot];
    // The owner table can be out of date, so the previous instance loses its slot only if it still
    // holds this one. It then has to allocate anew.
    if (previous < s_ml.instanceCount && s_ml.instances[previous].slot == slot) s_ml.instances[previous].slot = 0;
  }
  // Must precede building the constants, which derive the lighting coordinates from the slot.
  mine = uint16_t(slot);
  if (inst.constants[0]) {
    float block[R_STATIC_MODEL_CONSTANT_BYTES / 4];
    R_BuildStaticModelConstants(&inst, block);
    R_LockDevice();
    Gpu_UpdateSubresource(nullptr, inst.constants[0], nullptr, block, R_STATIC_MODEL_CONSTANT_BYTES);
    R_UnlockDevice();
  }
  s_ml.slotOwner[slot] = uint16_t(instanceIndex);
  // Only queues the sampling; R_UpdateDirtyStaticLighting does it later.
  s_ml.dirtyBits[instanceIndex >> 5] |= 0x80000000u >> (instanceIndex & 31);
  s_ml.staticDirty = true;
  s_ml.slotLastUsed[slot] = s_ml.frameCounter;
  return true;
}

uint32_t R_GetUsedStaticSlots() { return s_ml.usedStaticSlots; }

// Overwrites both buffer pointers, so an earlier set has to be released first. The first buffer
// can be updated when a slot is assigned; the second is immutable.
void R_CreateStaticModelConstants() {
  for (uint32_t i = 0; i < s_ml.instanceCount; i++) {
    GfxStaticModelInstance& inst = s_ml.instances[i];
    float block[R_STATIC_MODEL_CONSTANT_BYTES / 4];
    R_BuildStaticModelConstants(&inst, block);
    inst.constants[0] = R_CreateBuffer(GPU_BUFFER_CONSTANT, R_STATIC_MODEL_CONSTANT_BYTES, block);
    inst.constants[1] = R_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_IMMUTABLE, R_STATIC_MODEL_CONSTANT_BYTES, block);
  }
}

void R_ReleaseStaticModelConstants() {
  for (uint32_t i = 0; i < s_ml.instanceCount; i++) {
    for (GpuBuffer*& buffer : s_ml.instances[i].constants) {
      R_ReleaseBuffer(buffer);
      buffer = nullptr;
    }
  }
  s_ml.usedStaticSlots = 1;
}

void R_UpdateDirtyStaticLighting() {
  if (!s_ml.staticDirty) return;
  // Cleared before the walk so that stopping early can set it again.
  s_ml.staticDirty = false;
  for (uint32_t i = 0; i < s_ml.instanceCount; i++) {
    if (!R_IsStaticLightingDirty(i)) continue;
    // A sample the frame has no patch for would leave the block unwritten for good: the rest
    // wait for the next frame's list.
    if (R_LightGridPatchesFull()) {
      s_ml.staticDirty = true;
      return;
    }
    s_ml.dirtyBits[i >> 5] &= ~(0x80000000u >> (i & 31));
    const GfxStaticModelInstance& inst = s_ml.instances[i];
    // The slot may have been recycled since the bit was set; such an instance is skipped and is
    // marked again when it gets a new slot.
    if (!inst.slot || inst.slot > s_ml.geo.staticCount) continue;
    uint8_t cellRecord[8] = {};
    // Compares with the whole mask, so each of its bits must be set.
    if ((inst.flags & GFX_STATIC_OWN_LIGHTING_ORIGIN) == GFX_STATIC_OWN_LIGHTING_ORIGIN) {
      static const float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      R_LightGridSampleOrigin(inst.lightingOrigin, kIdentity, inst.slot);
    } else if (inst.flags & GFX_STATIC_LIT_BY_ATLAS) {
      R_LightGridSampleModel(i, inst.origin, 0, inst.slot, nullptr, nullptr, cellRecord);
    }
  }
}

// Leaves staticDirty alone; if that is set, the next update just walks the instances and finds
// nothing to do.
void R_ClearStaticLightingDirtyBits() {
  if (s_ml.dirtyBits) std::memset(s_ml.dirtyBits, 0, ((s_ml.instanceCount + 31) / 32 + 1) * 4);
}

bool R_IsStaticLightingDirty(uint32_t i) {
  return i < s_ml.instanceCount && (s_ml.dirtyBits[i >> 5] & (0x80000000u >> (i & 31))) != 0;
}

// GPU side.

void R_CreateModelLightingTextures() {
  R_ReleaseModelLightingTextures();
  const GfxModelLightingGeometry& g = s_ml.geo;
  if (!g.height) return;
  GpuTextureDesc desc = {g.width, g.height, g.depth, 1, 1, GPU_FORMAT_R16G16B16A16_FLOAT, GPU_TEXTURE_SHADER_RESOURCE};
  // Saved with the atlas's own flags, because desc is changed below and the release must untrack
  // the same description.
  s_mlTex.desc = desc;
  s_mlTex.atlas = Gpu_CreateTexture(&desc, nullptr);
  if (s_mlTex.atlas) R_TrackTextureMemory(&desc);
  if (s_mlTex.atlas) s_mlTex.atlasView = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, s_mlTex.atlas, GPU_FORMAT_UNKNOWN);
  s_mlTex.image = {s_mlTex.atlas, s_mlTex.atlasView, uint16_t(g.width), uint16_t(g.height), uint16_t(g.depth), 0,
                   "$model_lighting"};
  // The draws' texel coordinates of a handle: v in units of the atlas's height.
  R_SetLightingTextureHeight(float(g.height));
  desc.bindFlags = GPU_TEXTURE_STAGING;
  // A new texture's contents are undefined: each staging copy's first upload takes every row of
  // the CPU copy, so the atlas never shows rows nobody wrote.
  for (int i = 0; i < 2; i++) {
    s_mlTex.staging[i] = Gpu_CreateTexture(&desc, nullptr);
    if (s_mlTex.staging[i]) R_TrackTextureMemory(&desc);
    s_mlTex.dirty[i] = {0, int32_t(g.height) - 4};
  }
}

void R_ReleaseModelLightingTextures() {
  if (s_mlTex.atlasView) Gpu_ReleaseView(s_mlTex.atlasView);
  GpuTextureDesc desc = s_mlTex.desc;
  if (s_mlTex.atlas) {
    Gpu_ReleaseTexture(s_mlTex.atlas);
    R_UntrackTextureMemory(&desc);
  }
  // Staging copies were tracked under this flag, so they are untracked under it too.
  desc.bindFlags = GPU_TEXTURE_STAGING;
  for (GpuTexture* staging : s_mlTex.staging) {
    if (!staging) continue;
    Gpu_ReleaseTexture(staging);
    R_UntrackTextureMemory(&desc);
  }
  s_mlTex = {};
}

GpuTexture* R_GetModelLightingTexture() { return s_mlTex.atlas; }

// Blocks are written to the CPU copy first, and the mapped staging texture then receives whole
// rows from there. The two staging textures take turns.
void R_UploadModelLighting(const GfxModelLightingUpdate* updates, uint32_t count) {
  const GfxModelLightingGeometry& g = s_ml.geo;
  if (!s_mlTex.atlas || !s_ml.texels) return;
  s_mlTex.current ^= 1u;
  GpuTexture* staging = s_mlTex.staging[s_mlTex.current];
  if (!staging) return;
  R_LockDevice();
  GpuMapped mapped = {};
  if (!Gpu_MapTexture(staging, 0, GPU_MAP_WRITE, &mapped)) {
    R_UnlockDevice();
    return;
  }
  R_LightGridSetTexturePitches(mapped.rowPitch, mapped.depthPitch);
  const uint32_t slicePitch = g.height * kTexelRowBytes;
  // Starts empty, with low above high, so that the first valid block sets both.
  DirtyRows rows = {int32_t(g.height), -1};
  for (uint32_t i = 0; i < count; i++) {
    const GfxModelLightingUpdate& u = updates[i];
    uint32_t column = 0, row = 0;
    if (!u.valid || !R_GetModelLightingBlock(u.handle, &column, &row)) continue;
    // For handle 258 the target is 4 rows down and 4 texels, or 32 bytes, across.
    R_LightGridWriteBlock(u.sample, s_ml.texels + size_t{row} * kTexelRowBytes + column * kTexelBytes, kTexelRowBytes,
                          slicePitch);
    if (int32_t(row) < rows.low) rows.low = int32_t(row);
    if (int32_t(row) > rows.high) rows.high = int32_t(row);
  }
  // The other copy has not had the rows written into it last time: copy those too.
  const DirtyRows& other = s_mlTex.dirty[s_mlTex.current ^ 1u];
  s_mlTex.dirty[s_mlTex.current] = rows;
  const int32_t low = rows.low < other.low ? rows.low : other.low;
  const int32_t high = rows.high > other.high ? rows.high : other.high;
  // With new block rows 8 to 12 and the other copy's 0 to 4, the range is 0 to 12 and texel rows 0
  // to 15 are copied.
  if (low <= high) {
    for (uint32_t z = 0; z < g.depth; z++) {
      for (uint32_t y = uint32_t(low); y < uint32_t(high) + 4 && y < g.height; y++) {
        // Copied row by row because the mapped pitches can be larger than those of the tightly
        // packed CPU copy.
        std::memcpy(static_cast<uint8_t*>(mapped.data) + size_t{z} * mapped.depthPitch + size_t{y} * mapped.rowPitch,
                    s_ml.texels + (size_t{z} * g.height + y) * kTexelRowBytes, kTexelRowBytes);
      }
    }
  }
  Gpu_UnmapTexture(staging, 0);
  Gpu_CopyResource(nullptr, s_mlTex.atlas, staging);
  R_UnlockDevice();
}

void R_SetViewModelLighting(GfxViewModelLighting* view) {
  view->atlas = s_mlTex.atlasView;
  // From a block's centre, 1.5 texels either way reaches the centres of its outer texels, at 0.5
  // and 3.5, so filtering does not read neighbouring blocks. In depth this is 1.5 / 4 = 0.375.
  view->sampleConstants[0] = 1.5f / float(R_MODEL_LIGHTING_WIDTH);
  view->sampleConstants[1] = s_ml.geo.height ? 1.5f / float(s_ml.geo.height) : 0.0f;
  view->sampleConstants[2] = 0.375f;
}

void R_SetModelLightingCodeTexture() {
  GfxViewModelLighting view;
  R_SetViewModelLighting(&view);
  GfxCodeConstants& constants = R_GetCodeStateTemplate()->constants;
  // Without the atlas a black volume: a pass that names the slot never finds it empty.
  const GfxBuiltinImages* builtins = R_GetBuiltinImages();
  const GfxImageResource* black =
      builtins && builtins->black3d ? R_GetImageResourceOfImage(builtins->black3d) : nullptr;
  GfxImageResource* image = view.atlas ? &s_mlTex.image : const_cast<GfxImageResource*>(black);
  const GfxVec4 scale = {view.sampleConstants[0], view.sampleConstants[1], view.sampleConstants[2], 0.0f};
  GfxVec4& held = constants.vectors[CONST_SRC_CODE_LIGHTING_LOOKUP_SCALE];
  // Returning when nothing changed avoids pausing the render thread for no reason.
  if (constants.textures[TEXTURE_SRC_CODE_MODEL_LIGHTING] == image && memcmp(&held, &scale, sizeof(scale)) == 0) return;
  // The render thread copies the template at each frame's start: it must not run meanwhile.
  R_PauseRenderThread();
  constants.textures[TEXTURE_SRC_CODE_MODEL_LIGHTING] = image;
  held = scale;
}

void R_SetDrawLightingCoords(uint16_t handle, GfxDrawLighting* draw) {
  R_GetLightingCoords(handle, draw->coords);
  // Counts draws given lighting by either of these two functions, from the atlas or from packed
  // halves.
  s_mlTex.drawUses++;
}

void R_SetDrawLightingHalfs(const uint16_t* halfs, GfxDrawLighting* draw) {
  for (int i = 0; i < 4; i++) draw->halfs[i] = Math_HalfToFloat(halfs[i]);
  s_mlTex.drawUses++;
}

uint32_t R_GetDrawLightingUses() { return s_mlTex.drawUses; }

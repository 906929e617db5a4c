#pragma once
// Static-model selection: the distance and level-of-detail rule of a static model, its kind,
// and the buckets of up to 128 models of one model, level and kind that the emitters draw.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct XModel;
struct GfxLodParms;

constexpr uint16_t GFX_SMODEL_FLAG_LOD_SCALE_BITS = 0x000F;
constexpr uint16_t GFX_SMODEL_FLAG_NO_SHADOW = 0x0010;
constexpr uint16_t GFX_SMODEL_FLAG_MULTI_IF_CLEAR = 0x0080;  // the cache entry's fifth word is 0
constexpr uint16_t GFX_SMODEL_FLAG_MULTI_IF_SET = 0x0100;    // ... is all ones
constexpr uint16_t GFX_SMODEL_FLAG_NEVER_CACHED = 0x0400;

// The map's record as a zone loads it: records lie at 4-byte boundaries, so it is packed to 4.
#pragma pack(push, 4)
struct GfxStaticModelInst {
  float origin[3];
  float axis[3][3];
  float scale;
  uint8_t pad52[4];
  const XModel* model;
  uint16_t cullDist;  // 0: never culled by distance
  uint16_t flags;
  uint16_t unused[2];
  uint16_t lightSet;
  uint16_t reactiveDist;
  uint8_t firstMultiLevel;
  uint8_t slotByte;
  uint8_t referenceMaterial;
  uint8_t casterLightMask;
};
#pragma pack(pop)
static_assert(sizeof(GfxStaticModelInst) == 80 && offsetof(GfxStaticModelInst, model) == 56 &&
              offsetof(GfxStaticModelInst, cullDist) == 64 && offsetof(GfxStaticModelInst, casterLightMask) == 79);

constexpr int GFX_SMODEL_CACHE_ENTRY_BYTES = 24;
// The buckets hold 16-bit static-model numbers.
constexpr uint32_t GFX_MAX_STATIC_MODELS = 65536;

// The loaded world's static models; null: none.
struct GfxStaticModelWorld {
  const GfxStaticModelInst* insts;
  const uint8_t* cacheEntries;  // GFX_SMODEL_CACHE_ENTRY_BYTES each
  uint32_t count;
};
void R_SetStaticModelWorld(const GfxStaticModelWorld* world);
const GfxStaticModelWorld* R_GetStaticModelWorld();

constexpr int GFX_SMODEL_CULLED = -2;
// The level of detail of a static model seen from the frame's level-of-detail origin: -1 when
// the model has none at that distance, GFX_SMODEL_CULLED when its cull distance culls it.
int R_StaticModelLod(const GfxStaticModelInst* inst, const GfxLodParms* lod);

// The level-of-detail scale of the instance flags' table entry (inline: the selection passes
// read it for every model).
inline constexpr float GFX_SMODEL_LOD_SCALE_TABLE[16] = {0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.125f,
                                                         1.25f, 1.5f,   1.75f, 2.0f, 2.5f,   3.0f,   3.5f, 4.0f};
inline float R_StaticModelLodScale(uint16_t flags) { return GFX_SMODEL_LOD_SCALE_TABLE[flags & GFX_SMODEL_FLAG_LOD_SCALE_BITS]; }

// The subdivision value of an instance at a level: 0 when the level holds no subdivision
// surfaces, the instance is refined at no level, or its refinement cannot be queued this frame;
// otherwise the level chosen by distance (the bucket's level byte is one less), the level's
// refinement queued once for the frame.
int R_StaticModelSubdivKind(const XModel* model, int level, const GfxStaticModelInst* inst, const void* cacheEntry);
// The multi kind's rule for a model at a level without subdivision surfaces.
bool R_UseMultiKind(uint32_t modelIndex, int level);
// The same with the multi-instance setting read once for a whole pass.
bool R_MultiInstanceEnabled();
bool R_UseMultiKindWith(bool multiInstance, uint32_t modelIndex, int level);
constexpr uint32_t GFX_SMODEL_CACHE_WORD_AT = 16;  // the entry's fifth word
// The rule for model m of the world, inline for the camera pass's loop.
inline bool R_UseMultiKindIn(const GfxStaticModelWorld& world, bool multiInstance, uint32_t m, int level) {
  if (m >= world.count || !multiInstance) return false;
  const GfxStaticModelInst& inst = world.insts[m];
  if (level < inst.firstMultiLevel) return false;
  if (!(inst.flags & (GFX_SMODEL_FLAG_MULTI_IF_CLEAR | GFX_SMODEL_FLAG_MULTI_IF_SET))) return true;
  uint32_t word = 0;
  if (world.cacheEntries) {
    std::memcpy(&word, world.cacheEntries + size_t{m} * GFX_SMODEL_CACHE_ENTRY_BYTES + GFX_SMODEL_CACHE_WORD_AT,
                sizeof(word));
  }
  if ((inst.flags & GFX_SMODEL_FLAG_MULTI_IF_CLEAR) && word != 0) return false;
  if ((inst.flags & GFX_SMODEL_FLAG_MULTI_IF_SET) && word != 0xFFFFFFFFu) return false;
  return true;
}

constexpr int GFX_SMODEL_BUCKETS = 64;
constexpr int GFX_SMODEL_BUCKET_MODELS = 128;
struct GfxStaticModelBuckets {
  uint64_t mask;  // bucket b is bit 63 - b
  uint16_t counts[GFX_SMODEL_BUCKETS];
  uint16_t models[GFX_SMODEL_BUCKETS][GFX_SMODEL_BUCKET_MODELS];
  uint8_t levels[GFX_SMODEL_BUCKETS][GFX_SMODEL_BUCKET_MODELS];  // the subdivided kind's
};
// Appends to bucket level x 4 + kind: 2 (with level byte subdivValue - 1) when subdivValue is
// above 0, 1 under the multi rule, else 0. Returns the bucket, -1 for a level past the buckets
// or a full bucket (the caller emits a bucket as it reaches 128).
int R_AddStaticModelToBucket(GfxStaticModelBuckets* store, uint32_t modelIndex, int level, int subdivValue);

// Strict overlap of a model's rectangle {x0, x1, y0, y1} with any of the dirty rectangles.
bool R_StaticModelInDirtyRect(const float* modelRect, const float (*rects)[4], uint32_t count);

// Cached spot shadows: the fields of a spot's back-end record this reads and writes.
constexpr uint32_t GFX_SPOT_DIRTY_RECT_MAX = 1024;
struct GfxSpotShadowDirtyRects {
  uint32_t fullRedraw;     // every cached caster is drawn again
  uint32_t partialRedraw;  // the models in the rectangles are
  uint32_t rectCount;
  float rects[GFX_SPOT_DIRTY_RECT_MAX][4];  // {x0, x1, y0, y1} in shadow-map texels
};
// The spot light as the cached pass sees it: origin, view-projection (row vectors, relative to
// the origin) and the shadow map's size.
struct GfxSpotShadowProjection {
  float origin[3];
  float viewProjection[4][4];
  float width, height;
};
// The cached passes' distance rule: -1 when culled or without a level.
int R_CachedSpotStaticModelLod(const GfxStaticModelInst* inst, const GfxLodParms* lod);
// The instance's bounds projected into the shadow map, clamped to it.
void R_ProjectStaticModelRect(const GfxStaticModelInst* inst, const GfxSpotShadowProjection* spot, float* rect);
// Compares each listed model's level with the one stored for its list position (0xFF for none)
// and adds the rectangle of every change; past 1024 rectangles the record turns to a full redraw.
void R_CollectSpotShadowDirtyRects(GfxSpotShadowDirtyRects* record, const uint16_t* list, uint32_t count,
                                   uint8_t* storedLevels, const GfxLodParms* lod, const GfxSpotShadowProjection* spot);

/*
 * Turns the world's light grid into lighting for models and effects. A point falls in a cell whose
 * eight corners are looked up in the grid's trees and weighted by distance; unseen or very light
 * corners are dropped and a light set is chosen from the rest. Models get a patch record, from
 * which their directional colours can be rebuilt for the atlas, while effects get one ambient
 * colour and a weighted light list, optionally through a cell cache. Both work on s_ml, so
 * R_SetLightGrid comes before sampling and R_BeginLightGridPatches before patches can be kept. The
 * rest loads and checks a map's grid, swaps its entry 1 for an override colour and logs the grid
 * points used.
 */
#include "render/frontend/r_model_light.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/math/math_half.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_console.h"
#include "render/backend/r_light_grid.h"
#include "render/backend/r_light_set.h"
#include "render/backend/r_model_lighting.h"
#include "render/frontend/r_client_game.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_support.h"
#include "render/frontend/r_view_light_grid.h"
#include "render/frontend/r_warnings.h"

namespace {

// Half the world's width. Adding it makes a clamped coordinate non-negative before it is divided
// into cells: 0 lies in x cell 4096 and z cell 2048.
constexpr float kWorldHalf = 131072.0f;
// Corners lighter than this are dropped, so a point lying on a cell's face does not take a light
// set from the far side.
constexpr float kMinCornerWeight = 0.001f;
// Below this sum the weights are not divided by; the fallback or the caller's default is used
// instead.
constexpr float kMinWeightSum = 0.000001f;
// In world units; it is squared where squared distances are compared.
constexpr float kSamePoint = 0.001f;
// How far, in world units, a corner trace stops short of the corner.
constexpr float kCornerNudge = 0.01f;
// From the grid's and lights' units to output colour: a value of 1000 comes out as 1. Dynamic
// lights go the other way, by its inverse.
constexpr float kLightScale = 0.001f;
constexpr float kLightShare = 0.25f;
constexpr uint32_t kTraceContents = 0x2001;
constexpr uint32_t kMaxLightIndex = 2041;
// Half the x and y size of the box searched when a point has no light set; its z half size is 0.
constexpr float kPrimaryLightSearchHalf = 64.0f;

using Coeffs = float[GFX_LIGHT_GRID_COEFFS][4];

// State shared by the sampling calls. The grid, the patch records and their count belong to
// whoever passed them in and must outlive their use here.
struct ModelLightGlobals {
  GfxLightGrid* grid;
  GfxModelLightingUpdate* patches;
  uint32_t* patchCount;
  uint32_t row16, sliceStep16;  // the atlas layout in halves
  bool effectCache;
  // Entry 1 as the world had it, and what missing corners take.
  uint8_t savedEntry[GFX_LIGHT_GRID_MAX_ENTRY_BYTES];
  // 0 means that entry 1 could not be saved, and R_SetLightGridOverride then does nothing.
  uint32_t savedEntrySize;
  // The override last handed in, meaningful only while overrideSeen is true.
  GfxLightGridOverride override;
  bool overrideSeen;
  // Corners without data take this entry in reference mode; a value of 0 leaves that mode without
  // effect.
  uint32_t fallbackEntry;
  uint32_t fallbackLightSet;
  float fallbackColour[3];
};
ModelLightGlobals s_ml;

// Null until R_RegisterLightGridDvars has run, so readers test the pointer before the value.
Dvar* s_logMode;
Dvar* s_logRadius;
Dvar* s_useReference;
Dvar* s_modelLights;

// The cell a coordinate falls in: x and y are 32 units, z 64.
uint32_t R_GridCoord(float v, int shift) {
  // The floor comes before the cast so that negative values round down: -0.5 gives 131071 and x
  // cell 4095, where a plain cast would give cell 4096.
  const float c = std::clamp(v, -kWorldHalf, kWorldHalf);
  return static_cast<uint32_t>(static_cast<int32_t>(std::floor(c)) + static_cast<int32_t>(kWorldHalf)) >> shift;
}

// Index 0 stands for no set and gives null, as an index past the sets does.
const GfxLightSet* R_GridLightSet(const GfxLightGrid* grid, uint32_t index) {
  if (!grid || !grid->lightSets || index == 0 || index >= grid->lightSetCount) return nullptr;
  return &grid->lightSets[index];
}

uint32_t R_ReservedFirst(const GfxLightGrid* grid) { return GFX_LIGHT_SET_RESERVED_TOP - grid->reservedLights; }

// A set of one light of the reserved top range counts as no set in most tests.
bool R_IsReservedSet(const GfxLightGrid* grid, uint32_t index) {
  const GfxLightSet* s = R_GridLightSet(grid, index);
  return s && s->count == 1 && s->lights[0] >= R_ReservedFirst(grid);
}

// The coefficients are cleared first, so a bad index or a failed decode leaves black. The callers
// here rely on that and don't look at the result.
bool R_DecodeEntry(const GfxLightGrid* grid, uint32_t entry, Coeffs coeffs) {
  std::memset(coeffs, 0, sizeof(Coeffs));
  if (!grid || entry >= grid->entryCount || !grid->entryOffsets) return false;
  const uint32_t offset = grid->entryOffsets[entry];
  if (offset >= grid->entryDataSize) return false;
  return R_DecodeLightGridEntry(grid->thresholds, grid->entryData + offset, grid->entryDataSize - offset, coeffs) != 0;
}

const GfxLight* R_GridPrimaryLight(const GfxLightGrid* grid, uint32_t index) {
  return grid && grid->primaryLights && index < grid->primaryLightCount ? &grid->primaryLights[index] : nullptr;
}

bool R_PrimaryLightReaches(const GfxLight* light, const float* point) {
  // A light of type 1 is not bounded by place or radius, so it reaches any point.
  if (light->type == 1) return true;
  GfxLightReach reach = {light->type, {light->dir[0], light->dir[1], light->dir[2]},
                         {light->origin[0], light->origin[1], light->origin[2]},
                         light->radius, light->cosOuter, light->cosInner};
  return R_LightReachesPoint(&reach, point);
}

// The model lights of the map (and the caller's ambient) into the coefficients.
void R_AddModelLights(const GfxLightGrid* grid, const float* point, const float* ambient, Coeffs c) {
  // The caller's ambient goes in before the early return, so it counts even when the model lights
  // are switched off.
  if (ambient)
    for (int k = 0; k < 3; k++) c[0][k] += ambient[k];
  if (!grid || !point || !s_modelLights || !Dvar_GetBool(s_modelLights)) return;
  for (uint32_t i = 0; i < grid->modelLightCount; i++) {
    float d[3], k[3];
    if (R_ModelLightAtPoint(&grid->modelLights[i], point, d, k) != GFX_MODEL_LIGHT_LIT) continue;
    // The light's direction spread over the nine coefficients, in the order the entries use:
    // constant, linear, then quadratic terms. A light along +z has d = (0, 0, 1) and gives about
    // 0.25 to the first, 0.5 to the fourth and 0.156 to the eighth, the others 0.
    const float basis[GFX_LIGHT_GRID_COEFFS] = {0.25000036f,
                                                0.500001f * d[0],
                                                0.500001f * d[1],
                                                0.500001f * d[2],
                                                0.93749934f * d[2] * d[0],
                                                0.93749934f * d[2] * d[1],
                                                0.93749934f * d[0] * d[1],
                                                0.07812521f * (3.0f * d[2] * d[2] - 1.0f),
                                                0.23437484f * (d[0] * d[0] - d[1] * d[1])};
    for (int n = 0; n < GFX_LIGHT_GRID_COEFFS; n++)
      for (int lane = 0; lane < 3; lane++) c[n][lane] += basis[n] * k[lane];
  }
}

// Scales the coefficients and then stretches their distance from the untouched constant term.
// Scale 1 and bias 0 change nothing; scale 1 and bias 0.5 turn a coefficient of 2 beside a
// constant of 4 into (2 - 4) * 1.5 + 4 = 1.
void R_ApplyLightingTweak(Coeffs c) {
  if (!Dvar_GetBoolByHash(R_DVAR_HASH_LIGHT_TWEAK)) return;
  const float scale = Dvar_GetFloatByHash(R_DVAR_HASH_LIGHT_TWEAK_SCALE);
  const float bias = Dvar_GetFloatByHash(R_DVAR_HASH_LIGHT_TWEAK_BIAS);
  float c0[4];
  // A copy, because the loop's first round overwrites c[0], which the later rounds still need.
  std::memcpy(c0, c[0], sizeof(c0));
  for (int n = 0; n < GFX_LIGHT_GRID_COEFFS; n++)
    for (int lane = 0; lane < 4; lane++) c[n][lane] = (c[n][lane] * scale - c0[lane]) * (bias + 1.0f) + c0[lane];
}

// The blend a patch describes, with everything added after it.
void R_BlendPatch(const GfxLightGrid* grid, const GfxLightGridPatch* p, Coeffs c) {
  std::memset(c, 0, sizeof(Coeffs));
  // A patch without entries is white, not black.
  if (p->count == 0) {
    c[0][0] = c[0][1] = c[0][2] = 1.0f;
  } else if (p->count == 1 && p->normaliser * p->weights[0] == 1.0f) {
    // With the full weight on one entry it is decoded straight into the result, without a scaled
    // copy.
    R_DecodeEntry(grid, p->entries[0], c);
  } else {
    for (uint32_t i = 0; i < p->count && i < GFX_LIGHT_GRID_CORNERS; i++) {
      if (p->weights[i] == 0.0f) continue;
      Coeffs e;
      R_DecodeEntry(grid, p->entries[i], e);
      // The weights are stored unnormalised, so the normaliser goes in here.
      const float w = p->weights[i] * p->normaliser;
      for (int n = 0; n < GFX_LIGHT_GRID_COEFFS; n++)
        for (int lane = 0; lane < 4; lane++) c[n][lane] += e[n][lane] * w;
    }
  }
  // FLT_MAX is R_FillPatch's mark for a patch made without a point.
  const bool hasPoint = p->point[0] != FLT_MAX;
  // A patch of the default entry alone gets no model lights, and no override colour either, since
  // R_AddModelLights is what adds it. Effect lights below are still added.
  const bool defaultBlend = p->count == 1 && grid && p->entries[0] == grid->defaultEntry;
  if (hasPoint && !defaultBlend) R_AddModelLights(grid, p->point, p->hasOverride ? p->overrideColour : nullptr, c);
  if (p->hasDlight) {
    float dl[3] = {0, 0, 0};
    // The effect lights' share of the light at the point, in the grid's units.
    R_GetDynamicLightingAtPoint(p->dlightOrigin, 1.0f / kLightScale, dl);
    for (int k = 0; k < 3; k++) c[0][k] += dl[k];
  }
  // Last, so that it works on the sum of entries, model lights and effect lights.
  R_ApplyLightingTweak(c);
}

// Copies the inputs by value, so the patch can be blended again after the caller's pointers are
// gone. The caller still has to set the count, entries, weights, normaliser and fraction.
void R_FillPatch(GfxLightGridPatch* p, uint16_t key, const float* point, const float* dlightPoint,
                 const float* overrideColour) {
  *p = {};
  p->key = key;
  p->point[0] = p->point[1] = p->point[2] = FLT_MAX;
  if (point) std::memcpy(p->point, point, sizeof(p->point));
  if (dlightPoint) {
    std::memcpy(p->dlightOrigin, dlightPoint, sizeof(p->dlightOrigin));
    p->hasDlight = 1;
  }
  if (overrideColour) {
    std::memcpy(p->overrideColour, overrideColour, sizeof(p->overrideColour));
    p->hasOverride = 1;
  }
}

// Keeps a patch for the atlas. Without a key, a grid or a record buffer it quietly does nothing.
void R_RecordPatch(const GfxLightGridPatch* p) {
  if (p->key == GFX_LIGHT_GRID_NO_PATCH || !s_ml.grid || !s_ml.patches) return;
  // The atomic add gives each recording thread a slot of its own. Relaxed order is enough for
  // that, but the count alone does not tell a reader that a record's contents are written.
  const uint32_t slot = std::atomic_ref<uint32_t>(*s_ml.patchCount).fetch_add(1, std::memory_order_relaxed);
  if (slot >= GFX_LIGHT_GRID_MAX_PATCHES) {
    // The claim is given back so that the count settles at the maximum. It can stand above it for
    // a moment, which is why R_LightGridPatchesFull compares with >=.
    std::atomic_ref<uint32_t>(*s_ml.patchCount).fetch_sub(1, std::memory_order_relaxed);
    R_WarnRateLimited(R_WARN_LIGHT_GRID_PATCHES_FULL);
    return;
  }
  GfxModelLightingUpdate& u = s_ml.patches[slot];
  u = {};
  u.handle = p->key;
  u.valid = 1;
  // The patch travels as raw bytes and R_LightGridWriteBlock copies it back the same way, so it
  // must stay trivially copyable and fit in the sample.
  std::memcpy(u.sample, p, sizeof(*p));
}

// Keeps just the constant term, without direction; the fourth half carries the light fraction.
void R_HalfColour(const Coeffs c, float fraction, uint16_t* out) {
  for (int k = 0; k < 3; k++) out[k] = Math_FloatToHalf(c[0][k]);
  out[3] = Math_FloatToHalf(fraction);
}

// Which corners the point cannot see: traced once per point, then cached by position.
uint8_t R_BlockedCorners(const GfxLightGridCell* cell, GfxLightGridCorner* corners, const LightGridSample* samples,
                         const float* point) {
  uint8_t marked = 0;
  // Samples 0 and 1 are the lower and upper corner at the cell's lowest x and y; their flags
  // decide for the whole cell.
  const bool lower = (samples[0].flags & 1) != 0, upper = (samples[1].flags & 2) != 0;
  for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
    if (!corners[k].entry) continue;
    const bool zUp = (k & 1) != 0;
    // A flag marks the corners on its own side, and the other side too when the point lies in its
    // half. With only the lower flag, fz = 0.3 marks corners on both levels, while fz = 0.7 marks
    // just the lower four.
    if (((!zUp || cell->fz < 0.5f) && lower) || ((zUp || cell->fz >= 0.5f) && upper)) {
      corners[k].check = static_cast<uint8_t>(1u << k);
      marked |= corners[k].check;
    }
  }
  if (!marked) return 0;
  uint8_t blocked = 0;
  // The cached mask is cut down to the corners marked now, so an unmarked corner never counts as
  // blocked.
  if (R_LookupCornerMask(point, &blocked)) return blocked & marked;
  for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
    if (!(marked & (1u << k))) continue;
    float end[3];
    R_LightGridCornerPosition(cell, k, end);
    float toPoint[3];
    Vec3_Sub(point, end, toPoint);
    const float len = std::sqrt(Vec3_Dot(toPoint, toPoint));
    // The trace stops a hundredth of a unit before the corner, so a surface passing exactly
    // through it does not block it. A point sitting on the corner has no direction to move in,
    // hence the length test.
    if (len > 0.0f) Vec3_MA(end, kCornerNudge / len, toPoint, end);
    if (g_rClientGame.traceFirstHit(0, point, end, kTraceContents) > 0) blocked |= static_cast<uint8_t>(1u << k);
  }
  // Stored even when nothing is blocked, so the same point is not traced again.
  R_StoreCornerMask(point, blocked);
  return blocked;
}

// Steps 3 of the model and effect paths: drops blocked corners and chooses the light set.
uint32_t R_ChooseCorners(const GfxLightGrid* grid, GfxLightGridCorner* corners, float* weights, uint8_t blocked,
                         bool effects) {
  // 0 means no set so far. Corners are taken in index order, and both corners and weights are
  // changed on the way: a dropped corner has entry 0 and weight 0, which the later steps go by.
  uint32_t chosen = 0;
  float best = 0.0f;
  bool seenVisible = false;
  for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
    GfxLightGridCorner& c = corners[k];
    if (!c.entry) {
      weights[k] = 0.0f;
      continue;
    }
    if (weights[k] < kMinCornerWeight) {
      c.entry = 0;
      weights[k] = 0.0f;
      continue;
    }
    // Models prefer corners they can see. If all the remaining corners are blocked they are all
    // kept, so that the point still gets light.
    if (!effects) {
      const bool isBlocked = (blocked >> k) & 1u;
      if (isBlocked && seenVisible) {
        c.entry = 0;
        weights[k] = 0.0f;
        continue;
      }
      // The first visible corner. The ones kept before it were all blocked, so they are dropped
      // and the choice starts again from this corner's set, even if that set is 0.
      if (!isBlocked && !seenVisible) {
        seenVisible = true;
        for (int j = 0; j < k; j++) {
          corners[j].entry = 0;
          weights[j] = 0.0f;
        }
        chosen = c.lightSet;
        best = weights[k];
        continue;
      }
    }
    // A corner without a set keeps its entry and weight, but has no say in the choice.
    if (c.lightSet == 0) continue;
    // A reserved set is held only until another set turns up, whatever the weights: a reserved set
    // at 0.6 gives way to a plain set at 0.1. Among plain sets the heavier wins, and on a tie the
    // earlier.
    if (chosen == 0 || R_IsReservedSet(grid, chosen)) {
      chosen = c.lightSet;
      best = weights[k];
    } else if (!R_IsReservedSet(grid, c.lightSet) && weights[k] > best) {
      chosen = c.lightSet;
      best = weights[k];
    }
  }
  return chosen;
}

// A point's corners chosen as the effects choose theirs, without traces; returns the light set.
uint32_t R_ChooseUntracedCorners(const GfxLightGrid* grid, const float* point, GfxLightGridCorner* corners,
                                 float* weights) {
  GfxLightGridCell cell;
  LightGridSample samples[GFX_LIGHT_GRID_CORNERS];
  R_SampleLightGridCorners(grid, point, true, &cell, corners, samples, weights);
  // The effects path does not look at the blocked mask, so 0 is passed for it.
  return R_ChooseCorners(grid, corners, weights, 0, true);
}

// The fallback: one entry for the whole point.
uint32_t R_LightFromFallbackEntry(GfxLightGrid* grid, const GfxLightGridCell* cell, uint16_t key, const float* point,
                                  const float* dlightPoint, const float* overrideColour, uint16_t* outHalf,
                                  uint16_t (*outColours)[3]) {
  // At or below the floor cell the point takes entry 0, above it entry 1, the one an override
  // rewrites.
  uint32_t entry = grid->floorTest && cell->z <= grid->floorCellZ ? 0 : 1;
  uint32_t set = s_ml.fallbackLightSet;
  // A grid without that entry falls back on its default entry and no light set, which makes the
  // intensity passed on 0.
  if (grid->entryCount <= entry) {
    entry = grid->defaultEntry;
    set = 0;
  }
  R_ModelLightingFromEntry(grid, entry, set ? 1.0f : 0.0f, key, point, dlightPoint, overrideColour, outHalf,
                           outColours);
  return set;
}

// The effects' cell cache: records chained per bucket and in use order.
struct CellRecord {
  uint32_t x, y, z;
  float colours[GFX_LIGHT_GRID_CORNERS][3];
  uint16_t lightSets[GFX_LIGHT_GRID_CORNERS];
  uint8_t visibility[GFX_LIGHT_GRID_CORNERS];
  // Bit k is set when corner k has an entry. The colours of the other corners hold the fallback
  // colour and must not be blended in.
  uint8_t usedMask;
  uint8_t droppedMask;
  // The links are record indices and -1 ends a chain. While a record is free, bucketNext links the
  // free list instead.
  int32_t bucketPrev, bucketNext;
  int32_t lruPrev, lruNext;
  // Kept so that an eviction can repair the bucket's head without hashing again.
  uint32_t bucket;
};

}  // namespace

// A fixed pool of records with a hash chain per bucket, a list in use order and a free list. It
// must go through R_ResetLightingCellCache before use: in zeroed memory record 0 would be chained
// to itself and a search could loop forever.
struct GfxLightingCellCache {
  int32_t buckets[GFX_LIGHT_GRID_CELL_CACHE_BUCKETS];
  CellRecord records[GFX_LIGHT_GRID_CELL_CACHE_RECORDS];
  int32_t freeHead;
  int32_t mostRecent, leastRecent;
  uint32_t count;
};

namespace {

GfxLightingCellCache s_cellCache;

// The unsigned products wrap, which is well defined. The mask gives values from 0 to 65535, so the
// bucket array needs at least 65536 heads.
uint32_t R_CellBucket(uint32_t x, uint32_t y, uint32_t z) {
  return ((y * 16543u) ^ (x * static_cast<uint32_t>(-2979)) ^ (z * static_cast<uint32_t>(-73))) & 0xFFFFu;
}

// The record's own links are left as they were; the caller links it in again or frees it.
void R_UnlinkLru(GfxLightingCellCache* c, int32_t i) {
  CellRecord& r = c->records[i];
  if (r.lruPrev >= 0) c->records[r.lruPrev].lruNext = r.lruNext; else c->mostRecent = r.lruNext;
  if (r.lruNext >= 0) c->records[r.lruNext].lruPrev = r.lruPrev; else c->leastRecent = r.lruPrev;
}

// The record must not be in the use list already, or the list is broken.
void R_LinkMostRecent(GfxLightingCellCache* c, int32_t i) {
  CellRecord& r = c->records[i];
  r.lruPrev = -1;
  r.lruNext = c->mostRecent;
  if (c->mostRecent >= 0) c->records[c->mostRecent].lruPrev = i; else c->leastRecent = i;
  c->mostRecent = i;
}

// Frees one record for reuse; an empty cache is left alone.
void R_EvictLeastRecent(GfxLightingCellCache* c) {
  const int32_t i = c->leastRecent;
  if (i < 0) return;
  R_UnlinkLru(c, i);
  CellRecord& r = c->records[i];
  // A record without a predecessor is its bucket's head, so the head moves on to the next one.
  if (r.bucketPrev >= 0) c->records[r.bucketPrev].bucketNext = r.bucketNext; else c->buckets[r.bucket] = r.bucketNext;
  if (r.bucketNext >= 0) c->records[r.bucketNext].bucketPrev = r.bucketPrev;
  // bucketNext now becomes the free-list link, so this must come after the bucket chain has been
  // repaired with its old value.
  r.bucketNext = c->freeHead;
  c->freeHead = i;
  c->count--;
}

// A hit moves to the front of the use list, so even a lookup writes to the cache.
CellRecord* R_FindCell(GfxLightingCellCache* c, uint32_t x, uint32_t y, uint32_t z) {
  for (int32_t i = c->buckets[R_CellBucket(x, y, z)]; i >= 0; i = c->records[i].bucketNext) {
    CellRecord& r = c->records[i];
    if (r.x != x || r.y != y || r.z != z) continue;
    R_UnlinkLru(c, i);
    R_LinkMostRecent(c, i);
    return &r;
  }
  return nullptr;
}

// Returns a cleared record under the given key. It does not look for an existing one, so the
// caller must have missed with R_FindCell first or the cell is stored twice.
CellRecord* R_StoreCell(GfxLightingCellCache* c, uint32_t x, uint32_t y, uint32_t z) {
  // Evicting from one below the capacity on means that a record is always left free.
  if (c->count >= GFX_LIGHT_GRID_CELL_CACHE_RECORDS - 1 || c->freeHead < 0) R_EvictLeastRecent(c);
  const int32_t i = c->freeHead;
  if (i < 0) return nullptr;
  CellRecord& r = c->records[i];
  // The free list moves on before the record is cleared, since the clearing wipes the link.
  c->freeHead = r.bucketNext;
  r = {};
  r.x = x, r.y = y, r.z = z;
  r.bucket = R_CellBucket(x, y, z);
  r.bucketPrev = -1;
  r.bucketNext = c->buckets[r.bucket];
  if (r.bucketNext >= 0) c->records[r.bucketNext].bucketPrev = i;
  c->buckets[r.bucket] = i;
  R_LinkMostRecent(c, i);
  c->count++;
  return &r;
}

// The corners of an effect point's cell: their ambient colours, light sets and which are used.
void R_SampleEffectCell(GfxLightGrid* grid, const float* point, GfxLightGridCell* cell, CellRecord* out,
                        float* weights) {
  GfxLightGridCorner corners[GFX_LIGHT_GRID_CORNERS];
  LightGridSample samples[GFX_LIGHT_GRID_CORNERS];
  R_SampleLightGridCorners(grid, point, true, cell, corners, samples, weights);
  float raw[GFX_LIGHT_GRID_CORNERS];
  std::memcpy(raw, weights, sizeof(raw));
  // Called to drop the light corners; the chosen set is not used, because effects take lights from
  // the sets of all the corners they blend.
  R_ChooseCorners(grid, corners, weights, 0, true);
  out->usedMask = out->droppedMask = 0;
  for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
    out->lightSets[k] = corners[k].lightSet;
    out->visibility[k] = corners[k].visibility;
    if (corners[k].entry) {
      R_DecodeEntryAmbient(grid, corners[k].entry, out->colours[k]);
      out->usedMask |= static_cast<uint8_t>(1u << k);
    } else {
      std::memcpy(out->colours[k], s_ml.fallbackColour, sizeof(out->colours[k]));
      if (raw[k] >= kMinCornerWeight && samples[k].entry) out->droppedMask |= static_cast<uint8_t>(1u << k);
    }
  }
}

// Adds the set's lights to the list, summing the weight of a light that several sets share: {3, 7}
// at 0.6 and {7} at 0.4 leave light 3 at 0.6 and light 7 at 1.0. A missing set or list is ignored.
void R_AddSetToList(const GfxLightGrid* grid, uint32_t set, float weight, GfxEffectLightList* list) {
  const GfxLightSet* s = R_GridLightSet(grid, set);
  if (!s || !list) return;
  for (int n = 0; n < s->count && n < R_LIGHT_SET_MAX_LIGHTS; n++) {
    const uint16_t light = s->lights[n];
    if (light == 0 || light >= kMaxLightIndex || light >= R_ReservedFirst(grid)) continue;
    uint32_t at = 0;
    while (at < list->count && list->lights[at] != light) at++;
    if (at == list->count) {
      // A full list takes no new lights, but the loop goes on, as a later light of the set may
      // already be listed and still gains weight.
      if (list->count >= GFX_EFFECT_LIGHT_LIST_MAX) continue;
      list->lights[at] = light;
      list->weights[at] = 0.0f;
      list->count++;
    }
    list->weights[at] += weight;
  }
}

void R_FallbackEffectLights(const GfxLightGrid* grid, GfxEffectLightList* list) {
  const GfxLightSet* s = R_GridLightSet(grid, grid->defaultLightSet);
  if (!s || R_IsReservedSet(grid, grid->defaultLightSet)) return;
  // An equal share each: with four lights in the default set, each gets 0.25.
  R_AddSetToList(grid, grid->defaultLightSet, 1.0f / s->count, list);
}

// The fallback colour is a decoded copy, so this must run again when the grid or its entry 1
// changes.
void R_RefreshFallback(GfxLightGrid* grid) {
  s_ml.fallbackEntry = grid->entryCount > 1 ? 1 : grid->defaultEntry;
  s_ml.fallbackLightSet = grid->defaultLightSet;
  R_DecodeEntryAmbient(grid, s_ml.fallbackEntry, s_ml.fallbackColour);
}

// The grid-point log.
struct GridPoint {
  uint16_t x, y, z;
};
// The log file is this array written raw, so padding would change its layout.
static_assert(sizeof(GridPoint) == 6);
struct GridLog {
  // Null while no log is open, which the log calls test first. Allocated once at full size and
  // owned here, with the points kept sorted and without repeats.
  GridPoint* points;
  uint32_t count;
  char name[64];
};
GridLog s_log;

// The format must hold exactly one %s, which takes the log's name.
void R_PrintLogProblem(const char* fmt) {
  char text[160];
  std::snprintf(text, sizeof(text), fmt, s_log.name);
  Sys_Print(text);
}

// The one order of the log: sorting a loaded file and searching for an insert must agree on it.
bool R_PointBefore(const GridPoint& a, const GridPoint& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

void R_LogInsert(GridPoint p) {
  GridPoint* end = s_log.points + s_log.count;
  GridPoint* at = std::lower_bound(s_log.points, end, p, R_PointBefore);
  if (at != end && at->x == p.x && at->y == p.y && at->z == p.z) return;
  // Tested after the search for a repeat, so a full log does not warn about points it already
  // holds.
  if (s_log.count >= GFX_LIGHT_GRID_LOG_POINTS) {
    R_WarnRateLimited(R_WARN_LIGHT_GRID_LOG_FULL);
    return;
  }
  std::memmove(at + 1, at, (end - at) * sizeof(GridPoint));
  *at = p;
  s_log.count++;
}

}  // namespace

// Makes a grid current, or none with null. The grid is not copied.
void R_SetLightGrid(GfxLightGrid* grid) {
  s_ml.grid = grid;
  // Cached cells hold colours and sets of the former grid.
  R_ResetLightingCellCache(&s_cellCache);
  // Otherwise an override equal to the last one would be taken as already applied and never reach
  // the new grid.
  s_ml.overrideSeen = false;
  if (grid) R_RefreshFallback(grid);
}
GfxLightGrid* R_GetLightGrid() { return s_ml.grid; }

// Bit 2 of the corner number steps in x, bit 1 in y and bit 0 in z. Corner 5 of cell (4096, 4096,
// 2048) therefore lies at (32, 0, 64).
void R_LightGridCornerPosition(const GfxLightGridCell* cell, int corner, float* out) {
  out[0] = static_cast<float>(cell->x + ((corner >> 2) & 1)) * 32.0f - kWorldHalf;
  out[1] = static_cast<float>(cell->y + ((corner >> 1) & 1)) * 32.0f - kWorldHalf;
  out[2] = static_cast<float>(cell->z + (corner & 1)) * 64.0f - kWorldHalf;
}

// Finds the cell, its corners' data and their weights. With a null grid the cell and weights are
// still worked out, which is what a cache hit in R_GetEffectLighting needs.
void R_SampleLightGridCorners(const GfxLightGrid* grid, const float* point, bool clampedFractions,
                              GfxLightGridCell* cell, GfxLightGridCorner* corners, LightGridSample* samples,
                              float* weights) {
  cell->x = R_GridCoord(point[0], 5);
  cell->y = R_GridCoord(point[1], 5);
  cell->z = R_GridCoord(point[2], 6);
  float p[3];
  // The cell itself is always clamped to the world. Unclamped fractions can leave the range 0 to 1
  // for a point outside it.
  for (int k = 0; k < 3; k++) p[k] = clampedFractions ? std::clamp(point[k], -kWorldHalf, kWorldHalf) : point[k];
  // The place within the cell: x = 40 gives 131112 / 32 = 4097.25, so cell 4097 and fraction 0.25.
  cell->fx = (p[0] + kWorldHalf) / 32.0f - static_cast<float>(cell->x);
  cell->fy = (p[1] + kWorldHalf) / 32.0f - static_cast<float>(cell->y);
  cell->fz = (p[2] + kWorldHalf) / 64.0f - static_cast<float>(cell->z);
  const bool reference = s_useReference && Dvar_GetBool(s_useReference) && s_ml.fallbackEntry;
  for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
    const uint32_t ox = (k >> 2) & 1, oy = (k >> 1) & 1, oz = k & 1;
    // The product of one share per axis, so the eight weights sum to 1.
    weights[k] = (ox ? cell->fx : 1.0f - cell->fx) * (oy ? cell->fy : 1.0f - cell->fy) * (oz ? cell->fz : 1.0f - cell->fz);
    LightGridSample& s = samples[k];
    s = {};
    if (grid && grid->trees)
      R_LightGridLookup(grid->trees, grid->treeCount, grid->lightingState, static_cast<uint16_t>(cell->x + ox),
                        static_cast<uint16_t>(cell->y + oy), static_cast<uint16_t>(cell->z + oz), &s);
    // Entry 0 means that the grid has nothing here; reference mode fills such holes with the
    // fallback.
    if (!s.entry && reference) {
      s.entry = s_ml.fallbackEntry;
      s.lightSet = static_cast<uint16_t>(s_ml.fallbackLightSet);
    }
    // Corners start fully visible, at 255, and with no visibility check marked.
    corners[k] = {s.entry, s.lightSet, 255, 0};
  }
}

// Equal indices count as sharing even when both are 0, so corners without a set match a choice of
// none.
bool R_LightSetsShareLight(const GfxLightGrid* grid, uint32_t a, uint32_t b) {
  if (a == b) return true;
  const GfxLightSet* sa = R_GridLightSet(grid, a);
  const GfxLightSet* sb = R_GridLightSet(grid, b);
  if (!sa || !sb) return false;
  for (int i = 0; i < sa->count && i < R_LIGHT_SET_MAX_LIGHTS; i++)
    for (int j = 0; j < sb->count && j < R_LIGHT_SET_MAX_LIGHTS; j++)
      if (sa->lights[i] == sb->lights[j]) return true;
  return false;
}

void R_DecodeEntryAmbient(const GfxLightGrid* grid, uint32_t entry, float* colour) {
  Coeffs c;
  R_DecodeEntry(grid, entry, c);
  std::memcpy(colour, c[0], 3 * sizeof(float));
}

void R_GatherCornerLighting(const GfxLightGrid* grid, const GfxLightGridCell* cell, const GfxLightGridCorner* corners,
                            const float* weights, uint32_t chosenSet, GfxCornerLighting* out) {
  *out = {};
  // Three sums are gathered: the weight of all kept corners, the part lit by the chosen set and
  // the part in its shadow. Equal entries are merged along the way.
  const GfxLightSet* chosen = R_GridLightSet(grid, chosenSet);
  for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
    const GfxLightGridCorner& c = corners[k];
    if (!c.entry) continue;
    const float w = weights[k];
    out->total += w;
    if (R_LightSetsShareLight(grid, chosenSet, c.lightSet)) {
      out->lit += c.visibility / 255.0f * w;
    } else if (chosenSet && R_IsReservedSet(grid, c.lightSet) && chosen) {
      float at[3];
      R_LightGridCornerPosition(cell, k, at);
      for (int n = 0; n < chosen->count && n < R_LIGHT_SET_MAX_LIGHTS; n++) {
        const GfxLight* light = R_GridPrimaryLight(grid, chosen->lights[n]);
        if (light && R_PrimaryLightReaches(light, at)) {
          out->shadowed += w;
          // One light is enough; without the break the corner's weight would be added once for
          // each light that reaches it.
          break;
        }
      }
    }
    // Merging spares decoding an entry twice: entries 9, 9 and 4 at 0.25, 0.5 and 0.25 become 9 at
    // 0.75 and 4 at 0.25.
    uint32_t i = 0;
    while (i < out->count && out->entries[i] != c.entry) i++;
    if (i == out->count) {
      out->entries[i] = c.entry;
      out->weights[i] = 0.0f;
      out->count++;
    }
    out->weights[i] += w;
  }
}

uint32_t R_GetModelLightingAtPoint(GfxLightGrid* grid, const float* point, int32_t hint, uint16_t key,
                                   const float* dlightPoint, const float* overrideColour, uint16_t* outHalf,
                                   uint16_t (*outColours)[3]) {
  GfxLightGridCell cell;
  GfxLightGridCorner corners[GFX_LIGHT_GRID_CORNERS];
  LightGridSample samples[GFX_LIGHT_GRID_CORNERS];
  float weights[GFX_LIGHT_GRID_CORNERS];
  R_SampleLightGridCorners(grid, point, false, &cell, corners, samples, weights);
  bool any = false;
  for (const GfxLightGridCorner& c : corners) any |= c.entry != 0;
  // Without a single corner to blend, the point takes the fallback entry, or plain white when
  // there is no grid at all.
  if (!any || !grid) {
    if (!grid) {
      // No world: white, nothing recorded.
      Coeffs c = {};
      c[0][0] = c[0][1] = c[0][2] = 1.0f;
      if (outHalf) R_HalfColour(c, 0.0f, outHalf);
      if (outColours) R_LightGridShToColors(c, outColours);
      return 0;
    }
    return R_LightFromFallbackEntry(grid, &cell, key, point, dlightPoint, overrideColour, outHalf, outColours);
  }
  if (s_logMode && Dvar_GetInt(s_logMode)) R_LightGridLogMarkCell(grid, &cell);
  // The order matters: blocked corners must be known before the set is chosen, and the set before
  // the lit and shadowed weights can be told apart.
  const uint8_t blocked = R_BlockedCorners(&cell, corners, samples, point);
  const uint32_t chosen = R_ChooseCorners(grid, corners, weights, blocked, false);
  GfxCornerLighting merged;
  R_GatherCornerLighting(grid, &cell, corners, weights, chosen, &merged);
  GfxLightGridPatch p;
  R_FillPatch(&p, key, point, dlightPoint, overrideColour);
  p.count = static_cast<uint16_t>(merged.count);
  std::memcpy(p.entries, merged.entries, sizeof(p.entries));
  std::memcpy(p.weights, merged.weights, sizeof(p.weights));
  // Dropped corners leave a sum below 1, and this brings it back: kept weights 0.3 and 0.2 give a
  // normaliser of 2 and shares of 0.6 and 0.4.
  p.normaliser = merged.total > 0.0f ? 1.0f / merged.total : 0.0f;
  // How much of the chosen set's light the point gets: none without a set, all or nothing when no
  // corner is shadowed, else the lit share. Lit 0.6 and shadowed 0.2 give 0.75.
  if (chosen == 0)
    p.fraction = 0.0f;
  else if (merged.shadowed == 0.0f)
    p.fraction = merged.lit != 0.0f ? 1.0f : 0.0f;
  else
    p.fraction = merged.lit / (merged.lit + merged.shadowed);
  Coeffs c;
  R_BlendPatch(grid, &p, c);
  if (outHalf) R_HalfColour(c, p.fraction, outHalf);
  if (outColours) R_LightGridShToColors(c, outColours);
  R_RecordPatch(&p);
  // With no set found, the model may keep the set it had if the grid allows it; a hint of -1 means
  // that it had none.
  if (chosen == 0) return grid->keepHint && hint != -1 ? static_cast<uint32_t>(hint) : 0;
  // A reserved set is returned as its light's place in the reserved range rather than as a set
  // index: with 3 reserved lights, light 2045 gives 2045 - 2044 = 1.
  if (R_IsReservedSet(grid, chosen)) return R_GridLightSet(grid, chosen)->lights[0] - (2047 - grid->reservedLights);
  return chosen;
}

uint32_t R_UpdateModelLighting(GfxLightGrid* grid, const float* point, const float* previousPoint, int32_t hint,
                               uint16_t key, const float* dlightPoint, const float* overrideColour, uint16_t* outHalf,
                               uint16_t (*outColours)[3]) {
  float d[3];
  if (previousPoint) Vec3_Sub(point, previousPoint, d);
  // A move of up to a thousandth of a unit counts as standing still, and one sampling serves both
  // the patch and the results.
  if (!previousPoint || Vec3_Dot(d, d) <= kSamePoint * kSamePoint)
    return R_GetModelLightingAtPoint(grid, point, hint, key, dlightPoint, overrideColour, outHalf, outColours);
  // For a model that moved, the recorded patch is sampled at the previous point without outputs.
  // The second call gives the colours and the set at the new point, and its key keeps it from
  // recording another patch.
  R_GetModelLightingAtPoint(grid, previousPoint, hint, key, dlightPoint, overrideColour, nullptr, nullptr);
  return R_GetModelLightingAtPoint(grid, point, hint, GFX_LIGHT_GRID_NO_PATCH, dlightPoint, overrideColour, outHalf,
                                   outColours);
}

void R_ModelLightingFromEntry(GfxLightGrid* grid, uint32_t entry, float intensity, uint16_t key, const float* point,
                              const float* dlightPoint, const float* overrideColour, uint16_t* outHalf,
                              uint16_t (*outColours)[3]) {
  GfxLightGridPatch p;
  R_FillPatch(&p, key, point, dlightPoint, overrideColour);
  // One entry at weight 1 and normaliser 1 takes R_BlendPatch's direct path.
  p.count = 1;
  p.entries[0] = entry;
  p.weights[0] = 1.0f;
  p.normaliser = 1.0f;
  p.fraction = intensity;
  Coeffs c;
  R_BlendPatch(grid, &p, c);
  if (outHalf) R_HalfColour(c, p.fraction, outHalf);
  if (outColours) R_LightGridShToColors(c, outColours);
  R_RecordPatch(&p);
}

void R_RebuildModelLightingFromPatch(const GfxLightGridPatch* patch, uint16_t (*outColours)[3]) {
  Coeffs c;
  // Blends with the grid that is current now. The patch holds entry indices, so it is meaningful
  // only while the grid it was made from is still set.
  R_BlendPatch(s_ml.grid, patch, c);
  R_LightGridShToColors(c, outColours);
}

void R_SetModelLightingLayout(uint32_t rowPitch, uint32_t slicePitch) {
  s_ml.row16 = rowPitch / 2;
  // What is left of a slice after three rows, in halves; R_PackModelLighting adds the three rows
  // back. Pitches of 256 and 2048 bytes give 640, and 640 + 3 * 128 = 1024 halves a slice. The
  // slice pitch must cover at least three rows.
  s_ml.sliceStep16 = (slicePitch - 3 * rowPitch) / 2;
}

void R_PackModelLighting(const uint16_t (*colours)[3], float intensity, uint16_t* out) {
  const uint16_t half = Math_FloatToHalf(intensity);
  const uint32_t slice16 = s_ml.sliceStep16 + 3 * s_ml.row16;
  // A texel is four halves: three of colour and one of intensity.
  auto texel = [&](int x, int y, int z) { return out + z * slice16 + y * s_ml.row16 + x * 4; };
  R_ForEachLightGridLatticePoint([&](int n, int x, int y, int z) {
    uint16_t* t = texel(x, y, z);
    std::memcpy(t, colours[n], 3 * sizeof(uint16_t));
    t[3] = half;
  });
  // The cube's inside takes the nearest face's corners.
  static constexpr int kInside[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  static constexpr int kCorner[4][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
  // Must follow the loop above, as it reads the corner texels written there. For k = 1, texel (2,
  // 1, 1) copies (3, 0, 0) and texel (2, 1, 2) copies (3, 0, 3).
  for (int k = 0; k < 4; k++) {
    std::memcpy(texel(kInside[k][0], kInside[k][1], 1), texel(kCorner[k][0], kCorner[k][1], 0), 4 * sizeof(uint16_t));
    std::memcpy(texel(kInside[k][0], kInside[k][1], 2), texel(kCorner[k][0], kCorner[k][1], 3), 4 * sizeof(uint16_t));
  }
}

// The buffer stays the caller's and must hold GFX_LIGHT_GRID_MAX_PATCHES records. The count is
// reset by a plain write, so no thread may be recording meanwhile. Null records turn recording
// off.
void R_BeginLightGridPatches(GfxModelLightingUpdate* records, uint32_t* count) {
  s_ml.patches = records;
  s_ml.patchCount = count;
  if (count) *count = 0;
}

float R_LightIntensityAtPoint(const GfxLight* light, const float* point, const float* normal, float* outDirection) {
  // A light of type 1 has no distance to fall off with: its own direction is handed out, and only
  // the normal can dim it.
  if (light->type == 1) {
    if (outDirection) std::memcpy(outDirection, light->dir, 3 * sizeof(float));
    return normal ? std::clamp(Vec3_Dot(normal, light->dir), 0.0f, 1.0f) : 1.0f;
  }
  // Lights with a position give a zero direction here, whatever the result.
  if (outDirection) outDirection[0] = outDirection[1] = outDirection[2] = 0.0f;
  float d[3];
  Vec3_Sub(light->origin, point, d);
  const float distSq = Vec3_Dot(d, d);
  // Compared as squares, so points out of range cost no square root.
  if (distSq > light->radius * light->radius) return 0.0f;
  const float dist = std::sqrt(distSq);
  // At the light's own position there is no direction to divide out, so the light counts in full,
  // without normal or cone.
  if (dist < kSamePoint) return 1.0f;
  // Towards the point: the light's own direction would leave the cone factor always 1.
  const float u[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
  // u runs from the point to the light, so a surface turned away from it gets 0.
  const float facing = normal ? std::clamp(Vec3_Dot(normal, u), 0.0f, 1.0f) : 1.0f;
  float f = facing * R_DynamicLightFalloff(light, dist);
  if (light->type == GFX_LIGHT_SPOT) f *= R_SpotConeFactor(light, Vec3_Dot(u, light->dir));
  return f;
}

namespace {
void R_AddListedLightColor(const float* point, const GfxEffectLightList* list, uint32_t i, float intensity,
                           float* colour) {
  const GfxLight* light = R_GridPrimaryLight(s_ml.grid, list->lights[i]);
  if (!light) return;
  // Just a quarter of the light goes into an ambient colour, much like the constant term in
  // R_AddModelLights. A light colour of 2000 at list weight 0.5, with both intensities 1, adds
  // 2000 * 0.5 * 0.001 * 0.25 = 0.25.
  const float f =
      list->weights[i] * R_LightIntensityAtPoint(light, point, nullptr, nullptr) * intensity * kLightScale * kLightShare;
  for (int k = 0; k < 3; k++) colour[k] += light->color[k] * f;
}
}  // namespace

void R_LightColorAtPoint(const GfxLight* light, const float* point, float intensity, float* outColour,
                         float* outDirection) {
  // The full light, without the quarter that R_AddListedLightColor takes.
  const float f = R_LightIntensityAtPoint(light, point, nullptr, outDirection) * intensity * kLightScale;
  for (int k = 0; k < 3; k++) outColour[k] = light->color[k] * f;
}

void R_AddLightListColor(const float* point, const GfxEffectLightList* list, float intensity, float* colour) {
  for (uint32_t i = 0; i < list->count; i++) R_AddListedLightColor(point, list, i, intensity, colour);
}

int R_AddLightListColorExceptStrongest(const float* point, const GfxEffectLightList* list, float intensity,
                                       float* colour) {
  // The strongest is the one with the largest list weight, not the brightest at the point; a tie
  // keeps the earlier. The result is an index into the list, or -1 when the list is empty.
  int strongest = -1;
  for (uint32_t i = 0; i < list->count; i++)
    if (strongest < 0 || list->weights[i] > list->weights[strongest]) strongest = static_cast<int>(i);
  for (uint32_t i = 0; i < list->count; i++)
    if (static_cast<int>(i) != strongest) R_AddListedLightColor(point, list, i, intensity, colour);
  return strongest;
}

void R_GetEffectLighting(const float* point, bool useCache, float intensity, float* outColour,
                         GfxEffectLightList* outLights) {
  if (outLights) outLights->count = 0;
  GfxLightGrid* grid = s_ml.grid;
  if (!grid) {
    // Without a grid the colour is white, not scaled by the intensity, and the light list stays
    // empty.
    outColour[0] = outColour[1] = outColour[2] = 1.0f;
    return;
  }
  GfxLightGridCell cell;
  float weights[GFX_LIGHT_GRID_CORNERS];
  CellRecord local;
  CellRecord* record = nullptr;
  // Both the caller and the switch set by R_SetEffectLightingCache must ask for the cache.
  const bool cached = useCache && s_ml.effectCache;
  if (cached) {
    // The same rounding as in R_SampleLightGridCorners, since cells are stored under the
    // coordinates that it works out.
    const uint32_t x = R_GridCoord(point[0], 5), y = R_GridCoord(point[1], 5), z = R_GridCoord(point[2], 6);
    record = R_FindCell(&s_cellCache, x, y, z);
    if (record) {
      // The colours and masks are the cell's; the weights are this point's.
      GfxLightGridCorner unused[GFX_LIGHT_GRID_CORNERS];
      LightGridSample none[GFX_LIGHT_GRID_CORNERS];
      R_SampleLightGridCorners(nullptr, point, true, &cell, unused, none, weights);
    }
  }
  if (!record) {
    R_SampleEffectCell(grid, point, &cell, &local, weights);
    record = &local;
    if (cached) {
      if (CellRecord* stored = R_StoreCell(&s_cellCache, cell.x, cell.y, cell.z)) {
        // The copy below overwrites the whole record, and the local one never had its links set.
        // The key, bucket and links are therefore saved and put back, or the cache's chains would
        // break.
        const CellRecord links = *stored;
        *stored = local;
        stored->x = links.x, stored->y = links.y, stored->z = links.z;
        stored->bucket = links.bucket;
        stored->bucketPrev = links.bucketPrev, stored->bucketNext = links.bucketNext;
        stored->lruPrev = links.lruPrev, stored->lruNext = links.lruNext;
      }
    }
  }
  float sum = 0.0f, colour[3] = {0, 0, 0};
  for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
    // A corner counts only if the cell has data for it and this point is near enough. The light
    // loop below repeats the test so that both use the same corners.
    if (!(record->usedMask & (1u << k)) || weights[k] < kMinCornerWeight) continue;
    sum += weights[k];
    for (int n = 0; n < 3; n++) colour[n] += record->colours[k][n] * weights[k];
  }
  if (sum < kMinWeightSum) {
    std::memcpy(colour, s_ml.fallbackColour, sizeof(colour));
    if (outLights) R_FallbackEffectLights(grid, outLights);
  } else {
    for (float& v : colour) v /= sum;
    for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
      if (!(record->usedMask & (1u << k)) || weights[k] < kMinCornerWeight) continue;
      // Divided by the same sum as the colour, so a light found at all the used corners with full
      // visibility ends up with weight 1.
      R_AddSetToList(grid, record->lightSets[k], record->visibility[k] / 255.0f * weights[k] / sum, outLights);
    }
  }
  for (int n = 0; n < 3; n++) outColour[n] = colour[n] * intensity * kLightScale;
}

void R_SetEffectLightingCache(bool on) { s_ml.effectCache = on; }
void R_SetEffectLightingCacheOff() { s_ml.effectCache = false; }

bool R_PointHasPrimaryLight(const float* point) {
  GfxLightGrid* grid = s_ml.grid;
  if (!grid) return false;
  GfxLightGridCorner corners[GFX_LIGHT_GRID_CORNERS];
  float weights[GFX_LIGHT_GRID_CORNERS];
  const uint32_t set = R_ChooseUntracedCorners(grid, point, corners, weights);
  // If the point has a set, its lights alone decide, and lights of type 1 do not count. The box
  // search below is only for points without a set.
  if (const GfxLightSet* s = R_GridLightSet(grid, set)) {
    for (int n = 0; n < s->count && n < R_LIGHT_SET_MAX_LIGHTS; n++) {
      const GfxLight* light = R_GridPrimaryLight(grid, s->lights[n]);
      if (light && light->type != 1 && R_PrimaryLightReaches(light, point)) return true;
    }
    return false;
  }
  const float half[3] = {kPrimaryLightSearchHalf, kPrimaryLightSearchHalf, 0.0f};
  return R_GetPrimaryLightsForBox(point, half) != 0;
}

GfxLightingCellCache* R_GetLightingCellCache() { return &s_cellCache; }

void R_ResetLightingCellCache(GfxLightingCellCache* cache) {
  std::fill(std::begin(cache->buckets), std::end(cache->buckets), -1);
  // Chains all the records into the free list. Their other fields are left alone, since
  // R_StoreCell clears a record when it takes it.
  for (uint32_t i = 0; i < GFX_LIGHT_GRID_CELL_CACHE_RECORDS; i++)
    cache->records[i].bucketNext = i + 1 < GFX_LIGHT_GRID_CELL_CACHE_RECORDS ? static_cast<int32_t>(i + 1) : -1;
  cache->freeHead = 0;
  cache->mostRecent = cache->leastRecent = -1;
  cache->count = 0;
}

uint32_t R_LightingCellCacheCount(const GfxLightingCellCache* cache) { return cache->count; }

// Unlike R_FindCell, this leaves the use order as it is.
bool R_LightingCellCacheHas(const GfxLightingCellCache* cache, uint32_t x, uint32_t y, uint32_t z) {
  for (int32_t i = cache->buckets[R_CellBucket(x, y, z)]; i >= 0; i = cache->records[i].bucketNext) {
    const CellRecord& r = cache->records[i];
    if (r.x == x && r.y == y && r.z == z) return true;
  }
  return false;
}

// Must run while entry 1 still holds the world's own bytes, or an override would be saved as the
// original.
void R_SaveLightGridOverrideEntry() {
  GfxLightGrid* grid = s_ml.grid;
  s_ml.savedEntrySize = 0;
  if (!grid || grid->entryCount < 2) return;
  const uint32_t offset = grid->entryOffsets[1];
  // An entry ends where the next begins, and the last one at the end of the data. With offsets 0,
  // 12 and 30, entry 1 has 18 bytes. Bounds that don't fit leave the saved size at 0, which turns
  // overriding off.
  const uint32_t end = grid->entryCount > 2 ? grid->entryOffsets[2] : grid->entryDataSize;
  if (offset >= end || end > grid->entryDataSize || end - offset > GFX_LIGHT_GRID_MAX_ENTRY_BYTES) return;
  s_ml.savedEntrySize = end - offset;
  std::memcpy(s_ml.savedEntry, grid->entryData + offset, s_ml.savedEntrySize);
}

void R_SetLightGridOverride(const GfxLightGridOverride* record) {
  GfxLightGrid* grid = s_ml.grid;
  if (!grid || !s_ml.savedEntrySize) return;
  // The same record again costs nothing and does not touch the grid's data.
  if (s_ml.overrideSeen && std::memcmp(&s_ml.override, record, sizeof(*record)) == 0) return;
  s_ml.override = *record;
  s_ml.overrideSeen = true;
  uint8_t* at = grid->entryData + grid->entryOffsets[1];
  if (record->on) {
    Coeffs c = {};
    // Only the constant term is set, so the colour is the same from each direction.
    for (int k = 0; k < 3; k++) c[0][k] = record->colour[k];
    uint8_t bytes[GFX_LIGHT_GRID_MAX_ENTRY_BYTES];
    const uint32_t size = R_EncodeLightGridEntry(grid->thresholds, c, bytes);
    // Entry 1 has only its own bytes: a constant that needs wider blocks is not taken.
    if (size <= s_ml.savedEntrySize) std::memcpy(at, bytes, size);
  } else if (std::memcmp(at, s_ml.savedEntry, s_ml.savedEntrySize) != 0) {
    // Only a change is written: other threads may be decoding the entry.
    std::memcpy(at, s_ml.savedEntry, s_ml.savedEntrySize);
  }
  // Entry 1 is usually the fallback entry, so its decoded colour has to follow.
  R_RefreshFallback(grid);
}

void R_RegisterLightGridDvars() {
  // 0 logs nothing, 1 starts an empty log, and 2 continues the map's log file if there is one.
  s_logMode = Dvar_RegisterInt(Dvar_HashName("r_lightGridLog"), "r_lightGridLog", 0, 0, 2, 0);
  s_logRadius = Dvar_RegisterInt(Dvar_HashName("r_lightGridLogRadius"), "r_lightGridLogRadius", 4, 0, 64, 0);
  s_useReference = Dvar_RegisterBool(Dvar_HashName("r_lightGridUseReference"), "r_lightGridUseReference", false, 0);
  s_modelLights = Dvar_RegisterBool(Dvar_HashName("r_lightGridModelLights"), "r_lightGridModelLights", true, 0);
}

void R_LightGridLogLoad(const char* mapName) {
  // There is one log, so the open one is written and freed before its name and memory are
  // replaced.
  R_LightGridLogSave();
  const int mode = s_logMode ? Dvar_GetInt(s_logMode) : 0;
  if (mode == 0 || !mapName) return;
  // The 5 is for ".grid", and >= leaves room for the closing zero: in 64 bytes a map name can have
  // 58 characters.
  if (std::strlen(mapName) + 5 >= sizeof(s_log.name))
    Com_Error(ERR_DROP, "light grid log filename '%s.grid' is too long\n", mapName);
  std::snprintf(s_log.name, sizeof(s_log.name), "%s.grid", mapName);
  // Full size from the start, so inserting never has to grow or move the array.
  s_log.points = static_cast<GridPoint*>(std::malloc(GFX_LIGHT_GRID_LOG_BYTES));
  s_log.count = 0;
  if (mode != 2 || !s_log.points) return;
  // Read straight into the log, no more than it holds: a log is larger than the temporary
  // memory a whole-file read takes.
  int h = 0;
  const int len = FS_OpenForRead(s_log.name, &h);
  if (!h) return;
  // A size that is no multiple of 6 bytes cannot be a list of points.
  if (len > 0 && len % sizeof(GridPoint) == 0) {
    const int want = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(len), GFX_LIGHT_GRID_LOG_BYTES));
    const int got = FS_Read(s_log.points, want, h);
    // A file of another session: sorted again and without repeats before it is added to.
    const uint32_t n = got > 0 ? static_cast<uint32_t>(got) / sizeof(GridPoint) : 0;
    std::sort(s_log.points, s_log.points + n, R_PointBefore);
    const GridPoint* end = std::unique(s_log.points, s_log.points + n, [](const GridPoint& a, const GridPoint& b) {
      return a.x == b.x && a.y == b.y && a.z == b.z;
    });
    s_log.count = static_cast<uint32_t>(end - s_log.points);
  } else if (len > 0) {
    R_PrintLogProblem("light grid log '%s' is not a list of points: started anew\n");
  }
  FS_FCloseFile(h);
}

void R_LightGridLogSave() {
  if (!s_log.points) return;
  if (!FS_WriteWholeFile(s_log.name, s_log.points, static_cast<int>(s_log.count * sizeof(GridPoint))))
    R_PrintLogProblem("could not write light grid log '%s'\n");
  // Freed whether or not the write worked; clearing the log then makes another save do nothing.
  std::free(s_log.points);
  s_log = {};
}

void R_LightGridLogMarkCell(const GfxLightGrid*, const GfxLightGridCell* cell) {
  if (!s_log.points) return;
  for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
    R_LogInsert({static_cast<uint16_t>(cell->x + ((k >> 2) & 1)), static_cast<uint16_t>(cell->y + ((k >> 1) & 1)),
                 static_cast<uint16_t>(cell->z + (k & 1))});
  }
}

void R_LightGridLogMarkFrustum(const float* origin, const float* planes, int planeCount) {
  if (!s_log.points) return;
  const int radius = s_logRadius ? Dvar_GetInt(s_logRadius) : 0;
  const int cx = static_cast<int>(R_GridCoord(origin[0], 5)), cy = static_cast<int>(R_GridCoord(origin[1], 5));
  const int cz = static_cast<int>(R_GridCoord(origin[2], 6));
  // One layer of cells below and above the origin's, whatever the radius. The radius applies to x
  // and y: 4 gives 9 by 9 cells in each layer.
  for (int z = cz - 1; z <= cz + 1; z++) {
    for (int y = cy - radius; y <= cy + radius; y++) {
      for (int x = cx - radius; x <= cx + radius; x++) {
        // Points are logged in 16 bits, so cells outside that range are skipped.
        if (x < 0 || y < 0 || z < 0 || x > 0xFFFF || y > 0xFFFF || z > 0xFFFF) continue;
        GfxLightGridCell cell = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z), 0, 0, 0};
        float at[3];
        // A cell is judged by its lowest corner alone, as a sphere of radius 0.
        R_LightGridCornerPosition(&cell, 0, at);
        if (R_SphereOutsidePlanes(at, 0.0f, planes, planeCount)) continue;
        R_LightGridLogMarkCell(s_ml.grid, &cell);
      }
    }
  }
}

uint32_t R_LightGridLogCount() { return s_log.count; }

// The atlas's and the effects' side of the grid.

uint16_t R_LightGridSampleModel(uint32_t, const float* position, uint16_t lightSet, uint16_t handle,
                                const void* lightA, const void* lightB, uint8_t* cellRecord) {
  GfxLightGrid* grid = s_ml.grid;
  // Written even without a grid: the three cell coordinates and a closing 1, eight bytes in all.
  if (cellRecord) {
    const uint16_t cell[4] = {static_cast<uint16_t>(R_GridCoord(position[0], 5)),
                              static_cast<uint16_t>(R_GridCoord(position[1], 5)),
                              static_cast<uint16_t>(R_GridCoord(position[2], 6)), 1};
    std::memcpy(cellRecord, cell, sizeof(cell));
  }
  if (!grid) return lightSet;
  // A light set of 0 means none and becomes -1, the value for no hint. The two untyped pointers
  // are three floats each: the effect lights' point and the override colour.
  const uint32_t set = R_UpdateModelLighting(grid, position, nullptr, lightSet ? lightSet : -1, handle,
                                             static_cast<const float*>(lightA), static_cast<const float*>(lightB),
                                             nullptr, nullptr);
  return static_cast<uint16_t>(set);
}

uint32_t R_LightGridCellOf(const float* position) {
  // 13 bits of x, 13 of y and 6 of z fill the 32 bits. The higher bits are cut, so different cells
  // can share a value: z repeats after 64 cells, or 4096 units.
  return (R_GridCoord(position[0], 5) & 0x1FFFu) | (R_GridCoord(position[1], 5) & 0x1FFFu) << 13 |
         (R_GridCoord(position[2], 6) & 0x3Fu) << 26;
}

void R_LightGridWriteBlock(const uint8_t* sample, uint8_t* dest, uint32_t rowPitch, uint32_t slicePitch) {
  GfxLightGridPatch patch;
  // Copied out rather than cast, because the byte buffer need not be aligned for a patch.
  std::memcpy(&patch, sample, sizeof(patch));
  uint16_t colours[GFX_LIGHT_GRID_DIRECTIONS][3];
  R_RebuildModelLightingFromPatch(&patch, colours);
  // The layout has to be set before the packing, which works out its texel addresses from it.
  R_SetModelLightingLayout(rowPitch, slicePitch);
  R_PackModelLighting(colours, patch.fraction, reinterpret_cast<uint16_t*>(dest));
}

bool R_LightGridPatchesFull() {
  return s_ml.patchCount &&
         std::atomic_ref<uint32_t>(*s_ml.patchCount).load(std::memory_order_relaxed) >= GFX_LIGHT_GRID_MAX_PATCHES;
}

void R_LightGridSetTexturePitches(uint32_t rowPitch, uint32_t slicePitch) { R_SetModelLightingLayout(rowPitch, slicePitch); }

void R_LightGridSampleOrigin(const float* origin, const float (*)[3], uint16_t handle) {
  // Called for the recorded patch alone; the colours and the set are not kept.
  if (s_ml.grid) R_UpdateModelLighting(s_ml.grid, origin, nullptr, -1, handle, nullptr, nullptr, nullptr, nullptr);
}

void R_SampleLightGridRecord(const float* point, uint32_t flag, float lightScale, GfxLightGridRecord* out) {
  // Only a flag of exactly 1 asks for the cell cache.
  R_GetEffectLighting(point, flag == 1, lightScale, out->colour, &out->lights);
}

void R_LightGridTotal(const float* point, const GfxLightGridRecord* record, float lightScale, float* outColour) {
  // The record's colour has been scaled already, so lightScale applies only to the lights added
  // here.
  std::memcpy(outColour, record->colour, sizeof(record->colour));
  if (s_ml.grid) R_AddLightListColor(point, &record->lights, lightScale, outColour);
}

void R_LightGridAmbient(const float* point, const GfxLightGridRecord* record, float lightScale, float* outColour,
                        int* outStrongest) {
  std::memcpy(outColour, record->colour, sizeof(record->colour));
  *outStrongest = s_ml.grid ? R_AddLightListColorExceptStrongest(point, &record->lights, lightScale, outColour) : -1;
}

void R_LightGridLightAt(uint32_t primaryLight, const float* point, float lightScale, float* outColour,
                        float* outDirection) {
  const GfxLight* light = s_ml.grid ? R_GridPrimaryLight(s_ml.grid, primaryLight) : nullptr;
  if (!light) {
    // An unknown light, or no grid, gives no light and a zero direction.
    for (int k = 0; k < 3; k++) outColour[k] = outDirection[k] = 0.0f;
    return;
  }
  R_LightColorAtPoint(light, point, lightScale, outColour, outDirection);
}

void R_SampleLighting(const float* point, uint32_t flag, float lightScale, float* outColour) {
  GfxLightGridRecord record;
  R_SampleLightGridRecord(point, flag, lightScale, &record);
  R_LightGridTotal(point, &record, lightScale, outColour);
}

// Returns false, with the outputs untouched, when there is no grid data to sample.
bool R_SampleLightGridForView(const float* origin, uint8_t defaultAmbient, uint32_t* lightSet, uint16_t* ambient) {
  const GfxLightGrid* grid = s_ml.grid;
  if (!grid || !grid->trees || !origin) return false;
  GfxLightGridCorner corners[GFX_LIGHT_GRID_CORNERS];
  float weights[GFX_LIGHT_GRID_CORNERS];
  const uint32_t set = R_ChooseUntracedCorners(grid, origin, corners, weights);
  float colour[3] = {0, 0, 0};
  float total = 0.0f;
  for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
    if (!corners[k].entry) continue;
    float c[3];
    R_DecodeEntryAmbient(grid, corners[k].entry, c);
    for (int i = 0; i < 3; i++) colour[i] += c[i] * weights[k];
    total += weights[k];
  }
  for (int i = 0; i < 3; i++) {
    // Divided by the weight that remains after corners were dropped. With no usable corner, the
    // default is taken from 0 to 255 into 0 to 1: 51 gives 0.2.
    const float v = total > kMinWeightSum ? colour[i] / total : static_cast<float>(defaultAmbient) / 255.0f;
    ambient[i] = Math_FloatToHalf(v);
  }
  *lightSet = set;
  return true;
}

const GfxLight* R_GetLightSetLight(uint32_t lightSet) {
  const GfxLightGrid* grid = s_ml.grid;
  const GfxLightSet* set = R_GridLightSet(grid, lightSet);
  // The set's lights are ascending: its first is its primary light.
  return set && set->count > 0 ? R_GridPrimaryLight(grid, set->lights[0]) : nullptr;
}

void R_BeginFxLightGridCache() { R_SetEffectLightingCache(true); }
void R_EndFxLightGridCache() { R_SetEffectLightingCacheOff(); }

namespace {

// One map's grid at a time. It keeps pointers into the map's block rather than copies, so the
// block must stay in memory until R_UnloadLightGrid.
GfxLightGridTree s_mapTrees[GFX_GRID_TREE_COUNT];
GfxLightGrid s_mapGrid;

// Copied bytewise, so a value can be read at any offset whatever its alignment.
template <typename T>
T R_BlockValue(const uint8_t* block, uint32_t at) {
  T v;
  std::memcpy(&v, block + at, sizeof(v));
  return v;
}

struct TreeCheck {
  const GfxLightGridTree* tree;
  const GfxLightGrid* grid;
  const char* map;
  uint32_t treeIndex;
  // One byte per node, set once the node has been visited.
  uint8_t* seen;
};

// The checks go on to use the value they have just reported, so they depend on this not returning.
void R_BadGrid(const TreeCheck& c, const char* what, uint32_t value) {
  Com_Error(ERR_DROP, "map %s: light grid tree %u: %s (%u)", c.map, c.treeIndex, what, value);
}

void R_CheckGridLeaf(const TreeCheck& c, uint32_t word) {
  // The low 24 bits are the offset and the high 8 the mask of children: 0x05000010 is offset 16
  // with children 0 and 2.
  const uint32_t offset = word & 0xFFFFFFu, mask = word >> 24;
  if (offset >= c.tree->leafDataSize) R_BadGrid(c, "leaf offset past the leaf data", offset);
  for (uint32_t child = 0; child < 8; child++) {
    if (!(mask & (1u << child))) continue;
    GfxLightGridLeaf leaf;
    if (!R_DecodeLightGridLeaf(c.tree, offset, mask, child, &leaf)) R_BadGrid(c, "leaf block runs past its data", offset);
    for (int s = 0; s < GFX_LIGHT_GRID_LEAF_SAMPLES; s++) {
      // With no entries at all, index 0 is still allowed, as it stands for none.
      if (leaf.entries[s] >= std::max(c.grid->entryCount, 1u)) R_BadGrid(c, "entry index", leaf.entries[s]);
      if (leaf.lightSets[s] >= std::max(c.grid->lightSetCount, 1u)) R_BadGrid(c, "light-set index", leaf.lightSets[s]);
    }
  }
}

void R_CheckGridNode(const TreeCheck& c, uint32_t node, uint32_t level) {
  if (node >= c.tree->nodeCount) R_BadGrid(c, "node index past the nodes", node);
  // A node reached twice would mean a loop or a shared branch. Refusing it keeps the walk from
  // visiting any node more than once.
  if (c.seen[node]) R_BadGrid(c, "node reached twice", node);
  c.seen[node] = 1;
  const uint32_t w = c.tree->nodes[node];
  // Words at the last level describe leaves, so a tree of 0 levels is a single leaf at node 0.
  if (level == c.tree->levelCount) return R_CheckGridLeaf(c, w);
  const uint32_t mask = w >> 24, first = w & 0xFFFFFFu;
  // Only the children present are stored, one after another. With first = 20 and mask 0b1010,
  // child 1 is node 20 and child 3 is node 21.
  for (uint32_t child = 0; child < 8; child++)
    if (mask & (1u << child)) R_CheckGridNode(c, first + R_CountBitsBelow(mask, child), level + 1);
}

}  // namespace

GfxLightGrid* R_LoadLightGridFromMap(uint8_t* block, const char* mapName) {
  GfxLightGrid& g = s_mapGrid;
  g = {};
  g.keepHint = block[GFX_GRID_KEEP_HINT];
  g.thresholds = {static_cast<int8_t>(block[GFX_GRID_THRESHOLDS]), static_cast<int8_t>(block[GFX_GRID_THRESHOLDS + 1]),
                  static_cast<int8_t>(block[GFX_GRID_THRESHOLDS + 2])};
  g.defaultEntry = R_BlockValue<uint32_t>(block, GFX_GRID_DEFAULT_ENTRY);
  g.entryCount = R_BlockValue<uint32_t>(block, GFX_GRID_ENTRY_COUNT);
  g.entryOffsets = R_BlockValue<const uint32_t*>(block, GFX_GRID_ENTRY_OFFSETS);
  g.entryDataSize = R_BlockValue<uint32_t>(block, GFX_GRID_ENTRY_DATA_SIZE);
  g.entryData = R_BlockValue<uint8_t*>(block, GFX_GRID_ENTRY_DATA);
  // Tested before the loop below reads through both pointers.
  if (g.entryCount && (!g.entryOffsets || !g.entryData))
    Com_Error(ERR_DROP, "map %s: light grid entries missing (%u entries)", mapName, g.entryCount);
  for (uint32_t i = 0; i < g.entryCount; i++) {
    const uint32_t offset = g.entryOffsets[i];
    float coeffs[GFX_LIGHT_GRID_COEFFS][4];
    // Each entry is decoded once at load, so a damaged one stops the map here instead of turning
    // up as black while sampling.
    if (offset >= g.entryDataSize ||
        !R_DecodeLightGridEntry(g.thresholds, g.entryData + offset, g.entryDataSize - offset, coeffs))
      Com_Error(ERR_DROP, "map %s: light grid entry %u runs past the entry data", mapName, i);
  }
  // Without entries the default has to be 0, the index for none.
  if (g.entryCount ? g.defaultEntry >= g.entryCount : g.defaultEntry != 0)
    Com_Error(ERR_DROP, "map %s: light grid default entry %u of %u", mapName, g.defaultEntry, g.entryCount);
  for (uint32_t t = 0; t < GFX_GRID_TREE_COUNT; t++) {
    const uint8_t* r = block + GFX_GRID_TREES + t * GFX_GRID_TREE_BYTES;
    GfxLightGridTree& tree = s_mapTrees[t];
    tree = {};
    tree.axisOrder = r[GFX_TREE_AXIS_ORDER];
    tree.levelCount = r[GFX_TREE_LEVELS];
    const int32_t nodes = R_BlockValue<int32_t>(r, GFX_TREE_NODE_COUNT);
    const int32_t leafSize = R_BlockValue<int32_t>(r, GFX_TREE_LEAF_SIZE);
    // Read as signed, so that a size with its top bit set is refused and not taken as a huge
    // count.
    if (nodes < 0 || leafSize < 0) Com_Error(ERR_DROP, "map %s: light grid tree %u has a negative size", mapName, t);
    tree.present = tree.nodeCount = static_cast<uint32_t>(nodes);
    for (int k = 0; k < 3; k++) {
      tree.mins[k] = R_BlockValue<uint32_t>(r, GFX_TREE_BOUNDS + 4 * k);
      // The bounds are six words, the three mins first and the three maxs 12 bytes later.
      tree.maxs[k] = R_BlockValue<uint32_t>(r, GFX_TREE_BOUNDS + 12 + 4 * k);
    }
    tree.entryBits = R_BlockValue<uint32_t>(r, GFX_TREE_ENTRY_BITS);
    tree.lightSetBits = R_BlockValue<uint32_t>(r, GFX_TREE_LIGHT_SET_BITS);
    tree.nodes = R_BlockValue<const uint32_t*>(r, GFX_TREE_NODES);
    tree.leafDataSize = static_cast<uint32_t>(leafSize);
    tree.leafData = R_BlockValue<const uint8_t*>(r, GFX_TREE_LEAF_DATA);
    // An empty tree is valid and keeps its place in the array; there is nothing in it to check.
    if (!tree.nodeCount) continue;
    if (!tree.nodes || !tree.leafData)
      Com_Error(ERR_DROP, "map %s: light grid tree %u has no nodes or leaves", mapName, t);
    // Must come before the walk: the level count bounds its recursion, and the leaf decoder works
    // with the bit widths.
    if (tree.levelCount > GFX_TREE_MAX_LEVELS || tree.entryBits > 32 || tree.lightSetBits > 32)
      Com_Error(ERR_DROP, "map %s: light grid tree %u has %u levels", mapName, t, tree.levelCount);
    for (int k = 0; k < 3; k++)
      if (tree.mins[k] > tree.maxs[k] || tree.maxs[k] > 0xFFFF)
        Com_Error(ERR_DROP, "map %s: light grid tree %u has bad bounds", mapName, t);
    std::vector<uint8_t> seen(tree.nodeCount, 0);
    const TreeCheck check = {&tree, &g, mapName, t, seen.data()};
    R_CheckGridNode(check, 0, 0);
  }
  g.trees = s_mapTrees;
  g.treeCount = GFX_GRID_TREE_COUNT;
  // The grid is made current only after it has passed the checks, and before the save below, which
  // works on the current grid.
  R_SetLightGrid(&g);
  R_SaveLightGridOverrideEntry();
  return &g;
}

void R_UnloadLightGrid() {
  // Detached first, so that s_ml does not point at a grid being cleared.
  R_SetLightGrid(nullptr);
  s_mapGrid = {};
}

/*
 * Puts the loaded world's surface records into material order in place, then rebuilds what depends
 * on a surface's position. R_OrderWorldSurfaces drives it: a stable sort moves surface and bounds
 * records in step and renumbers the index lists, after which material keys, caster masks, light
 * lists and shadow-receiving cells are rebuilt from the new positions. The ordering functions
 * share s_world, which R_SetWorldSurfaceOrder has to set first. A few small helpers for settings
 * and the texture size divisor stand beside the sort.
 */
#include "render/draw/r_world_order.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "render/draw/r_sort.h"
#include "render/frontend/r_cells.h"

namespace {
constexpr uint32_t R_DVAR_HASH_QUEUE_MATERIAL_UPLOADS = 0x2950CB6D;
constexpr uint32_t R_DVAR_HASH_QUEUE_ZONE_MATERIAL_UPLOADS = 0x49A44AFB;
}  // namespace

uint32_t g_textureSizeDivisor = 1;

bool Dvar_TakeModified(Dvar* dvar) {
  if (!dvar || !dvar->modified) return false;
  // A second caller asking about the same variable gets false until it is modified again.
  Dvar_ClearModified(dvar);
  return true;
}

bool R_EitherSettingOn() {
  return Dvar_GetBoolByHash(R_DVAR_HASH_QUEUE_MATERIAL_UPLOADS) ||
         Dvar_GetBoolByHash(R_DVAR_HASH_QUEUE_ZONE_MATERIAL_UPLOADS);
}

uint32_t R_GetTextureSizeDivisor() { return g_textureSizeDivisor; }

// World surface order

bool R_SurfaceOrderKeyAbove(const GfxSurfaceOrderKey& a, const GfxSurfaceOrderKey& b) {
  // Strict comparison: equal keys give false both ways round, which the sort relies on to keep
  // equal surfaces in place and to come to an end.
  if (a.sortByte != b.sortByte) return a.sortByte > b.sortByte;
  if (a.lightSet != b.lightSet) return a.lightSet > b.lightSet;
  return a.sortIndex > b.sortIndex;
}

namespace {

// The helpers in this namespace use it without a test; the sorting entry points check it before
// they call down.
GfxWorldSurfaceOrder* s_world;

bool R_KeyAbove(const GfxSurfaceOrderKey& a, const GfxSurfaceOrderKey& b) { return R_SurfaceOrderKeyAbove(a, b); }
bool R_KeyEqual(const GfxSurfaceOrderKey& a, const GfxSurfaceOrderKey& b) {
  return a.sortByte == b.sortByte && a.lightSet == b.lightSet && a.sortIndex == b.sortIndex;
}

GfxSurfaceOrderKey R_SurfaceKey(uint32_t index) { return s_world->key(s_world->surfaces + index * s_world->surfaceSize); }

// Both arrays move in step so that one index keeps naming a surface and its bounds. The two
// indices must differ, since memcpy does not allow overlap.
void R_MoveSurface(uint32_t to, uint32_t from) {
  std::memcpy(s_world->surfaces + to * s_world->surfaceSize, s_world->surfaces + from * s_world->surfaceSize,
              s_world->surfaceSize);
  std::memcpy(s_world->bounds + to * s_world->boundsSize, s_world->bounds + from * s_world->boundsSize,
              s_world->boundsSize);
}

// Where a step of the sort puts the surface at x: G = [p, a), E = [a, i), R = [i, b),
// F = [b, c) become R G F E.
uint32_t R_RemapSurface(uint32_t x, uint32_t p, uint32_t a, uint32_t i, uint32_t b, uint32_t c) {
  if (x < p || x >= c) return x;
  if (x >= i && x < b) return x - i + p;
  if (x >= b) return x - i + a;
  // x is below i here, so x - i wraps around and adding c wraps it back. With p = a = 1, i = 3, b
  // = 4, c = 5, surface 1 goes to 3 and surface 4 to 2.
  if (x >= a) return x - i + c;
  return x - i + b;
}

void R_RemapSurfaceLists(uint32_t p, uint32_t a, uint32_t i, uint32_t b, uint32_t c) {
  for (uint32_t k = 0; k < s_world->surfaceIndexCount; k++) {
    s_world->surfaceIndices[k] = R_RemapSurface(s_world->surfaceIndices[k], p, a, i, b, c);
  }
  for (uint32_t l = 0; l < s_world->spotListCount; l++) {
    uint32_t* list = s_world->spotLists[l];
    for (uint32_t k = 0; k < s_world->spotListCounts[l]; k++) list[k] = R_RemapSurface(list[k], p, a, i, b, c);
  }
}

// Insertion by rotation over [first, end): equal keys never pass each other.
bool R_StableSortSurfaces(uint32_t first, uint32_t end, bool remapLists) {
  bool moved = false;
  uint32_t i = first + 1;
  while (i < end) {
    // [first, i) is already in order here. The keys are held by value, so they stay good while the
    // records move.
    const GfxSurfaceOrderKey ki = R_SurfaceKey(i);
    const GfxSurfaceOrderKey kPrev = R_SurfaceKey(i - 1);
    if (!R_KeyAbove(kPrev, ki)) {
      i++;
      continue;
    }
    uint32_t a = i - 1;
    while (a > first && R_KeyEqual(R_SurfaceKey(a - 1), kPrev)) a--;
    uint32_t p = a;
    while (p > first && R_KeyAbove(R_SurfaceKey(p - 1), ki)) p--;
    uint32_t b = i;
    while (b < end && R_KeyEqual(R_SurfaceKey(b), ki)) b++;
    uint32_t c = b;
    while (c < end && R_KeyAbove(ki, R_SurfaceKey(c))) c++;
    // The list values must be remapped with the same bounds as the three rotations: G E R F
    // becomes G R E F, then R G E F, then R G F E. Keys 3 5 5 4 2 stop at the 4 and become 3 4 2 5
    // 5.
    if (remapLists) R_RemapSurfaceLists(p, a, i, b, c);
    R_RotateWorldSurfaces(a, i, b);
    const uint32_t m = a + (b - i);
    R_RotateWorldSurfaces(p, a, m);
    R_RotateWorldSurfaces(m, b, c);
    moved = true;
    // R and G are now in order and end at m, so the scan resumes there, which may be before the
    // old i.
    i = m;
  }
  return moved;
}

}  // namespace

void R_SetWorldSurfaceOrder(GfxWorldSurfaceOrder* world) {
  // The rotation keeps one record of each kind in fixed buffers of this size.
  if (world && (world->surfaceSize > GFX_WORLD_SURFACE_RECORD_MAX || world->boundsSize > GFX_WORLD_SURFACE_RECORD_MAX)) {
    Com_Error(ERR_DROP, "world surface records of %u and %u bytes pass the limit of %u", world->surfaceSize,
              world->boundsSize, GFX_WORLD_SURFACE_RECORD_MAX);
  }
  s_world = world;
}

void R_RotateWorldSurfaces(uint32_t first, uint32_t middle, uint32_t last) {
  if (middle == first || middle == last) return;
  const uint32_t shift = middle - first, span = last - first;
  // The rotation splits into this many separate cycles, each needing one kept record. Rotating
  // 0..5 to start at 2 has shift 2 and 4 records left, so two cycles: 0, 2, 4 and 1, 3, 5.
  const int cycles = R_Gcd(static_cast<int>(shift), static_cast<int>(last - middle));
  uint8_t keptSurface[GFX_WORLD_SURFACE_RECORD_MAX], keptBounds[GFX_WORLD_SURFACE_RECORD_MAX];
  for (int k = 0; k < cycles; k++) {
    const uint32_t start = first + static_cast<uint32_t>(k);
    std::memcpy(keptSurface, s_world->surfaces + start * s_world->surfaceSize, s_world->surfaceSize);
    std::memcpy(keptBounds, s_world->bounds + start * s_world->boundsSize, s_world->boundsSize);
    uint32_t cur = start;
    for (;;) {
      uint32_t next = cur + shift;
      if (next >= last) next -= span;
      if (next == start) break;
      R_MoveSurface(cur, next);
      cur = next;
    }
    std::memcpy(s_world->surfaces + cur * s_world->surfaceSize, keptSurface, s_world->surfaceSize);
    std::memcpy(s_world->bounds + cur * s_world->boundsSize, keptBounds, s_world->boundsSize);
  }
}

bool R_SortWorldSurfaces() {
  if (!s_world || s_world->count < 2) return false;
  return R_StableSortSurfaces(0, s_world->count, true);
}

void R_SortWorldSurfaceRange(int range) {
  if (!s_world || range < 0 || static_cast<uint32_t>(range) >= s_world->rangeCount) return;
  const GfxWorldSurfaceRange& r = s_world->ranges[range];
  // A range from the world file is kept inside the surface array.
  if (r.first >= s_world->count || r.count > s_world->count - r.first || r.count < 2) return;
  // The index lists are not renumbered here. After a full sort a contiguous range is already in
  // order, so nothing moves.
  R_StableSortSurfaces(r.first, r.first + r.count, false);
}

void R_BuildWorldMaterialKeys() {
  if (!s_world || !s_world->materialKeys || !s_world->materialKey) return;
  GfxWorldSurfaceOrder& w = *s_world;
  // The count test keeps count - 1 from wrapping; 33 surfaces clear two words.
  if (w.defaultCasterMask && w.count) std::memset(w.defaultCasterMask, 0, ((w.count - 1) / 32 + 1) * sizeof(uint32_t));
  if (w.alternateCasterMasks) {
    std::memset(w.alternateCasterMasks, 0, size_t{w.alternateMaskCount} * w.alternateMaskStride * sizeof(uint32_t));
  }
  for (uint32_t s = 0; s < w.count; s++) {
    const uint8_t* surface = w.surfaces + s * w.surfaceSize;
    uint64_t key[2];
    w.materialKey(surface, key);
    R_SetKeyLightSet(key, w.lightSetIndex ? w.lightSetIndex(surface) : 0);
    w.materialKeys[s][0] = key[0];
    w.materialKeys[s][1] = key[1];
    const uint8_t caster = w.casterByte ? w.casterByte(surface) : 0;
    if (s >= w.casterCount || !(key[0] & GFX_MATERIAL_KEY_CASTER_BITS) || !(caster & 1)) continue;
    const uint32_t bit = 1u << (s & 31);
    if (w.defaultCasterMask) w.defaultCasterMask[s / 32] |= bit;
    // Bit 0 of the caster byte admits the surface, and bits 3 and up pick the alternate masks. A
    // byte of 0x29 leaves 5 after the shift, so masks 0 and 2; surface 40 is bit 8 of word 1.
    for (uint32_t b = 0, masks = caster >> 3u; masks; b++, masks >>= 1) {
      // An alternate mask past the world's count is not there to set.
      if ((masks & 1) && w.alternateCasterMasks && b < w.alternateMaskCount && s / 32 < w.alternateMaskStride) {
        w.alternateCasterMasks[b * w.alternateMaskStride + s / 32] |= bit;
      }
    }
  }
}

void R_RebuildCasterLightLists() {
  if (!s_world || !s_world->lights) return;
  GfxWorldSurfaceOrder& w = *s_world;
  GfxLightListWorld* lights = w.lights;
  for (uint32_t l = 0; l < lights->lightCount; l++) {
    if (lights->surfaceCounts) lights->surfaceCounts[l] = 0;
  }
  // The lists were emptied first, so a world lacking these callbacks ends with empty lists, not
  // stale ones.
  if (!w.materialKeys || !w.lightObject || !w.surfaceBox) return;
  const uint32_t casters = w.casterCount < w.count ? w.casterCount : w.count;
  for (uint32_t s = 0; s < casters; s++) {
    if (!(w.materialKeys[s][0] & GFX_MATERIAL_KEY_CASTER_BITS)) continue;
    const GfxLightListObject object = w.lightObject(w.surfaces + s * w.surfaceSize);
    const MathBox box = w.surfaceBox(w.bounds + s * w.boundsSize);
    R_BuildLightObjectLists(lights, &object, &box, s, R_AppendLightSurfaceIndex);
  }
}

void R_OrderWorldSurfaces(int keepOrder) {
  if (!s_world) return;
  if (!keepOrder) {
    // The order matters: keys are stored by surface position, and the light lists read those keys
    // and record the final indices.
    R_SortWorldSurfaces();
    for (uint32_t r = 1; r < s_world->rangeCount; r++) R_SortWorldSurfaceRange(static_cast<int>(r));
    R_BuildWorldMaterialKeys();
    R_RebuildCasterLightLists();
    R_BuildShadowReceivingCells();
  }
  if (s_world->sortArray) {
    for (uint32_t i = 0; i < s_world->count; i++) s_world->sortArray[i] = {0, i};
  }
}

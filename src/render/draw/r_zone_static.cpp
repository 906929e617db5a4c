/*
 * Marks the static models of the zone around the eye without walking a cell. R_SetStaticModelZones
 * stores the zone table; R_CullZoneStaticModels then points the cell pass context at the vis
 * data's arrays, packs the planes, takes the first zone that holds the origin and tests its models
 * against the bits already set, the mask and the planes. The context is filled before the zone is
 * looked for, so it changes even when no zone holds the eye.
 */
#include "render/draw/r_zone_static.h"

#include <cmath>

#include "core/config/dvar.h"
#include "render/backend/r_umbra.h"
#include "render/frontend/r_cell_static.h"

namespace {

const GfxStaticModelZones* s_zones;

// An origin exactly on a face is outside. The negated test also turns away a NaN coordinate.
bool R_ZoneHolds(const GfxStaticModelZone& zone, const float* origin) {
  for (int k = 0; k < 3; k++) {
    if (!(std::fabs(origin[k] - zone.centre[k]) < zone.halfSize[k])) return false;
  }
  return true;
}

bool R_BitSet(const std::atomic<uint32_t>* bits, uint32_t i) {
  return bits[i >> 5].load(std::memory_order_relaxed) & (0x80000000u >> (i & 31));
}

}  // namespace

void R_SetStaticModelZones(const GfxStaticModelZones* zones) { s_zones = zones; }

void R_CullZoneStaticModels(const float* origin, const float (*planes)[4], int planeCount) {
  GfxWorldVisData* vis = R_GetWorldVisData();
  if (!s_zones || !s_zones->count || !vis || !vis->staticModelBits[0]) return;
  CellStaticPassContext* ctx = R_GetCellStaticPassContext();
  ctx->surfaceBits = vis->surfaceBits[0];
  ctx->staticModelBits = vis->staticModelBits[0];
  const bool noMasks = Dvar_GetBoolByHash(R_DVAR_HASH_UMBRA_FAR_PLANE);
  ctx->surfaceMask = noMasks ? nullptr : vis->surfaceMasks[0];
  ctx->staticModelMask = noMasks ? nullptr : vis->staticModelMasks[0];
  ctx->farModelBits = vis->farModelBits;
  for (int k = 0; k < 3; k++) ctx->viewOrigin[k] = origin[k];
  PackedPlane packed[GFX_CELL_STATIC_MAX_PLANES];
  // Planes past the maximum are ignored, and a negative count is treated as 0.
  const int count = planeCount < GFX_CELL_STATIC_MAX_PLANES ? (planeCount > 0 ? planeCount : 0) : GFX_CELL_STATIC_MAX_PLANES;
  for (int i = 0; i < count; i++) R_PackCullPlane(planes[i], &packed[i]);
  const GfxStaticModelZone* zone = nullptr;
  for (uint32_t z = 0; z < s_zones->count && !zone; z++) {
    if (R_ZoneHolds(s_zones->zones[z], origin)) zone = &s_zones->zones[z];
  }
  if (!zone || !zone->entries) return;
  for (int32_t e = 0; e < zone->modelCount; e++) {
    if (zone->entries[e] >= s_zones->zoneModelMapCount) continue;
    const uint32_t b = s_zones->zoneModelMap[zone->entries[e]];
    // A model whose bit is already set needs no second plane test.
    if (b >= vis->staticModelCount || R_BitSet(ctx->staticModelBits, b)) continue;
    if (ctx->staticModelMask && !(ctx->staticModelMask[b >> 5] & (0x80000000u >> (b & 31)))) continue;
    const GfxCullBox& box = vis->staticModelBoxes[b];
    // Starting above 0 lets every model pass when there are no planes.
    float nearest = 1.0f;
    for (int i = 0; i < count; i++) {
      const PackedPlane& p = packed[i];
      const float d = p.n[0] * (box.centre[0] + p.s[0] * box.halfSize[0]) +
                      p.n[1] * (box.centre[1] + p.s[1] * box.halfSize[1]) +
                      p.n[2] * (box.centre[2] + p.s[2] * box.halfSize[2]) + p.n[3];
      if (d < nearest) nearest = d;
    }
    if (nearest > 0.0f) R_MarkStaticModel(b);
  }
}

#pragma once
// The zone pass: the static models of the zone that holds the eye, culled against the view's
// planes without a cell, marked beside the cells' tree passes.

#include <cstdint>

struct GfxStaticModelZone {
  int32_t modelCount;
  const uint32_t* entries;  // indices into the zone-model map
  float centre[3];
  float halfSize[3];
};

// The loaded world's zones; null or a count of 0: none.
struct GfxStaticModelZones {
  const GfxStaticModelZone* zones;
  uint32_t count;
  const uint32_t* zoneModelMap;  // entry -> static model bit
  uint32_t zoneModelMapCount;
};
void R_SetStaticModelZones(const GfxStaticModelZones* zones);

// Marks the models of the first zone whose box holds the origin strictly that no mask excludes
// (the masks are left out while the occlusion far-plane setting is on) and that lie inside
// every plane.
void R_CullZoneStaticModels(const float* origin, const float (*planes)[4], int planeCount);

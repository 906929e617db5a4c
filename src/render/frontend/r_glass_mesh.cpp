#include "render/frontend/r_glass_mesh.h"

#include <algorithm>
#include <cstring>

#include "render/frontend/r_model_light.h"

// The record: the ambient colour of the point's grid cell (its corners' entries blended by their
// weights) as three bytes, 255, then the entry of the heaviest corner. That entry is the pane's
// cache entry for the next frame; 0 stays "not sampled", so a point the grid does not reach keeps
// the entry it had, or takes 1, and is lit fully.
void R_SampleGlassLight(const float* origin, uint16_t* cacheEntry, uint8_t* lighting) {
  const GfxLightGrid* grid = R_GetLightGrid();
  float colour[3] = {};
  float total = 0.0f, heaviest = 0.0f;
  uint32_t entry = 0;
  if (grid && grid->treeCount) {
    GfxLightGridCell cell;
    GfxLightGridCorner corners[GFX_LIGHT_GRID_CORNERS];
    LightGridSample samples[GFX_LIGHT_GRID_CORNERS];
    float weights[GFX_LIGHT_GRID_CORNERS];
    R_SampleLightGridCorners(grid, origin, true, &cell, corners, samples, weights);
    for (int k = 0; k < GFX_LIGHT_GRID_CORNERS; k++) {
      if (!corners[k].entry || weights[k] <= 0.0f) continue;
      float ambient[3];
      R_DecodeEntryAmbient(grid, corners[k].entry, ambient);
      for (int i = 0; i < 3; i++) colour[i] += ambient[i] * weights[k];
      total += weights[k];
      if (weights[k] > heaviest) heaviest = weights[k], entry = corners[k].entry;
    }
  }
  if (total <= 0.0f) {
    std::memset(lighting, 255, 8);
    if (*cacheEntry == 0) *cacheEntry = 1;
    return;
  }
  for (int i = 0; i < 3; i++) {
    lighting[i] = static_cast<uint8_t>(std::clamp(colour[i] / total * 255.0f + 0.5f, 0.0f, 255.0f));
  }
  lighting[3] = 255;
  std::memcpy(lighting + 4, &entry, 4);
  *cacheEntry = static_cast<uint16_t>(std::min<uint32_t>(entry, 0xffff));
}

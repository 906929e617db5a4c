#pragma once
// The breakable-glass vertex as the glass code writes it into the frame's glass mesh space, and
// the light sample its pieces are lit by.

#include <cstdint>

#include "render/resources/r_glass_surfaces.h"

struct GfxGlassVertex {
  float xyz[3];
  float handedness;
  float param;
  uint32_t texCoord;  // u, v as half floats
  uint32_t normal;    // 10:10:10:2
  uint32_t tangent;   // 10:10:10:2
};
static_assert(sizeof(GfxGlassVertex) == GFX_GLASS_VERTEX_STRIDE);

constexpr uint32_t GFX_GLASS_SLOTS = GFX_GLASS_LIGHTING_RECORDS;

// The light grid at a point, its cache entry in and out, as an 8-byte record: the ambient colour
// (three bytes and 255) and the grid entry taken, which becomes the cache entry; a point the grid
// does not reach is lit fully and its cache entry stays non-zero.
void R_SampleGlassLight(const float* origin, uint16_t* cacheEntry, uint8_t* lighting);

#pragma once
// The sun-shadow block of a back-end frame: the sun's orthographic frame, up to three snapped
// partitions (cascades) of the shadow map with their caster planes, viewports and matrices, the
// shaders' lookup constants, and the cached tiles each partition is assembled from.

#include <cstdint>

#include "render/backend/r_code_state.h"

constexpr int GFX_SUN_SHADOW_PARTITIONS = 3;
constexpr int GFX_SUN_SHADOW_MAX_PLANES = 10;
constexpr int GFX_SUN_SHADOW_TILES_PER_PARTITION = 9;
constexpr int GFX_SUN_SHADOW_TILE_CACHE = 80;  // rings of 25, 25 and 30
constexpr int GFX_SUN_SHADOW_LOOKUP_VALUES = 20;

// A cached tile: one square of the shadow map in world-anchored tile coordinates of one
// partition, kept across frames with its images (render targets 141 + index and 221 + index).
struct GfxSunShadowTile {
  uint8_t inUse;  // chosen this frame and not yet gathered
  // The key.
  float sunDir[3];
  int32_t tx, ty;
  float worldSize;
  // Its own frame.
  float axes[3][3];  // X, Y, Z
  float planes[4][4];
  float depthNear, depthFar;
  GfxMatrix viewProjection;
  uint16_t globalIndex;  // 0..79
  GfxSunShadowTile* prev;
  GfxSunShadowTile* next;
};

// A tile a partition draws this frame.
struct GfxSunShadowTileRecord {
  GfxSunShadowTile* entry;
  uint8_t rebuild;      // 1: not cached, drawn whole
  uint32_t dirtyCount;  // the static models' changed rectangles, filled by their gathering
  const uint16_t (*dirtyRects)[4];  // x0, x1, y0, y1 in the tile's texels
  GfxViewport viewport;
};

struct GfxSunShadowPartition {
  uint32_t drawRecord;
  uint32_t planeCount;
  float planes[GFX_SUN_SHADOW_MAX_PLANES][4];  // casters lie on the positive side
  GfxViewport viewport;                         // texels of the partition's W x W square
  GfxMatrix view, projection, viewProjection, inverseViewProjection;
  uint32_t tileCount;
  GfxSunShadowTileRecord tiles[GFX_SUN_SHADOW_TILES_PER_PARTITION];
};

// The sun's frame: Z points at the sun, X and Y span the map.
struct GfxSunProjection {
  float axes[3][3];
  float scale[2];        // s per axis
  float originTexel[2];  // o per axis, a half-integer
  float centre[3];
  float centreUV[2];
  float depthDistanceBase;
  float position[GFX_SUN_SHADOW_PARTITIONS][2];  // snapped (x_i, y_i)
  float texelSize[GFX_SUN_SHADOW_PARTITIONS];
};

struct GfxSunShadowSettings {
  uint32_t size;        // W: one partition's square in the map
  uint32_t rows;        // R: squares the map holds
  uint32_t resolution;  // N: texels a partition spans
  uint32_t border;      // (W - N) / 2
  uint32_t tileResolution;  // texels of a cached tile: half the large map's size
  float depthNear, depthFar;
};

struct GfxSunShadow {
  float lookupMatrix[4][4];  // world position to (u, v, depth, view depth)
  float lookup[GFX_SUN_SHADOW_LOOKUP_VALUES];  // the last value holds the partition count's bits
  uint32_t partitionCount;
  GfxSunShadowPartition partitions[GFX_SUN_SHADOW_PARTITIONS];
  GfxSunProjection projection;
  GfxSunShadowSettings settings;
  uint32_t cacheMode;  // 0 off, 1 cached tiles, 2 every tile drawn again
  uint32_t target;       // the shadow map
  uint32_t transTarget;  // the translucent shadow map; R_RENDERTARGET_NONE without code-mesh casters
};

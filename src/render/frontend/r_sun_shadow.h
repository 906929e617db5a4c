#pragma once
// Sun shadow cascades: per view, the sun's orthographic frame, up to three partitions whose texel
// size grows fourfold from one to the next, snapped to their texel grids and laid over the view's
// footprint; their caster planes, viewports, matrices and lookup constants; and the tile cache
// that lets a partition reuse the shadow-map squares it drew in earlier frames.

#include <cstdint>

#include "render/backend/r_sun_shadow_data.h"

struct GfxSceneView;
struct GfxViewParms;
struct GfxBackEndData;

constexpr uint32_t R_DVAR_HASH_SUN_CENTRE_HEIGHT = 0x163A60EE;
constexpr uint32_t R_DVAR_HASH_SUN_DEPTH_FROM_BOX = 0xEC23C6B9;
constexpr uint32_t R_DVAR_HASH_SUN_DEPTH_BOX_MIN = 0x1172B987;
constexpr uint32_t R_DVAR_HASH_SUN_DEPTH_BOX_MAX = 0x9FE8DA49;
constexpr uint32_t R_DVAR_HASH_SUN_FIXED_CENTRE = 0xA730073F;
constexpr uint32_t R_DVAR_HASH_SUN_FIXED_CENTRE_ALL = 0x0EC36724;
constexpr int R_SUN_TILE_RING_SIZES[GFX_SUN_SHADOW_PARTITIONS] = {25, 25, 30};

// What the scene set-up hands the cascades besides the view parameters.
struct GfxSunShadowInput {
  uint32_t partitionCount;  // clamped to 1..3
  uint32_t size;            // W
  uint32_t rows;            // R
  uint32_t resolution;      // N, even, at most W
  float baseTexelSize;      // t0 before the resolution scale
  float sunDir[3];          // towards the sun
  uint32_t tileResolution;  // half the large map's size
  uint32_t cacheMode;
};

void R_SetupSunAxes(const float* sunDir, float (*axes)[3]);
// The range of n·p + d over the world's bounds (or the configured box).
void R_GetSunShadowDepthRange(const float* plane, float* outMin, float* outMax);
void R_SetupSunPartitions(const GfxViewParms* viewParms, const GfxSunShadowInput* in, GfxSunShadow* sun);
void R_SetupSunPartitionMatrices(GfxSunShadow* sun, int partition);
void R_SetupSunShadowLookup(const GfxViewParms* viewParms, GfxSunShadow* sun);
void R_SetupSunShadowConstants(GfxSunShadow* sun, float resolutionScale);
void R_SetupSunShadow(const GfxSceneView* view, const GfxViewParms* viewParms, GfxSunShadow* sun);
void R_QueueSunPartitionCulling(const GfxSunShadow* sun, int viewIndex);
// The cascade values the view's shaders read: the later partitions' offsets, a fade per cascade,
// the depth constants, the cascade widths, the flags of the third and fourth cascade and two 1s.
void R_CopySunShadowCascades(const GfxSunShadow* sun, GfxSceneView* view);

// Overlap of a partition with the one before it, along the footprint's silhouette rays.
struct GfxSunRect {
  float lo[2], hi[2];
};
struct GfxSunRayCover {
  bool found;
  float farEnd, nearEnd;
};
int R_PartitionCoveredRect(const GfxSunShadow* sun, int partition, GfxSunRect* rects);
// Entry and exit of the ray from a in unit direction e through the rectangle (slab method).
void R_RayRectInterval(const float* a, const float* e, const GfxSunRect* rect, float* entry, float* exit);
GfxSunRayCover R_ClipRayToRect(const float* a, const float* e, const GfxSunRect* rects, int count);
bool R_SegmentInRects(const float* a, const float* b, const GfxSunRect* rects, int count);
// Whether the sun-frame segment from a to b survives the planes (not cut to under 0.02 of its
// half-length).
bool R_SegmentInsidePlanes(const float* a, const float* b, const float (*planes)[4], uint32_t count);

// The tile cache.
void R_InitSunShadowTileCache();
void R_AddCachedSunShadowTiles(const GfxSceneView* view, GfxSunShadow* sun, bool allowed);
void R_GenerateSunShadowTile(const GfxSunShadow* sun, int partition, GfxSunShadowTile* tile);
GfxSunShadowTile* R_GetSunShadowTile(int globalIndex);

// After the casters are gathered: the partitions' draw records, their code-mesh shadow streams
// and the cache's backend records.
void R_SetupSunShadowDrawRecords(const GfxSceneView* view);
void R_SetupSunShadowDrawRecordsInFrame(GfxBackEndData* frame, const GfxSceneView* view);

#pragma once
// Model and effect lighting from the light grid: the eight corner samples of a point's cell,
// weighted, checked for sight, merged and blended into spherical-harmonics coefficients; the
// point's light set; the per-frame lighting patches the atlas is packed from; the effects' cell
// cache; the override of grid entry 1; and the log of the grid points a session visited.

#include <cstdint>

#include "render/frontend/r_light.h"
#include "render/frontend/r_light_grid_data.h"

struct GfxLightSet;
struct GfxModelLightingUpdate;

constexpr int GFX_LIGHT_GRID_CORNERS = 8;
constexpr uint32_t GFX_LIGHT_GRID_MAX_PATCHES = 4096;
constexpr uint16_t GFX_LIGHT_GRID_NO_PATCH = 0xFFFF;
constexpr uint32_t GFX_LIGHT_GRID_CELL_CACHE_RECORDS = 4096;
constexpr uint32_t GFX_LIGHT_GRID_CELL_CACHE_BUCKETS = 65536;
constexpr uint32_t GFX_LIGHT_GRID_LOG_BYTES = 0x3000000;
constexpr uint32_t GFX_LIGHT_GRID_LOG_POINTS = 0x800000;
constexpr uint32_t GFX_LIGHT_SET_RESERVED_TOP = 2048;
constexpr int GFX_EFFECT_LIGHT_LIST_MAX = GFX_LIGHT_GRID_CORNERS * 4;
constexpr int R_WARN_LIGHT_GRID_LOG_FULL = 74;
constexpr int R_WARN_LIGHT_GRID_PATCHES_FULL = 106;

// Settings read here; the log ones have names of their own.
constexpr uint32_t R_DVAR_HASH_LIGHT_TWEAK = 0xB7A56426;
constexpr uint32_t R_DVAR_HASH_LIGHT_TWEAK_SCALE = 0x76E5D5A7;
constexpr uint32_t R_DVAR_HASH_LIGHT_TWEAK_BIAS = 0xA51DCD4A;

// The loaded grid as the samplers read it. Entry data is writable: the override rebuilds entry 1.
struct GfxLightGrid {
  const GfxLightGridTree* trees;
  uint32_t treeCount;
  uint32_t lightingState;
  LightGridThresholds thresholds;
  uint32_t entryCount;
  const uint32_t* entryOffsets;
  uint8_t* entryData;
  uint32_t entryDataSize;
  uint32_t defaultEntry;
  uint8_t keepHint;  // a point without a light set keeps the caller's hint
  const GfxLightSet* lightSets;
  uint32_t lightSetCount;
  uint32_t defaultLightSet;
  uint32_t reservedLights;  // sets naming one light of 2048 - this and up name a reserved light
  const GfxLight* primaryLights;
  uint32_t primaryLightCount;
  const GfxLight* modelLights;
  uint32_t modelLightCount;
  bool floorTest;  // corners without data below the floor take entry 0
  uint32_t floorCellZ;
};
// The grid the engine samples (null: no world, model lighting off).
void R_SetLightGrid(GfxLightGrid* grid);
GfxLightGrid* R_GetLightGrid();

// One corner of a point's cell.
struct GfxLightGridCorner {
  uint32_t entry;  // 0: none
  uint16_t lightSet;
  uint8_t visibility;  // 255: fully used
  uint8_t check;       // the corner's bit when it has to be traced
};
static_assert(sizeof(GfxLightGridCorner) == 8);

struct GfxLightGridCell {
  uint32_t x, y, z;
  float fx, fy, fz;
};
// The cell of a point (clamped to the grid's reach), its fractions (from the clamped point when
// asked, else from the point itself) and the eight corners' trilinear weights and samples;
// corner k has offsets x (k & 4), y (k & 2), z (k & 1).
void R_SampleLightGridCorners(const GfxLightGrid* grid, const float* point, bool clampedFractions,
                              GfxLightGridCell* cell, GfxLightGridCorner* corners, LightGridSample* samples,
                              float* weights);
void R_LightGridCornerPosition(const GfxLightGridCell* cell, int corner, float* out);

bool R_LightSetsShareLight(const GfxLightGrid* grid, uint32_t a, uint32_t b);
// Coefficient 0 of an entry: its ambient colour; zero for an entry the grid lacks.
void R_DecodeEntryAmbient(const GfxLightGrid* grid, uint32_t entry, float* colour);

// The corners merged by entry.
struct GfxCornerLighting {
  uint32_t entries[GFX_LIGHT_GRID_CORNERS];
  float weights[GFX_LIGHT_GRID_CORNERS];
  uint32_t count;
  float total, lit, shadowed;
};
void R_GatherCornerLighting(const GfxLightGrid* grid, const GfxLightGridCell* cell, const GfxLightGridCorner* corners,
                            const float* weights, uint32_t chosenSet, GfxCornerLighting* out);

// A recorded model lighting: the atlas block of `key` is packed from it on the render side.
struct GfxLightGridPatch {
  uint16_t key;
  uint16_t count;
  uint32_t entries[GFX_LIGHT_GRID_CORNERS];
  float weights[GFX_LIGHT_GRID_CORNERS];
  float fraction;    // of the primary light
  float normaliser;  // 1 / the weights' total
  float point[3];    // FLT_MAX: none
  float dlightOrigin[3];
  float overrideColour[3];
  uint8_t hasDlight;
  uint8_t hasOverride;
};
static_assert(sizeof(GfxLightGridPatch) <= 120, "a patch travels in an atlas update record");

// The lighting of a model at a point: returns the light-set index; writes the half colour
// (ambient and fraction) and the 56 colours when asked; records a patch unless the key is
// GFX_LIGHT_GRID_NO_PATCH.
uint32_t R_GetModelLightingAtPoint(GfxLightGrid* grid, const float* point, int32_t hint, uint16_t key,
                                   const float* dlightPoint, const float* overrideColour, uint16_t* outHalf,
                                   uint16_t (*outColours)[3]);
// Once, or twice when the points are more than 0.001 apart: the previous point with the key,
// then the point without.
uint32_t R_UpdateModelLighting(GfxLightGrid* grid, const float* point, const float* previousPoint, int32_t hint,
                               uint16_t key, const float* dlightPoint, const float* overrideColour, uint16_t* outHalf,
                               uint16_t (*outColours)[3]);
// One entry lights the point whole; intensity is the primary-light fraction its colours carry.
void R_ModelLightingFromEntry(GfxLightGrid* grid, uint32_t entry, float intensity, uint16_t key, const float* point,
                              const float* dlightPoint, const float* overrideColour, uint16_t* outHalf,
                              uint16_t (*outColours)[3]);
void R_RebuildModelLightingFromPatch(const GfxLightGridPatch* patch, uint16_t (*outColours)[3]);
// The 56 colours into a 4 x 4 x 4 block of four-half texels at out, by the stored layout.
void R_PackModelLighting(const uint16_t (*colours)[3], float intensity, uint16_t* out);
void R_SetModelLightingLayout(uint32_t rowPitch, uint32_t slicePitch);

// The frame's patch records, claimed by an atomic count (null before the first frame).
void R_BeginLightGridPatches(GfxModelLightingUpdate* records, uint32_t* count);

// The primary lights that reach an effect point, with their weights.
struct GfxEffectLightList {
  uint32_t count;
  uint16_t lights[GFX_EFFECT_LIGHT_LIST_MAX];
  float weights[GFX_EFFECT_LIGHT_LIST_MAX];
};
void R_GetEffectLighting(const float* point, bool useCache, float intensity, float* outColour,
                         GfxEffectLightList* outLights);
void R_AddLightListColor(const float* point, const GfxEffectLightList* list, float intensity, float* colour);
// As above without the strongest light; returns its position in the list (-1 for an empty list).
int R_AddLightListColorExceptStrongest(const float* point, const GfxEffectLightList* list, float intensity,
                                       float* colour);
void R_LightColorAtPoint(const GfxLight* light, const float* point, float intensity, float* outColour,
                         float* outDirection);
float R_LightIntensityAtPoint(const GfxLight* light, const float* point, const float* normal, float* outDirection);
void R_SetEffectLightingCache(bool on);
void R_SetEffectLightingCacheOff();
bool R_PointHasPrimaryLight(const float* point);

struct GfxLightingCellCache;
GfxLightingCellCache* R_GetLightingCellCache();
void R_ResetLightingCellCache(GfxLightingCellCache* cache);
uint32_t R_LightingCellCacheCount(const GfxLightingCellCache* cache);
bool R_LightingCellCacheHas(const GfxLightingCellCache* cache, uint32_t x, uint32_t y, uint32_t z);

struct GfxLightGridOverride {
  uint8_t on;
  float direction[3];
  float colour[3];
  float extra;
};
void R_SaveLightGridOverrideEntry();
void R_SetLightGridOverride(const GfxLightGridOverride* record);

// The grid-point log: "<map>.grid", a sorted array of u16 cell coordinates.
void R_RegisterLightGridDvars();
void R_LightGridLogLoad(const char* mapName);
void R_LightGridLogSave();
void R_LightGridLogMarkCell(const GfxLightGrid* grid, const GfxLightGridCell* cell);
void R_LightGridLogMarkFrustum(const float* origin, const float* planes, int planeCount);
uint32_t R_LightGridLogCount();

// The light-grid block of a map header and where its fields lie; the world builder writes it.
constexpr uint32_t GFX_MAP_LIGHT_GRID = 432;
constexpr uint32_t GFX_GRID_KEEP_HINT = 0;
constexpr uint32_t GFX_GRID_THRESHOLDS = 120;  // t0, t1, t2 as i8
constexpr uint32_t GFX_GRID_DEFAULT_ENTRY = 124;
constexpr uint32_t GFX_GRID_ENTRY_COUNT = 136;
constexpr uint32_t GFX_GRID_ENTRY_OFFSETS = 144;
constexpr uint32_t GFX_GRID_ENTRY_DATA_SIZE = 152;
constexpr uint32_t GFX_GRID_ENTRY_DATA = 160;
constexpr uint32_t GFX_GRID_TREES = 840;
constexpr uint32_t GFX_GRID_TREE_COUNT = 3;
constexpr uint32_t GFX_GRID_TREE_BYTES = 80;
constexpr uint32_t GFX_TREE_AXIS_ORDER = 0;
constexpr uint32_t GFX_TREE_LEVELS = 1;
constexpr uint32_t GFX_TREE_NODE_COUNT = 4;
constexpr uint32_t GFX_TREE_BOUNDS = 12;
constexpr uint32_t GFX_TREE_ENTRY_BITS = 48;
constexpr uint32_t GFX_TREE_LIGHT_SET_BITS = 52;
constexpr uint32_t GFX_TREE_NODES = 56;
constexpr uint32_t GFX_TREE_LEAF_SIZE = 64;
constexpr uint32_t GFX_TREE_LEAF_DATA = 72;
constexpr uint32_t GFX_TREE_MAX_LEVELS = 24;
// Reads and checks the grid of a loaded map (a drop error naming the map when it is broken) and
// makes it the one the engine samples; a map without trees has an empty grid.
GfxLightGrid* R_LoadLightGridFromMap(uint8_t* block, const char* mapName);
void R_UnloadLightGrid();

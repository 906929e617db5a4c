#pragma once
// The sun shadow's draw jobs: each partition drawn into its rows of the tall shadow map, the
// translucent shadow after it, and the cached tiles' images rebuilt or patched where their
// static models changed, then copied into the partition.

#include <cstdint>

#include "render/backend/r_code_state.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_sun_shadow_data.h"

struct GfxBackEndData;
struct GfxViewInfo;

constexpr int R_SUN_QUAD_BATCH_QUADS = 256;
constexpr uint32_t R_SUN_CACHE_CELL_LIST_FIRST = 39;

// One cached tile as its job draws it.
struct GfxSunCacheCellRecord {
  uint8_t rebuild;
  uint32_t dirtyCount;
  const uint16_t (*dirtyRects)[4];  // x0, x1, y0, y1
  uint16_t slot;                    // 0..79: targets 141 + slot and 221 + slot
  uint16_t width, height;
  uint32_t list;
};
struct GfxSunCachedCell {
  const GfxSunCacheCellRecord* cell;
  int16_t rect[4];  // x, y, width, height in the shadow map
};
struct GfxSunPartitionPass {
  uint32_t list, transList;
  GfxViewParms view;
  GfxViewport rect;  // in the partition's square
  uint32_t cellCount;
  GfxSunCacheCellRecord cells[GFX_SUN_SHADOW_TILES_PER_PARTITION];
  GfxSunCachedCell cached[GFX_SUN_SHADOW_TILES_PER_PARTITION];
};
struct GfxSunShadowPassData {
  uint32_t shadowMap;
  uint16_t size;  // one partition's square
  uint32_t transMap;
  uint8_t transEnabled;
  uint8_t useSunCache;
  uint8_t clearByQuad;
  uint32_t partitionCount;
  GfxSunPartitionPass partitions[GFX_SUN_SHADOW_PARTITIONS];
};
// The pass data of a view from the frame's sun-shadow block.
void R_BuildSunShadowPassData(const GfxBackEndData* data, const GfxViewInfo* view, GfxSunShadowPassData* out);

struct GfxSunQuad {
  float x, y, w, h;
  float s0, t0, s1, t1;
  uint32_t color;
};
struct GfxSunQuadBatch {
  uint32_t count;
  GfxSunQuad quads[R_SUN_QUAD_BATCH_QUADS];
};
// One quad per dirty rectangle, sampling the same rectangle of the cell's image.
void R_BuildSunCacheDirtyQuads(const GfxSunCacheCellRecord* cell, GfxSunQuadBatch* batch);

void R_DrawSunCacheCellJob(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p, uint32_t c,
                           GfxCmdBufContext job);
void R_DrawSunPartitionJob(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p, GfxCmdBufContext job);
void R_DrawSunTransPartitionJob(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p,
                                GfxCmdBufContext job);
void R_CopySunCacheCells(const GfxSunShadowPassData* pass, GfxCmdBufContext context, uint32_t p);
void R_RebuildSunCacheCell(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p, uint32_t c,
                           GfxCmdBufContext context);
void R_UpdateSunCacheCell(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p, uint32_t c,
                          GfxCmdBufContext context);

// The frame's sun as the lit world programs read it: its direction and colour in light slot 0
// (the world's surfaces carry no light set of their own), and, while the frame casts sun
// shadows, the shadow map with the first partition's lookup matrix (shadow lookup 0) and each
// later partition's scale and offsets from it; otherwise the black image, which shadows nothing.
void R_SetViewSunCodeState(GfxCodeState* state, const GfxBackEndData* frame);

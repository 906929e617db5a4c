/*
 * Draws the sun's shadow map and keeps pieces of it in cached cell images between frames.
 * R_BuildSunShadowPassData turns the frame's sun data into a pass record, from which the cell jobs
 * rebuild or patch their images and the partition jobs copy those images into the map and draw
 * their casters on top. Cell jobs therefore come before the partition that copies them, and the
 * opaque map before the translucent partitions that read it. Partitions are stacked in one tall
 * map, partition p starting at row p * size. R_SetViewSunCodeState gives later draws the light,
 * the map and the matrices to look it up.
 */
#include "render/draw/r_sun_shadow_draw.h"

#include <algorithm>
#include <cstring>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_draw_source.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_tess2d.h"
#include "render/draw/r_draw_lists.h"
#include "render/draw/r_light_constants.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_tess.h"

namespace {

const float kShadowClearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const float kTransClearColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const char* const kCopyMaterial = "$floatz_writedepth";
const char* const kClearMaterial = "shadowclear";

// The slot wraps round the cache size, so every value names a target inside the range.
// R_CellTarget wraps it the same way, which keeps a cell's world-only and full images paired.
GfxRenderTargetId R_CellBspOnlyTarget(uint16_t slot) {
  return static_cast<GfxRenderTargetId>(R_RENDERTARGET_CACHED_SUN_BSP_ONLY_0 + slot % GFX_SUN_SHADOW_TILE_CACHE);
}
GfxRenderTargetId R_CellTarget(uint16_t slot) {
  return static_cast<GfxRenderTargetId>(R_RENDERTARGET_CACHED_SUN_0 + slot % GFX_SUN_SHADOW_TILE_CACHE);
}

// What a draw callback receives. Partition jobs pass 0 for c, and their callbacks do not read it.
struct SunJobArgs {
  const GfxSunShadowPassData* pass;
  const GfxViewInfo* lists;
  uint32_t p, c;
};

// The 2-D quads of the cache copies and restores: one batch per frame in flight, partition and
// cell position, so that jobs of different cells never share one.
GfxSunQuadBatch s_quadBatches[GFX_BACKEND_FRAME_COUNT][GFX_SUN_SHADOW_PARTITIONS][GFX_SUN_SHADOW_TILES_PER_PARTITION];
// Set by R_BuildSunShadowPassData, which has to run before the frame's jobs ask for a batch;
// otherwise they would write into the batches of another frame.
uint32_t s_batchFrame;

GfxSunQuadBatch* R_QuadBatch(uint32_t p, uint32_t c) {
  return &s_quadBatches[s_batchFrame % GFX_BACKEND_FRAME_COUNT][p % GFX_SUN_SHADOW_PARTITIONS]
                       [c % GFX_SUN_SHADOW_TILES_PER_PARTITION];
}

// Changes only this command buffer's state. Passing null empties the slot, which is done after
// each use because the same images are also drawn to as targets.
void R_SetShadowMapTexture(GfxCmdBufContext context, const GfxImageResource* image) {
  context.state->constants.textures[TEXTURE_SRC_CODE_SHADOWMAP_SUN] = const_cast<GfxImageResource*>(image);
}

// The flush is part of the call because the quads sample whatever shadow map texture is set at
// that moment, and R_CopySunCacheCells changes it for the next cell.
void R_DrawQuadBatch(const GfxSunQuadBatch* batch, const char* material) {
  const Material* m = R_GetCodeMaterial(material);
  for (uint32_t k = 0; k < batch->count; k++) {
    const GfxSunQuad& q = batch->quads[k];
    R_TessQuad(m, q.x, q.y, q.w, q.h, q.s0, q.t0, q.s1, q.t1, q.color);
  }
  R_FlushTess2D();
}

// The cell's image as the cell's orthographic view sees it, at its own size.
void R_ApplyCellView(const GfxSunShadowPassData* pass, uint32_t p, const GfxSunCacheCellRecord* cell,
                     GfxCmdBufContext context, bool scissor) {
  const GfxViewport rect = {0, 0, cell->width, cell->height};
  R_SetDrawView(context, &pass->partitions[p].view, &rect, scissor ? &rect : nullptr);
}

void R_BindCellTarget(GfxCmdBufContext context, GfxRenderTargetId target) {
  R_SetRenderTargetSize(context.state, target);
  R_BindRenderTarget(context, target);
  R_SetDepthRangeMode(context, R_DEPTH_RANGE_NORMAL);
}

// A rebuild takes precedence over dirty rectangles, as it redraws the whole cell anyway. With
// neither, nothing is drawn and the cached image is used as it stands.
void R_DrawSunCacheCellCallback(const void* arg, GfxCmdBufContext context) {
  const SunJobArgs* a = static_cast<const SunJobArgs*>(arg);
  const GfxSunCacheCellRecord& cell = a->pass->partitions[a->p].cells[a->c];
  if (cell.rebuild) {
    R_RebuildSunCacheCell(a->pass, a->lists, a->p, a->c, context);
  } else if (cell.dirtyCount) {
    R_UpdateSunCacheCell(a->pass, a->lists, a->p, a->c, context);
  }
}

// The stored rectangle is relative to the partition's own square. With a size of 1024, y = 10 in
// partition 2 becomes row 2058 of the map.
GfxViewport R_PartitionRect(const GfxSunShadowPassData* pass, uint32_t p) {
  GfxViewport r = pass->partitions[p].rect;
  r.y = static_cast<uint16_t>(r.y + p * pass->size);
  return r;
}

// The partition's projection spans its whole square: the view is the square, and its
// rectangle (tightened to what the view sees) only clips.
void R_ApplyPartitionView(const GfxSunShadowPassData* pass, uint32_t p, GfxCmdBufContext context) {
  const GfxViewport square = {0, static_cast<uint16_t>(p * pass->size), pass->size, pass->size};
  const GfxViewport rect = R_PartitionRect(pass, p);
  R_SetDrawView(context, &pass->partitions[p].view, &square, &rect);
}

// Prepares the map in one of three ways, then draws the partition's casters over it: cached cells
// are copied in, a quad clears, or the target is cleared outright.
void R_DrawSunPartitionCallback(const void* arg, GfxCmdBufContext context) {
  const SunJobArgs* a = static_cast<const SunJobArgs*>(arg);
  const GfxSunShadowPassData* pass = a->pass;
  const GfxSunPartitionPass& part = pass->partitions[a->p];
  R_BindRenderTarget(context, static_cast<GfxRenderTargetId>(pass->shadowMap));
  bool drew2D = false;
  if (pass->useSunCache) {
    R_Begin2D(context);
    R_CopySunCacheCells(pass, context, a->p);
    drew2D = true;
  } else if (pass->clearByQuad) {
    R_Begin2D(context);
    const GfxCodeState* state = context.state;
    R_TessQuad(R_GetCodeMaterial(kClearMaterial), 0, 0, state->targetWidth, state->targetHeight, 0, 0, 1, 1,
               R_COLOR_WHITE);
    R_FlushTess2D();
    // Shared by the clear and the copy path: the 2-D drawing replaces the view, so the matrix
    // constants are set again before the casters are drawn.
    drew2D = true;
  } else if (a->p == 0) {
    // The clear covers the target that all partitions share, so only partition 0 does it and it
    // has to come first; a clear by a later one would erase finished squares.
    R_ClearTarget(context, R_CLEAR_COLOR | R_CLEAR_DEPTH, kShadowClearColour, 0.0f, 0);
  }
  if (drew2D) R_SetViewMatrixConstants(context);
  R_ApplyPartitionView(pass, a->p, context);
  R_SetDepthRangeMode(context, R_DEPTH_RANGE_NORMAL);
  R_DrawSurfListAllParts(context, a->lists, part.list, R_DRAWER_SUN_CASCADE, a->p);
  R_EndDrawPass(context);
}

void R_DrawSunTransPartitionCallback(const void* arg, GfxCmdBufContext context) {
  const SunJobArgs* a = static_cast<const SunJobArgs*>(arg);
  const GfxSunShadowPassData* pass = a->pass;
  const GfxSunPartitionPass& part = pass->partitions[a->p];
  R_BindRenderTarget(context, static_cast<GfxRenderTargetId>(pass->transMap));
  // Colour only, and once for the whole map, for the same reason as in the opaque pass.
  if (a->p == 0) R_ClearTarget(context, R_CLEAR_COLOR, kTransClearColour, 0.0f, 0);
  R_ApplyPartitionView(pass, a->p, context);
  R_SetDepthRangeMode(context, R_DEPTH_RANGE_NORMAL);
  // The translucent casters are tested against the opaque map.
  R_SetShadowMapTexture(context, R_TargetImage(static_cast<GfxRenderTargetId>(pass->shadowMap)));
  R_DrawSurfListAllParts(context, a->lists, part.transList, R_DRAWER_SUN_TRANSPARENCY, a->p);
  R_SetShadowMapTexture(context, nullptr);
  R_EndDrawPass(context);
}

// Fields not filled in here stay zero. The near plane matrix is the plain view projection, with no
// separate near plane.
void R_FillPartitionView(const GfxSunShadowPartition& src, GfxViewParms* view) {
  std::memset(view, 0, sizeof(*view));
  view->viewMatrix = src.view;
  view->projectionMatrix = src.projection;
  view->viewProjectionMatrix = src.viewProjection;
  view->nearPlaneMatrix = src.viewProjection;
}

}  // namespace

void R_BuildSunShadowPassData(const GfxBackEndData* data, const GfxViewInfo* view, GfxSunShadowPassData* out) {
  std::memset(out, 0, sizeof(*out));
  const GfxSunShadow& sun = data->sunShadow;
  // Chooses the set of quad batches that this frame's cell and partition jobs use.
  s_batchFrame = data->frameIndex;
  out->shadowMap = sun.target;
  out->size = static_cast<uint16_t>(sun.settings.size);
  out->transMap = sun.transTarget;
  out->transEnabled = sun.transTarget != R_RENDERTARGET_NONE ? 1 : 0;
  out->useSunCache = view->cachedSun ? 1 : 0;
  // A view whose sun shadow was not set up this frame draws no partition.
  out->partitionCount = std::min({data->sunCascadeCount, sun.partitionCount, uint32_t{GFX_SUN_SHADOW_PARTITIONS}});
  for (uint32_t p = 0; p < out->partitionCount; p++) {
    GfxSunPartitionPass& part = out->partitions[p];
    const GfxSunShadowPartition& src = sun.partitions[p];
    // Each partition has its own opaque and translucent draw list, numbered in partition order.
    part.list = R_LIST_SHADOW_MAP_FIRST + p;
    part.transList = R_LIST_TRANS_SHADOW_MAP_FIRST + p;
    R_FillPartitionView(src, &part.view);
    part.rect = src.viewport;
    // The cache's records come from the frame's cascade marks; the tiles from the block.
    const GfxSunCascade& cascade = data->sunCascades[p];
    part.cellCount = std::min<uint32_t>(cascade.partitionCount, GFX_SUN_SHADOW_TILES_PER_PARTITION);
    for (uint32_t c = 0; c < part.cellCount; c++) {
      GfxSunCacheCellRecord& cell = part.cells[c];
      const GfxSunShadowTileRecord& tile = src.tiles[c];
      cell.rebuild = cascade.partitions[c].redraw;
      // redrawMask is used as a number of rectangles here. Without a rectangle array it becomes 0,
      // so the cell is left alone unless it is to be rebuilt.
      cell.dirtyCount = tile.dirtyRects ? cascade.partitions[c].redrawMask : 0;
      cell.dirtyRects = tile.dirtyRects;
      // A tile without a cache entry gets a slot from its position, nine to a partition: cell 4 of
      // partition 1 takes slot 13. The draw list below is numbered by the same rule.
      cell.slot = tile.entry ? tile.entry->globalIndex : static_cast<uint16_t>(p * 9 + c);
      cell.width = cell.height = static_cast<uint16_t>(sun.settings.tileResolution);
      cell.list = R_SUN_CACHE_CELL_LIST_FIRST + 9 * p + c;
      // Holds a pointer to a cell inside *out, so a copied pass record would still point into the
      // first one. The tile's rectangle is moved down to its partition's square, as the copy quads
      // are drawn in coordinates of the whole map.
      part.cached[c] = {&cell,
                        {static_cast<int16_t>(tile.viewport.x), static_cast<int16_t>(tile.viewport.y + p * out->size),
                         static_cast<int16_t>(tile.viewport.width), static_cast<int16_t>(tile.viewport.height)}};
    }
  }
}

// Each quad's position and texture coordinates describe the same area, so texels land where they
// came from. In a 256-wide square cell, the rectangle 64, 128, 0, 32 becomes a quad at (64, 0) of
// 64 by 32, with s from 0.25 to 0.5 and t from 0 to 0.125.
void R_BuildSunCacheDirtyQuads(const GfxSunCacheCellRecord* cell, GfxSunQuadBatch* batch) {
  batch->count = 0;
  // A size of 0 is taken as 1 to keep the divisions below defined.
  const float w = cell->width ? cell->width : 1, h = cell->height ? cell->height : 1;
  // No rectangle array gives an empty batch, and the count is held to the batch's capacity.
  const uint32_t n = std::min<uint32_t>(cell->dirtyRects ? cell->dirtyCount : 0, R_SUN_QUAD_BATCH_QUADS);
  for (uint32_t k = 0; k < n; k++) {
    const uint16_t* r = cell->dirtyRects[k];  // x0, x1, y0, y1
    GfxSunQuad& q = batch->quads[batch->count++];
    q = {static_cast<float>(r[0]), static_cast<float>(r[2]), static_cast<float>(r[1] - r[0]),
         static_cast<float>(r[3] - r[2]), r[0] / w, r[2] / h, r[1] / w, r[3] / h, R_COLOR_WHITE};
  }
}

void R_RebuildSunCacheCell(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p, uint32_t c,
                           GfxCmdBufContext context) {
  const GfxSunCacheCellRecord& cell = pass->partitions[p].cells[c];
  // The order matters: the full image comes second and is still bound after the loop, so the
  // models drawn there go into it and not into the world-only image.
  for (GfxRenderTargetId target : {R_CellBspOnlyTarget(cell.slot), R_CellTarget(cell.slot)}) {
    R_BindCellTarget(context, target);
    R_ApplyCellView(pass, p, &cell, context, false);
    R_ClearTarget(context, R_CLEAR_COLOR | R_CLEAR_DEPTH, kShadowClearColour, 0.0f, 0);
    R_DrawSurfListWorldPart(context, lists, cell.list, R_DRAWER_SUN_CACHED_PARTITION, p);
  }
  // The world-only image keeps the world alone; the full image takes the models too.
  R_DrawSurfListOtherParts(context, lists, cell.list, R_DRAWER_SUN_CACHED_PARTITION, p);
}

// Repairs the full image from the world-only one, which is read here but written only by
// R_RebuildSunCacheCell. The cell must therefore have been rebuilt at some earlier time under the
// same slot.
void R_UpdateSunCacheCell(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p, uint32_t c,
                          GfxCmdBufContext context) {
  const GfxSunCacheCellRecord& cell = pass->partitions[p].cells[c];
  GfxSunQuadBatch* batch = R_QuadBatch(p, c);
  R_BuildSunCacheDirtyQuads(&cell, batch);
  R_BindCellTarget(context, R_CellTarget(cell.slot));
  R_ApplyCellView(pass, p, &cell, context, false);
  // The world-only image replaces what changed, then the models are drawn over it again.
  R_SetShadowMapTexture(context, R_TargetImage(R_CellBspOnlyTarget(cell.slot)));
  R_Begin2D(context);
  R_DrawQuadBatch(batch, kCopyMaterial);
  R_SetShadowMapTexture(context, nullptr);
  // The 2-D copy replaced the cell's view, so it is applied again, now with a scissor the size of
  // the cell. The models come from the cell's whole list, not just from the dirty rectangles.
  R_ApplyCellView(pass, p, &cell, context, true);
  R_DrawSurfListOtherParts(context, lists, cell.list, R_DRAWER_SUN_CACHED_PARTITION, p);
}

// Expects the shadow map to be bound and 2-D drawing begun, as R_DrawSunPartitionCallback does.
// Each cell is a separate image and so needs its own texture, batch and flush.
void R_CopySunCacheCells(const GfxSunShadowPassData* pass, GfxCmdBufContext context, uint32_t p) {
  const GfxSunPartitionPass& part = pass->partitions[p];
  for (uint32_t c = 0; c < part.cellCount; c++) {
    const GfxSunCachedCell& cached = part.cached[c];
    // The same batch R_UpdateSunCacheCell fills for this cell, so that job must be finished with
    // it before it is overwritten here.
    GfxSunQuadBatch* batch = R_QuadBatch(p, c);
    batch->count = 1;
    // Texture coordinates 0 to 1 take the whole cell image and fit it to the tile's rectangle,
    // whatever the two sizes are.
    batch->quads[0] = {static_cast<float>(cached.rect[0]), static_cast<float>(cached.rect[1]),
                       static_cast<float>(cached.rect[2]), static_cast<float>(cached.rect[3]), 0, 0, 1, 1, R_COLOR_WHITE};
    R_SetShadowMapTexture(context, R_TargetImage(R_CellTarget(cached.cell->slot)));
    R_DrawQuadBatch(batch, kCopyMaterial);
  }
  R_SetShadowMapTexture(context, nullptr);
}

void R_DrawSunCacheCellJob(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p, uint32_t c,
                           GfxCmdBufContext job) {
  // Cells and partitions beyond the built counts are skipped, so callers may ask for a fixed
  // number of jobs.
  if (p >= pass->partitionCount || c >= pass->partitions[p].cellCount) return;
  R_InitDrawSourceState(job.state);
  // Holds the cell's full width and serves for both sides, since cells are built square.
  const uint16_t half = static_cast<uint16_t>(pass->partitions[p].cells[c].width);
  R_SetDrawViewportRect(job.state, 0, 0, half, half);
  const SunJobArgs args = {pass, lists, p, c};
  R_RunDrawCallback(R_DrawSunCacheCellCallback, &args, job);
}

void R_DrawSunPartitionJob(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p, GfxCmdBufContext job) {
  if (p >= pass->partitionCount) return;
  R_InitDrawSourceState(job.state);
  R_SetRenderTargetSize(job.state, static_cast<GfxRenderTargetId>(pass->shadowMap));
  // Starts the job on its own square: with a size of 1024, partition 1 begins at row 1024.
  R_SetDrawViewportRect(job.state, 0, static_cast<int>(p * pass->size), pass->size, pass->size);
  const SunJobArgs args = {pass, lists, p, 0};
  R_RunDrawCallback(R_DrawSunPartitionCallback, &args, job);
}

void R_DrawSunTransPartitionJob(const GfxSunShadowPassData* pass, const GfxViewInfo* lists, uint32_t p,
                                GfxCmdBufContext job) {
  // transEnabled is 0 when there is no translucent target, so this test also keeps
  // R_RENDERTARGET_NONE from being bound.
  if (!pass->transEnabled || p >= pass->partitionCount) return;
  R_InitDrawSourceState(job.state);
  R_SetRenderTargetSize(job.state, static_cast<GfxRenderTargetId>(pass->transMap));
  R_SetDrawViewportRect(job.state, 0, static_cast<int>(p * pass->size), pass->size, pass->size);
  const SunJobArgs args = {pass, lists, p, 0};
  R_RunDrawCallback(R_DrawSunTransPartitionCallback, &args, job);
}

void R_SetViewSunCodeState(GfxCodeState* state, const GfxBackEndData* frame) {
  const uint32_t sun = frame ? frame->sunLightIndex : 0;
  // Index 0 means no sun light. Then, as with an index past the light count, the light is set to
  // black with a fixed upward direction, so no values from an earlier view remain.
  if (sun && sun < frame->primaryLightCount) {
    static const GfxLightScales kFull = {1.0f, 1.0f};
    R_SetSunLightConstants(state, 0, &kFull, &frame->primaryLights[sun]);
  } else {
    R_SetCodeConstant(state, CONST_SRC_CODE_LIGHT_POSITION, 0.0f, 0.0f, 1.0f, 0.0f);
    R_SetCodeConstant(state, CONST_SRC_CODE_LIGHT_DIFFUSE, 0.0f, 0.0f, 0.0f, 0.0f);
  }
  // The first partition's lookup: its clip coordinates (x, y, z, w) to (u, v) of its square at
  // the top of the tall map, its depth, and its view depth. A later partition's (u, v) is the
  // first's times its scale plus its offsets (the frame's lookup records: u and v offsets, a
  // flag, the scale); a partition the frame lacks has all four zero and looks everything up at
  // (0, 0), outside every square.
  GfxMatrix lookup = {};
  float adjust[GFX_SUN_SHADOW_PARTITIONS - 1][4] = {};
  const GfxRenderTarget* map = nullptr;
  // Without a frame, a partition or a marked light, map stays null and the lookup matrix and
  // adjustments stay zero.
  if (frame && frame->sunShadow.partitionCount && R_FindFirstMarkedLight(frame)) {
    const GfxSunShadow& sun = frame->sunShadow;
    map = R_GetRenderTarget(static_cast<GfxRenderTargetId>(sun.target));
    const float rows = static_cast<float>(std::max(sun.settings.rows, 1u));
    const GfxMatrix& m = sun.partitions[0].viewProjection;
    for (int r = 0; r < 4; r++) {
      lookup.m[r][0] = (m.m[r][0] + m.m[r][3]) * 0.5f;
      // Clip y points up and v points down, hence w - y, and dividing by the rows squeezes the
      // result into the first square. With 3 rows, the centre (x = 0, y = 0, w = 1) gives u = 0.5
      // and v = 1/6, and y = -1 gives v = 1/3, the square's lower edge.
      lookup.m[r][1] = (m.m[r][3] - m.m[r][1]) / (2.0f * rows);
      lookup.m[r][2] = m.m[r][2];
      lookup.m[r][3] = sun.lookupMatrix[r][3];
    }
    const uint32_t parts = std::min<uint32_t>(sun.partitionCount, GFX_SUN_SHADOW_PARTITIONS);
    // The first partition has no record, so partition 2 reads floats 4 to 7.
    for (uint32_t i = 1; i < parts; i++) std::memcpy(adjust[i - 1], sun.lookup + 4 * (i - 1), sizeof(adjust[i - 1]));
  }
  R_SetShadowLookupMatrix(state, &lookup, 0);
  // Runs over every slot, not just the partitions in use, so that zeros overwrite what an earlier
  // view left.
  for (int i = 0; i < GFX_SUN_SHADOW_PARTITIONS - 1; i++) {
    R_SetCodeConstant(state, CONST_SRC_CODE_SUN_SHADOWMAP_PIXEL_ADJUST_ARRAY_0 + i, adjust[i][0], adjust[i][1],
                      adjust[i][2], adjust[i][3]);
  }
  const GfxBuiltinImages* builtins = R_GetBuiltinImages();
  // Falls back from the sun map to the black built-in image, and to null only when that is missing
  // too.
  GfxImageResource* image = map && map->image ? map->image
                            : builtins && builtins->black
                                ? const_cast<GfxImageResource*>(R_GetImageResourceOfImage(builtins->black))
                                : nullptr;
  state->constants.textures[TEXTURE_SRC_CODE_SHADOWMAP_SUN] = image;
}

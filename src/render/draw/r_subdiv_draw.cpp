/*
 * Picks how finely a subdivided surface is drawn and binds the buffers that each level draws from.
 * An instance's distance from the view becomes a level, R_SubdivDrawLevel turns the requested
 * number of levels into the last level's index, and the size, count and bind functions then work
 * on one level at a time. A cache holds one block per level, positions first and attributes after:
 * patches read the block of the level before, remaining quads read the level's own. Static
 * instances use the surface's own cache, skinned and entity ones the frame's dynamic vertex
 * buffer. R_SetSubdivView has to run before distances are measured.
 */
#include "render/draw/r_subdiv_draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "anim/xmodel_types.h"
#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_subdiv.h"

namespace {

constexpr uint32_t kHullPatchConstantSlot = 8;
constexpr uint32_t kPositionBytes = 16;

struct SubdivViewGlobals {
  float origin[3];
  float pixelScale;
};
// Zero until R_SetSubdivView runs. A zero pixel scale gives a ratio of 0, whose logarithm is minus
// infinity and is clamped to level 0.
SubdivViewGlobals s_subdivView;
// One per thread, so that R_SubdivGetLevel can return a pointer without allocating and without
// another thread overwriting the result.
thread_local GfxSubdivLevelDraw t_levelDraw;

int R_SubdivMode() { return Dvar_GetIntByHash(R_DVAR_HASH_SUBDIV_MODE); }
// A negative setting counts as 0, which keeps the later casts to unsigned types in range.
int R_SubdivMaxLevel() { return std::max(0, Dvar_GetIntByHash(R_DVAR_HASH_SUBDIV_MAX_LEVEL)); }

bool R_SubdivTagged(const XModelSurface* surface) {
  const GfxSubdivData* data = R_SubdivData(surface);
  return data && (data->flags & R_SUBDIV_DATA_TAGGED);
}

// A level's block of the cache: its positions, then its attributes.
struct SubdivStreams {
  uint32_t positions, attributes, stride;
};

// start and count are in vertices, cacheOffset in bytes. With cacheOffset 0, start 100, count 50
// and a 12-byte attribute stride, the positions begin at 100 * 28 = 2800 and the attributes at
// 2800 + 50 * 16 = 3600.
SubdivStreams R_BlockStreams(const XModelSurface* surface, uint32_t cacheOffset, uint32_t start, uint32_t count) {
  const uint32_t stride = R_SubdivAttribStride(surface->flags, false);
  const uint32_t at = cacheOffset + start * (stride + kPositionBytes);
  return {at, at + count * kPositionBytes, stride};
}

// The level's input block: level - 1's output, the base block for level 0.
SubdivStreams R_InputStreams(const XModelSurface* surface, uint32_t cacheOffset, uint32_t level) {
  if (level == 0) return R_BlockStreams(surface, cacheOffset, 0, surface->vertCount);
  const GfxSubdivLevel* prev = R_SubdivLevel(surface, level - 1);
  return prev ? R_BlockStreams(surface, cacheOffset, prev->outputStart, prev->outputVertexCount)
              : R_BlockStreams(surface, cacheOffset, 0, surface->vertCount);
}

void R_BindBlock(GfxGpuStateCache* cache, GpuBuffer* buffer, const SubdivStreams& s) {
  R_SubdivSetVertexBuffers(cache, buffer, s.positions, kPositionBytes, buffer, s.attributes, s.stride);
}

// Null when there is no frame or no dynamic vertex buffer; the callers test for it before binding.
GpuBuffer* R_FrameDynamicVertexCache() {
  const GfxBackEndData* data = R_ListDrawFrame();
  return data && data->dynamicVb ? data->dynamicVb->buffer : nullptr;
}

}  // namespace

// The tests are ordered: vertex lighting wins over a lightmap, and a lightmap over tension. Colour
// adds 4 bytes except in the tension layout, which stays at 12. Offsets and cache sizes are both
// computed from this stride, so a change here moves every block.
uint32_t R_SubdivAttribStride(uint8_t surfaceFlags, bool vertexLit) {
  const bool colour = !(surfaceFlags & R_SUBDIV_SURF_NO_COLOR);
  if (vertexLit) return colour ? 32 : 28;
  if (surfaceFlags & R_SUBDIV_SURF_LIGHTMAP) return colour ? 20 : 16;
  if (surfaceFlags & R_SUBDIV_SURF_TENSION) return 12;
  return colour ? 12 : 8;
}

void R_SubdivAdaptiveValues(const XModelSurface* surface, uint32_t lastLevel, uint32_t level, float out[3]) {
  // Counts up from 1 at the last level towards the coarser ones: with lastLevel 2, level 0 gives k
  // = 3 and twoK = 8, level 2 gives k = 1 and twoK = 2. The casts keep the difference signed.
  const int k = static_cast<int>(lastLevel) - static_cast<int>(level) + 1;
  const float twoK = std::ldexp(1.0f, k);
  const int mode = R_SubdivMode();
  // Untagged surfaces take this branch in both modes, tagged ones only when the mode is ALWAYS. An
  // edge size setting of 500 gives 1 / 0.5 = 2 for the first value.
  if (mode == R_SUBDIV_MODE_ALWAYS || (mode == R_SUBDIV_MODE_IF_TAGGED && !R_SubdivTagged(surface))) {
    out[0] = 1.0f / (Dvar_GetFloatByHash(R_DVAR_HASH_SUBDIV_EDGE_SIZE) * 0.001f);
    out[1] = 15.0f;
    out[2] = twoK;
    return;
  }
  out[0] = FLT_MAX;
  out[1] = twoK;
  out[2] = twoK;
}

void R_SetSubdivView(const float* origin, float pixelScale) {
  memcpy(s_subdivView.origin, origin, sizeof(s_subdivView.origin));
  s_subdivView.pixelScale = pixelScale;
}

// One surface with both a level count and subdivision data is enough. The minimum-level bit is not
// set here, so a caller that needs it passes its own flags to R_SubdivLevelForDistanceFlags.
uint8_t R_SubdivLodFlags(const XModel* model, uint32_t lod) {
  if (!model || lod >= XMODEL_LOD_COUNT || !model->lods[lod].surfaces) return 0;
  const XModelLod& l = model->lods[lod];
  for (uint32_t s = 0; s < l.numsurfs; s++) {
    if (l.surfaces[s].subdivCount && l.surfaces[s].subdiv) return R_SUBDIV_LOD_SUBDIVIDED;
  }
  return 0;
}

uint8_t R_SubdivLevelForDistance(const XModel* model, uint32_t lod, const float* origin, const float (*axis)[3],
                                 float scale) {
  return R_SubdivLevelForDistanceFlags(model, origin, axis, scale, R_SubdivLodFlags(model, lod));
}

uint8_t R_SubdivLevelForDistanceFlags(const XModel* model, const float* origin, const float (*axis)[3], float scale,
                                      uint8_t lodFlags) {
  const int maxLevel = R_SubdivMaxLevel();
  if (R_SubdivMode() == R_SUBDIV_MODE_DISABLED) return static_cast<uint8_t>(maxLevel);
  float d2 = 0.0f;
  // Finds the distance from the view to the world-aligned box around the turned and scaled bounds.
  // The absolute axis values make half cover every rotation. With the box centre at 100, half 20
  // and the view at 0, this axis adds 80 squared; a view inside the box's extent adds nothing.
  for (int k = 0; k < 3; k++) {
    float centre = origin[k], half = 0.0f;
    for (int j = 0; j < 3; j++) {
      centre += model->bounds.centre[j] * scale * axis[j][k];
      half += std::fabs(axis[j][k]) * model->bounds.halfSize[j] * scale;
    }
    const float excess = std::max(std::fabs(s_subdivView.origin[k] - centre) - half, 0.0f);
    d2 += excess * excess;
  }
  const float d = std::sqrt(d2);
  const float threshold = Dvar_GetFloatByHash(R_DVAR_HASH_SUBDIV_PIXEL_THRESHOLD) * 0.001f;
  // The distance is held to at least 1, so a view inside the box does not divide by zero.
  const float x = scale * model->radius * s_subdivView.pixelScale / std::max(d, 1.0f) / threshold;
  // 3.321928 turns log10 into log2, and adding 0.5 before the floor rounds to the nearest level. A
  // ratio of 6 gives 2.58 and so level 3; a ratio of 5 gives 2.32 and so level 2. Ratios below 1
  // end at 0.
  const float raw = std::floor(std::max(0.0f, std::log10(x) * 3.321928f) + 0.5f);
  // Compared as floats before the cast, because a huge or infinite value does not fit an int.
  int level = raw > static_cast<float>(maxLevel) ? maxLevel : static_cast<int>(raw);
  if (level == 0 && (lodFlags & R_SUBDIV_LOD_MIN_LEVEL)) level = 1;
  return static_cast<uint8_t>(level);
}

// Returns 0 both for level 0 and for a surface without levels; the count functions tell them apart
// by returning 0 for a missing level.
uint32_t R_SubdivDrawLevel(const XModelSurface* surface, uint32_t n) {
  const int levels = surface ? std::min<int>(surface->subdivCount, R_SUBDIV_MAX_LEVELS) : 0;
  if (levels == 0) return 0;
  int last;
  if (R_SubdivMode() == R_SUBDIV_MODE_IF_TAGGED && !R_SubdivTagged(surface)) {
    // Only here does the instance's own request count. With n = 3 and a surface of 2 levels, last
    // is 2 and is clamped to 1; n = 0 gives -1 and is clamped to 0.
    last = static_cast<int>(n) - 1;
  } else {
    last = std::max(R_SubdivMaxLevel() - 1, 0);
  }
  return static_cast<uint32_t>(std::clamp(last, 0, levels - 1));
}

// Measures from the start of the cache to the end of this level's output, not the level alone,
// since outputStart counts vertices from the base block on. An outputStart of 100 with 50 vertices
// and a 12-byte stride takes 150 * 28 = 4200 bytes.
uint32_t R_SubdivVertexBytes(const XModelSurface* surface, uint32_t level, bool vertexLit) {
  const GfxSubdivLevel* lv = R_SubdivLevel(surface, level);
  if (!lv) return 0;
  return (lv->outputStart + lv->outputVertexCount) * (R_SubdivAttribStride(surface->flags, vertexLit) + kPositionBytes);
}

// Four bytes for each regular patch, again counted from the start of the factors and not from this
// level's base.
uint32_t R_SubdivFactorBytes(const XModelSurface* surface, uint32_t level) {
  const GfxSubdivLevel* lv = R_SubdivLevel(surface, level);
  return lv ? (lv->patchFactorBase + lv->regularPatchCount) * 4 : 0;
}

uint32_t R_SubdivPatchDrawCount(const XModelSurface* surface, uint32_t level) {
  const GfxSubdivLevel* lv = R_SubdivLevel(surface, level);
  return lv ? lv->regularPatchCount : 0;
}

uint32_t R_SubdivFaceDrawCount(const XModelSurface* surface, uint32_t level) {
  const GfxSubdivLevel* lv = R_SubdivLevel(surface, level);
  return lv ? lv->faceCount * 2 : 0;
}

void R_SubdivSetVertexBuffers(GfxGpuStateCache* cache, GpuBuffer* buffer0, uint32_t offset0, uint32_t stride0,
                              GpuBuffer* buffer1, uint32_t offset1, uint32_t stride1) {
  GpuBuffer* const buffers[R_VERTEX_STREAM_COUNT] = {buffer0, buffer1, nullptr};
  const uint32_t offsets[R_VERTEX_STREAM_COUNT] = {offset0, offset1, 0};
  const uint32_t strides[R_VERTEX_STREAM_COUNT] = {stride0, stride1, 0};
  R_SetVertexStreams(cache, buffers, offsets, strides);
}

void R_SubdivSetPatchConstants(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level,
                               uint32_t lastLevel, uint32_t factorOffset) {
  GpuBuffer* buffer = R_GetSubdivPatchConstantBuffer();
  if (!buffer) return;
  GfxGpuStateCache* cache = context.cache;
  GpuMapped mapped = {};
  // Discarding drops the old contents, so all six words are written each time. The three floats
  // are copied bit for bit into the word array.
  if (Gpu_MapBuffer(cache->context, buffer, GPU_MAP_WRITE_DISCARD, &mapped)) {
    float adaptive[3];
    R_SubdivAdaptiveValues(surface, lastLevel, level, adaptive);
    uint32_t words[6];
    memcpy(words, adaptive, sizeof(adaptive));
    words[3] = level;
    words[4] = factorOffset;
    words[5] = 0;  // the pass bit: no pass of this renderer sets it
    memcpy(mapped.data, words, sizeof(words));
    Gpu_UnmapBuffer(cache->context, buffer);
  }
  Gpu_SetConstantBuffers(cache->context, GPU_STAGE_HULL, kHullPatchConstantSlot, 1, &buffer);
}

void R_SubdivBindPatchLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level) {
  const GfxSubdivLevel* lv = R_SubdivLevel(surface, level);
  if (!lv || !lv->regularPatchIndexBuffer) return;
  GfxGpuStateCache* cache = context.cache;
  R_SetIndexBuffer(cache, lv->regularPatchIndexBuffer);
  GpuView* flags = lv->regularPatchFlagsView;
  Gpu_SetShaderResources(cache->context, GPU_STAGE_HULL, 0, 1, &flags);
}

// Binds vertex streams only; the patch indices and flags come from R_SubdivBindPatchLevel.
void R_SubdivBindStaticLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t cacheOffset,
                             uint32_t level, uint32_t) {
  const GfxSubdivData* data = R_SubdivData(surface);
  if (!data || !data->cache.buffer || !R_SubdivLevel(surface, level)) return;
  R_BindBlock(context.cache, data->cache.buffer, R_InputStreams(surface, cacheOffset, level));
}

void R_SubdivBindFaceLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t cacheOffset, uint32_t level,
                           uint32_t) {
  const GfxSubdivData* data = R_SubdivData(surface);
  const GfxSubdivLevel* lv = R_SubdivLevel(surface, level);
  if (!data || !lv || !lv->faceCount || !lv->faceIndexBuffer || !data->cache.buffer) return;
  GfxGpuStateCache* cache = context.cache;
  R_SetIndexBuffer(cache, lv->faceIndexBuffer);
  // Quads are drawn from the vertices this level produced, unlike patches, which read the level's
  // input.
  R_BindBlock(cache, data->cache.buffer, R_BlockStreams(surface, cacheOffset, lv->outputStart, lv->outputVertexCount));
}

// The count is zeroed before the tests, so a false return also leaves the caller with nothing to
// draw.
bool R_SubdivBindSkinnedFaceLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level,
                                  uint32_t cacheOffset, uint32_t* count) {
  const GfxSubdivLevel* lv = R_SubdivLevel(surface, level);
  GpuBuffer* vertices = R_FrameDynamicVertexCache();
  *count = 0;
  if (!lv || !lv->faceCount || !lv->faceIndexBuffer || !vertices) return false;
  GfxGpuStateCache* cache = context.cache;
  R_SetIndexBuffer(cache, lv->faceIndexBuffer);
  R_BindBlock(cache, vertices, R_BlockStreams(surface, cacheOffset, lv->outputStart, lv->outputVertexCount));
  *count = lv->faceCount * 2;
  return true;
}

bool R_SubdivBindEntityPatchLevel(GfxCmdBufContext context, const XModelSurface* surface, uint32_t level,
                                  uint32_t cacheOffset, int32_t, bool) {
  const GfxSubdivLevel* lv = R_SubdivLevel(surface, level);
  GpuBuffer* vertices = R_FrameDynamicVertexCache();
  // Tested before the first bind, so a false return leaves the bindings as they were.
  if (!lv || !lv->regularPatchCount || !vertices) return false;
  R_SubdivBindPatchLevel(context, surface, level);
  R_BindBlock(context.cache, vertices, R_InputStreams(surface, cacheOffset, level));
  return true;
}

const GfxSubdivLevelDraw* R_SubdivGetLevel(const XModelSurface* surface, uint32_t level) {
  const GfxSubdivLevel* lv = R_SubdivLevel(surface, level);
  if (!lv) return nullptr;
  t_levelDraw.ranges = reinterpret_cast<const uint32_t(*)[4]>(lv->patchRanges);
  // There is one range for each of the surface's vertex lists; without range data the count is 0
  // and the pointer must not be read.
  t_levelDraw.rangeCount = lv->patchRanges ? surface->vertListCount : 0;
  t_levelDraw.quadCount = lv->faceCount;
  t_levelDraw.patchCount = lv->regularPatchCount;
  return &t_levelDraw;
}

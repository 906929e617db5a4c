/*
 * Walks one material group of a world draw stream and turns each usable command into one draw over
 * a run of surfaces: plain, instanced by tessellation level, or indirect. A StreamDraw lives on
 * the stack for one call and carries the tessellation view and the lighting images last bound,
 * while the device state cache filters the vertex streams, so repeated bindings cost no device
 * call. The walk reads the current world pointer, which must be set first: without it the drawers
 * return and leave the cursor where it was.
 */
#include "render/draw/r_stream_draw.h"

#include <algorithm>

#include "core/config/dvar.h"
#include "render/backend/r_backend_services.h"
#include "render/backend/r_code_state.h"
#include "render/draw/r_world_tess.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"

namespace {

constexpr uint32_t kDvarMaxTessellation = 0x466B1C5F;
constexpr int kLightingSlots = 3;  // pixel slots 1 to 3

// Second-stream strides of declarations 15 to 63.
constexpr uint8_t kExtraStreamStrides[R_VERTEX_DECL_COUNT - 15] = {
    8,  12, 16, 12, 16, 20, 16, 20, 24, 28, 20, 24, 28, 32, 24, 28, 32, 36, 24, 28, 32, 36, 40, 28, 32,
    36, 40, 44, 32, 36, 40, 44, 48, 36, 40, 44, 48, 52, 36, 40, 44, 48, 52, 60, 40, 44, 48, 52, 56};

// Borrowed, not owned: the world last given to R_SetDrawWorld must stay alive while draws can run.
const GfxDrawWorld* s_drawWorld;

struct StreamDraw {
  GfxCmdBufContext context;
  bool tessellatedPass;
  GfxTessellationView tessView;
  float tessScale;  // the view's own: a view without one draws its runs untessellated
  const GfxImageResource* cached[kLightingSlots];  // slots 1, 2, 3 as the device has them
  uint8_t textureBits;
};

const GfxWorldSurface* R_StreamSurface(uint32_t index) {
  return s_drawWorld && index < s_drawWorld->surfaceCount ? &s_drawWorld->surfaces[index] : nullptr;
}

const GfxLightingTexture* R_LightingRecord(const GfxLightingTexture* array, uint32_t count, uint32_t index) {
  return array && index < count ? &array[index] : nullptr;
}

// Sends the record's view to a pixel slot (one view) when the slot holds another.
void R_BindLightingRecord(StreamDraw* d, int slot, const GfxLightingTexture* record) {
  const GfxImageResource* image = record ? record->view : nullptr;
  // Slots 1 to 3 map to entries 0 to 2, so slot 0 must not be passed. The reference lets the
  // assignment below update the entry.
  const GfxImageResource*& cached = d->cached[slot - 1];
  if (cached == image) return;
  cached = image;
  // A missing record binds a null view, so the shader does not go on sampling the previous
  // surface's texture.
  GpuView* view = image ? image->shaderView : nullptr;
  Gpu_SetShaderResources(d->context.cache->context, GPU_STAGE_PIXEL, static_cast<uint32_t>(slot), 1, &view);
}

void R_BindSurfaceLighting(StreamDraw* d, uint64_t lighting) {
  const GfxDrawWorld* w = s_drawWorld;
  // A lighting word of 0x0503 picks lightmap 5 and secondary record 3; the same secondary index
  // serves both secondary arrays.
  const uint32_t lightmap = uint32_t(lighting >> 8) & 0xFF, secondary = uint32_t(lighting) & 0xFF;
  if (d->textureBits & 0x1) R_BindLightingRecord(d, 1, R_LightingRecord(w->lightmaps, w->lightmapCount, lightmap));
  if (d->textureBits & 0x4) {
    R_BindLightingRecord(d, 3, R_LightingRecord(w->secondary[0], w->secondaryCount, secondary));
  }
  if (d->textureBits & 0x2) {
    R_BindLightingRecord(d, 2, R_LightingRecord(w->secondary[1], w->secondaryCount, secondary));
  }
}

}  // namespace

void R_SetVertexStreams(GfxGpuStateCache* cache, GpuBuffer* const* buffers, const uint32_t* offsets,
                        const uint32_t* strides) {
  // The range starts inverted, so high stays -1 when nothing differs. If streams 0 and 2 change,
  // the call covers 0 to 2 and resends the unchanged stream 1 from the cache, which is why the
  // cache is updated before the device call.
  int low = R_VERTEX_STREAM_COUNT, high = -1;
  for (int i = 0; i < R_VERTEX_STREAM_COUNT; i++) {
    if (cache->vertexBuffers[i] == buffers[i] && cache->offsets[i] == offsets[i] && cache->strides[i] == strides[i])
      continue;
    cache->vertexBuffers[i] = buffers[i];
    cache->offsets[i] = offsets[i];
    cache->strides[i] = strides[i];
    low = std::min(low, i);
    high = std::max(high, i);
  }
  if (high < 0) return;
  Gpu_SetVertexBuffers(cache->context, static_cast<uint32_t>(low), static_cast<uint32_t>(high - low + 1),
                       &cache->vertexBuffers[low], &cache->strides[low], &cache->offsets[low]);
}

namespace {

void R_BeginStreamDraw(StreamDraw* d, GfxCmdBufContext context) {
  d->context = context;
  // A bound hull shader marks the pass as tessellated; without one the walk does not work out a
  // level for its runs.
  d->tessellatedPass = context.cache->shaders[GPU_STAGE_HULL] != nullptr;
  const GfxViewParms& parms = context.state->viewParms;
  // The view keeps pointers to the matrices inside context.state and copies the origin, so it must
  // not outlive that state.
  d->tessView = {&parms.viewProjectionMatrix, &parms.projectionMatrix, {parms.origin[0], parms.origin[1], parms.origin[2]}};
  d->tessScale = parms.tessScale;
  // An unlit walk keeps these bits at zero and never reads cached, which the lit setup alone
  // fills.
  d->textureBits = 0;
}

void R_SetupLitStreamDraw(StreamDraw* d) {
  GfxGpuStateCache* cache = d->context.cache;
  d->textureBits = cache->passWorldTextureFlags & 0x7;
  if (d->textureBits & 0x1) {
    R_SetPixelSampler(cache, 1, Dvar_GetBoolByHash(R_DVAR_HASH_LIGHTMAP_SAMPLER) ? R_SAMPLER_LIGHTMAP_ALT : R_SAMPLER_LIGHTMAP);
  }
  if (d->textureBits & 0x2) R_SetPixelSampler(cache, 2, R_SAMPLER_SECONDARY);
  if (d->textureBits & 0x4) R_SetPixelSampler(cache, 3, R_SAMPLER_SECONDARY);
  if (d->textureBits) R_FlushSamplersAndResources(cache);
  // The walk binds lighting straight on the device, so it starts from the images the cache holds
  // once the flush is done.
  for (int i = 0; i < kLightingSlots; i++) d->cached[i] = cache->pixelImages[1 + i];
}

void R_WalkStreamGroup(StreamDraw* d, GfxBspStreamCursor* cursor, bool lit, bool tessellated) {
  GfxGpuStateCache* cache = d->context.cache;
  const uint32_t cmdWords = tessellated ? 3 : 2;
  uint32_t lastLighting = R_LIGHTING_WORD_NONE;
  uint32_t lastFirstVertex = ~0u;
  bool first = true;
  while (cursor->end - cursor->words >= static_cast<ptrdiff_t>(cmdWords)) {
    const uint32_t header = cursor->words[0];
    // The group being drawn may itself open with the new-group bit, so the first command is
    // exempt. The break comes before the cursor moves, which leaves it on the header that ended
    // the walk.
    if (header == GFX_BSP_STREAM_END || (!first && (header & GFX_BSP_CMD_NEW_GROUP))) break;
    first = false;
    const uint32_t firstSurface = cursor->words[1];
    const uint32_t slot = tessellated ? cursor->words[2] : 0;
    cursor->words += cmdWords;
    cursor->wordCount += 2;
    // The low 16 bits hold the run length less one: with a count field of 3 and first surface 10,
    // four surfaces are merged and the last is 13.
    const uint32_t merged = (header & 0xFFFF) + 1;
    const GfxWorldSurface* surface = R_StreamSurface(firstSurface);
    const GfxWorldSurface* last = R_StreamSurface(firstSurface + merged - 1);
    // The cursor has already moved past this command, so the walk goes on with the next one.
    if (!surface || !last) continue;  // a stream naming surfaces the world does not have
    if (tessellated) R_SetTessPatchConstants(cache, slot);
    // The low 16 bits alone choose the textures, so they alone are compared. The whole run is
    // drawn with its first surface's lighting.
    if (lit && (uint32_t(surface->lighting) & 0xFFFF) != lastLighting) {
      lastLighting = uint32_t(surface->lighting) & 0xFFFF;
      R_BindSurfaceLighting(d, surface->lighting);
    }
    if (surface->firstVertex != lastFirstVertex) {
      lastFirstVertex = surface->firstVertex;
      R_BindWorldSurfaceVertices(cache, surface);
    }
    if (tessellated) {
      R_SetTessIndexBuffer(cache);
      R_DrawTessIndirect(cache, (header >> GFX_BSP_CMD_TYPE_SHIFT) & 0x7, slot);
      continue;
    }
    // A run is one unbroken span of the index buffer. With a first index of 300 and a last surface
    // of 20 triangles from index 360, end is 420 and 40 triangles are drawn.
    const uint32_t end = last->firstIndex + 3u * last->triCount;
    // A last surface lying before the first would wrap the unsigned subtraction below into a huge
    // count.
    if (end < surface->firstIndex) continue;
    // The base vertex is 0 because the stream offset already includes firstVertex; indices of a
    // merged run therefore count from the first surface's vertices.
    const GfxDrawPrimArgs args = {(end - surface->firstIndex) / 3, surface->firstIndex, 0};
    const int level = d->tessellatedPass ? R_BspRunTessLevel(&d->tessView, d->tessScale, surface, merged)
                                         : 0;
    if (level) {
      R_DrawIndexedInstanced(cache, &args, static_cast<uint32_t>(R_GetTessellationCount(level)));
    } else {
      R_DrawIndexed(cache, &args);
    }
  }
}

void R_DrawStream(GfxBspStreamCursor* cursor, GfxCmdBufContext context, bool lit, bool tessellated) {
  if (!s_drawWorld) return;
  StreamDraw d;
  R_BeginStreamDraw(&d, context);
  if (!lit) {
    R_WalkStreamGroup(&d, cursor, false, tessellated);
    return;
  }
  R_SetupLitStreamDraw(&d);
  R_WalkStreamGroup(&d, cursor, true, tessellated);
  // Records in the cache what the walk bound past it; otherwise it would still describe the images
  // from before the walk.
  for (int i = 0; i < kLightingSlots; i++) context.cache->pixelImages[1 + i] = d.cached[i];
}

}  // namespace

// Maps -1, 0 and 1 to 0, 512 and 1023 in ten bits each, clamping whatever lies outside. The vector
// (0, 0, 1) packs to 0x3FF80200, with the top two bits left clear.
uint32_t R_PackWorldVertexNormal(const float* n) {
  uint32_t packed = 0;
  for (int k = 0; k < 3; k++) {
    const float unit = std::clamp(n[k] * 0.5f + 0.5f, 0.0f, 1.0f);
    packed |= static_cast<uint32_t>(unit * 1023.0f + 0.5f) << (10 * k);
  }
  return packed;
}

void R_SetDrawWorld(const GfxDrawWorld* world) { s_drawWorld = world; }
const GfxDrawWorld* R_GetDrawWorld() { return s_drawWorld; }

uint32_t R_WorldSurfacePlace(const GfxDrawWorld* world, uint32_t mapIndex) {
  if (mapIndex >= world->surfaceCount) return world->surfaceCount;
  return world->mapPlaces ? world->mapPlaces[mapIndex] : mapIndex;
}

// Declaration 15 reads the first entry, 8, and declaration 17 the third, 16.
uint32_t R_GetExtraStreamStride(int32_t vertexDecl) {
  if (vertexDecl < 15 || vertexDecl >= R_VERTEX_DECL_COUNT) return 0;
  return kExtraStreamStrides[vertexDecl - 15];
}

void R_SetVertexStream0(GfxGpuStateCache* cache, GpuBuffer* buffer, uint32_t offset, uint32_t stride) {
  GpuBuffer* const buffers[R_VERTEX_STREAM_COUNT] = {buffer, nullptr, nullptr};
  const uint32_t offsets[R_VERTEX_STREAM_COUNT] = {offset, 0, 0};
  const uint32_t strides[R_VERTEX_STREAM_COUNT] = {stride, 0, 0};
  R_SetVertexStreams(cache, buffers, offsets, strides);
}

void R_BindWorldSurfaceVertices(GfxGpuStateCache* cache, const GfxWorldSurface* surface) {
  if (!s_drawWorld) return;
  const uint32_t offset = surface->firstVertex * R_WORLD_VERTEX_STRIDE;
  // The second stream depends on the cache's current vertex format, so the format must be set
  // before this call. A zero stride leaves stream 1 unbound.
  const uint32_t extra = R_GetExtraStreamStride(cache->vertexFormat);
  GpuBuffer* const buffers[R_VERTEX_STREAM_COUNT] = {s_drawWorld->vertexBuffer,
                                                     extra ? s_drawWorld->secondVertexBuffer : nullptr, nullptr};
  const uint32_t offsets[R_VERTEX_STREAM_COUNT] = {offset, extra ? surface->secondStreamOffset : 0, 0};
  const uint32_t strides[R_VERTEX_STREAM_COUNT] = {R_WORLD_VERTEX_STRIDE, extra, 0};
  R_SetVertexStreams(cache, buffers, offsets, strides);
}

void R_DrawIndexed(GfxGpuStateCache* cache, const GfxDrawPrimArgs* args) {
  R_DrawIndexedPrims(cache, args->primCount, args->startIndex, static_cast<int32_t>(args->baseVertex));
}

void R_DrawIndexedInstanced(GfxGpuStateCache* cache, const GfxDrawPrimArgs* args, uint32_t instanceCount) {
  R_DrawIndexedPrimsInstanced(cache, args->primCount, args->startIndex, static_cast<int32_t>(args->baseVertex),
                              instanceCount);
}

void R_FlushSamplersAndResources(GfxGpuStateCache* cache) { R_FlushShaderResources(cache); }

int R_TessLevelForBounds(const GfxTessellationView* view, const GfxCullBox* bounds, float t, float k) {
  return R_GetTessellationLevel(view, bounds->centre, bounds->halfSize, t, k);
}

int R_BspRunTessLevel(const GfxTessellationView* view, float viewScale, const GfxWorldSurface* first, uint32_t count) {
  if (viewScale == 0.0f || Dvar_GetIntByHash(kDvarMaxTessellation) == 0 || !s_drawWorld || !s_drawWorld->surfaceBoxes)
    return 0;
  int level = 0;
  // The pointer difference is the surface's index, so first must point into the current world's
  // own array.
  const uint32_t base = static_cast<uint32_t>(first - s_drawWorld->surfaces);
  for (uint32_t i = 0; i < count && base + i < s_drawWorld->surfaceCount; i++) {
    const GfxWorldSurface& s = s_drawWorld->surfaces[base + i];
    // The run is drawn with one instance count, so its most demanding surface decides for the
    // rest.
    level = std::max(level, R_TessLevelForBounds(view, &s_drawWorld->surfaceBoxes[base + i], s.tessSize, viewScale));
  }
  return level;
}

void R_DrawBspStreamLitTess(GfxBspStreamCursor* cursor, GfxCmdBufContext context) {
  R_DrawStream(cursor, context, true, true);
}
void R_DrawBspStreamLit(GfxBspStreamCursor* cursor, GfxCmdBufContext context) {
  R_DrawStream(cursor, context, true, false);
}
void R_DrawBspStreamTess(GfxBspStreamCursor* cursor, GfxCmdBufContext context) {
  R_DrawStream(cursor, context, false, true);
}
void R_DrawBspStream(GfxBspStreamCursor* cursor, GfxCmdBufContext context) {
  R_DrawStream(cursor, context, false, false);
}

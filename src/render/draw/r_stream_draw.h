#pragma once
// World surface stream drawing: the commands of one material group of a world draw stream bound
// to the world's vertex streams and lighting textures and drawn one call per merged run; and the
// single vertex-stream binding most draw routines use.

#include <cstddef>
#include <cstdint>

#include "render/backend/r_state_cache.h"

struct GfxCullBox;
struct GfxTessellationView;

constexpr uint32_t R_WORLD_VERTEX_STRIDE = 44;
constexpr int R_WORLD_GEOMETRY_VIEWS = 4;
constexpr int R_VERTEX_DECL_COUNT = 64;
constexpr uint32_t R_LIGHTING_WORD_NONE = 0x7F20;  // what the last surface counts as before the first
constexpr uint8_t R_SAMPLER_LIGHTMAP = 114;
constexpr uint8_t R_SAMPLER_LIGHTMAP_ALT = 106;
constexpr uint8_t R_SAMPLER_SECONDARY = 98;
constexpr uint32_t R_DVAR_HASH_LIGHTMAP_SAMPLER = 0x404F30E3;

// A vertex of the world vertex buffer (vertex format 14): position, colour, texture and lightmap
// coordinates, normal and tangent packed 10:10:10:2 unsigned (0.5 is zero).
struct GfxWorldVertex {
  float xyz[3];
  uint8_t color[4];
  float texCoord[2];
  float lightmapCoord[2];
  uint32_t normal;
  uint32_t tangent;
  uint32_t reserved;
};
static_assert(sizeof(GfxWorldVertex) == R_WORLD_VERTEX_STRIDE);
// A unit vector packed as GfxWorldVertex keeps it.
uint32_t R_PackWorldVertexNormal(const float* n);

struct Material;

// A world surface as the map stores it and the draws read it; the map's loader resolves the
// material reference at 24. The zone keeps the records 4-byte aligned.
#pragma pack(push, 4)
struct GfxWorldSurface {
  uint32_t secondStreamOffset;  // bytes into the world's second vertex stream
  uint32_t firstVertex;
  float tessSize;
  uint16_t triCount;
  uint16_t reserved0;
  uint32_t firstIndex;
  uint32_t reserved1;
  const Material* material;
  uint64_t lighting;  // bits 8-15 the lightmap, 0-7 the secondary lighting textures
};
#pragma pack(pop)
static_assert(sizeof(GfxWorldSurface) == 40 && offsetof(GfxWorldSurface, material) == 24);

// A lighting texture of the world: its second field is the view the pixel shader samples. The
// zone keeps the records 4-byte aligned.
#pragma pack(push, 4)
struct GfxLightingTexture {
  const void* image;
  const GfxImageResource* view;
  uint64_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(GfxLightingTexture) == 24);

// The loaded world's geometry and lighting as the draws read them; set with the world.
struct GfxDrawWorld {
  const GfxWorldSurface* surfaces;
  uint32_t surfaceCount;
  const GfxCullBox* surfaceBoxes;
  GpuBuffer* indexBuffer;
  GpuBuffer* vertexBuffer;        // R_WORLD_VERTEX_STRIDE
  GpuBuffer* secondVertexBuffer;  // by the vertex declaration's second-stream stride
  // What the tessellation pass reads at compute resource slots 0-3: the indices (16-bit, two to
  // a word), the vertices, the layer stream, the displacement parameters; null where the world
  // has none.
  GpuView* geometryViews[R_WORLD_GEOMETRY_VIEWS];
  const GfxLightingTexture* lightmaps;
  uint32_t lightmapCount;
  const GfxLightingTexture* secondary[2];  // [0] slot 3, [1] slot 2
  uint32_t secondaryCount;
  // Where the map's surface k now lies in surfaces (brush models name surfaces in the map's
  // order); null: surfaces are in the map's order.
  const uint32_t* mapPlaces;
};
// The place in world->surfaces of the map's surface mapIndex; world->surfaceCount when none.
uint32_t R_WorldSurfacePlace(const GfxDrawWorld* world, uint32_t mapIndex);
void R_SetDrawWorld(const GfxDrawWorld* world);
const GfxDrawWorld* R_GetDrawWorld();

// Stream 0 bound to buffer (offset, stride), streams 1 and 2 unbound: one device call covering
// the changed streams, none when nothing changed.
void R_SetVertexStream0(GfxGpuStateCache* cache, GpuBuffer* buffer, uint32_t offset, uint32_t stride);
// Streams 0 to 2 as given: one device call over the range of the streams that changed.
void R_SetVertexStreams(GfxGpuStateCache* cache, GpuBuffer* const* buffers, const uint32_t* offsets,
                        const uint32_t* strides);
void R_BindWorldSurfaceVertices(GfxGpuStateCache* cache, const GfxWorldSurface* surface);
// The second-stream stride of a vertex declaration (0: one stream, or out of the table).
uint32_t R_GetExtraStreamStride(int32_t vertexDecl);

// Draws of a primitive count by the bound topology.
struct GfxDrawPrimArgs {
  uint32_t primCount;
  uint32_t startIndex;
  uint32_t baseVertex;
};
void R_DrawIndexed(GfxGpuStateCache* cache, const GfxDrawPrimArgs* args);
void R_DrawIndexedInstanced(GfxGpuStateCache* cache, const GfxDrawPrimArgs* args, uint32_t instanceCount);
void R_FlushSamplersAndResources(GfxGpuStateCache* cache);

// The tessellation level of a world box seen from the view (size t, the main view's scale k).
int R_TessLevelForBounds(const GfxTessellationView* view, const GfxCullBox* bounds, float t, float k);
// The largest level over the run's surfaces; 0 when the view's tessellation scale is 0 or
// tessellation is off.
int R_BspRunTessLevel(const GfxTessellationView* view, float viewScale, const GfxWorldSurface* first, uint32_t count);

// A stream being walked: the next word and the words consumed.
struct GfxBspStreamCursor {
  const uint32_t* words;
  const uint32_t* end;
  uint32_t wordCount;
};

// The four drawers: the group at the cursor, which they leave on the next group's header. The
// lit ones also bind the surfaces' lighting textures; the tessellated ones read three words a
// command and draw through the tessellation slots.
void R_DrawBspStreamLitTess(GfxBspStreamCursor* cursor, GfxCmdBufContext context);
void R_DrawBspStreamLit(GfxBspStreamCursor* cursor, GfxCmdBufContext context);
void R_DrawBspStreamTess(GfxBspStreamCursor* cursor, GfxCmdBufContext context);
void R_DrawBspStream(GfxBspStreamCursor* cursor, GfxCmdBufContext context);

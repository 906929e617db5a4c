#pragma once
// The frame's breakable-glass mesh as the glass drawing jobs fill it: 32-byte vertices, 16-bit
// indices and one draw surface per shape, bounded per frame.

#include <cstdint>

struct Material;

constexpr uint32_t GFX_GLASS_SURF_LIMIT = 768;
constexpr uint32_t GFX_GLASS_VERT_LIMIT = 768 * 11;
constexpr uint32_t GFX_GLASS_INDEX_LIMIT = 768 * 24;
constexpr int R_WARN_GLASS_SURF_LIMIT = 31;
constexpr int R_WARN_GLASS_INDEX_LIMIT = 57;
constexpr int R_WARN_GLASS_VERT_LIMIT = 58;

struct GfxGlassVertex {
  float xyz[3];
  float handedness;
  float param;
  uint32_t texCoord;  // u, v as half floats
  uint32_t normal;    // 10:10:10:2
  uint32_t tangent;   // 10:10:10:2
};
static_assert(sizeof(GfxGlassVertex) == 32);

struct GfxGlassDrawSurf {
  const Material* material;
  uint8_t lighting[5];
  uint8_t isStatic;
  uint8_t drawByte;  // not 0: the second surface list
  uint8_t pad;
  uint16_t lightCache;
  uint16_t slot;
  uint32_t firstIndex;
  uint32_t indexCount;
  uint32_t baseVertex;
  uint32_t vertexCount;
  uint16_t sortKey;
};

// Not built yet: the glass buffers are the renderer's CPU arrays; nothing uploads or draws them.
void R_BeginGlassMesh();
void R_EndGlassMesh();
bool R_ReserveGlassVerts(uint32_t count, uint32_t* firstVertex);
bool R_ReserveGlassIndices(uint32_t count, uint16_t** indices, uint32_t* firstIndex);
void R_ReturnGlassVerts(uint32_t count);
void R_ReturnGlassIndices(uint32_t count);
GfxGlassVertex* R_GetGlassVertex(uint32_t vertex);
void R_AddGlassSurface(const GfxGlassDrawSurf* surface);
// The two surface lists of the frame (list 0 or 1) and their counts.
const GfxGlassDrawSurf* R_GetGlassSurfaces(int list, uint32_t* count);
// A glass slot's draw record of this frame, as its marks need it.
constexpr uint32_t GFX_GLASS_SLOTS = 2048;
struct GfxGlassDrawInfo {
  uint8_t drawn;
  uint8_t drawByte;
  uint16_t owner;  // the slot's surface in its list
};
static_assert(sizeof(GfxGlassDrawInfo) == 4);
// Not built yet: filled as the glass adds its surfaces; a slot past the slots is never drawn.
GfxGlassDrawInfo R_GetGlassDrawInfo(uint32_t slot);
// Not built yet: the light grid at a point, its cache entry in and out, as an 8-byte record.
void R_SampleGlassLight(const float* origin, uint16_t* cacheEntry, uint8_t* lighting);

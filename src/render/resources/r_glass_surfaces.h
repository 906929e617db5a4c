#pragma once
// The frame's breakable-glass surfaces: two lists sharing one limit, the space the pieces take in
// the frame's glass mesh buffer, the pieces' lighting records, and the drawing order the scene
// builder collects them in.

#include <cstddef>
#include <cstdint>

struct Material;

constexpr uint32_t GFX_GLASS_SURF_LIMIT = 768;
constexpr uint32_t GFX_GLASS_VERT_LIMIT = 768 * 11;
constexpr uint32_t GFX_GLASS_INDEX_LIMIT = 768 * 24;
constexpr uint32_t GFX_GLASS_VERTEX_STRIDE = 32;
constexpr uint32_t GFX_GLASS_LIGHTING_RECORDS = 2048;
constexpr int R_WARN_GLASS_SURF_LIMIT = 31;
constexpr int R_WARN_GLASS_INDEX_LIMIT = 57;
constexpr int R_WARN_GLASS_VERT_LIMIT = 58;
constexpr int R_GLASS_MESH_BUFFER = 5;  // of the frame's mesh buffers

// What the glass code hands over per piece.
struct GlassSurfaceDesc {
  const Material* material;
  uint32_t stateValue;  // 18 bits
  uint8_t stencil;
  uint8_t hasLightingRecord;
  uint8_t secondList;
  uint16_t lightProbe;
  uint64_t firstIndex;  // address of the first index in the glass buffer's index data
  uint32_t indexCount;
  uint32_t lightingSlot;
  uint16_t order;
};

// The glass stream's entry.
struct GlassSurface {
  uint64_t key;
  uint8_t byte8;
  uint8_t stencil;
  uint16_t triCount;
  uint8_t pad12[4];
  uint64_t firstIndex;
  uint16_t lightProbe;
  uint8_t pad26[6];
};
static_assert(sizeof(GlassSurface) == 32 && offsetof(GlassSurface, firstIndex) == 16 &&
              offsetof(GlassSurface, lightProbe) == 24);

// The state key: bit 10, the state value in bits 12-29, the material's sorted index in bits
// 34-46, the order in bits 48-63.
uint64_t R_GlassStateKey(uint32_t stateValue, uint32_t sortedMaterial, uint16_t order);

void R_BeginGlassFrame();
void R_EndGlassFrame();
bool R_ReserveGlassVertices(uint32_t count, uint16_t* outFirstVertex);
bool R_ReserveGlassIndices(uint32_t count, uint16_t** outPointer);
void R_ReturnGlassVertices(uint32_t count);
void R_ReturnGlassIndices(uint32_t count);
// Glass vertices are 32 bytes.
uint8_t* R_GetGlassVertex(uint32_t number);
uint8_t* R_NextGlassVertex(uint8_t* vertex);
void R_AddGlassSurface(const GlassSurfaceDesc* desc);

// A collect's output: up to max entries, the count written back.
struct GlassSurfaceList {
  GlassSurface* surfaces;
  uint32_t count;
};
void R_CollectGlassSurfacesFirst(GlassSurfaceList* out, uint32_t max);
void R_CollectGlassSurfacesSecond(GlassSurfaceList* out, uint32_t max);
// The run boundary: past every entry whose key equals the current one's.
void R_SkipEqualStateKeys(const GlassSurface** cursor, const GlassSurface* end);
// The front end's sorted-glass choice: the first list in order-value order.
void R_SetSortedGlass(bool sorted);
uint32_t R_GetGlassSurfaceCount(int list);

// A glass piece's lighting record of this frame, as its marks need it.
struct GfxGlassDrawInfo {
  uint8_t drawn;
  uint8_t stencil;
  uint16_t lightProbe;
};
static_assert(sizeof(GfxGlassDrawInfo) == 4);
GfxGlassDrawInfo R_GetGlassDrawInfo(uint32_t slot);

#pragma once
// Flare elements: camera-facing quads the effects write into the frame's flare stream during
// one flare pass, each registered with its material.

#include <cstdint>

#include "render/backend/r_backend_data.h"

struct Material;

// The frame's mesh buffer, which the views' sun-post lists draw from.
constexpr int R_FLARE_STREAM = GFX_VIEW_SUN_POST_LIST;
constexpr uint32_t R_FLARE_ELEM_LIMIT = 1024;
constexpr int R_WARN_FLARE_ELEMS = 103;
constexpr int R_WARN_FLARE_VERTS = 104;
constexpr int R_WARN_FLARE_INDICES = 105;

struct GfxFlareDesc {
  uint32_t elemCount;
  uint8_t* vertices;
  uint16_t* indices;
  uint32_t vertBase;
  uint32_t stride;
  uint32_t vertsUsed;
  uint32_t indicesUsed;
  uint32_t vertCapacity;
  uint32_t indexCapacity;
  uint32_t vertWarning, indexWarning;
  GfxMeshBuffer* stream;
};

struct GfxFlareAlloc {
  uint32_t baseVertex;
  uint16_t firstVertex;  // relative to baseVertex
  uint16_t* indices;
  uint32_t reserved;
};

// Opens the one flare pass; false while it is open or without a mapped frame stream.
bool R_BeginFlares(GfxFlareDesc** out);
bool R_AllocFlareGeometry(GfxFlareAlloc* out, GfxFlareDesc* desc, int vertexCount, int indexCount);
void* R_FlareVertPtr(GfxFlareDesc* desc, uint32_t vertex);
uint16_t* R_FlareIndexBase(GfxFlareDesc* desc);
void R_AddFlareElem(GfxFlareDesc* desc, const Material* material, uint32_t firstIndex, uint32_t triangleCount,
                    uint32_t baseVertex);
// Writes the counts back into the stream and closes the pass; false when it was not open.
bool R_EndFlares(GfxFlareDesc** desc);
// The pass's elements so far (what the scene submission takes).
const GfxFlareElem* R_GetFlareElems(uint32_t* count);
// The frame's start: the elements nothing submitted are dropped.
void R_ResetFlareFrame();

#pragma once
// Impact marks as drawn: the effects' mark-vertex jobs borrow the frame's mark mesh, write their
// vertices and add one draw surface per batch to the world-mark or the model-mark list; the scene
// takes each list sorted into the view.

#include <cstdint>
#include <type_traits>

#include "render/backend/r_backend_data.h"

struct Material;

constexpr int R_MARK_MESH = 6;  // the frame's mesh buffer
constexpr uint32_t R_MARK_VERT_LIMIT = 1536 * 4 * 4;
constexpr uint32_t R_MARK_INDEX_LIMIT = 1536 * 4 * 6;
constexpr uint32_t R_MARK_VERTEX_BYTES = 144;
constexpr int R_WARN_MARK_SURFS = 32;
constexpr int R_WARN_MARK_INDICES = 59;
constexpr int R_WARN_MARK_VERTS = 60;

// What a fragment carries of the surface it came from.
constexpr uint8_t GFX_MARK_KIND_WORLD = 0;
constexpr uint8_t GFX_MARK_KIND_WORLD_LAYERED = 1;
constexpr uint8_t GFX_MARK_KIND_STATIC_MODEL = 2;
constexpr uint8_t GFX_MARK_KIND_BRUSH_MODEL = 3;
constexpr uint8_t GFX_MARK_KIND_ANIMATED_MODEL = 4;
constexpr uint8_t GFX_MARK_KIND_GLASS = 5;
constexpr uint8_t GFX_MARK_SPECIAL_MODEL_INDEX = 128;  // model-index bytes from here: the special model
using GfxMarkLayerEntry = GfxMarkLayer;
struct GfxMarkSurfaceInfo {
  GfxMarkLayerEntry layers[GFX_MARK_LAYERS];
  uint8_t kind;
  uint8_t surfaceByte;
  uint16_t number;  // entity, static model or glass piece
  uint8_t modelIndex;
  uint8_t surfaceByte2;
  uint8_t pad[2];
  uint32_t surfaceWord;  // its low 18 bits go into the sort key
  uint32_t pad2;
};
// The effects compare these byte for byte: no hidden padding.
static_assert(sizeof(GfxMarkSurfaceInfo) == 208 && std::has_unique_object_representations_v<GfxMarkSurfaceInfo>);

// False while the device is lost or another job holds the mark mesh.
bool R_BeginMarkBuffers();
void R_EndMarkBuffers();
bool R_AllocMarkIndices(uint32_t count, uint16_t** indices);
// Both or neither.
bool R_AllocMarkVertsAndIndices(uint32_t vertexCount, uint16_t* firstVertex, uint32_t indexCount, uint16_t** indices);
void* R_GetMarkVertex(uint32_t index);
// The sort bits come from the material's primary sort-key template.
void R_AddMarkDrawSurf(const Material* material, const GfxMarkSurfaceInfo* info, uint64_t value, uint32_t indexCount,
                       const float* values, uint32_t word);
// The saved list sorted into out (at most max) and the view's list pointed at it; the world's
// draw infos follow by position. The saved list starts again empty.
void R_EmitWorldMarkSurfs(GfxMarkDrawSurf* out, GfxMarkList* list, uint32_t max, GfxMarkDrawInfo* infos);
void R_EmitModelMarkSurfs(GfxMarkDrawSurf* out, GfxMarkList* list, uint32_t max);
// How many world-mark surfaces the views have taken since the program started.
uint32_t R_GetWorldMarkSurfTotal();
struct GfxMarkSurfCursor {
  const GfxMarkDrawSurf* current;
  const GfxMarkDrawSurf* end;
};
void R_NextMarkSurfGroup(GfxMarkSurfCursor* cursor);
// The material range whose marks keep the order they were added in (the world's code-mesh group).
void R_SetMarkSortGroup(uint32_t lo, uint32_t hi);
// The frame whose mark mesh is borrowed: the current front-end frame unless one is set (tests).
void R_SetMarkFrame(GfxBackEndData* frame);

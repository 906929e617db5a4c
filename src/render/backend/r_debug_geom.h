#pragma once
// Points, lines and free triangle lists of render commands 23 to 25, in screen space or in world
// space (projected on the CPU into clip space, drawn in the clip-space view mode so that they
// keep a constant width in pixels), and the unit cube of the ambient-occlusion volume pass.

#include <cstdint>

#include "render/backend/r_cmd_list.h"

struct Material;

constexpr uint8_t RC_DRAW_POINTS = 23;
constexpr uint8_t RC_DRAW_LINES = 24;
constexpr uint8_t RC_DRAW_TRIANGLES = 25;
constexpr uint8_t R_GEOM_SPACE_SCREEN = 2;
// The back end's view mode for vertices already in clip space (identity matrices).
constexpr uint32_t R_VIEW_MODE_CLIP_SPACE = 4;

#pragma pack(push, 4)
struct GfxPointVertex {
  float xyz[3];
  uint8_t color[4];
};
struct GfxLine {
  GfxPointVertex start, end;
};
// Commands 23 and 24: the count, the size or width in pixels, the space, then the elements.
struct GfxCmdDrawGeom {
  GfxCmdHeader header;
  int16_t count;
  uint8_t size;
  uint8_t space;
};
// Command 25: then positions (x, y, z, w), normals (x, y, z), colours (u32), texture
// coordinates (u, v) and u16 indices relative to the command's first vertex.
struct GfxCmdDrawTriangles {
  GfxCmdHeader header;
  const Material* material;
  uint32_t techType;
  uint8_t projection;  // R_GEOM_SPACE_SCREEN: the screen's 2-D view, else the scene's 3-D view
  uint8_t pad17;
  int16_t indexCount;
  int16_t vertexCount;
  uint16_t pad22;
};
#pragma pack(pop)
static_assert(sizeof(GfxPointVertex) == 16 && sizeof(GfxLine) == 32);
static_assert(sizeof(GfxCmdDrawGeom) == 8 && sizeof(GfxCmdDrawTriangles) == 24);
constexpr uint32_t R_TRIANGLE_VERTEX_BYTES = 16 + 12 + 4 + 8;

// Packs a normal into 10 bits per axis, bits 30 and 31 set.
uint32_t R_PackTriangleNormal(const float* normal);
void R_SelectClipSpaceViewMode();

const GfxCmdHeader* R_CmdDrawPoints(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawLines(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawTriangles(const GfxCmdHeader** cursor);
void R_DrawUnitCube(const Material* material, int techType, bool outward);

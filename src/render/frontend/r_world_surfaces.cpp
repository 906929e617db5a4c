#include "render/frontend/r_world_surfaces.h"

#include <atomic>
#include <cstring>

#include "core/platform/com_error.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_cells.h"
#include "render/resources/r_material_sort.h"

namespace {

// Where the loaded header keeps the world's surfaces and their buffers.
constexpr uint32_t MAP_SURFACE_COUNT = 28;
constexpr uint32_t MAP_CELL_NODE_COUNTS = 128;  // u32 per cell
constexpr uint32_t MAP_CELL_NODE_LISTS = 136;   // per cell an 8-byte record: its nodes
constexpr uint32_t MAP_DRAW_DATA = 176;
constexpr uint32_t DRAW_VERTEX_BUFFER = 136 + 8;
constexpr uint32_t DRAW_INDEX_BUFFER = 208;
constexpr uint32_t MAP_LIGHTING = 1864;
constexpr uint32_t LIGHTING_SURFACES = 664;       // GfxWorldSurface per surface
constexpr uint32_t LIGHTING_SURFACE_BOXES = 672;  // GfxCullBox per surface
constexpr uint32_t LIGHTING_SURFACE_TABLE = 720;  // run-time: two u64 per surface
constexpr uint32_t GFX_SURFACE_BIT_WORDS = GFX_MAX_WORLD_SURFACES / 32;

struct WorldSurfaceGlobals {
  uint32_t count;
  GfxDrawWorld draw;
  GfxBspWorld bsp;
  GfxWorldVisData vis;
  GfxModelDrawSurf* table;
  uint32_t keyGeneration;
  GfxBspSurface surfaces[GFX_MAX_WORLD_SURFACES];
  uint64_t materialKeys[GFX_MAX_WORLD_SURFACES][2];
  GfxSurfaceSortEntry sortArray[GFX_MAX_WORLD_SURFACES];
  std::atomic<uint32_t> surfaceBits[GFX_VIS_VIEW_COUNT][GFX_SURFACE_BIT_WORDS];
  // The world has no static models yet: their sets are empty, one word each.
  std::atomic<uint32_t> staticModelBits[GFX_VIS_VIEW_COUNT][1];
  std::atomic<uint32_t> farModelBits[1];
  uint32_t lightingStates[GFX_MAX_WORLD_SURFACES / 16];  // every surface in every state
};
WorldSurfaceGlobals s_ws;

template <typename T>
T* R_HeaderPointer(const uint8_t* at) {
  T* p;
  std::memcpy(&p, at, sizeof(p));
  return p;
}

uint32_t R_HeaderU32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof(v));
  return v;
}

void R_RequireWorldArray(const void* p, uint32_t count, const char* name, const char* what) {
  if (count && !p) Com_Error(ERR_DROP, "map %s: %s missing (%u entries)", name, what, count);
}

// The cells' static trees lie back to back, cell after cell: one array the visibility pass checks.
const GfxCellStaticNode* R_LoadCellTrees(const uint8_t* map, const char* name, uint32_t cellCount,
                                         const void** cellStatic, uint32_t* nodeCount) {
  const uint32_t* counts = R_HeaderPointer<const uint32_t>(map + MAP_CELL_NODE_COUNTS);
  const uint8_t* lists = R_HeaderPointer<const uint8_t>(map + MAP_CELL_NODE_LISTS);
  *nodeCount = 0;
  const GfxCellStaticNode* nodes = nullptr;
  for (uint32_t c = 0; c < cellCount; c++) {
    cellStatic[c] = nullptr;
    const uint32_t n = counts ? counts[c] : 0;
    const GfxCellStaticNode* cell = lists ? R_HeaderPointer<const GfxCellStaticNode>(lists + 8 * c) : nullptr;
    if (!n) continue;
    R_RequireWorldArray(cell, n, name, "cell static tree");
    if (!nodes) nodes = cell;
    if (cell != nodes + *nodeCount) Com_Error(ERR_DROP, "map %s: the static tree of cell %u is not after cell %u's", name, c, c - 1);
    cellStatic[c] = cell;
    *nodeCount += n;
  }
  return nodes;
}

void R_BuildSurfaceRecords(const GfxWorldSurface* surfaces, uint32_t count) {
  for (uint32_t s = 0; s < count; s++) {
    const GfxWorldSurface& in = surfaces[s];
    GfxBspSurface& out = s_ws.surfaces[s];
    out = {};
    // Runs merge over surfaces of one material that share their vertices' base.
    out.secondWord = in.firstVertex;
    out.triCount = in.triCount;
    out.firstIndex = in.firstIndex;
    out.material = in.material;
    out.mergeWord = in.secondStreamOffset;
    s_ws.sortArray[s] = {0, s};
  }
}

}  // namespace

void R_LoadWorldSurfaces(const uint8_t* map, const char* name, uint32_t cellCount, const void** cellStatic) {
  R_UnloadWorldSurfaces();
  const uint32_t count = R_HeaderU32(map + MAP_SURFACE_COUNT);
  if (count > GFX_MAX_WORLD_SURFACES) {
    Com_Error(ERR_DROP, "map %s: more than %u world surfaces (%u)", name, GFX_MAX_WORLD_SURFACES, count);
  }
  const uint8_t* lighting = map + MAP_LIGHTING;
  const auto* surfaces = R_HeaderPointer<const GfxWorldSurface>(lighting + LIGHTING_SURFACES);
  const auto* boxes = R_HeaderPointer<const GfxCullBox>(lighting + LIGHTING_SURFACE_BOXES);
  auto* table = R_HeaderPointer<GfxModelDrawSurf>(lighting + LIGHTING_SURFACE_TABLE);
  R_RequireWorldArray(surfaces, count, name, "world surfaces");
  R_RequireWorldArray(boxes, count, name, "world surface bounds");
  R_RequireWorldArray(table, count, name, "world surface table");
  uint32_t nodeCount = 0;
  const GfxCellStaticNode* nodes = R_LoadCellTrees(map, name, cellCount, cellStatic, &nodeCount);
  if (!count) return;

  s_ws.count = count;
  s_ws.table = table;
  const uint8_t* draw = map + MAP_DRAW_DATA;
  GfxDrawWorld& d = s_ws.draw;
  d = {};
  d.surfaces = surfaces;
  d.surfaceCount = count;
  d.surfaceBoxes = boxes;
  d.indexBuffer = R_HeaderPointer<GpuBuffer>(draw + DRAW_INDEX_BUFFER);
  d.vertexBuffer = R_HeaderPointer<GpuBuffer>(draw + DRAW_VERTEX_BUFFER);

  R_BuildSurfaceRecords(surfaces, count);
  GfxBspWorld& b = s_ws.bsp;
  b = {};
  b.surfaceCount = count;
  b.surfaces = s_ws.surfaces;
  b.materialKeys = s_ws.materialKeys;
  b.sortArray = s_ws.sortArray;
  // One camera range over every surface; the later ranges are empty.
  b.ranges[GFX_BSP_RANGE_A][1] = count;
  for (int r = GFX_BSP_RANGE_B; r < GFX_BSP_RANGE_COUNT; r++) b.ranges[r][0] = b.ranges[r][1] = count;
  b.surfaceBoxes = boxes;

  GfxWorldVisData& v = s_ws.vis;
  v = {};
  v.surfaceCount = count;
  v.surfaceBoxes = boxes;
  for (int k = 0; k < GFX_VIS_VIEW_COUNT; k++) {
    v.surfaceBits[k] = s_ws.surfaceBits[k];
    v.staticModelBits[k] = s_ws.staticModelBits[k];
  }
  v.farModelBits = s_ws.farModelBits;
  v.surfaceLightingStates = s_ws.lightingStates;
  v.nodes = nodes;
  v.nodeCount = nodeCount;
  v.name = name;

  s_ws.keyGeneration = R_GetMaterialSortGeneration() - 1;
  R_RefreshWorldSurfaceKeys();
  R_SetDrawWorld(&s_ws.draw);
  R_SetBspWorld(&s_ws.bsp);
  R_SetDrawSurfWorldSurfaces(table, count);
  R_SetMaterialSortWorld(&table[0].fields, count, 0);
  R_SetWorldVisData(&s_ws.vis, reinterpret_cast<const GfxCellStaticNode* const*>(cellStatic), cellCount);
}

void R_RefreshWorldSurfaceKeys() {
  if (!s_ws.count || s_ws.keyGeneration == R_GetMaterialSortGeneration()) return;
  s_ws.keyGeneration = R_GetMaterialSortGeneration();
  for (uint32_t s = 0; s < s_ws.count; s++) {
    // A surface without a material names no sorted index: its runs are skipped.
    const Material* material = s_ws.surfaces[s].material;
    const uint64_t sorted = material ? R_GetMaterialSortedIndex(material) : R_SORTED_MATERIAL_LIMIT;
    const uint64_t key = sorted << R_MATERIAL_SORT_INDEX_SHIFT;
    s_ws.materialKeys[s][0] = key;
    s_ws.materialKeys[s][1] = 0;  // light set 0, untessellated
    s_ws.table[s] = {key, 0};
  }
}

void R_UnloadWorldSurfaces() {
  if (!s_ws.count) return;
  R_SetWorldVisData(nullptr, nullptr, 0);
  R_ClearMaterialSortWorld();
  R_SetDrawSurfWorldSurfaces(nullptr, 0);
  R_SetBspWorld(nullptr);
  R_SetDrawWorld(nullptr);
  s_ws.count = 0;
  s_ws.table = nullptr;
}

uint32_t R_GetWorldSurfaceCount() { return s_ws.count; }

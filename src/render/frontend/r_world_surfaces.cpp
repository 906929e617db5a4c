#include "render/frontend/r_world_surfaces.h"
#include "render/frontend/r_world_lightmaps.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/platform/com_error.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_smodel_draw.h"
#include "render/draw/r_stream_draw.h"
#include "render/draw/r_techniques.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_smodel_lighting.h"
#include "render/frontend/r_mdao_gather.h"
#include "render/frontend/r_smodel_select.h"
#include "anim/xmodel_types.h"
#include "render/resources/r_material_sort.h"
#include "render/draw/r_world_order.h"
#include "render/frontend/r_support.h"

namespace {

// Where the loaded header keeps the world's surfaces and their buffers.
constexpr uint32_t MAP_SURFACE_COUNT = 28;
constexpr uint32_t MAP_CELL_NODE_COUNTS = 128;  // u32 per cell
constexpr uint32_t MAP_CELL_NODE_LISTS = 136;   // per cell an 8-byte record: its nodes
constexpr uint32_t MAP_DRAW_DATA = 176;
constexpr uint32_t DRAW_VERTEX_BUFFER = 136 + 8;
constexpr uint32_t DRAW_INDEX_BUFFER = 208;
// The views the tessellation pass reads, in its resource slot order: indices, vertices, the
// layer stream, the displacement parameters.
constexpr uint32_t DRAW_GEOMETRY_VIEWS[R_WORLD_GEOMETRY_VIEWS] = {216, 136 + 16, 168 + 16, 248};
constexpr uint32_t MAP_LIGHTING = 1864;
constexpr uint32_t LIGHTING_SURFACES = 664;       // GfxWorldSurface per surface
constexpr uint32_t LIGHTING_SURFACE_BOXES = 672;  // GfxCullBox per surface
constexpr uint32_t LIGHTING_SURFACE_TABLE = 720;  // run-time: two u64 per surface
constexpr uint32_t LIGHTING_SMODEL_COUNT = 0;
constexpr uint32_t LIGHTING_SMODEL_INDEX_COUNT = 8;
constexpr uint32_t LIGHTING_SMODEL_INDICES = 648;  // u32 static-model numbers the trees' nodes name
constexpr uint32_t LIGHTING_SMODEL_BOXES = 656;    // GfxCullBox per static model
constexpr uint32_t LIGHTING_SMODELS = 680;         // GfxStaticModelInst per static model
constexpr uint32_t GFX_SMODEL_BIT_WORDS = GFX_MAX_STATIC_MODELS / 32;
constexpr uint32_t GFX_MAX_CELL_STATIC_NODES = 32768;
constexpr uint32_t GFX_SURFACE_BIT_WORDS = GFX_MAX_WORLD_SURFACES / 32;
// Entries of all the static trees' surface lists together.
constexpr uint32_t GFX_MAX_CELL_STATIC_SURFACE_REFS = 1u << 21;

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
  uint32_t joinBits[GFX_SURFACE_BIT_WORDS];
  uint32_t neverJoinBits[GFX_SURFACE_BIT_WORDS];
  std::atomic<uint32_t> surfaceBits[GFX_VIS_VIEW_COUNT][GFX_SURFACE_BIT_WORDS];
  GfxStaticModelWorld staticModels;
  GfxStaticModelDrawWorld staticModelDraws;
  std::atomic<uint32_t> staticModelBits[GFX_VIS_VIEW_COUNT][GFX_SMODEL_BIT_WORDS];
  std::atomic<uint32_t> farModelBits[GFX_SMODEL_BIT_WORDS];
  uint32_t lightingStates[GFX_MAX_WORLD_SURFACES / 16];  // every surface in every state
  GfxCellStaticNode nodes[GFX_MAX_CELL_STATIC_NODES];
  // The map's surface records and bounds, and the trees' surface lists, as the renderer's copies:
  // they move into material order while the map's own memory stays as it was loaded.
  GfxWorldSurface drawSurfaces[GFX_MAX_WORLD_SURFACES];
  GfxCullBox boxes[GFX_MAX_WORLD_SURFACES];
  uint16_t treeSurfaces[GFX_MAX_CELL_STATIC_SURFACE_REFS];
  uint32_t treeSurfaceCount;
  uint32_t positions[GFX_MAX_WORLD_SURFACES];  // after a reorder: where surface k went
  uint32_t mapPlaces[GFX_MAX_WORLD_SURFACES];  // where the map's surface k lies now
  uint32_t keptWords[GFX_MAX_WORLD_SURFACES];  // during a reorder: each record's last word
  GfxWorldSurfaceRange wholeRange;
  GfxWorldSurfaceOrder order;
  bool refreshPending;
  int refreshKeepOrder;
  uint32_t orderGeneration;  // the material sort the surfaces were last put in order by
};
WorldSurfaceGlobals s_ws;

void R_RequireWorldArray(const void* p, uint32_t count, const char* name, const char* what) {
  if (count && !p) Com_Error(ERR_DROP, "map %s: %s missing (%u entries)", name, what, count);
}

// The cells' static trees, cell after cell in one array that the visibility pass checks. A zone
// loads each cell's nodes on their own, followed by their surface lists: the nodes are copied
// here (a node's children lie in its own cell's nodes, so their byte offsets hold).
const GfxCellStaticNode* R_LoadCellTrees(const uint8_t* map, const char* name, uint32_t cellCount,
                                         const void** cellStatic, uint32_t* nodeCount) {
  const uint32_t* counts = R_LoadField<const uint32_t*>(map + MAP_CELL_NODE_COUNTS);
  const uint8_t* lists = R_LoadField<const uint8_t*>(map + MAP_CELL_NODE_LISTS);
  *nodeCount = 0;
  s_ws.treeSurfaceCount = 0;
  for (uint32_t c = 0; c < cellCount; c++) {
    cellStatic[c] = nullptr;
    const uint32_t n = counts ? counts[c] : 0;
    const GfxCellStaticNode* cell = lists ? R_LoadField<const GfxCellStaticNode*>(lists + 8 * c) : nullptr;
    if (!n) continue;
    R_RequireWorldArray(cell, n, name, "cell static tree");
    if (n > GFX_MAX_CELL_STATIC_NODES - *nodeCount) {
      Com_Error(ERR_DROP, "map %s: more than %u static tree nodes (cell %u)", name, GFX_MAX_CELL_STATIC_NODES, c);
    }
    std::memcpy(&s_ws.nodes[*nodeCount], cell, size_t{n} * sizeof(GfxCellStaticNode));
    for (uint32_t k = 0; k < n; k++) {
      GfxCellStaticNode& node = s_ws.nodes[*nodeCount + k];
      R_RequireWorldArray(node.surfaces, node.surfaceCount, name, "cell static node surfaces");
      if (node.surfaceCount > GFX_MAX_CELL_STATIC_SURFACE_REFS - s_ws.treeSurfaceCount) {
        Com_Error(ERR_DROP, "map %s: more than %u static tree surface entries (cell %u)", name,
                  GFX_MAX_CELL_STATIC_SURFACE_REFS, c);
      }
      uint16_t* list = &s_ws.treeSurfaces[s_ws.treeSurfaceCount];
      if (node.surfaceCount) std::memcpy(list, node.surfaces, size_t{node.surfaceCount} * sizeof(uint16_t));
      node.surfaces = list;
      s_ws.treeSurfaceCount += node.surfaceCount;
    }
    cellStatic[c] = &s_ws.nodes[*nodeCount];
    *nodeCount += n;
  }
  return *nodeCount ? s_ws.nodes : nullptr;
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

// The world's surfaces as the material order reads them. The material record lays out no sort
// byte and the surface record no light set: both order as 0.
const Material* R_OrderSurfaceMaterial(const uint8_t* surface) {
  return reinterpret_cast<const GfxWorldSurface*>(surface)->material;
}
uint32_t R_OrderSurfaceLightSet(const uint8_t*) { return 0; }

// A surface's key: its material's (the sorted index, the tessellation type), with the surface's
// light set; a surface without a material names no sorted index and its runs are skipped.
void R_WorldSurfaceKey(const uint8_t* surface, uint64_t* key) {
  R_GetMaterialSortKey(R_OrderSurfaceMaterial(surface), key);
  R_SetKeyLightSet(key, R_OrderSurfaceLightSet(surface));
}

GfxSurfaceOrderKey R_OrderSurfaceKey(const uint8_t* surface) {
  uint64_t key[2];
  R_GetMaterialSortKey(R_OrderSurfaceMaterial(surface), key);
  return {0, R_OrderSurfaceLightSet(surface),
          static_cast<uint16_t>((key[0] & R_MATERIAL_SORTED_INDEX_BITS) >> R_MATERIAL_SORT_INDEX_SHIFT)};
}
void R_OrderSurfaceMaterialKey(const uint8_t* surface, uint64_t* key) {
  R_GetMaterialSortKey(R_OrderSurfaceMaterial(surface), key);
}

void R_SetUpWorldSurfaceOrder(uint32_t count) {
  GfxWorldSurfaceOrder& o = s_ws.order;
  o = {};
  o.count = count;
  o.surfaces = reinterpret_cast<uint8_t*>(s_ws.drawSurfaces);
  o.surfaceSize = sizeof(GfxWorldSurface);
  o.bounds = reinterpret_cast<uint8_t*>(s_ws.boxes);
  o.boundsSize = sizeof(GfxCullBox);
  o.key = R_OrderSurfaceKey;
  s_ws.wholeRange = {0, static_cast<uint16_t>(count)};
  o.ranges = &s_ws.wholeRange;
  o.rangeCount = 1;
  o.sortArray = s_ws.sortArray;
  o.materialKey = R_OrderSurfaceMaterialKey;
  o.lightSetIndex = R_OrderSurfaceLightSet;
  o.materialKeys = s_ws.materialKeys;
  R_SetWorldSurfaceOrder(&o);
}

// Groups the copies in the order the material sort gives, by one stable sort of their places:
// the sort by rotation, which then finds nothing to move, takes some n^2 / 4 record moves for a
// map whose surfaces come in no order (seconds for tens of thousands of surfaces).
void R_PreOrderWorldSurfaces(uint32_t count) {
  std::vector<GfxSurfaceOrderKey> keys(count);
  std::vector<uint32_t> order(count);
  for (uint32_t k = 0; k < count; k++) {
    keys[k] = R_OrderSurfaceKey(reinterpret_cast<const uint8_t*>(&s_ws.drawSurfaces[k]));
    order[k] = k;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&keys](uint32_t a, uint32_t b) { return R_SurfaceOrderKeyAbove(keys[b], keys[a]); });
  const std::vector<GfxWorldSurface> surfaces(s_ws.drawSurfaces, s_ws.drawSurfaces + count);
  const std::vector<GfxCullBox> boxes(s_ws.boxes, s_ws.boxes + count);
  for (uint32_t j = 0; j < count; j++) {
    s_ws.drawSurfaces[j] = surfaces[order[j]];
    s_ws.boxes[j] = boxes[order[j]];
  }
}

// After a reorder: the trees name each surface at its new place, and what the builders and the
// list executor read of the surfaces is taken again. The lighting states hold every surface in
// every state: nothing there to move.
void R_FollowWorldSurfaceOrder() {
  const uint32_t count = s_ws.count;
  for (uint32_t e = 0; e < s_ws.treeSurfaceCount; e++) {
    const uint16_t s = s_ws.treeSurfaces[e];
    // Entries of nodes no cell reaches were not checked against the count.
    if (s < count) s_ws.treeSurfaces[e] = static_cast<uint16_t>(s_ws.positions[s]);
  }
  R_BuildSurfaceRecords(s_ws.drawSurfaces, count);
  s_ws.keyGeneration = R_GetMaterialSortGeneration() - 1;
  R_RefreshWorldSurfaceKeys();
}

// What the static-model emitters read of a material. The material record lays out no draw-list
// or sort byte yet: every static-model surface goes to the opaque lists, as the world's surfaces
// of range A do. A material casts with its own caster technique, as a world surface does.
uint32_t R_StaticModelMaterialSortIndex(const Material* material) {
  return material ? R_GetMaterialSortedIndex(material) & 0x1FFF : 0;
}
uint8_t R_StaticModelMaterialNoBits(const Material*) { return 0; }
uint8_t R_StaticModelMaterialCasterBits(const Material* material) {
  return material && R_MaterialCastsShadow(material) ? GFX_MATERIAL_CASTS_OWN : 0;
}
bool R_StaticModelMaterialNoHeatMap(const Material*) { return false; }
const GfxStaticModelMaterialReader kStaticModelMaterials = {
    R_StaticModelMaterialSortIndex, R_StaticModelMaterialCasterBits, R_StaticModelMaterialNoBits,
    R_StaticModelMaterialNoBits, R_StaticModelMaterialNoHeatMap, 0, 0};

// The static models' records: each names a model with a level of detail to draw, and every
// level's surfaces are there.
void R_CheckStaticModels(const GfxStaticModelInst* insts, uint32_t count, const char* name) {
  for (uint32_t m = 0; m < count; m++) {
    const XModel* model = insts[m].model;
    if (!model) Com_Error(ERR_DROP, "map %s: static model %u names no model", name, m);
    if (model->numLods <= 0 || model->numLods > XMODEL_LOD_COUNT) {
      Com_Error(ERR_DROP, "map %s: static model %u: model %s has %i levels of detail (1 to %i)", name, m,
                model->name ? model->name : "?", model->numLods, XMODEL_LOD_COUNT);
    }
    for (int l = 0; l < model->numLods; l++) {
      const XModelLod& lod = model->lods[l];
      if (lod.numsurfs && !lod.surfaces) {
        Com_Error(ERR_DROP, "map %s: static model %u: level %i of model %s lists %u surfaces it lacks", name, m, l,
                  model->name ? model->name : "?", lod.numsurfs);
      }
      if (lod.numsurfs && (!model->materials || uint32_t{lod.surfIndex} + lod.numsurfs > model->materialCount)) {
        Com_Error(ERR_DROP, "map %s: static model %u: level %i of model %s names materials past its %u", name, m, l,
                  model->name ? model->name : "?", model->materialCount);
      }
    }
  }
}

// The static models and their culling data, from the map's lighting block.
void R_LoadStaticModels(const uint8_t* map, const char* name) {
  const uint8_t* lighting = map + MAP_LIGHTING;
  const uint32_t count = R_LoadField<uint32_t>(lighting + LIGHTING_SMODEL_COUNT);
  const uint32_t indexCount = R_LoadField<uint32_t>(lighting + LIGHTING_SMODEL_INDEX_COUNT);
  if (count > GFX_MAX_STATIC_MODELS) {
    Com_Error(ERR_DROP, "map %s: more than %u static models (%u)", name, GFX_MAX_STATIC_MODELS, count);
  }
  const auto* insts = R_LoadField<const GfxStaticModelInst*>(lighting + LIGHTING_SMODELS);
  const auto* boxes = R_LoadField<const GfxCullBox*>(lighting + LIGHTING_SMODEL_BOXES);
  const auto* indices = R_LoadField<const uint32_t*>(lighting + LIGHTING_SMODEL_INDICES);
  R_RequireWorldArray(insts, count, name, "static models");
  R_RequireWorldArray(boxes, count, name, "static model bounds");
  R_RequireWorldArray(indices, indexCount, name, "static model index list");
  R_CheckStaticModels(insts, count, name);
  GfxWorldVisData& v = s_ws.vis;
  v.staticModelCount = count;
  v.staticModelBoxes = count ? boxes : nullptr;
  v.staticModelIndices = indices;
  v.staticModelIndexCount = indices ? indexCount : 0;
  for (int k = 0; k < GFX_VIS_VIEW_COUNT; k++) {
    for (uint32_t w = 0; w < (count + 31) / 32; w++) s_ws.staticModelBits[k][w].store(0, std::memory_order_relaxed);
  }
  s_ws.staticModels = {insts, nullptr, count};
  // What the back end's static-model draws read: the placements and the instanced draws'
  // streams. The map carries no model lighting, constant tables or extra buffers yet.
  GfxStaticModelDrawWorld& draws = s_ws.staticModelDraws;
  draws = {};
  draws.insts = insts;
  draws.count = count;
  const GfxInstanceBuffers* instances = R_GetInstanceBuffers();
  draws.instanceMatrices = instances->matrices;
  draws.instanceData = instances->data;
  draws.instanceCapacity = instances->capacity;
  R_LoadStaticModelLighting(insts, count, &draws);
  R_LoadMdaoStaticModels(insts, count);
}

}  // namespace

void R_LoadWorldSurfaces(const uint8_t* map, const char* name, uint32_t cellCount, const void** cellStatic) {
  R_UnloadWorldSurfaces();
  const uint32_t count = R_LoadField<uint32_t>(map + MAP_SURFACE_COUNT);
  if (count > GFX_MAX_WORLD_SURFACES) {
    Com_Error(ERR_DROP, "map %s: more than %u world surfaces (%u)", name, GFX_MAX_WORLD_SURFACES, count);
  }
  const uint8_t* lighting = map + MAP_LIGHTING;
  const auto* surfaces = R_LoadField<const GfxWorldSurface*>(lighting + LIGHTING_SURFACES);
  const auto* boxes = R_LoadField<const GfxCullBox*>(lighting + LIGHTING_SURFACE_BOXES);
  auto* table = R_LoadField<GfxModelDrawSurf*>(lighting + LIGHTING_SURFACE_TABLE);
  R_RequireWorldArray(surfaces, count, name, "world surfaces");
  R_RequireWorldArray(boxes, count, name, "world surface bounds");
  R_RequireWorldArray(table, count, name, "world surface table");
  uint32_t nodeCount = 0;
  const GfxCellStaticNode* nodes = R_LoadCellTrees(map, name, cellCount, cellStatic, &nodeCount);
  // Static models live in the surfaces' trees: a world without surfaces draws none.
  if (!count) return;

  s_ws.count = count;
  s_ws.table = table;
  std::memcpy(s_ws.drawSurfaces, surfaces, size_t{count} * sizeof(GfxWorldSurface));
  std::memcpy(s_ws.boxes, boxes, size_t{count} * sizeof(GfxCullBox));
  const uint8_t* draw = map + MAP_DRAW_DATA;
  GfxDrawWorld& d = s_ws.draw;
  d = {};
  d.surfaces = s_ws.drawSurfaces;
  d.surfaceCount = count;
  d.surfaceBoxes = s_ws.boxes;
  for (uint32_t k = 0; k < count; k++) s_ws.mapPlaces[k] = k;
  d.mapPlaces = s_ws.mapPlaces;
  d.indexBuffer = R_LoadField<GpuBuffer*>(draw + DRAW_INDEX_BUFFER);
  d.vertexBuffer = R_LoadField<GpuBuffer*>(draw + DRAW_VERTEX_BUFFER);
  for (int k = 0; k < R_WORLD_GEOMETRY_VIEWS; k++) d.geometryViews[k] = R_LoadField<GpuView*>(draw + DRAW_GEOMETRY_VIEWS[k]);
  R_LoadWorldLightmaps(map, name, s_ws.drawSurfaces, count, &d);

  R_BuildSurfaceRecords(s_ws.drawSurfaces, count);
  GfxBspWorld& b = s_ws.bsp;
  b = {};
  b.surfaceCount = count;
  b.surfaces = s_ws.surfaces;
  b.materialKeys = s_ws.materialKeys;
  b.sortArray = s_ws.sortArray;
  // One camera range over every surface; the later ranges are empty.
  b.ranges[GFX_BSP_RANGE_A][1] = count;
  for (int r = GFX_BSP_RANGE_B; r < GFX_BSP_RANGE_COUNT; r++) b.ranges[r][0] = b.ranges[r][1] = count;
  b.surfaceBoxes = s_ws.boxes;
  b.isShadowCaster = R_MaterialCastsShadow;
  b.joinBits = s_ws.joinBits;
  b.neverJoinBits = s_ws.neverJoinBits;

  GfxWorldVisData& v = s_ws.vis;
  v = {};
  v.surfaceCount = count;
  v.surfaceBoxes = s_ws.boxes;
  for (int k = 0; k < GFX_VIS_VIEW_COUNT; k++) {
    v.surfaceBits[k] = s_ws.surfaceBits[k];
    v.staticModelBits[k] = s_ws.staticModelBits[k];
  }
  v.farModelBits = s_ws.farModelBits;
  v.surfaceLightingStates = s_ws.lightingStates;
  v.nodes = nodes;
  v.nodeCount = nodeCount;
  v.name = name;
  R_LoadStaticModels(map, name);

  s_ws.keyGeneration = R_GetMaterialSortGeneration() - 1;
  R_RefreshWorldSurfaceKeys();
  R_SetDrawWorld(&s_ws.draw);
  R_SetBspWorld(&s_ws.bsp);
  R_SetDrawSurfWorldSurfaces(table, count);
  R_SetMaterialSortWorld(&table[0].fields, count, 0);
  R_SetWorldVisData(&s_ws.vis, reinterpret_cast<const GfxCellStaticNode* const*>(cellStatic), cellCount);
  R_SetStaticModelMaterialReader(&kStaticModelMaterials);
  R_SetStaticModelWorld(s_ws.staticModels.count ? &s_ws.staticModels : nullptr);
  R_SetStaticModelDrawWorld(s_ws.staticModels.count ? &s_ws.staticModelDraws : nullptr);
  R_SetUpWorldSurfaceOrder(count);
  // A new world's surfaces come in the map's order: the next frame start puts them in material
  // order.
  s_ws.refreshPending = true;
  s_ws.refreshKeepOrder = 0;
}

// A new material sort (a zone with materials came or went) leaves the loaded world's surfaces in
// the old order: they are put in the new one as a new world's are.
bool R_IsWorldRefreshPending() {
  return s_ws.refreshPending || (s_ws.count && s_ws.orderGeneration != R_GetMaterialSortGeneration());
}

void R_RefreshWorldRendererData() {
  if (!R_IsWorldRefreshPending()) return;
  s_ws.refreshPending = false;
  s_ws.orderGeneration = R_GetMaterialSortGeneration();
  if (!s_ws.count) return;
  const int keepOrder = s_ws.refreshKeepOrder;
  if (keepOrder) {
    R_OrderWorldSurfaces(keepOrder);
    return;
  }
  // Each record carries its first place in its reserved word through the sort (a list of
  // places remapped at every step would cost a pass over the list per step).
  const uint32_t count = s_ws.count;
  for (uint32_t k = 0; k < count; k++) {
    s_ws.keptWords[k] = s_ws.drawSurfaces[k].reserved1;
    s_ws.drawSurfaces[k].reserved1 = k;
  }
  R_PreOrderWorldSurfaces(count);
  R_OrderWorldSurfaces(0);
  for (uint32_t j = 0; j < count; j++) {
    const uint32_t first = s_ws.drawSurfaces[j].reserved1;
    s_ws.positions[first] = j;
    s_ws.drawSurfaces[j].reserved1 = s_ws.keptWords[first];
  }
  for (uint32_t k = 0; k < count; k++) s_ws.mapPlaces[k] = s_ws.positions[s_ws.mapPlaces[k]];
  R_FollowWorldSurfaceOrder();
}

void R_RefreshWorldSurfaceKeys() {
  if (!s_ws.count || s_ws.keyGeneration == R_GetMaterialSortGeneration()) return;
  s_ws.keyGeneration = R_GetMaterialSortGeneration();
  for (uint32_t s = 0; s < s_ws.count; s++) {
    R_WorldSurfaceKey(reinterpret_cast<const uint8_t*>(&s_ws.drawSurfaces[s]), s_ws.materialKeys[s]);
    s_ws.table[s] = {s_ws.materialKeys[s][0], 0};
  }
  // Which surfaces join the one before them follows their records and keys.
  R_BuildBspJoinBits(&s_ws.bsp, s_ws.joinBits, s_ws.neverJoinBits);
}

void R_UnloadWorldSurfaces() {
  s_ws.refreshPending = false;
  R_UnloadWorldLightmaps();
  if (!s_ws.count) return;
  R_SetWorldSurfaceOrder(nullptr);
  R_SetStaticModelDrawWorld(nullptr);
  R_SetStaticModelWorld(nullptr);
  R_UnloadStaticModelLighting();
  R_LoadMdaoStaticModels(nullptr, 0);
  s_ws.staticModels = {};
  s_ws.staticModelDraws = {};
  R_SetWorldVisData(nullptr, nullptr, 0);
  R_ClearMaterialSortWorld();
  R_SetDrawSurfWorldSurfaces(nullptr, 0);
  R_SetBspWorld(nullptr);
  R_SetDrawWorld(nullptr);
  s_ws.count = 0;
  s_ws.table = nullptr;
}

uint32_t R_GetWorldSurfaceCount() { return s_ws.count; }

void R_SetWorldSpotLightSurfaces(const GfxBspLightSurfaces* lights, uint32_t count) {
  s_ws.bsp.spotLights = lights;
  s_ws.bsp.spotLightCount = lights ? count : 0;
}

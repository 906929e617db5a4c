#include "render/resources/r_tonemap.h"
#include "render/frontend/r_world.h"
#include "render/frontend/r_spot_casters.h"

#include "render/frontend/r_sun_override.h"
#include "render/frontend/r_spot_shadow.h"
#include "render/frontend/r_sun_shadow.h"

#include <algorithm>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_thread.h"
#include "render/frontend/r_bsp_stream.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_scene.h"
#include "render/resources/r_buffers.h"
#include "render/frontend/r_cell_ents.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_light_grid_data.h"
#include "render/frontend/r_model_light.h"
#include "render/frontend/r_primary_lights.h"
#include "render/frontend/r_scene_buffers.h"
#include "render/frontend/r_smodel_passes.h"
#include "render/frontend/r_sun_file.h"
#include "render/frontend/r_world_bmodels.h"
#include "render/frontend/r_world_surfaces.h"
#include "render/frontend/r_workers.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_thread.h"

namespace {

constexpr uint32_t R_DVAR_HASH_WORLD_LOAD_VALUE = 0x8E228A97;

// Where the loaded header keeps what the front end reads.
constexpr uint32_t MAP_NAME = 0;
constexpr uint32_t MAP_LOOKUP_PLANE_COUNT = 20;
constexpr uint32_t MAP_LOOKUP_TREE_SIZE = 24;
constexpr uint32_t MAP_CELL_COUNT = 96;
constexpr uint32_t MAP_LOOKUP_PLANES = 104;
constexpr uint32_t MAP_LOOKUP_TREE = 112;
constexpr uint32_t MAP_ENTITY_ROWS = 120;  // cellCount x 2048 bytes
constexpr uint32_t MAP_CELLS = 144;
constexpr uint32_t MAP_PORTAL_SPHERE_COUNT = 160;
constexpr uint32_t MAP_PORTAL_SPHERES = 168;
constexpr uint32_t MAP_CELL_SHADOW_TABLE = 1776;
constexpr uint32_t MAP_SHADOW_RECEIVING_CELLS = 1784;
constexpr uint32_t MAP_DYN_MODEL_REFS = 1792;
constexpr uint32_t MAP_DYN_BRUSH_REFS = 1800;
constexpr uint32_t MAP_DYN_MODEL_WORDS = 2648;
constexpr uint32_t MAP_DYN_BRUSH_WORDS = 2652;
constexpr uint32_t MAP_DYN_MODEL_REF_COUNT = 2656;
constexpr uint32_t MAP_DYN_BRUSH_REF_COUNT = 2660;
constexpr uint32_t MAP_DYN_MODEL_CELLS = 2664;
constexpr uint32_t MAP_DYN_BRUSH_CELLS = 2672;
constexpr uint32_t MAP_DYN_MODEL_VIS = 2680;  // four slots
constexpr uint32_t MAP_DYN_BRUSH_VIS = 2712;

// The draw data block and the GPU objects the load made in it (buffer field, view field).
constexpr uint32_t MAP_DRAW_DATA = 176;
constexpr uint32_t DRAW_LIGHTMAP_COUNT = 56;
constexpr uint32_t DRAW_LIGHTMAPS = 64;
constexpr uint32_t kWorldGpuObjects[][2] = {{136 + 8, 136 + 16}, {168 + 8, 168 + 16}, {208, 216}, {240, 248}};

// The common map: its primary-light records.
constexpr uint32_t COM_MAP_LIGHT_COUNT = 12;
constexpr uint32_t COM_MAP_LIGHTS = 16;
constexpr uint32_t COM_LIGHT_DEF_NAME = 136;

// The graphics world's light counts and per-light volume lists ({count u32, volumes}, 16 bytes).
constexpr uint32_t MAP_SUN_LIGHT_COUNT = 52;
constexpr uint32_t MAP_PRIMARY_LIGHT_COUNT = 56;
constexpr uint32_t MAP_LIGHT_VOLUMES = 1856;
constexpr uint32_t MAP_LIGHT_VOLUME_LIST_BYTES = 16;

// The world's primary lights as renderer records, built once when the world loads.
struct WorldLightTable {
  GfxLight lights[GFX_MAX_PRIMARY_LIGHTS];
  uint8_t states[GFX_MAX_PRIMARY_LIGHTS];
  const GfxKDop* volumes[GFX_MAX_PRIMARY_LIGHTS];
  uint32_t volumeCounts[GFX_MAX_PRIMARY_LIGHTS];
  float sunDirs[GFX_MAX_PRIMARY_LIGHTS][3];  // of the sun lights 1 .. S, for the cells' shadow floods
  GfxPrimaryLightWorld world;
};

struct WorldState {
  const uint8_t* map;
  const uint8_t* comMap;
  GfxCellWorld cells;
  const void* cellStatic[GFX_MAX_CELLS];
  GfxSceneMapBuffers buffers;
};
WorldState s_world;
WorldLightTable s_worldLights;

uint32_t R_MapU32(const uint8_t* map, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, map + at, sizeof(v));
  return v;
}

template <typename T>
T* R_MapPointer(const uint8_t* map, uint32_t at) {
  T* p;
  std::memcpy(&p, map + at, sizeof(p));
  return p;
}

// A count read as a signed word: a negative one is refused.
uint32_t R_MapCount(const uint8_t* map, uint32_t at, const char* name, const char* what) {
  const int32_t v = static_cast<int32_t>(R_MapU32(map, at));
  if (v < 0) Com_Error(ERR_DROP, "map %s: %s count %i", name, what, v);
  return static_cast<uint32_t>(v);
}

// An array the map says has entries must be there.
void R_RequireArray(const void* p, uint32_t count, const char* name, const char* what) {
  if (count && !p) Com_Error(ERR_DROP, "map %s: %s missing (%u entries)", name, what, count);
}

}  // namespace

namespace {

void R_LoadWorldRecords(const uint8_t* map, uint32_t* checksum) {
  const char* name = R_MapPointer<const char>(map, MAP_NAME);
  if (!name) name = "?";
  GfxCellWorld& w = s_world.cells;
  w = {};
  w.name = name;
  w.cellCount = R_MapU32(map, MAP_CELL_COUNT);
  w.lookupPlaneCount = R_MapCount(map, MAP_LOOKUP_PLANE_COUNT, name, "cell lookup plane");
  w.lookupTreeSize = R_MapCount(map, MAP_LOOKUP_TREE_SIZE, name, "cell lookup tree");
  w.lookupPlanes = R_MapPointer<const GfxCellLookupPlane>(map, MAP_LOOKUP_PLANES);
  w.lookupTree = R_MapPointer<const uint16_t>(map, MAP_LOOKUP_TREE);
  w.cells = R_MapPointer<GfxCell>(map, MAP_CELLS);
  w.portalSphereCount = R_MapU32(map, MAP_PORTAL_SPHERE_COUNT);
  w.portalSpheres = R_MapPointer<const GfxPortalSphere>(map, MAP_PORTAL_SPHERES);
  w.cellShadowTable = R_MapPointer<uint32_t>(map, MAP_CELL_SHADOW_TABLE);
  w.shadowReceivingCells = R_MapPointer<uint32_t>(map, MAP_SHADOW_RECEIVING_CELLS);
  R_RequireArray(w.lookupPlanes, w.lookupPlaneCount, name, "cell lookup planes");
  R_RequireArray(w.cells, w.cellCount, name, "cells");
  R_RequireArray(w.portalSpheres, w.portalSphereCount, name, "portal spheres");
  uint32_t* entityRows = R_MapPointer<uint32_t>(map, MAP_ENTITY_ROWS);
  // The per-cell rows and sets are the map's own run-time memory, sized by its cell count.
  R_RequireArray(entityRows, w.cellCount, name, "cell entity rows");
  R_RequireArray(w.cellShadowTable, w.cellCount, name, "cell shadow table");
  R_RequireArray(w.shadowReceivingCells, w.cellCount, name, "shadow-receiving cells");
  if (w.cellCount > GFX_MAX_CELLS) {
    Com_Error(ERR_DROP, "map %s: too many cells (%u, at most %i)", name, w.cellCount, GFX_MAX_CELLS);
  }
  // The surfaces, their GPU buffers and the cells' static trees over them.
  R_LoadWorldSurfaces(map, name, w.cellCount, s_world.cellStatic);
  R_LoadWorldBrushModels(map, name);
  w.cellStatic = s_world.cellStatic;
  // The lookup tree, portal targets, windings, planes and frames are checked here. A world
  // without cells has nothing to flood: the front end runs as without a world.
  R_SetCellWorld(w.cellCount ? &w : nullptr);
  R_ClearSunVisibility();
  // Tiles and strips of another map are of no use.
  R_InitSunShadowTileCache();
  R_InitSpotShadowCache();

  GfxSceneMapBuffers& b = s_world.buffers;
  b = {};
  b.cellCount = w.cellCount;
  b.dynModelCellWords = R_MapU32(map, MAP_DYN_MODEL_WORDS);
  b.dynBrushCellWords = R_MapU32(map, MAP_DYN_BRUSH_WORDS);
  b.dynModelCount = b.dynModelCellWords * 32;
  b.dynBrushCount = b.dynBrushCellWords * 32;
  b.dynModelRefCapacity = R_MapU32(map, MAP_DYN_MODEL_REF_COUNT);
  b.dynBrushRefCapacity = R_MapU32(map, MAP_DYN_BRUSH_REF_COUNT);
  b.dynModelRefs = R_MapPointer<uint8_t>(map, MAP_DYN_MODEL_REFS);
  b.dynBrushRefs = R_MapPointer<uint8_t>(map, MAP_DYN_BRUSH_REFS);
  b.dynModelCellBits = R_MapPointer<uint32_t>(map, MAP_DYN_MODEL_CELLS);
  b.dynBrushCellBits = R_MapPointer<uint32_t>(map, MAP_DYN_BRUSH_CELLS);
  for (int slot = 0; slot < 4; slot++) {
    b.dynModelVis[slot] = R_MapPointer<uint8_t>(map, MAP_DYN_MODEL_VIS + 8 * slot);
    b.dynBrushVis[slot] = R_MapPointer<uint8_t>(map, MAP_DYN_BRUSH_VIS + 8 * slot);
  }
  // Arrays the loader made for counts the header gives; a missing one means no such items.
  if (!b.dynModelRefs) b.dynModelRefCapacity = 0;
  if (!b.dynBrushRefs) b.dynBrushRefCapacity = 0;
  if (!b.dynModelCellBits) b.dynModelCellWords = 0;
  if (!b.dynBrushCellBits) b.dynBrushCellWords = 0;
  for (int slot = 0; slot < 4; slot++) {
    if (!b.dynModelVis[slot]) b.dynModelCount = 0;
    if (!b.dynBrushVis[slot]) b.dynBrushCount = 0;
  }
  R_SetEntityCellRows(entityRows);
  R_SetSceneMapBuffers(&b);
  R_ClearDynamicEntityCellBits();
  R_BuildCellShadowTable(0);
  // The set is the map's run-time memory: it starts from the world's static models.
  R_BuildShadowReceivingCells();
  R_BindBspWorkerCmds();
  R_BindStaticModelWorkerCmds();
  // The map's own memory: the grid override rewrites entry 1 in place.
  R_LoadLightGridFromMap(const_cast<uint8_t*>(map) + GFX_MAP_LIGHT_GRID, name);
  const uint8_t* draw = map + MAP_DRAW_DATA;
  const uint32_t lightmaps = R_MapU32(draw, DRAW_LIGHTMAP_COUNT);
  if (lightmaps > GFX_MAX_LIGHTMAPS) {
    Com_Error(ERR_DROP, "map %s: more than %i lightmaps (%u)", name, GFX_MAX_LIGHTMAPS, lightmaps);
  }
  R_SetWorldLightmaps(R_MapPointer<GfxLightmapPair>(draw, DRAW_LIGHTMAPS), lightmaps);
  s_world.map = map;
  Dvar_MarkModified(Dvar_FindByHash(R_DVAR_HASH_WORLD_LOAD_VALUE));
  // The map's header has no checksum word of its own that the front end reads.
  if (checksum) *checksum = 0;
}

// What points into a map's memory; a map refused half way holds no more than this. The map's
// materials leave their constant buffers bound: those go with the map's zone.
void R_DetachWorldMap() {
  const bool locks = R_HasDeviceMutex();
  if (locks) R_LockDevice();
  R_UnbindMaterialConstantBuffers(R_GetImmediateStateCache());
  if (locks) R_UnlockDevice();
  R_SetSceneMapBuffers(nullptr);
  R_SetEntityCellRows(nullptr);
  R_SetCellWorld(nullptr);
  R_UnloadLightGrid();
  R_SetWorldLightmaps(nullptr, 0);
}

void R_ForgetRefusedWorld() {
  R_ClearWorldSpotCasterLists();
  R_UnloadWorldBrushModels();
  R_UnloadWorldSurfaces();
  R_DetachWorldMap();
  s_world = {};
}

}  // namespace

void R_LoadWorldFromMap(const uint8_t* map, uint32_t* checksum) {
  R_UnloadWorld();
  try {
    R_LoadWorldRecords(map, checksum);
  } catch (const ComErrorJump&) {
    R_ForgetRefusedWorld();
    throw;
  }
}

const uint8_t* R_FindWorldAsset(const char* name) {
  // The client's light-grid block joins here once the client data carries one.
  return static_cast<const uint8_t*>(DB_FindXAssetHeader(ASSET_TYPE_GFX_MAP, name, 0));
}

void R_LoadWorld(const char* name, uint32_t* checksum) {
  R_LightGridLogLoad(name);
  const uint8_t* map = R_FindWorldAsset(name);
  if (!map) Com_Error(ERR_DROP, "R_LoadWorld: no graphics world for '%s'", name ? name : "");
  R_LoadWorldFromMap(map, checksum);
  // A new scene adapts its exposure from the start, not from the last map's.
  R_ResetTonemapSlots();
  // The light records come with the map's common data; the graphics world has their counts.
  R_LoadWorldPrimaryLights(map, static_cast<const uint8_t*>(DB_FindXAssetHeader(ASSET_TYPE_COM_MAP, name, 0)));
  R_BuildWorldSpotCasterLists();
}

void R_LoadWorldPrimaryLights(const uint8_t* map, const uint8_t* comMap) {
  const char* name = R_MapPointer<const char>(map, MAP_NAME);
  if (!name) name = "?";
  const uint32_t lights = R_MapU32(map, MAP_PRIMARY_LIGHT_COUNT);
  const uint32_t suns = R_MapU32(map, MAP_SUN_LIGHT_COUNT);
  if (lights > GFX_MAX_PRIMARY_LIGHTS) {
    Com_Error(ERR_DROP, "map %s: more than %i primary lights (%u)", name, GFX_MAX_PRIMARY_LIGHTS, lights);
  }
  // Light 0 holds none; the sun lights are 1 .. S.
  if (lights ? suns >= lights : suns != 0) {
    Com_Error(ERR_DROP, "map %s: %u sun lights of %u primary lights", name, suns, lights);
  }
  const uint32_t records = comMap ? R_MapU32(comMap, COM_MAP_LIGHT_COUNT) : 0;
  if (records != lights) {
    Com_Error(ERR_DROP, "map %s: %u primary light records for %u primary lights", name, records, lights);
  }
  const uint8_t* recordData = lights ? R_MapPointer<const uint8_t>(comMap, COM_MAP_LIGHTS) : nullptr;
  R_RequireArray(recordData, lights, name, "primary lights");
  const uint8_t* volumeLists = R_MapPointer<const uint8_t>(map, MAP_LIGHT_VOLUMES);
  WorldLightTable& t = s_worldLights;
  for (uint32_t i = 0; i < lights; i++) {
    const uint8_t* record = recordData + i * GFX_WORLD_PRIMARY_LIGHT_BYTES;
    // Light 0 is the table's empty head whatever it holds.
    if (i > 0 && (record[0] < GFX_LIGHT_DIRECTIONAL || record[0] > GFX_LIGHT_OMNI)) {
      Com_Error(ERR_DROP, "map %s: primary light %u has type %u", name, i, record[0]);
    }
    R_ConvertWorldPrimaryLight(record, &t.lights[i]);
    t.states[i] = record[4];
    t.volumes[i] = nullptr;
    t.volumeCounts[i] = 0;
    if (!volumeLists) continue;
    const uint8_t* list = volumeLists + i * MAP_LIGHT_VOLUME_LIST_BYTES;
    t.volumeCounts[i] = R_MapU32(list, 0);
    t.volumes[i] = R_MapPointer<const GfxKDop>(list, 8);
    R_RequireArray(t.volumes[i], t.volumeCounts[i], name, "primary light volumes");
    for (uint32_t v = 0; v < t.volumeCounts[i]; v++) {
      R_RequireArray(t.volumes[i][v].planes, t.volumes[i][v].planeCount, name,
                     "primary light volume planes");
    }
  }
  t.world = {t.lights, lights, suns, t.states, t.volumes, t.volumeCounts, 0};
  s_world.comMap = comMap;
  // The cells learn the suns: which cells can shadow which, and which receive sun shadows.
  for (uint32_t i = 0; i < suns; i++) std::memcpy(t.sunDirs[i], t.lights[1 + i].dir, sizeof(t.sunDirs[i]));
  s_world.cells.sunLightCount = suns;
  s_world.cells.sunLightDirs = suns ? t.sunDirs : nullptr;
  R_BuildCellShadowTable(0);
  R_BuildShadowReceivingCells();
  GfxSceneWorld* scene = R_GetSceneWorld();
  scene->primaryLightCount = lights;
  scene->sunLightCount = suns;
  R_SetWorldPrimaryLightCount(lights);
  R_SetPrimaryLightWorld(lights ? &t.world : nullptr);
  const GfxSceneMapBuffers& b = s_world.buffers;
  if (std::max(b.dynModelCount, b.dynBrushCount) > R_LightRowCapacity()) {
    Com_Error(ERR_DROP,
              "map %s: light rows of %u dynamic models and %u brushes, %u words each, exceed "
              "GFX_LIGHT_ROW_POOL_WORDS (%u)",
              name, b.dynModelCount, b.dynBrushCount, R_LightRowWords(), GFX_LIGHT_ROW_POOL_WORDS);
  }
  // The shadow choices carried from frame to frame name the last map's lights.
  for (uint32_t c = 0; c < GFX_MAX_LOCAL_CLIENTS; c++) R_ResetShadowSelection(c);
  if (GfxLightGrid* grid = R_GetLightGrid()) {
    grid->primaryLights = lights ? t.lights : nullptr;
    grid->primaryLightCount = lights;
  }
}

const GfxPrimaryLightWorld* R_GetWorldPrimaryLights() { return s_worldLights.world.count ? &s_worldLights.world : nullptr; }

namespace {

float R_RecordFloat(const uint8_t* record, int word) {
  float v;
  std::memcpy(&v, record + 4 * word, sizeof(v));
  return v;
}

uint32_t R_FloatBits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof(u));
  return u;
}

}  // namespace

void R_ConvertWorldPrimaryLight(const uint8_t* record, GfxLight* out) {
  std::memset(out, 0, sizeof(*out));
  out->type = record[0];
  out->entityLists = record[1];
  out->attenuationCurve = record[2];
  out->exponent = record[3];
  out->worldBytes[0] = record[4];  // the light's lighting state
  for (int k = 0; k < 3; k++) {
    out->color[k] = R_RecordFloat(record, 2 + k);
    out->dir[k] = R_RecordFloat(record, 5 + k);
    out->up[k] = R_RecordFloat(record, 8 + k);
    out->origin[k] = R_RecordFloat(record, 11 + k);
    out->shaderVector[k] = R_RecordFloat(record, 17 + k);
  }
  // The falloff pair becomes a scale and bias; omni lights work on squared distances.
  float first = R_RecordFloat(record, 14), second = R_RecordFloat(record, 15);
  const bool omni = out->type == GFX_LIGHT_OMNI;
  if (omni) {
    first *= first;
    second *= second;
  }
  float scale = 0.0f, bias = 1.0f;
  if (second - first > 0.001f) {
    scale = 1.0f / (second - first);
    bias = -first / (second - first);
  }
  if (omni) bias = -bias;
  out->shaderWords[0] = R_FloatBits(scale);
  out->shaderWords[1] = R_FloatBits(bias);
  std::memcpy(&out->shaderWords[2], record + 4 * 16, 4);
  out->radius = R_RecordFloat(record, 20);
  out->cosOuter = R_RecordFloat(record, 21);
  out->cosInner = R_RecordFloat(record, 22);
  std::memcpy(out->worldShaderWords, record + 4 * 26, sizeof(out->worldShaderWords));
  std::memcpy(out->scales, record + 4 * 30, sizeof(out->scales));
  std::memcpy(out->worldWords, record + 4 * 32, sizeof(out->worldWords));
  out->spotShadowIndex = -1;
  const char* defName = R_MapPointer<const char>(record, COM_LIGHT_DEF_NAME);
  out->def = defName && defName[0] ? R_FindLightDef(defName) : nullptr;
}

uint32_t R_CopyWorldPrimaryLights(GfxLight* out) {
  const uint32_t count = s_worldLights.world.count;
  std::copy(s_worldLights.lights, s_worldLights.lights + count, out);
  return count;
}

uint32_t R_CopyPrimaryLights(GfxSceneDef* scene) {
  const uint32_t count = R_CopyWorldPrimaryLights(scene->primaryLights);
  std::fill(scene->primaryLights + count, scene->primaryLights + GFX_MAX_PRIMARY_LIGHTS, GfxLight{});
  return count;
}

void R_FreeWorldResources(void* world) {
  if (!world) return;
  uint8_t* draw = static_cast<uint8_t*>(world) + MAP_DRAW_DATA;
  for (const auto& object : kWorldGpuObjects) {
    R_ReleaseBufferObject(draw + object[0]);
    R_ReleaseShaderViewObject(draw + object[1]);
  }
}

void R_UnloadWorld() {
  // No frame in flight, on the render thread or in its draw jobs, may still read the world.
  if (Sys_IsMainThread()) {
    R_PauseRenderThread();
    R_FinishAllWorkerCmds();
  }
  // Also after a load the map refused half way: nothing may keep pointing into its memory.
  R_ClearWorldSpotCasterLists();
  R_UnloadWorldBrushModels();
  R_UnloadWorldSurfaces();
  if (!s_world.map) return;
  DB_WaitForZoneLoads();
  R_LightGridLogSave();
  R_DetachWorldMap();
  R_ClearLightGridCaches();
  R_GetSceneWorld()->primaryLightCount = 0;
  R_GetSceneWorld()->sunLightCount = 0;
  R_SetWorldPrimaryLightCount(0);
  R_SetPrimaryLightWorld(nullptr);
  s_worldLights.world = {};
  s_world = {};
}

const uint8_t* R_GetWorldMap() { return s_world.map; }

/*
 * Looks up a level's packed collision record in the zones and installs it for the physics.
 * Phys_SetWorldmap copies the shape, mesh and water tables into s_worldmap, fills one model record
 * that points into those copies and passes its address on; the getters then read the same copies.
 * The model table itself is not copied, so that record still points into the map's own memory.
 * Pointers from the getters last only until the next install, which resizes or clears the vectors.
 */
#include "physics/phys_worldmap.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/files/fs.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"

namespace {

struct WorldmapGlobals {
  PhysCollisionModels models;
  // The zone packs the shape and mesh records at 4 bytes: the physics reads aligned copies.
  std::vector<wqPolytopeData> shapes;
  std::vector<wqTreeMeshDesc> meshes;
  struct alignas(8) WaterRecord {
    uint8_t bytes[32];
  };
  std::vector<WaterRecord> water;
  char name[64];
};

// Copies bytewise, so the source needs no alignment. A null table or a zero count empties the
// vector and gives null; the counts handed on therefore come from the vector, where a null table
// with a count of 5 reads as 0.
template <typename T>
const T* AlignedCopy(const T* packed, uint32_t count, std::vector<T>* out) {
  out->resize(packed ? count : 0);
  if (out->empty()) return nullptr;
  std::memcpy(static_cast<void*>(out->data()), packed, sizeof(T) * out->size());
  return out->data();
}
WorldmapGlobals s_worldmap;

}  // namespace

const PhysWorldmap* Phys_FindWorldmap(const char* mapName) {
  char path[256];
  FS_BuildMapPath(path, sizeof(path), mapName);
  if (!DB_XAssetExists(ASSET_TYPE_PHYS_WORLDMAP, path) || DB_IsXAssetDefault(ASSET_TYPE_PHYS_WORLDMAP, path)) {
    return nullptr;
  }
  return static_cast<const PhysWorldmap*>(DB_FindXAssetHeader(ASSET_TYPE_PHYS_WORLDMAP, path, 0));
}

void Phys_SetWorldmap(const PhysWorldmap* packed) {
  PhysWorldmap header = {};
  if (packed) std::memcpy(static_cast<void*>(&header), packed, sizeof(header));
  const PhysWorldmap* map = packed ? &header : nullptr;
  s_worldmap.name[0] = 0;
  if (!map || !map->models || !map->modelCount) {
    // The physics lets go of the old tables before they are emptied.
    Phys_SetCollisionModels(nullptr);
    s_worldmap.shapes.clear();
    s_worldmap.meshes.clear();
    s_worldmap.water.clear();
    return;
  }
  if (map->name) snprintf(s_worldmap.name, sizeof(s_worldmap.name), "%s", map->name);
  AlignedCopy(static_cast<const WorldmapGlobals::WaterRecord*>(map->waterVolumes), map->waterVolumeCount,
              &s_worldmap.water);
  const wqPolytopeData* shapes = AlignedCopy(map->shapes, map->shapeCount, &s_worldmap.shapes);
  const wqTreeMeshDesc* meshes = AlignedCopy(map->meshes, map->meshCount, &s_worldmap.meshes);
  // The shape and mesh ranges of each model are checked against these counts where they are read.
  s_worldmap.models = {map->modelCount, map->models, static_cast<uint32_t>(s_worldmap.shapes.size()), shapes,
                       static_cast<uint32_t>(s_worldmap.meshes.size()), meshes};
  Phys_SetCollisionModels(&s_worldmap.models);
}

const char* Phys_GetWorldmapName() { return s_worldmap.name; }

const void* Phys_GetWorldmapWaterVolumes(uint32_t* count) {
  *count = static_cast<uint32_t>(s_worldmap.water.size());
  return s_worldmap.water.empty() ? nullptr : s_worldmap.water.data();
}

const wqPolytopeData* Phys_GetWorldmapShape(uint32_t index) {
  return index < s_worldmap.shapes.size() ? &s_worldmap.shapes[index] : nullptr;
}

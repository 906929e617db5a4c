#include "physics/phys_worldmap.h"

#include "core/files/fs.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"

namespace {

struct WorldmapGlobals {
  PhysCollisionModels models;
};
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

void Phys_SetWorldmap(const PhysWorldmap* map) {
  if (!map || !map->models || !map->modelCount) {
    Phys_SetCollisionModels(nullptr);
    return;
  }
  // The shape and mesh ranges of each model are checked against these counts where they are read.
  s_worldmap.models = {map->modelCount, map->models, map->shapes ? map->shapeCount : 0, map->shapes,
                       map->meshes ? map->meshCount : 0, map->meshes};
  Phys_SetCollisionModels(&s_worldmap.models);
}

#pragma once
// The level's physics world map ("phys_worldmap", one per map): the map's physics collision
// models with the convex shapes and triangle meshes they are made of, and its water volumes.
// The physics worlds made while it is installed carry collision model 0, the map geometry,
// on their static body.

#include <cstddef>
#include <cstdint>

#include "physics/phys_preset.h"

// As the zone loader fills it (56 bytes).
struct PhysWorldmap {
  const char* name;
  const PhysCollisionModel* models;
  const wqPolytopeData* shapes;
  const wqTreeMeshDesc* meshes;
  const void* waterVolumes;  // 32-byte records, placed by the client game
  uint32_t modelCount;
  uint32_t shapeCount;
  uint32_t meshCount;
  uint32_t waterVolumeCount;
};
static_assert(sizeof(PhysWorldmap) == 56 && offsetof(PhysWorldmap, models) == 8 &&
              offsetof(PhysWorldmap, shapes) == 16 && offsetof(PhysWorldmap, meshes) == 24 &&
              offsetof(PhysWorldmap, waterVolumes) == 32 && offsetof(PhysWorldmap, modelCount) == 40 &&
              offsetof(PhysWorldmap, shapeCount) == 44 && offsetof(PhysWorldmap, meshCount) == 48 &&
              offsetof(PhysWorldmap, waterVolumeCount) == 52);

// The physics world map of the map (a bare name or a path) in the loaded zones; null when none.
const PhysWorldmap* Phys_FindWorldmap(const char* mapName);
// Installs the map's collision models for the worlds made from now on (null: none). The zone
// that holds the map stays loaded while they are installed.
void Phys_SetWorldmap(const PhysWorldmap* map);
// The installed map's name (empty when none), its water volume records (32 bytes each, aligned
// copies) and one of its convex shapes by index (null past the table).
const char* Phys_GetWorldmapName();
const void* Phys_GetWorldmapWaterVolumes(uint32_t* count);
const wqPolytopeData* Phys_GetWorldmapShape(uint32_t index);

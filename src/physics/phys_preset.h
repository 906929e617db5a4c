#pragma once
// The stored records the physics glue reads: physics presets ("physpreset"), the physics
// collision list of a model ("phys_collmap") and the map's physics collision models.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_polytope_data.h"
#include "physics/kestrel/wq_tree_mesh.h"

// Zones store convex shapes and triangle meshes as the library's own records.
static_assert(sizeof(wqPolytopeData) == 112 && offsetof(wqPolytopeData, tag) == 104 &&
              offsetof(wqPolytopeData, number) == 108);
static_assert(sizeof(wqTreeMeshDesc) == 80 && offsetof(wqTreeMeshDesc, tag) == 76);

// How loud and how high a contact of a preset sounds between its two speeds; a curve of 0 is
// linear, 1 quadratic, anything else a constant 1.
struct PhysCollisionSoundValues {
  float minSpeed;
  float maxSpeed;
  float minVolume;
  float maxVolume;
  float minPitch;
  float maxPitch;
  int32_t volumeCurve;
  int32_t pitchCurve;
};
static_assert(sizeof(PhysCollisionSoundValues) == 32);

struct PhysPreset {
  const char* name;
  uint32_t impactSoundClass;  // PHYS_NO_IMPACT_SOUND none
  float mass;
  float restitution;
  float friction;
  float pushStrength;
  float explosionPushScale;
  uint32_t contentsMask;
  uint32_t unused36;
  const char* secondName;
  PhysCollisionSoundValues collisionSound;
  uint8_t unused80[16];
};
static_assert(sizeof(PhysPreset) == 96 && offsetof(PhysPreset, impactSoundClass) == 8 &&
              offsetof(PhysPreset, contentsMask) == 32 && offsetof(PhysPreset, secondName) == 40 &&
              offsetof(PhysPreset, collisionSound) == 48);

// A model's physics collision list: ready convex shapes, a reference point and a box.
struct PhysCollmap {
  const char* name;
  uint32_t shapeCount;
  const wqPolytopeData* const* shapes;
  float referencePoint[3];
  float boxCentre[3];
  float boxHalfExtents[3];
  uint8_t unused60[28];
};
static_assert(sizeof(PhysCollmap) == 88 && offsetof(PhysCollmap, shapes) == 16 &&
              offsetof(PhysCollmap, referencePoint) == 24);

// One physics collision model of the map; model 0 is the map geometry.
struct PhysCollisionModel {
  int32_t firstShape;
  uint16_t shapeCount;
  int16_t meshIndex;  // -1 none
};
static_assert(sizeof(PhysCollisionModel) == 8);

// The loaded map's physics collision data. A convex shape's tag is its contents and its number
// its glass piece + 1; a mesh's tag is its contents.
struct PhysCollisionModels {
  uint32_t modelCount;
  const PhysCollisionModel* models;
  uint32_t shapeCount;
  const wqPolytopeData* shapes;
  uint32_t meshCount;
  const wqTreeMeshDesc* meshes;
};

// The map's collision models (null when the map has none); the caller keeps them alive while
// physics worlds use them. A mesh whose node, vertex or triangle indices lead outside its
// arrays (its first count is its node count, its second its vertex count) is a drop error, and
// no models are set.
void Phys_SetCollisionModels(const PhysCollisionModels* models);
const PhysCollisionModels* Phys_GetCollisionModels();

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(wqPolytopeData, vertices) == 0 && offsetof(wqPolytopeData, planes) == 8 &&
              offsetof(wqPolytopeData, faceMaterials) == 16 && offsetof(wqPolytopeData, vertexMaterials) == 24 &&
              offsetof(wqPolytopeData, halfEdges) == 32 && offsetof(wqPolytopeData, faceFirstEdges) == 40 &&
              offsetof(wqPolytopeData, vertexCount) == 60 && offsetof(wqPolytopeData, faceCount) == 64 &&
              offsetof(wqPolytopeData, halfEdgeCount) == 68);
static_assert(offsetof(wqTreeMeshDesc, nodes) == 0 && offsetof(wqTreeMeshDesc, vertices) == 8 &&
              offsetof(wqTreeMeshDesc, triangles) == 16 && offsetof(wqTreeMeshDesc, firstCount) == 60 &&
              offsetof(wqTreeMeshDesc, secondCount) == 64 && offsetof(wqTreeMeshDesc, triangleCount) == 68);
static_assert(offsetof(PhysCollmap, name) == 0 && offsetof(PhysCollmap, shapeCount) == 8);
static_assert(offsetof(PhysPreset, name) == 0);

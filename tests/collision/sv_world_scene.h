#pragma once
// A server world for the area-tree, link and world-query tests and the trace benchmark: a
// floor 4096 wide and 8192 deep (so the tree splits y first), the game entity array of the
// server, and entities built in code over it.

#include <cstdint>

#include "cm_builder.h"
#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "game/g_records.h"

constexpr uint32_t kSvPlayerContents = 0x2000000;
constexpr uint32_t kSvSolid = 1;
const Bounds kSvPlayerBox = {{0, 0, 35}, {15, 15, 35}};

// The floor (whose extent is the world's) and the extra world brushes a test added; then installs
// the map, clears the entities and resets the area tree. The door model is 16 x 64 x 96 standing
// on its origin.
class SvWorld {
 public:
  // Leaves no entities behind for the tests that follow.
  ~SvWorld();
  void Build(float halfX = 2048.0f, float halfY = 4096.0f, float centreX = 0.0f,
             float centreY = 0.0f);
  CmMapBuilder builder;
  uint32_t doorModel = 0;
};

GameEntity* SvEntities();
// A cleared entity of that number.
GameEntity* SvSpawn(int number);
// A player capsule standing at the point, linked.
GameEntity* SvPlayer(int number, float x, float y, float z);
// A brush-model entity of the door model, linked.
GameEntity* SvDoor(int number, uint32_t model, float x, float y, float z, float yaw = 0.0f);

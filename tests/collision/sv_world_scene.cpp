/*
 * Builds the floor map and the entities that the server tests stand on it, using one static entity
 * array that g_sv points to while an SvWorld is built. Build comes first, since the spawn helpers
 * need the installed map and the cleared array. The destructor detaches the array again.
 */
#include "sv_world_scene.h"

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "game/g_level.h"
#include "server/server.h"
#include "sv_world_doubles.h"

namespace {
GameEntity s_entities[MAX_GENTITIES];
}

void SvWorld::Build(float halfX, float halfY, float centreX, float centreY) {
  // The floor is 16 thick with its top at z 0, so an entity placed at z 0 stands on it.
  builder.AddBox(centreX - halfX, centreY - halfY, -16, centreX + halfX, centreY + halfY, 0);
  CmBrushDesc door{};
  door.mins[0] = -8;
  door.mins[1] = -32;
  door.mins[2] = 0;
  door.maxs[0] = 8;
  door.maxs[1] = 32;
  door.maxs[2] = 96;
  doorModel = builder.AddInlineModel({door});
  CmInitOnce();
  CollisionMap* map = builder.Build();
  // The world model's bounds are the floor's (the builder's own are a fixed cube).
  builder.inlineModels[0].bounds = {{centreX, centreY, 0.0f}, {halfX, halfY, 4096.0f}};
  uint32_t checksum = 0;
  CM_InstallMap(map, &checksum);
  SvResetDoubles();
  memset(s_entities, 0, sizeof(s_entities));
  g_sv.gentities = s_entities;
  g_sv.numEntities = MAX_GENTITIES;
  *G_LevelTime() = GameLevelTime{};
  // Comes after the map is installed, because the tree divides the extent of the world model.
  CM_InitAreaTree();
}

SvWorld::~SvWorld() {
  g_sv.gentities = nullptr;
  g_sv.numEntities = 0;
  CM_InitAreaTree();
}

GameEntity* SvEntities() { return s_entities; }

// The entity is left unlinked, so the caller can fill in its fields before SV_LinkEntity.
GameEntity* SvSpawn(int number) {
  GameEntity* e = &s_entities[number];
  *e = GameEntity{};
  e->s.number = static_cast<uint16_t>(number);
  e->inUse = 1;
  return e;
}

GameEntity* SvPlayer(int number, float x, float y, float z) {
  GameEntity* e = SvSpawn(number);
  e->s.eType = ET_PLAYER;
  e->box = kSvPlayerBox;
  e->contents = kSvPlayerContents;
  e->currentOrigin[0] = x;
  e->currentOrigin[1] = y;
  e->currentOrigin[2] = z;
  SV_LinkEntity(e);
  return e;
}

GameEntity* SvDoor(int number, uint32_t model, float x, float y, float z, float yaw) {
  GameEntity* e = SvSpawn(number);
  e->s.eType = ET_SCRIPTMOVER;
  e->shapeKind = SV_SHAPE_BRUSH_MODEL;
  e->modelIndex = static_cast<uint16_t>(model);
  // Box and contents come from the installed map, so the model must have been added before Build.
  CM_GetInlineModelBounds(model, &e->box);
  e->contents = CM_GetInlineModelContents(model);
  e->currentOrigin[0] = x;
  e->currentOrigin[1] = y;
  e->currentOrigin[2] = z;
  e->currentAngles[1] = yaw;
  SV_LinkEntity(e);
  return e;
}

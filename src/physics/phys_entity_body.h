#pragma once
// The kinematic bodies a physics world keeps for game entities, one slot per entity number:
// created and moved when the entity is linked, rebuilt only when its shape key changes, removed
// when it is unlinked.

#include <cstdint>

#include "physics/phys_world.h"

struct XModel;

enum PhysEntityBodyKind : uint32_t {
  PHYS_ENTITY_BODY_NONE = 0,  // a body without a shape of its own
  PHYS_ENTITY_BODY_COLLISION_MODEL = 1,
  PHYS_ENTITY_BODY_MODEL_INDEX = 2,
  PHYS_ENTITY_BODY_MODEL = 3,
  PHYS_ENTITY_BODY_CAPSULE = 4,
};

constexpr float PHYS_PLAYER_CAPSULE_RADIUS = 15.0f;
constexpr float PHYS_PLAYER_CAPSULE_MIN_HALF_LENGTH = 0.001f;

// The centre height of a player's capsule by stance: 15 for stance 1, 25 for 2, 35 otherwise.
float Phys_PlayerCapsuleCentre(int stance);
// A character's capsule stance by its entity flags: prone (0x8) 1, crouched (0x4) 2, else 0.
inline int Phys_CapsuleStanceFromFlags(uint32_t eFlags) { return (eFlags & 0x8) ? 1 : (eFlags & 0x4) ? 2 : 0; }

void Phys_SetEntityBodyCollisionModel(int world, int entityNum, const float* position, const float* rotation,
                                      const float* velocity, const float* angularVelocity, int modelIndex,
                                      uint32_t mask, uint32_t category, uint32_t group);
void Phys_SetEntityBodyModelIndex(int world, int entityNum, const float* position, const float* rotation,
                                  const float* velocity, const float* angularVelocity, int modelIndex,
                                  uint32_t mask, uint32_t category, uint32_t group);
void Phys_SetEntityBodyModel(int world, int entityNum, const float* position, const float* rotation,
                             const float* velocity, const float* angularVelocity, const XModel* model,
                             uint32_t mask, uint32_t category, uint32_t group);
void Phys_SetEntityBodyCapsule(int world, int entityNum, const float* position, const float* velocity,
                               int stance, uint32_t mask, uint32_t category, uint32_t group);
void Phys_RemoveEntityBody(int world, int entityNum);
// The same in every client world (0 to PHYS_CLIENT_WORLD_COUNT - 1), visiting only the worlds
// where the entity was given a body.
void Phys_RemoveEntityBodyFromClientWorlds(int entityNum);
void Phys_RemoveAllEntityBodies(int world);
// For the physics archive: the slot's existing body gets the shape of kind 1 or 2 with shape
// creation and contents deferred.
void Phys_SetEntityBodyArchivedShape(int world, int entityNum, uint32_t kind, uint16_t shapeKey);

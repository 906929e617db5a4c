/*
 * Keeps one body per game entity in a physics world. The four public setters pack a shape request
 * for Phys_SetEntityBody, which creates or moves the slot's body, wakes it, sets its velocities
 * and rebuilds its fixtures only when the kind or key differs from what the slot remembers.
 * Removal empties the slot once the body is really gone. A set of client worlds per entity is kept
 * beside the slots, so that clearing an entity need not look into each world.
 */
#include "physics/phys_entity_body.h"

#include <algorithm>
#include <cstdint>

#include "physics/kestrel/wq_body.h"
#include "physics/phys_body.h"

namespace {

// The shape a slot is asked for.
struct PhysEntityShape {
  uint32_t kind;
  // Compared with the slot's stored key to decide on a rebuild: the low 16 bits of a model index,
  // a model's address or a stance, depending on the kind.
  uint64_t key;
  int modelIndex;
  const XModel* model;
  int stance;
};

// By entity number, the client worlds whose slot may hold a body (a bit stays set at most until
// the slot is next emptied here): clearing an entity from every client world visits only these.
static_assert(PHYS_CLIENT_WORLD_COUNT <= 64);
uint64_t s_clientBodyWorlds[PHYS_ENTITY_BODY_SLOTS];

PhysEntityBodySlot* Phys_EntitySlot(int world, int entityNum) {
  if (entityNum < 0 || entityNum >= PHYS_ENTITY_BODY_SLOTS) return nullptr;
  return &Phys_GetEntityBodySlots(world)->slots[entityNum];
}

// Linking passes defer as false, the archive path as true. A kind outside the four cases leaves
// the body's fixtures as they are.
void Phys_BuildEntityShape(int world, wqBodyHandle body, const PhysEntityShape& shape, bool defer) {
  switch (shape.kind) {
    case PHYS_ENTITY_BODY_COLLISION_MODEL:
      Phys_ObjSetCollisionModel(world, body, shape.modelIndex, false, defer);
      break;
    case PHYS_ENTITY_BODY_MODEL_INDEX:
      Phys_ObjSetShapeFromModelIndex(shape.modelIndex, world, body, 1.0f, defer);
      break;
    case PHYS_ENTITY_BODY_MODEL:
      Phys_ObjSetShapeFromXModel(shape.model, world, body, defer);
      break;
    case PHYS_ENTITY_BODY_CAPSULE: {
      // With the radius of 15, stance 0 gives centre 35 and half length 35 - 15 = 20, stance 2
      // gives 25 and 10, and stance 1 gives 15 and 0, which the minimum raises to 0.001.
      const float c = Phys_PlayerCapsuleCentre(shape.stance);
      const float centre[3] = {0.0f, 0.0f, c};
      // The capsule is added to what the body already has, so the old fixtures go first or both
      // shapes would stand together.
      Phys_ObjRemoveFixtures(world, body);
      Phys_ObjAddCapsule(world, body, 2, PHYS_PLAYER_CAPSULE_RADIUS,
                         std::max(PHYS_PLAYER_CAPSULE_MIN_HALF_LENGTH, c - PHYS_PLAYER_CAPSULE_RADIUS), centre, defer);
      break;
    }
    default: break;
  }
}

void Phys_SetEntityBody(int world, int entityNum, const float* position, const float* rotation, const float* velocity,
                        const float* angularVelocity, const PhysEntityShape& shape, uint32_t mask,
                        uint32_t category, uint32_t group) {
  PhysEntityBodySlot* slot = Phys_EntitySlot(world, entityNum);
  if (!slot) return;
  if (!Phys_IsNullBody(slot->body)) {
    Phys_ObjSetTransform(world, slot->body, position, rotation);
  } else {
    slot->body = Phys_ObjCreate(world, position, rotation, velocity, nullptr, group);
    // Kind none matches none of the setters' requests, so the comparison below is certain to build
    // the first shape.
    slot->kind = PHYS_ENTITY_BODY_NONE;
    slot->shapeKey = 0;
    if (world >= 0 && world < PHYS_CLIENT_WORLD_COUNT) s_clientBodyWorlds[entityNum] |= uint64_t{1} << world;
  }
  // Waking clears the velocities: it comes before them.
  Phys_ObjSetAsleep(world, slot->body, false);
  Phys_ObjSetLinearVelocity(world, slot->body, velocity);
  Phys_ObjSetAngularVelocity(world, slot->body, angularVelocity);
  // A failed creation stops here, as does an unchanged shape, so mask and category are applied
  // only along with a new shape. Both kind and key count: model index 2 and capsule stance 2 share
  // the key 2.
  if (Phys_IsNullBody(slot->body) || (slot->kind == shape.kind && slot->shapeKey == shape.key)) return;
  slot->kind = shape.kind;
  slot->shapeKey = shape.key;
  if (PhysBodyUserData* data = Phys_ObjGetUserData(slot->body)) {
    data->group = group;
    data->contentsMask = mask;
  }
  Phys_BuildEntityShape(world, slot->body, shape, false);
  Phys_ObjSetContents(world, slot->body, mask, category, false);
}

}  // namespace

float Phys_PlayerCapsuleCentre(int stance) {
  if (stance == 1) return 15.0f;
  if (stance == 2) return 25.0f;
  return 35.0f;
}

void Phys_SetEntityBodyCollisionModel(int world, int entityNum, const float* position, const float* rotation,
                                      const float* velocity, const float* angularVelocity, int modelIndex,
                                      uint32_t mask, uint32_t category, uint32_t group) {
  // The key is cut to 16 bits as the archive's keys are, so a body restored with the same kind and
  // model index is not rebuilt at its next link.
  const PhysEntityShape shape = {PHYS_ENTITY_BODY_COLLISION_MODEL, static_cast<uint16_t>(modelIndex), modelIndex,
                                 nullptr, 0};
  Phys_SetEntityBody(world, entityNum, position, rotation, velocity, angularVelocity, shape, mask, category, group);
}

void Phys_SetEntityBodyModelIndex(int world, int entityNum, const float* position, const float* rotation,
                                  const float* velocity, const float* angularVelocity, int modelIndex,
                                  uint32_t mask, uint32_t category, uint32_t group) {
  const PhysEntityShape shape = {PHYS_ENTITY_BODY_MODEL_INDEX, static_cast<uint16_t>(modelIndex), modelIndex,
                                 nullptr, 0};
  Phys_SetEntityBody(world, entityNum, position, rotation, velocity, angularVelocity, shape, mask, category, group);
}

void Phys_SetEntityBodyModel(int world, int entityNum, const float* position, const float* rotation,
                             const float* velocity, const float* angularVelocity, const XModel* model,
                             uint32_t mask, uint32_t category, uint32_t group) {
  const PhysEntityShape shape = {PHYS_ENTITY_BODY_MODEL, reinterpret_cast<uintptr_t>(model), 0, model, 0};
  Phys_SetEntityBody(world, entityNum, position, rotation, velocity, angularVelocity, shape, mask, category, group);
}

void Phys_SetEntityBodyCapsule(int world, int entityNum, const float* position, const float* velocity,
                               int stance, uint32_t mask, uint32_t category, uint32_t group) {
  // A capsule takes no rotation or spin from its caller: each link sets it upright again, and only
  // a change of stance, which is its key, rebuilds it.
  static const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  static const float still[3] = {0.0f, 0.0f, 0.0f};
  const PhysEntityShape shape = {PHYS_ENTITY_BODY_CAPSULE, static_cast<uint64_t>(static_cast<uint32_t>(stance)), 0,
                                 nullptr, stance};
  Phys_SetEntityBody(world, entityNum, position, identity, velocity, still, shape, mask, category, group);
}

void Phys_RemoveEntityBody(int world, int entityNum) {
  PhysEntityBodySlot* slot = Phys_EntitySlot(world, entityNum);
  if (!slot) return;
  // The client game clears an entity from all its worlds, and it has a body in few of them.
  if (Phys_IsNullBody(slot->body)) {
    if (slot->kind != PHYS_ENTITY_BODY_NONE || slot->shapeKey != 0) *slot = {};
    return;
  }
  Phys_ObjDestroy(world, slot->body);
  // Refused while the world steps: the slot keeps the body it still has.
  if (Phys_ObjGetUserData(slot->body)) return;
  *slot = {};
  // The bit falls only after the slot is emptied, so a refused removal is tried again by the next
  // clearing of the entity.
  if (world >= 0 && world < PHYS_CLIENT_WORLD_COUNT) s_clientBodyWorlds[entityNum] &= ~(uint64_t{1} << world);
}

void Phys_RemoveEntityBodyFromClientWorlds(int entityNum) {
  if (entityNum < 0 || entityNum >= PHYS_ENTITY_BODY_SLOTS) return;
  // Walks a copy of the set, since a removal may change the original. Each round drops the lowest
  // set bit: worlds 1 and 3 give binary 1010, then 1000, then 0.
  for (uint64_t worlds = s_clientBodyWorlds[entityNum]; worlds; worlds &= worlds - 1) {
    Phys_RemoveEntityBody(__builtin_ctzll(worlds), entityNum);
  }
}

void Phys_RemoveAllEntityBodies(int world) {
  for (int n = 0; n < PHYS_ENTITY_BODY_SLOTS; n++) Phys_RemoveEntityBody(world, n);
}

void Phys_SetEntityBodyArchivedShape(int world, int entityNum, uint32_t kind, uint16_t shapeKey) {
  PhysEntityBodySlot* slot = Phys_EntitySlot(world, entityNum);
  if (!slot || Phys_IsNullBody(slot->body)) return;
  // In these two kinds the 16-bit key is the model index itself, so the shape can be rebuilt from
  // it; a model's address does not fit such a key.
  if (kind != PHYS_ENTITY_BODY_COLLISION_MODEL && kind != PHYS_ENTITY_BODY_MODEL_INDEX) return;
  slot->kind = kind;
  slot->shapeKey = shapeKey;
  const PhysEntityShape shape = {kind, shapeKey, shapeKey, nullptr, 0};
  Phys_BuildEntityShape(world, slot->body, shape, true);
  Phys_ObjSetContents(world, slot->body, 0xFFFFFFFFu, 0xFFFFFFFFu, true);
}

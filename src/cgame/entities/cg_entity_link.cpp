/*
 * Keeps the collision side of client entities: a cube in each local client's link tree and
 * kinematic bodies in the client physics worlds. CG_LinkEntity picks the shape, updates the bodies
 * and links the cube; an entity left without a shape is unlinked instead. The cubes are also
 * stored here, so that traces can read the bounds last used. Body velocities come from evaluating
 * the entity's trajectory at the times of the current and next snapshots.
 */
#include "cgame/entities/cg_entity_link.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_trace.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "physics/phys_entity_body.h"
#include "physics/ragdoll.h"

namespace {

constexpr uint32_t CG_TR_LINEAR_STOP = 11;
constexpr uint32_t CG_CONTENTS_CHARACTER_NO_BOX = 0x2004000;
// The worlds that receive kinematic bodies here; world 2 has extra conditions in
// CG_UpdateEntityPhysicsBodies.
const int kClientWorlds[3] = {0, 1, 2};

// Type 11 is left out on purpose of the range: it is CG_TR_LINEAR_STOP, and its entities keep
// their kinematic bodies.
bool PhysicsDriven(uint32_t trType) { return trType == 9 || trType == 10 || (trType >= 12 && trType <= 14); }

// Depends on the order of the entity types: whatever lies between ET_TURRET and ET_VEHICLE counts
// as a model type, including a type added there later.
bool IsModelType(uint8_t eType) { return eType == ET_SCRIPTMOVER || (eType >= ET_TURRET && eType <= ET_VEHICLE); }

uint32_t PackedBox(const EntityState& es) { return static_cast<uint32_t>(es.esMember13) & CG_PACKED_BOX_BRUSH; }

// The bounds each entity was last linked with (a cube around its origin), for the traces.
Bounds s_linkBounds[CG_MAX_LOCAL_CLIENTS][CG_ENTITY_TREE_ENTITIES];

void LinkCube(int localClient, int entityNum, const float* centre, float r) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  Bounds& box = s_linkBounds[localClient][entityNum];
  // The half size is the same on each axis, so the cube covers the entity at any rotation and a
  // turn alone needs no relink.
  box = {{centre[0], centre[1], centre[2]}, {r, r, r}};
  CG_LinkEntityToTree(localClient, entityNum, &box);
}

static_assert(CG_PHYSICS_WORLDS == PHYS_CLIENT_WORLD_COUNT);
void RemoveAllBodies(int entityNum) { Phys_RemoveEntityBodyFromClientWorlds(entityNum); }

// Distance from the entity's origin to the farthest corner, not from the box's centre. Centre (0,
// 0, 2) with half sizes (3, 4, 10) reaches (3, 4, 12), which gives 13.
float BoxRadius(const Bounds& b) {
  float reach[3];
  for (int i = 0; i < 3; i++) reach[i] = std::fabs(b.centre[i]) + b.half[i];
  return std::sqrt(reach[0] * reach[0] + reach[1] * reach[1] + reach[2] * reach[2]);
}

// d / 360 minus its nearest integer, times 360.
float WrapDegrees(float d) {
  // The result lies from -180 up to, but not including, 180: 350 becomes -10, and 180 becomes
  // -180.
  const float turns = d / 360.0f;
  return (turns - std::floor(turns + 0.5f)) * 360.0f;
}

enum class BodyShape { kNone, kCharacter, kModel, kBrush };

}  // namespace

// The word the server links a brush entity's inline model into (the one its drawing reads);
// word 9 is its event parameter.
uint32_t CG_EntityBrushModel(const EntityState& es) { return CG_EntityBrushOrLightIndex(&es); }

// Players give null even when they have an instance, since they collide by their box and not by
// their model.
DObj* CG_EntityModelInstance(int localClient, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent || !IsModelType(cent->currentState.eType)) return nullptr;
  return Com_GetClientDObj(entityNum);
}

bool CG_GetEntityShape(int localClient, int entityNum, Bounds* out) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return false;
  const uint32_t packed = PackedBox(cent->currentState);
  if (packed == 0) return false;
  // The brush value has to be tested before the bytes are decoded, because as a box it would give
  // a meaningless size.
  if (packed == CG_PACKED_BOX_BRUSH) {
    const uint32_t model = CG_EntityBrushModel(cent->currentState);
    if (!CM_IsValidInlineModel(model)) return false;
    CM_GetInlineModelBounds(model, out);
    return true;
  }
  // The low byte is the width, the next the reach down and the third the reach up. For bytes 16, 2
  // and 105, b is 0 and t is 72, so the box has its centre at z 36 with half sizes 15, 15 and 36.
  const float x = static_cast<float>(packed & 0xFF);
  const float zd = static_cast<float>((packed >> 8) & 0xFF);
  const float zu = static_cast<float>((packed >> 16) & 0xFF);
  const float t = zu - 33.0f, b = 2.0f - zd;
  *out = {{0.0f, 0.0f, (b + t) * 0.5f}, {x - 1.0f, x - 1.0f, (t - b) * 0.5f}};
  return true;
}

bool CG_EntityHasCollision(int localClient, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return false;
  return PackedBox(cent->currentState) != 0 || CG_EntityModelInstance(localClient, entityNum) != nullptr;
}

bool CG_IsEntityLinked(int localClient, int entityNum) {
  const EntityTreeLink* link = CG_GetEntityLink(localClient, entityNum);
  // Node 0 means the entity is not in the tree.
  return link && link->node != 0;
}

const Bounds* CG_GetEntityLinkBounds(int localClient, int entityNum) {
  // The stored cube is not cleared by an unlink, so this test keeps an old one from being
  // returned.
  if (!CG_IsEntityLinked(localClient, entityNum)) return nullptr;
  return &s_linkBounds[localClient][entityNum];
}

void CG_UnlinkEntity(int localClient, int entityNum) {
  if (entityNum < 0 || entityNum >= CG_ENTITY_TREE_ENTITIES) return;
  // The bodies go by entity number from the client worlds, while the tree link below is removed
  // for this local client alone.
  RemoveAllBodies(entityNum);
  CG_UnlinkEntityFromTree(localClient, entityNum);
}

void CG_LinkEntity(int localClient, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return;
  Bounds shape;
  // A model instance wins over a packed box when an entity has both. The final branch also clears
  // the link of an entity that has lost its shape.
  if (const DObj* obj = CG_EntityModelInstance(localClient, entityNum)) {
    CG_UpdateEntityPhysicsBodies(localClient, entityNum);
    LinkCube(localClient, entityNum, cent->lerpOrigin, DObj_GetRadius(obj));
  } else if (CG_GetEntityShape(localClient, entityNum, &shape)) {
    CG_UpdateEntityPhysicsBodies(localClient, entityNum);
    LinkCube(localClient, entityNum, cent->lerpOrigin, BoxRadius(shape));
  } else {
    CG_UnlinkEntity(localClient, entityNum);
  }
}

void CG_CalcEntityVelocity(int localClient, const ClientEntity* cent, float* linear, float* angular) {
  // Zeroed first, so that each early return below leaves valid velocities of zero.
  for (int i = 0; i < 3; i++) linear[i] = angular[i] = 0.0f;
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  if (!cg || !cg->currentSnapshot || !cg->nextSnapshot) return;
  const int32_t t0 = cg->currentSnapshot->serverTime, t1 = cg->nextSnapshot->serverTime;
  if (t0 == t1) return;
  const EntityState& es = cent->currentState;
  // An entity that stopped moving on its own law jumps: no speed carries over.
  if (cent->prevState.pos.trType == CG_TR_LINEAR_STOP && es.pos.trType != CG_TR_LINEAR_STOP) return;
  const DObj* obj = Com_GetClientDObj(es.number);
  float p0[3], a0[3], p1[3], a1[3];
  // Both positions come from the same state evaluated at two times, so the speed is that of its
  // present trajectory and not the gap between two received states.
  BG_EvaluateEntityPosAndAngles(&es, obj, t0, p0, a0);
  BG_EvaluateEntityPosAndAngles(&es, obj, t1, p1, a1);
  // Milliseconds to seconds: for snapshots 50 ms apart the scale is 20, so 8 units of movement
  // give 160 units per second. Subtracting as unsigned keeps a wrapped clock well defined.
  const float scale = 1000.0f / static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(t1) - static_cast<uint32_t>(t0)));
  float rates[3];
  for (int i = 0; i < 3; i++) {
    linear[i] = (p1[i] - p0[i]) * scale;
    // Takes the short way round: from 350 to 10 degrees is a turn of +20, not -340.
    rates[i] = WrapDegrees(a1[i] - a0[i]) * scale;
  }
  Math_AngleRatesToAngularVelocity(rates, cent->lerpAngles, angular);
}

// Chooses one shape, works out its contents, then sets or removes the body in each world. Entities
// moved by physics itself, or without a shape, lose their bodies.
void CG_UpdateEntityPhysicsBodies(int localClient, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return;
  const EntityState& es = cent->currentState;
  if (PhysicsDriven(es.pos.trType)) {
    RemoveAllBodies(entityNum);
    return;
  }
  const uint32_t packed = PackedBox(es);
  BodyShape shape = BodyShape::kNone;
  const XModel* model = nullptr;
  if (es.eType == ET_PLAYER || es.eType == ET_AGENT) {
    shape = BodyShape::kCharacter;
  } else if (es.eType == ET_SCRIPTMOVER || es.eType == ET_VEHICLE) {
    const DObj* obj = Com_GetClientDObj(entityNum);
    model = obj ? DObj_GetModel(obj, 0) : nullptr;
    // A vehicle with a model gets a model body even without a collision map. A script mover needs
    // the map, or else falls through to its inline brush model.
    if (model && (es.eType == ET_VEHICLE || XModel_GetPhysCollmap(model))) {
      shape = BodyShape::kModel;
    } else if (packed == CG_PACKED_BOX_BRUSH && CM_IsValidInlineModel(CG_EntityBrushModel(es))) {
      shape = BodyShape::kBrush;
    }
  }
  if (shape == BodyShape::kNone) {
    RemoveAllBodies(entityNum);
    return;
  }
  float rotation[4], linear[3], angular[3];
  Math_AnglesToUnitQuat(cent->lerpAngles, rotation);
  CG_CalcEntityVelocity(localClient, cent, linear, angular);
  uint32_t contents;
  if (shape == BodyShape::kCharacter) {
    contents = packed == 0 ? CG_CONTENTS_CHARACTER_NO_BOX
               : packed == CG_PACKED_BOX_BRUSH ? CM_GetInlineModelContents(CG_EntityBrushModel(es))
                                               : CG_CONTENTS_CHARACTER;
  } else if (shape == BodyShape::kModel) {
    contents = CG_EntityTraceContents(localClient, entityNum);
  } else {
    contents = CM_GetInlineModelContents(CG_EntityBrushModel(es));
  }
  const int stance = Phys_CapsuleStanceFromFlags(static_cast<uint32_t>(es.eFlags));
  // One is added so that local client 0 still has a non-zero owner.
  const uint32_t owner = static_cast<uint32_t>(localClient + 1);
  const bool ragdollWorld = Dvar_GetBoolByHash(RAGDOLL_DVAR_ENABLE);
  for (int world : kClientWorlds) {
    // The third world takes model and brush bodies while ragdolls are enabled; characters are left
    // out of it.
    if (world == 2 && (!ragdollWorld || shape == BodyShape::kCharacter)) continue;
    // Contents can change while an entity is linked, so a body from earlier contents is removed,
    // not just left unset.
    if (!(contents & CG_BODY_CONTENTS)) {
      Phys_RemoveEntityBody(world, entityNum);
      continue;
    }
    switch (shape) {
      case BodyShape::kCharacter:
        // A capsule is given a stance in place of a rotation and spin.
        Phys_SetEntityBodyCapsule(world, entityNum, cent->lerpOrigin, linear, stance, 0xFFFFFFFFu, contents, owner);
        break;
      case BodyShape::kModel:
        Phys_SetEntityBodyModel(world, entityNum, cent->lerpOrigin, rotation, linear, angular, model, 0xFFFFFFFFu,
                                contents, owner);
        break;
      default:
        Phys_SetEntityBodyCollisionModel(world, entityNum, cent->lerpOrigin, rotation, linear, angular,
                                         static_cast<int>(CG_EntityBrushModel(es)), 0xFFFFFFFFu, contents, owner);
        break;
    }
  }
}

void CG_CalcEntitySkeletonLocked(DObj* obj, const ClientEntity*, const uint32_t* bones) {
  if (!obj) return;
  // Eight words of 32 bits select 256 bones.
  static const uint32_t kAllBones[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  DObj_Lock(obj);
  DObj_CalcSkel(obj, bones ? bones : kAllBones);
  DObj_Unlock(obj);
}

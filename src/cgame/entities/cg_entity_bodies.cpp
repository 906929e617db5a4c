/*
 * Keeps one physics body per client-entity record in a static table and hands callers a number
 * that stands for the record, not the physics handle itself. Creation fills a record, the pose
 * readers look the body up through the number, and both single and mass destruction go through one
 * helper that empties the record. The local player's capsule and the expiry sweep don't use this
 * table: they work on the physics world's own slots, which are indexed by entity number.
 */
#include "cgame/entities/cg_entity_bodies.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "bgame/bg_pmove.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/predict/cg_predict.h"
#include "core/math/math_quat.h"
#include "physics/phys_body.h"
#include "physics/phys_entity_body.h"
#include "physics/phys_world.h"
#include "physics/ragdoll.h"

namespace {

constexpr int kBodyWorld = PHYS_WORLD_CLIENT_EFFECTS;
constexpr int kBodyRecords = CG_MAX_LOCAL_CLIENTS * CG_MAX_ENTITIES;
// The local player's body: what players are to the client's worlds, meeting everything.
constexpr uint32_t kPlayerBodyContents = 0x2000000;
constexpr uint32_t kPlayerBodyMask = 0xFFFFFFFFu;

// By client-entity record (local client × entities + entity number): the body made for it.
struct CgEntityBodies {
  // Zero-based, while the handles given out are record + 1, so 0 can mean "no body". Entity 5 of
  // local client 1 has record CG_MAX_ENTITIES + 5 and handle CG_MAX_ENTITIES + 6.
  wqBodyHandle bodies[kBodyRecords];
};
CgEntityBodies s_entityBodies;

int RecordOf(const ClientEntity* cent) {
  // The distance from the first element flattens the two-dimensional array, so cent must point
  // into g_cgEntities; an index outside the table becomes -1.
  const ptrdiff_t record = cent - &g_cgEntities[0][0];
  return record >= 0 && record < kBodyRecords ? static_cast<int>(record) : -1;
}

// The body behind a handle; false for a handle outside the records or an empty record.
bool BodyOf(int32_t handle, wqBodyHandle* out) {
  // The upper bound is inclusive because handle kBodyRecords names the last record, kBodyRecords -
  // 1.
  if (handle <= 0 || handle > kBodyRecords) return false;
  const wqBodyHandle body = s_entityBodies.bodies[handle - 1];
  if (Phys_IsNullBody(body)) return false;
  *out = body;
  return true;
}

void DestroyRecord(int record) {
  wqBodyHandle& body = s_entityBodies.bodies[record];
  if (Phys_IsNullBody(body)) return;
  // Without the client worlds there is nothing to destroy the body in, but the record is still
  // emptied so that no stale handle outlives them.
  if (Phys_ClientWorldsExist()) Phys_ObjDestroy(kBodyWorld, body);
  body = {};
}

}  // namespace

int32_t CG_CreateEntityPhysicsBody(int localClient, ClientEntity* cent) {
  const int record = RecordOf(cent);
  if (record < 0 || !Phys_ClientWorldsExist()) return 0;
  const DObj* obj = Com_GetClientDObj(cent->currentState.number);
  const PhysPreset* preset = obj ? DObj_GetPhysPreset(obj) : nullptr;
  if (!preset) return 0;
  // A record holds a single body, so the previous one goes before its handle is overwritten. If
  // creation then fails, the record stays empty and 0 is returned.
  DestroyRecord(record);
  const EntityState& es = cent->currentState;
  float rotation[4];
  Math_AnglesToQuat(es.apos.trBase, rotation);
  const float still[3] = {0.0f, 0.0f, 0.0f};
  const wqBodyHandle body = Phys_ObjCreate(kBodyWorld, es.pos.trBase, rotation, still, preset, 0);
  if (Phys_IsNullBody(body)) return 0;
  Phys_ObjSetUserValue(kBodyWorld, body, static_cast<uint32_t>(localClient + 1));
  Phys_ObjSetShapeFromDObj(obj, kBodyWorld, body, false);
  s_entityBodies.bodies[record] = body;
  return record + 1;
}

bool CG_GetEntityBodyHandle(int, int32_t body, wqBodyHandle* out) { return BodyOf(body, out); }

void CG_DestroyEntityPhysicsBody(ClientEntity* cent) {
  const int record = RecordOf(cent);
  if (record < 0) return;
  DestroyRecord(record);
  if (cent->physicsBody > 0) cent->physicsBody = 0;
}

void CG_ReleaseEntityModel(int localClient, ClientEntity* cent) {
  if (!cent || cent->physicsBody <= 0) return;
  const int num = cent->currentState.number;
  // Unlinking needs the entity number and comes before the body is destroyed; entities without a
  // positive handle return above and keep their link.
  if (CG_IsEntityLinked(localClient, num)) CG_UnlinkEntity(localClient, num);
  CG_DestroyEntityPhysicsBody(cent);
}

void CG_DestroyAllEntityPhysicsBodies() {
  for (int record = 0; record < kBodyRecords; record++) DestroyRecord(record);
}

void CG_SetEntityFromPhysicsBody(ClientEntity* cent) {
  wqBodyHandle body;
  if (!BodyOf(cent->physicsBody, &body)) return;
  float rotation[4];
  Phys_ObjGetPositionQuat(kBodyWorld, body, cent->lerpOrigin, rotation);
  Quat_ToAngles(rotation, cent->lerpAngles);
}

void CG_SetEntityFromPhysicsObject(ClientEntity* cent) {
  const int32_t ragdoll = CG_EntityRagdollHandle(cent);
  if (ragdoll > 0) Ragdoll_GetPosition(ragdoll, cent->lerpOrigin);
}

void CG_UpdateLocalPlayerBody(int localClient) {
  if (localClient != 0 || !Phys_ClientWorldsExist()) return;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // The client number picks the body's slot in the world, so it must lie within the character
  // range.
  if (!ps || ps->clientNum < 0 || ps->clientNum >= MAX_CHARACTERS) return;
  if (ps->pm_type == PM_TYPE_NOCLIP || ps->pm_type == PM_TYPE_NOCLIP_LEVEL) {
    Phys_RemoveEntityBody(kBodyWorld, ps->clientNum);
    return;
  }
  Phys_SetEntityBodyCapsule(kBodyWorld, ps->clientNum, ps->origin, ps->velocity, Phys_CapsuleStanceFromFlags(ps->eFlags),
                            kPlayerBodyMask, kPlayerBodyContents, 0);
}

void CG_RemoveExpiredPhysicsBodies(int world) {
  if (world < 0 || world >= PHYS_CLIENT_WORLD_COUNT || !Phys_ClientWorldsExist()) return;
  PhysEntityBodySlots* slots = Phys_GetEntityBodySlots(world);
  if (!slots) return;
  const PlayerState* ps = CG_PredictedPlayerState(0);
  for (int n = 0; n < CG_MAX_ENTITIES; n++) {
    if (Phys_IsNullBody(slots->slots[n].body)) continue;
    // The local player's own body stands for the predicted player, who is no snapshot entity.
    if (ps && n == ps->clientNum) continue;
    const ClientEntity* cent = CG_GetClientEntity(0, n);
    // An entity keeps its body only while it is both valid and linked for local client 0; a
    // missing client entity counts as gone.
    if (cent && (cent->flags & CG_CENT_VALID) && CG_IsEntityLinked(0, n)) continue;
    Phys_RemoveEntityBody(world, n);
  }
}

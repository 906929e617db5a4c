/*
 * Supplies the physics of model instances with what it needs from the client game.
 * CG_InstallDObjPhysicsServices registers a constant table of four callbacks, which answer for
 * local client 0 from its entities, its prediction and the scene origin. CG_UpdateLocalCapsule is
 * one of them and can also be called directly; it does nothing while there is no primary local
 * player.
 */
#include "cgame/entities/cg_dobj_physics.h"

#include <cstring>

#include "bgame/bg_pmove.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_controller.h"
#include "physics/phys_dobj.h"
#include "physics/phys_entity_body.h"

namespace {

constexpr int kPrimaryClient = 0;

// Free flight and spectating leave no body for the parts to hit.
bool CG_MoveTypeHasNoBody(int pmType) {
  return pmType == PM_TYPE_NOCLIP || pmType == PM_TYPE_NOCLIP_LEVEL || pmType == PM_TYPE_SPECTATOR;
}

int CG_DObjPhysicsLocalEntity() {
  if (!CL_IsPrimaryLocalClient(kPrimaryClient)) return -1;
  return CG_GetLocalClientGlobals(kPrimaryClient)->clientNum;
}

// The outputs are written on success alone; on false the caller must not read them.
bool CG_DObjPhysicsEntityState(int entnum, int* type, float* origin, uint32_t* flags) {
  const ClientEntity* cent = CG_GetValidEntity(kPrimaryClient, entnum, true);
  if (!cent) return false;
  *type = cent->currentState.eType;
  memcpy(origin, cent->lerpOrigin, 3 * sizeof(float));
  *flags = static_cast<uint32_t>(cent->currentState.eFlags);
  return true;
}

void CG_DObjPhysicsOriginOffset(float* out) { memcpy(out, CG_GetSceneOrigin(), 3 * sizeof(float)); }

// Handed over by address, so it has to live as long as the program.
const DObjPhysicsClientGame kServices = {CG_DObjPhysicsLocalEntity, CG_DObjPhysicsEntityState,
                                         CG_UpdateLocalCapsule, CG_DObjPhysicsOriginOffset};

}  // namespace

void CG_InstallDObjPhysicsServices() { DObjPhysics_SetClientGame(&kServices); }

void CG_UpdateLocalCapsule(int world) {
  const int entnum = CG_DObjPhysicsLocalEntity();
  if (entnum < 0) return;
  const PlayerState* ps = CG_PredictedPlayerState(kPrimaryClient);
  // A capsule placed before the player began to fly would otherwise stay behind in the world.
  if (CG_MoveTypeHasNoBody(ps->pm_type)) {
    Phys_RemoveEntityBody(world, entnum);
    return;
  }
  Phys_SetEntityBodyCapsule(world, entnum, ps->origin, ps->velocity, Phys_CapsuleStanceFromFlags(static_cast<uint32_t>(ps->eFlags)),
                            0xFFFFFFFFu, DOBJ_PHYSICS_CAPSULE_CONTENTS, 0);
}

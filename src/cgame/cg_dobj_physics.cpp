/*
 * Gives the model-instance physics its view of the client game, for local client 0 alone.
 * Installing hands over a table of four functions, through which the physics can ask for the local
 * entity number, an entity's state, the local capsule's update and the scene origin.
 */
#include "cgame/cg_dobj_physics.h"

#include <cstring>

#include "bgame/bg_pmove.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_pose.h"
#include "cgame/cg_predict.h"
#include "client/cl_controller.h"
#include "physics/phys_dobj.h"
#include "physics/phys_entity_body.h"

namespace {

constexpr int kPrimaryClient = 0;

// Free flight (2, 3) and spectating (5) leave no body for the parts to hit.
bool CG_MoveTypeHasNoBody(int pmType) { return pmType == 2 || pmType == 3 || pmType == 5; }

// Prone 1, crouched 2, standing 0: the capsule stances, by the entity flags.
int CG_CapsuleStance(uint32_t eFlags) {
  // Prone is tested first, so it wins when both flags are set.
  if (eFlags & static_cast<uint32_t>(EF_PRONE)) return 1;
  if (eFlags & static_cast<uint32_t>(EF_CROUCHING)) return 2;
  return 0;
}

// A result of -1 means there is no local entity, and the capsule update then does nothing.
int CG_DObjPhysicsLocalEntity() {
  if (!CL_IsPrimaryLocalClient(kPrimaryClient)) return -1;
  return CG_GetLocalClientGlobals(kPrimaryClient)->clientNum;
}

// On false the outputs are left unwritten. The origin is the entity's interpolated position.
bool CG_DObjPhysicsEntityState(int entnum, int* type, float* origin, uint32_t* flags) {
  const ClientEntity* cent = CG_GetValidEntity(kPrimaryClient, entnum, true);
  if (!cent) return false;
  *type = cent->currentState.eType;
  memcpy(origin, cent->lerpOrigin, 3 * sizeof(float));
  *flags = static_cast<uint32_t>(cent->currentState.eFlags);
  return true;
}

void CG_DObjPhysicsOriginOffset(float* out) { memcpy(out, CG_GetSceneOrigin(), 3 * sizeof(float)); }

// The entries are matched to the table's members by position, so their order matters.
const DObjPhysicsClientGame kServices = {CG_DObjPhysicsLocalEntity, CG_DObjPhysicsEntityState,
                                         CG_UpdateLocalCapsule, CG_DObjPhysicsOriginOffset};

}  // namespace

void CG_InstallDObjPhysicsServices() { DObjPhysics_SetClientGame(&kServices); }

void CG_UpdateLocalCapsule(int world) {
  const int entnum = CG_DObjPhysicsLocalEntity();
  if (entnum < 0) return;
  const PlayerState* ps = CG_PredictedPlayerState(kPrimaryClient);
  if (CG_MoveTypeHasNoBody(ps->pm_type)) {
    // The body is removed, not just left alone, or the last capsule would stay behind.
    Phys_RemoveEntityBody(world, entnum);
    return;
  }
  Phys_SetEntityBodyCapsule(world, entnum, ps->origin, ps->velocity, CG_CapsuleStance(static_cast<uint32_t>(ps->eFlags)),
                            DOBJ_PHYSICS_CAPSULE_CONTENTS, 0xFFFFFFFFu, 0);
}

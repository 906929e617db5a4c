// The client game's row of the shared rules' callbacks that ask about entities, and the entity
// placements the sound and effects code reads: all answered from the client entities.

#include "cgame/cg_module.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_trajectory.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/predict/cg_predict.h"
#include "core/math/math_quat.h"

namespace {

// A client entity's record can exist without the valid flag, so both are checked; the queries
// below rely on null for either case.
ClientEntity* CG_ValidEntity(int localClient, int entityNum) {
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  return cent && (cent->flags & CG_CENT_VALID) ? cent : nullptr;
}

}  // namespace

// Angles and origin are the interpolated ones; the mode only chooses what goes into the tail. The
// tail is settled first, so a refused query leaves angles and origin unwritten.
bool CG_GetEntityPose(int localClient, int16_t entityNum, EntityPoseQuery* query) {
  ClientEntity* cent = CG_ValidEntity(localClient, entityNum);
  if (!cent) return false;
  switch (query->mode) {
    case ENTITY_POSE_ORIENTATION:
      // The word holds an index only for a brush model; an entity of another model kind gets 0,
      // since the field would not mean a brush there.
      query->tail.word = CG_EntityModelIndex(&cent->currentState) == CG_MODEL_BRUSH
                             ? CG_EntityBrushOrLightIndex(&cent->currentState)
                             : 0u;
      break;
    case ENTITY_POSE_PLAYER_BOX: {
      const PlayerState* ps = CG_PredictedPlayerState(localClient);
      // The box comes from the predicted player state, which describes the local player alone, so
      // another entity's number is refused.
      if (!ps || ps->clientNum != entityNum) return false;
      BG_GetStandingBox(ps, &query->tail.box);
      break;
    }
    default: return false;
  }
  memcpy(query->angles, cent->lerpAngles, sizeof(query->angles));
  memcpy(query->origin, cent->lerpOrigin, sizeof(query->origin));
  return true;
}

bool CG_GetEntityOriginCallback(int localClient, int entityNum, float* out) {
  const ClientEntity* cent = CG_ValidEntity(localClient, entityNum);
  if (!cent) return false;
  memcpy(out, cent->lerpOrigin, 3 * sizeof(float));
  return true;
}

// Evaluates the position trajectory of the current state at the client game's time, so the
// velocity does not come from differences between interpolated origins.
bool CG_GetEntityVelocity(int localClient, int entityNum, float* out) {
  const ClientEntity* cent = CG_ValidEntity(localClient, entityNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cent || !cgs) return false;
  BG_EvaluateTrajectoryVelocityOrZero(&cent->currentState.pos, cgs->time, out);
  return true;
}

bool CG_GetEntityTagPos(int localClient, int entityNum, uint32_t tagName, float* out) {
  // The view models have records of their own past the snapshot entities.
  ClientEntity* cent = entityNum >= CG_VIEWMODEL_RIGHT_ENTITY ? CG_GetEntity(localClient, entityNum)
                                                              : CG_ValidEntity(localClient, entityNum);
  // The tag query fills an axis as well; callers here want only the position, so it is dropped.
  float axis[3][3];
  return cent && CG_DObjGetWorldTagMatrix(localClient, cent, Com_GetClientDObj(entityNum), tagName, out, axis);
}

// Reads local client 0 whatever player state is passed. An entity in use that is not a turret, or
// is not valid, gives weapon 0.
WeaponValue CG_GetUsedWeapon(const PlayerState* ps) {
  const ClientEntity* used = CG_ValidEntity(0, ps->usedEntityNum);
  return used && used->currentState.eType == ET_TURRET ? used->currentState.weapon : 0;
}

// Returns a pointer into the client entity itself, not a copy: writes through it change the
// entity, and later updates show through it.
EntityState* CG_GetEntityState(int localClient, int entityNum) {
  ClientEntity* cent = CG_ValidEntity(localClient, entityNum);
  return cent ? &cent->currentState : nullptr;
}

// The axis is built from the interpolated angles, so it matches the origin beside it. Neither
// output is written when the entity is invalid.
bool CG_GetEntityPlacement(int localClient, int entityNum, float* outOrigin, float (*outAxis)[3]) {
  const ClientEntity* cent = CG_ValidEntity(localClient, entityNum);
  if (!cent) return false;
  memcpy(outOrigin, cent->lerpOrigin, 3 * sizeof(float));
  Math_AnglesToAxis(cent->lerpAngles, outAxis);
  return true;
}

bool CG_DObjGetWorldBoneMatrix(int localClient, int entityNum, int bone, float* outOrigin, float (*outAxis)[3]) {
  // The view models stand past the client entities: their tags hold the view weapon's effects.
  ClientEntity* cent = CG_GetValidEntity(localClient, entityNum, true);
  if (!cent) return false;
  return CG_GetBoneWorldTransform(localClient, cent, Com_GetClientDObj(entityNum), bone, outOrigin, outAxis);
}

// The local player's own model: whether the frame draws it, and its drawing when no snapshot
// entity stands for it.
#include <cstring>

#include "anim/dobj.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_player_anim.h"
#include "cgame/predict/cg_predict.h"
#include "render/frontend/r_scene_ents.h"

namespace {

// The lighting point above the origin by stance, as for every player.
constexpr float kProneLightHeight = 12.0f, kCrouchLightHeight = 20.0f, kStandLightHeight = 32.0f;

}  // namespace

void CG_UpdateOwnBodyVisibility(int localClientNum) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (cg) cg->ownBodyVisible = cg->specialView ? 1 : 0;
}

void CG_AddPlayerModelToScene(int localClientNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  ClientEntity* cent = ps ? CG_GetClientEntity(localClientNum, ps->clientNum) : nullptr;
  DObj* dobj = cent ? Com_GetClientDObj(ps->clientNum) : nullptr;
  if (!dobj || (cent->flags & CG_CENT_VALID)) return;
  CG_CopyPose(cent);
  float lighting[3];
  memcpy(lighting, cent->lerpOrigin, sizeof(lighting));
  lighting[2] += (ps->eFlags & CG_EF_PRONE) ? kProneLightHeight : (ps->eFlags & CG_EF_CROUCHING) ? kCrouchLightHeight
                                                                                               : kStandLightHeight;
  R_AddDObjToScene(dobj, &cent->pose.scene, ps->clientNum,
                   CG_GetEntityLightingFlags(localClientNum, cent, dobj, ps->eFlags), lighting, 0.0f, 0);
}

void CG_UpdatePlayerEntity(int localClientNum) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!cgs || !ps || ps->clientNum < 0 || ps->clientNum >= MAX_CHARACTERS) return;
  // Prediction placed the entity; its body turns after the predicted view as every other
  // player's does after its interpolated one.
  ClientEntity* own = CG_GetClientEntity(localClientNum, ps->clientNum);
  if (own) CG_CalcPlayerAimAngles(cgs, own, 1.0f);
}

// Whether the view sees a player: a point trace to its head, then to its root, each also through
// the effects that block sight (smoke); and whether it sees a point above a named entity.

#include <cstring>

#include "anim/dobj.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/hud/cg_overhead_names.h"
#include "collision/cm_trace.h"
#include "core/platform/com_error.h"
#include "fx/fx_sight.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t CG_OVERHEAD_SIGHT_MASK = 0x2805001;

bool BoneEnd(int localClient, const ClientEntity* cent, const char* bone, float* out) {
  if (CG_GetBoneWorldPosition(localClient, cent->currentState.number, SL_FindString(bone), out)) return true;
  Com_Error(ERR_DROP, "CG_CanSeePlayer: Couldn't find [%s] on player\n", bone);
  return false;
}

// The point lies on the view's side of the plane through the eye.
bool InFrontOfView(const CgActiveFrameState* cg, const float* point) {
  float dot = 0.0f;
  for (int i = 0; i < 3; i++) dot += (point[i] - cg->scene.viewOrigin[i]) * cg->scene.viewAxis[0][i];
  return dot >= 0.0f;
}

}  // namespace

bool CG_SightTraceClear(int localClient, int target, int skip, const float* start, const float* end, uint32_t mask) {
  TraceResult tr;
  CG_TracePoint(&tr, start, end, skip, mask);
  if (tr.fraction < 1.0f && Trace_GetEntityHitId(&tr) != target) return false;
  float hit[3];
  for (int i = 0; i < 3; i++) hit[i] = start[i] + (end[i] - start[i]) * tr.fraction;
  return FX_IsSightClear(localClient, start, hit);
}

bool CG_CanSeePlayer(int localClient, const ClientEntity* cent, uint32_t mask) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  // The player's own instance: the level-model setter would replace a player's body with it.
  if (!cgs || !cg || !cent || !Com_GetClientDObj(cent->currentState.number)) return false;
  if (!InFrontOfView(cg, cent->lerpOrigin)) return false;
  const float* eye = cg->scene.viewOrigin;
  const int target = cent->currentState.number;
  const int skip = cgs->localPredictedState.clientNum;
  float end[3];
  if (!BoneEnd(localClient, cent, "j_head", end)) return false;
  if (CG_SightTraceClear(localClient, target, skip, eye, end, mask)) return true;
  if (!BoneEnd(localClient, cent, "j_mainroot", end)) return false;
  return CG_SightTraceClear(localClient, target, skip, eye, end, mask);
}

bool CG_IsOverheadTargetVisible(int localClient, const ClientEntity* cent, float height) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cgs || !cg || !cent || !Com_GetClientDObj(cent->currentState.number)) return false;
  const float point[3] = {cent->lerpOrigin[0], cent->lerpOrigin[1], cent->lerpOrigin[2] + height};
  if (!InFrontOfView(cg, point)) return false;
  const float* eye = cg->scene.viewOrigin;
  TraceResult tr;
  CG_TracePoint(&tr, eye, point, cgs->localPredictedState.clientNum, CG_OVERHEAD_SIGHT_MASK);
  const uint16_t hit = Trace_GetEntityHitId(&tr);
  if (hit != CG_ENTITY_NONE && hit != cent->currentState.number) return false;
  float end[3];
  for (int i = 0; i < 3; i++) end[i] = eye[i] + (point[i] - eye[i]) * tr.fraction;
  return FX_IsSightClear(localClient, eye, end);
}

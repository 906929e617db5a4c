// The view of a player manning a turret: the eye on the turret's "tag_player" bone, and the
// turret's model aimed by the view angles rather than by the snapshot's.

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_scene_entities.h"
#include "cgame/cg_tags.h"
#include "cgame/cg_view.h"
#include "core/platform/com_error.h"
#include "script/scr_stringlist.h"

namespace {

constexpr int32_t kEFlagsOnTurret = 0x3800;

// The pitch and yaw the manned turret's pose reads, per local client.
float s_turretViewAngles[CG_MAX_LOCAL_CLIENTS][2];

}  // namespace

void CG_UpdateTurretView(int localClientNum) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cgs || !cg) return;
  const PlayerState& ps = cgs->localPredictedState;
  if (!(ps.eFlags & kEFlagsOnTurret)) return;
  ClientEntity* cent = CG_GetValidEntity(localClientNum, ps.usedEntityNum, true);
  DObj* obj = cent ? Com_GetClientDObj(ps.usedEntityNum) : nullptr;
  if (cent && !obj) obj = CG_GetEntityModel(localClientNum, cent);
  if (!obj || !(cent->currentState.eFlags & kEFlagsOnTurret)) return;
  CgViewState* view = CG_GetViewState(localClientNum);
  float* aim = s_turretViewAngles[localClientNum];
  if (view) {
    aim[0] = view->angles[0];
    aim[1] = view->angles[1];
  }
  DObj_Lock(obj);
  DObj_ClearSkeleton(obj);
  cent->pose.turret.aimKind = 1;
  cent->pose.turret.aimPointer = aim;
  DObj_Unlock(obj);
  float axis[3][3], origin[3];
  if (!CG_DObjGetWorldBoneMatrixByName(cent, obj, SL_FindString("tag_player"), axis, origin)) {
    Com_Error(ERR_DROP, "Turret has no bone: tag_player");
  }
  memcpy(cg->scene.viewOrigin, origin, sizeof(origin));
  if (view) memcpy(view->origin, origin, sizeof(origin));
}

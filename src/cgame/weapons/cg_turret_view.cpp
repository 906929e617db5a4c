// The view of a player manning a turret: the eye on the turret's "tag_player" bone, and the
// turret's model aimed by the view angles rather than by the snapshot's. A player riding a
// vehicle has his view carried along with the vehicle body's turn.

#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_frame_systems.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/view/cg_view.h"
#include "cgame/weapons/cg_turret_view.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/platform/com_error.h"
#include "script/scr_stringlist.h"
#include "vehicles/veh_client.h"

namespace {

constexpr int32_t kEFlagsOnTurret = 0x3800;

constexpr int32_t kEFlagInVehicle = 0x200000;
constexpr int kNoEntity = 2047;

// The pitch and yaw the manned turret's pose reads, per local client.
float s_turretViewAngles[CG_MAX_LOCAL_CLIENTS][2];

// The ridden vehicle body's axis of the last frame, transposed; refilled on first use.
struct VehicleViewState {
  float lastBodyAxisT[3][3];
  bool firstUse = true;
};
VehicleViewState s_vehicleView[CG_MAX_LOCAL_CLIENTS];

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

void CG_ResetVehicleView(int localClientNum) {
  if (localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS) s_vehicleView[localClientNum].firstUse = true;
}

void CG_ApplyVehicleViewAngles(int localClientNum, float* angles) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!cgs) return;
  const PlayerState& ps = cgs->localPredictedState;
  if (!(ps.eFlags & kEFlagInVehicle) || ps.usedEntityNum == kNoEntity) return;
  ClientEntity* cent = CG_GetValidEntity(localClientNum, ps.usedEntityNum, false);
  DObj* obj = cent ? Com_GetClientDObj(ps.usedEntityNum) : nullptr;
  const uint32_t body = SL_FindString("tag_body"), seat = SL_FindString("tag_player");
  float A[3][3], origin[3], seatAxis[3][3];
  if (!obj || !body || !seat || !CG_DObjGetWorldTagMatrix(localClientNum, cent, obj, body, origin, A) ||
      !CG_DObjGetWorldTagMatrix(localClientNum, cent, obj, seat, origin, seatAxis)) {
    return;
  }
  VehicleViewState& v = s_vehicleView[localClientNum];
  if (v.firstUse) {
    Mat33_Transpose(A, v.lastBodyAxisT);
    v.firstUse = false;
  }
  // The body's turn since the last frame, followed by the blend's share of it.
  float turn[3][3];
  Mat33_Multiply(v.lastBodyAxisT, A, turn);
  Mat33_Transpose(A, v.lastBodyAxisT);
  const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float q[4];
  Math_AxisToQuat(turn, q);
  Quat_Lerp(identity, q, Dvar_GetFloat(g_cgDvars.turretViewBlend), q);
  Quat_ToAxis(q, turn);
  float view[3][3], turned[3][3], carried[3];
  Math_AnglesToAxis(angles, view);
  Mat33_Multiply(view, turn, turned);
  Math_AxisToAngles(turned, carried);
  if (VEH_ViewFollowsPitch(localClientNum, ps.usedEntityNum)) angles[0] = carried[0];
  if (VEH_ViewFollowsYaw(localClientNum, ps.usedEntityNum)) angles[1] = carried[1];
  float client[3];
  for (int i = 0; i < 3; i++) client[i] = angles[i] - ps.deltaAngles[i];
  CL_SetViewAngles(localClientNum, client);
  // The roll is the view's own against the body's, from the angles this call came in with.
  float relative[3][3], relativeAngles[3];
  Mat33_Multiply(view, v.lastBodyAxisT, relative);
  Math_AxisToAngles(relative, relativeAngles);
  angles[2] = -relativeAngles[2];
}

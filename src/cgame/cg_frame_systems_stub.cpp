#include "cgame/cg_frame_systems.h"

#include <cmath>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_events.h"
#include "cgame/cg_predict.h"
#include "cgame/cg_scriptable.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "core/math/math_quat.h"
#include "game/g_snapshot_parts.h"
#include "render/frontend/r_cell_ents.h"
#include "render/frontend/r_scene.h"

// Not built yet: no lasers, no entity sector tree.
void CG_ClearLaserList() {}
void CG_RegisterLasers() {}
void CG_SetEntityTreeLocalClient(int) {}

// Not built yet: the weapon the newest snapshot holds raised is the only one selectable.
bool CG_SelectWeapon(int localClientNum, WeaponValue weapon, int alternate) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cg->nextSnap || weapon != cg->nextSnap->ps.weapon) return false;
  cg->weaponSelect = weapon;
  cg->weaponSelectAlternate = alternate ? 1 : 0;
  return true;
}

// Not built yet: the frame's other systems do nothing.
void CG_UpdateMotionTracker(int) {}
void CG_UpdateOwnBodyVisibility(int) {}
void CG_ClearGrenadeIndicators(int) {}
void CG_AnimateSnapshotEntities(int, float) {}
void CG_UpdateUnderwaterFactor(int) {}
void CG_UpdateRumble(int) {}
void CG_UpdateWorldAmbience(int, int32_t) {}
void CG_UpdateVisionSetBlend(int, int32_t) {}
void CG_UpdateFogTransition(int, int32_t) {}
void CG_CopyPredictedViewParms(int) {}
void CG_UpdatePlayerEntity(int) {}
void CG_UpdateWeaponFireTimers(int) {}
void CG_UpdateWeaponAttachments(int, int) {}
void CG_UpdatePlayerAnimClass(int) {}
void CG_AddPlayerModelToScene(int) {}
void CG_UpdateDestructibles(int, int32_t) {}
void CG_UpdatePhysicsVolumes(int) {}
void DynEnt_RunFrame(int) {}
void CG_RemoveExpiredPhysicsBodies(int) {}
void CG_UpdateThermalView(int) {}
void CG_UpdateScriptedModels(int) {}
void CG_UpdateTurretView(int) {}
void CG_UpdateKillCamCamera(int) {}
void CG_UpdateModelImpacts(int) {}
void CG_CalcWeaponFlashPosition(int) {}
void CG_UpdateScopeViewRect(int) {}
void CG_SetRumbleListener(int, int, const float*) {}
void CG_TraceCeilingHeight(int, const PlayerState*) {}
void CG_RegisterMotionTrackerMedia(int) {}
void CG_DrawMotionTracker3D(int) {}
void CG_DrawLaserList(int) {}
void CG_UpdateViewLimits(int) {}
void CG_TouchPlayerCardMedia(int) {}

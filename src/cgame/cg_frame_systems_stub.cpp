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

namespace {

constexpr int16_t CG_VIRTUAL_SCREEN_WIDTH = 640;
constexpr int16_t CG_VIRTUAL_SCREEN_HEIGHT = 480;
constexpr float CG_DEFAULT_FOV = 65.0f;  // degrees, across a 4:3 screen
constexpr float CG_PI = 3.14159265358979f;

}  // namespace

// Not built yet: no lasers, no entity sector tree.
void CG_ClearLaserList() {}
void CG_SetEntityTreeLocalClient(int) {}

// Not built yet: the predicted player state is the next snapshot's, heard from its eye.
void CG_PredictPlayerState(int localClientNum) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!ps || !cg->nextSnap) return;
  *ps = cg->nextSnap->ps;
  memcpy(cg->listenerOrigin, ps->origin, sizeof(cg->listenerOrigin));
  cg->listenerOrigin[2] += ps->viewHeightCurrent;
}

// Not built yet: the view is the player's eye with its view angles and the default field of
// view over the whole screen; no zoom, bob, kick or third person.
void CG_CalcViewValues(int localClientNum) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  GfxSceneDef* scene = &cg->scene;
  scene->viewport = {0, 0, CG_VIRTUAL_SCREEN_WIDTH, CG_VIRTUAL_SCREEN_HEIGHT};
  const float tanX = std::tan(CG_DEFAULT_FOV * 0.5f * CG_PI / 180.0f);
  scene->tanHalfFovX = tanX;
  scene->tanHalfFovY = tanX * static_cast<float>(CG_VIRTUAL_SCREEN_HEIGHT) / CG_VIRTUAL_SCREEN_WIDTH;
  cg->fovSensitivity = scene->tanHalfFovY;
  if (!ps) return;
  memcpy(scene->viewOrigin, cg->listenerOrigin, sizeof(scene->viewOrigin));
  Math_AnglesToAxis(ps->viewAngles, scene->viewAxis);
}

// Not built yet: the weapon the newest snapshot holds raised is the only one selectable.
bool CG_SelectWeapon(int localClientNum, WeaponValue weapon, int alternate) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cg->nextSnap || weapon != cg->nextSnap->ps.weapon) return false;
  cg->weaponSelect = weapon;
  cg->weaponSelectAlternate = alternate ? 1 : 0;
  return true;
}

// Not built yet: the deferred lists stay empty and no snapshot entity is updated.
void CG_ProcessSnapshotEntities(int, CgDeferredEntities* deferred) { *deferred = {}; }

// Not built yet: the frame's other systems do nothing.
void CG_UpdateMotionTracker(int) {}
void CG_UpdateShellshock(int, const ShellshockParms*, int32_t, int32_t) {}
void CG_UpdateOwnBodyVisibility(int) {}
void CG_ClearGrenadeIndicators(int) {}
void CG_AnimateSnapshotEntities(int, float) {}
void AimAssist_ResetInput(int) {}
void CG_UpdateUnderwaterFactor(int) {}
void CG_UpdateRumble(int) {}
void CG_UpdateWorldAmbience(int, int32_t) {}
void CG_UpdateVisionSetBlend(int, int32_t) {}
void CG_UpdateClutBlend(int, int32_t) {}
void CG_UpdateFogTransition(int, int32_t) {}
void CG_CopyPredictedViewParms(int) {}
void CG_UpdatePlayerEntity(int) {}
void CG_UpdateViewWeapons(int) {}
void CG_CheckPlayerStateEvents(int, const PlayerState*, const PlayerState*) {}
void CG_UpdateEntity(int, int) {}
void CG_CheckEntityEvents(int, int, int) {}
void CG_UpdateWeaponFireTimers(int) {}
void CG_PlayWeaponEvent(int, int, int, int, int) {}
void CG_UpdateWeaponAttachments(int, int) {}
void CG_UpdatePlayerAnimClass(int) {}
void CG_UpdatePlayerEntityAnim(int) {}
void CG_AddPlayerModelToScene(int) {}
void CG_UpdateDestructibles(int, int32_t) {}
void CG_UpdatePhysicsVolumes(int) {}
void DynEnt_RunFrame(int) {}
void CG_RemoveExpiredPhysicsBodies(int) {}
void CG_UpdateThermalView(int) {}
void CG_UpdateGamepadFocus(int) {}
void CG_UpdateScriptedModels(int) {}
void CG_UpdateViewHands(int) {}
void CG_UpdateGunHand(int) {}
void CG_UpdateKillCamTargets(int) {}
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
void AimAssist_UpdateFrame(int, const float*, const float*, const float (*)[3], float, float) {}
void CG_UpdateViewLimits(int) {}
void CG_TouchPlayerCardMedia(int) {}
bool AimAssist_TargetTraceVisible(int, int) { return false; }
void AimAssist_RecordTarget(int, int) {}

/*
 * Keeps one zoom value per local client and updates it from the mounted weapon's definition
 * fields. The update picks one of two paths: the stick moves the stored value over time, or the
 * value is recomputed from the player's aim fraction. Other code reads the result through the
 * getter, and the reset clears the value together with the remembered aim flag.
 */
#include "cgame/weapons/cg_mounted_zoom.h"

#include <algorithm>

#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "client/cl_cgame.h"

namespace {

struct CgMountedZoomState {
  float zoom;
  bool aiming;  // the aim flag as last seen
};

CgMountedZoomState s_zoom[CG_MAX_LOCAL_CLIENTS];

// The stick steers the zoom only while the player's own input drives the view.
bool FreeZoomControl(int localClientNum) { return !CG_IsKillCamEntityActive(localClientNum); }

void SteerZoom(int localClientNum, CgMountedZoomState* state, uint32_t weapon) {
  UserCmd cmd{};
  // Without a readable command the zoom keeps its last value.
  if (!CL_GetUserCmd(localClientNum, CL_LatestUserCmdNumber(localClientNum), &cmd)) return;
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const float seconds = cg ? static_cast<float>(cg->frameTime) * 0.001f : 0.0f;
  // The sign is turned round, so a forwardmove of -127 gives +1 and raises the zoom. At a rate of
  // 20, a 16 ms frame then adds 0.016 * 1 * 20 = 0.32.
  const float stick = static_cast<float>(cmd.forwardmove) / -127.0f;
  float wanted = state->zoom + seconds * stick * BG_GetWeaponFloatField(weapon, false, CG_FIELD_MOUNTED_ZOOM_RATE);
  wanted = std::min(std::max(wanted, BG_GetWeaponFloatField(weapon, false, CG_FIELD_MOUNTED_ZOOM_MIN)),
                    BG_GetWeaponFloatField(weapon, false, CG_FIELD_MOUNTED_ZOOM_MAX));
  // Compared after clamping, so holding the stick against a limit plays no sound.
  if (wanted != state->zoom) {
    CG_PlayLocalSound(localClientNum, BG_GetWeaponSoundAlias(weapon, false, CG_SOUND_MOUNTED_ZOOM_MOVE));
  }
  state->zoom = wanted;
}

void FollowAim(int localClientNum, CgMountedZoomState* state, uint32_t weapon, const PlayerState* ps) {
  const float f = ps->adsFraction;
  // A linear blend: hip 50, aimed 20 and a fraction of 0.25 give 37.5 + 5 = 42.5.
  state->zoom = (1.0f - f) * BG_GetWeaponFloatField(weapon, false, CG_FIELD_MOUNTED_ZOOM_HIP) +
                f * BG_GetWeaponFloatField(weapon, false, CG_FIELD_MOUNTED_ZOOM_AIMED);
  const bool aiming = (ps->moveFlags & PMF_ADS) != 0;
  // The sounds belong to the change of the flag; without this return one would start every frame.
  if (aiming == state->aiming) return;
  state->aiming = aiming;
  const int slot = aiming ? CG_SOUND_MOUNTED_AIM_ON : CG_SOUND_MOUNTED_AIM_OFF;
  CG_PlaySoundOnEntity(localClientNum, ps->clientNum, BG_GetWeaponSoundAlias(weapon, false, slot));
}

}  // namespace

void CG_UpdateMountedWeaponZoom(int localClientNum) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS) return;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const uint32_t weapon = CG_GetMountedWeapon(localClientNum, ps);
  if (weapon == 0) return;
  CgMountedZoomState* state = &s_zoom[localClientNum];
  // During a kill cam even a steered weapon takes the aim path, which overwrites the steered
  // value.
  if (FreeZoomControl(localClientNum) &&
      static_cast<uint32_t>(BG_GetWeaponIntField(weapon, false, CG_FIELD_MOUNTED_ZOOM_KIND)) == CG_MOUNTED_ZOOM_STEERED) {
    SteerZoom(localClientNum, state, weapon);
  } else {
    FollowAim(localClientNum, state, weapon, ps);
  }
}

float CG_GetMountedWeaponZoom(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? s_zoom[localClientNum].zoom : 0.0f;
}

void CG_ResetMountedWeaponZoom(int localClientNum) {
  if (localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS) s_zoom[localClientNum] = CgMountedZoomState{};
}

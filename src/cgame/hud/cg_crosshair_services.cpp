#include "cgame/hud/cg_crosshair_services.h"

#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/hud/cg_crosshair.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_weapon_panel_services.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view.h"

namespace {
constexpr uint32_t kStatusMountedGun = 1u << 22;
}  // namespace

WeaponValue CG_GetUsedEntityWeapon(int localClientNum, const PlayerState* ps) {
  if (!ps || !((ps->eFlags & CG_EFLAG_USING_MOUNTED_WEAPON) || (ps->statusFlags & kStatusMountedGun))) return 0;
  // The number comes from the snapshot: one past the entities names nothing.
  const ClientEntity* ce = CG_GetClientEntity(localClientNum, ps->usedEntityNum);
  return ce ? ce->currentState.weapon : 0;
}

float CG_GetAdsOverlayFraction(int localClientNum, const PlayerState* ps) {
  if (!ps) return 0.0f;
  const float ads = ps->adsFraction;
  if (ads <= 0.0f) return 0.0f;
  if (ads >= 1.0f) return 1.0f;
  const CgClientGameState* s = CG_ClientGameState(localClientNum);
  if (s && s->thirdPersonSpectating) return ads;
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const bool alt = BG_PlayerInAltMode(ps);
  const float start = BG_GetWeaponFloatField(weapon, alt, WEAPON_KEY_OVERLAY_IN_START);
  const float end = BG_GetWeaponFloatField(weapon, alt, WEAPON_KEY_OVERLAY_IN_END);
  // A weapon without a window of its own fades the overlay in over the whole aim.
  if (!(end > start)) return ads;
  if (ads <= start) return 0.0f;
  if (ads >= end) return 1.0f;
  return (ads - start) / (end - start);
}

bool CG_IsNightVisionOn(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps || ps->pm_type >= PM_TYPE_DEAD || ps->pm_type == PM_TYPE_SPECTATOR) return false;
  if (CG_IsExcludedKillcam(localClient)) return false;
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  if (frame && frame->thermalViewOn) return false;
  return (ps->weapFlags & WEAPFLAG_NIGHT_VISION) != 0;
}

// The 2-D pass writes the flag after the frame's scene was issued: the view set-up hands it to
// the next frame's scene, one frame late.
void CG_SetNightVisionFlag(int localClientNum, bool on) {
  if (CgViewState* V = CG_GetViewState(localClientNum)) V->scene.nightVision = on ? 1 : 0;
}

bool CG_GetNightVisionFlag(int localClientNum) {
  const CgViewState* V = CG_GetViewState(localClientNum);
  return V && V->scene.nightVision != 0;
}

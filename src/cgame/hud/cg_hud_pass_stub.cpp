// Stand-ins for the layers and per-frame steps the 2-D HUD pass runs.

#include "cgame/hud/cg_hud_sets.h"

#include "bgame/bg_weapon_ammo.h"
#include "bgame/bg_weapon_rules.h"
#include "client/cl_gamemsg.h"
#include "client/cl_scrn.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr float CG_CLIP_LOW_FRACTION = 0.2f;

}  // namespace

// Not built yet: the definition's low-ammo switch and fraction are not read; a clip at most a
// fifth full is low.
bool CG_IsClipLow(const PlayerState* ps, WeaponValue weapon, bool alt, int hand) {
  int32_t clip = BG_GetPlayerClipAmmo(ps, weapon, alt, hand);
  int32_t size = BG_GetClipSize(ps, weapon, alt);
  if (clip > CG_AMMO_COUNT_CAP) clip = CG_AMMO_COUNT_CAP;
  if (size > CG_AMMO_COUNT_CAP) size = CG_AMMO_COUNT_CAP;
  return size > 0 && static_cast<float>(clip) <= static_cast<float>(size) * CG_CLIP_LOW_FRACTION;
}
// Not built yet: the client game shows no cinematic of its own.
bool CG_IsShowingCinematic(int) { return false; }
// Not built yet: the HUD-hidden setting is off.
bool CG_IsHudHiddenSetting() { return false; }
// Not built yet: no overlays to reset.
void CG_ResetOverlays(int) {}
// Not built yet: no player markers.
void CG_PlayerMarkerStepA(int, int, const float*) {}
// Not built yet: no player markers.
void CG_PlayerMarkerStepB(int) {}
// Not built yet: no overlays to hand over.
void CG_SubmitOverlays(int) {}
// Not built yet: no killcam shows.
bool CG_IsKillcamShowing(int) { return false; }

// The HUD's answers about the predicted player's weapon and view: the reticle zoom, the view's
// water level and the aimed lock-on sight.

#include "cgame/hud/cg_hud_state.h"

#include "bgame/bg_player_util.h"
#include "bgame/bg_view_rules.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_client_helpers.h"
#include "cgame/predict/cg_predict.h"

namespace {

constexpr int32_t kEntityFlagsOnTurret = 0x3800;

bool HasActiveWeapon(WeaponValue weapon) { return (weapon & 0xFF) != 0; }

}  // namespace

bool CG_GetReticleZoom(const PlayerState* ps, float* value) {
  *value = 0.0f;
  return ps && BG_GetWeaponScopeLens(ps, value);
}

int CG_GetWaterLevel(int localClient) { return CG_GetWaterDepthLevel(localClient); }

bool CG_IsJavelinActive(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps || (ps->eFlags & kEntityFlagsOnTurret) || ps->adsFraction != 1.0f) return false;
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  return HasActiveWeapon(weapon) && BG_GetWeaponIntField(weapon, BG_PlayerInAltMode(ps), WEAPON_KEY_JAVELIN) == 1;
}

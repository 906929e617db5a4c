// The knife models of the first-person weapon: the knife a hand holds (while its clip has
// cartridges, or late enough in a reload), the knife model shown in the knife states, and when a
// change of either, of the blade's part or of the EMP state makes the view model register again.
// Also the test whether a hand's action animations have all ended.

#include <cstddef>

#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"

namespace {

bool AltMode(const PlayerState* ps) { return (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0; }

XModel* DefModel(const WeaponDef* def, int key) {
  return *reinterpret_cast<XModel* const*>(reinterpret_cast<const uint8_t*>(def) + key);
}

// The full length of the reload the hand is in (ms), as the weapon state machine times it.
int ReloadLength(const PlayerState* ps, WeaponValue weapon, bool alt, int hand) {
  const bool akimbo = ps->dualWield != 0;
  const bool variant = BG_GetWeaponAltReloadFlag(ps, weapon);
  switch (ps->hands[hand].weaponState) {
    case WEAPON_RELOAD_START:
    case WEAPON_RELOAD_START_INTERRUPT: return BG_GetWeaponReloadStartTime(weapon, alt, akimbo);
    case WEAPON_RELOAD_END: return BG_GetWeaponReloadEndTime(weapon, alt, akimbo);
    default:
      return BG_PlayerClipAmmo(ps, weapon, alt, hand) == 0 ? BG_GetWeaponReloadEmptyTime(weapon, alt, akimbo, variant)
                                                            : BG_GetWeaponReloadTime(weapon, alt, akimbo, variant);
  }
}

}  // namespace

bool CG_ShouldAttachKnifeModel(int localClientNum, const WeaponDef* def, int hand) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!ps || !def || hand < 0 || hand >= CG_VIEWMODEL_HANDS || !DefModel(def, CG_FIELD_KNIFE_ATTACH_MODEL)) return false;
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const bool alt = AltMode(ps);
  if (BG_PlayerClipAmmo(ps, weapon, alt, hand) != 0) return true;
  if (!CG_IsReloadState(ps->hands[hand].weaponState)) return false;
  const int elapsed = ReloadLength(ps, weapon, alt, hand) - ps->hands[hand].weaponTime;
  return elapsed > BG_GetWeaponIntField(weapon, alt, CG_FIELD_KNIFE_ATTACH_TIME);
}

bool CG_ViewModelModelsChanged(int localClientNum, int hand) {
  CgViewModelInfo* vm = CG_GetViewModelInfo(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!vm || !ps || hand < 0 || hand >= CG_VIEWMODEL_HANDS) return false;
  CgViewModelHand& h = vm->hands[hand];
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const bool alt = AltMode(ps);
  XModel* attached = CG_ShouldAttachKnifeModel(localClientNum, BG_GetWeaponDefForMode(weapon, alt), hand)
                         ? BG_GetWeaponModelField(weapon, alt, CG_FIELD_KNIFE_ATTACH_MODEL)
                         : nullptr;
  XModel* knife = BG_GetWeaponKnifeModel(weapon, alt);
  XModel* shown = knife && (BG_GetWeaponBoolField(weapon, alt, CG_FIELD_KNIFE_ALWAYS) ||
                            CG_IsKnifeState(ps->hands[hand].weaponState))
                      ? knife
                      : nullptr;
  bool changed = vm->forceRebuild != 0;
  vm->forceRebuild = 0;
  const bool modelsChanged = attached != h.knifeAttached || shown != vm->knifeShown;
  h.knifeAttached = attached;
  vm->knifeShown = shown;
  changed = changed || modelsChanged || CG_KnifeBladeVisibilityChanged(localClientNum, weapon, hand);
  const uint8_t jammed = BG_IsPlayerEmpJammed(ps) ? 1 : 0;
  if (jammed != vm->lastEmpJammed) {
    vm->lastEmpJammed = jammed;
    changed = true;
  }
  if (vm->pendingRebuild) {
    vm->pendingRebuild = 0;
    return true;
  }
  return changed;
}

bool CG_ViewModelActionAnimsIdle(const PlayerState* ps, const XAnimTree* tree) {
  if (!ps || !tree) return true;
  static const int kActionAnims[] = {64, 39, 91, 49, 52};
  for (const int anim : kActionAnims) {
    if (XAnim_GetWeight(tree, anim) != 0.0f) return false;
  }
  return true;
}

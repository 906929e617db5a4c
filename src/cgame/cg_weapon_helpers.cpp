/*
 * Plays the shell effect of a fired weapon on a tag of its entity. Both entry points pass through
 * BrassWeapon, which stops them when ejection is off or there is no weapon, then choose among the
 * weapon's four effect fields, falling back from special to normal.
 */
#include "cgame/cg_weapon_helpers.h"

#include "bgame/bg_weapon_fields.h"
#include "bgame/bg_weapons.h"
#include "cgame/cg_event_services.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"

namespace {

// The weapon whose definition the shell effects come from; null when nothing ejects.
bool BrassWeapon(uint32_t weapon, bool alternate, const char* caller, uint32_t* outWeapon, bool* outAlt) {
  if (!Dvar_GetBoolByHash(CG_DVAR_EJECT_BRASS)) return false;
  const uint32_t index = BG_GetWeaponIndex(weapon);
  if (index == 0) return false;
  if (index >= BG_GetNumWeapons()) Com_Error(ERR_DROP, "\x1f" "%s: ent->weapon >= BG_GetNumWeapons()", caller);
  *outWeapon = weapon;
  *outAlt = alternate;
  return true;
}

}  // namespace

void WeaponEjectBrass(int localClientNum, int entityNum, uint32_t weapon, bool alternate, bool useSpecial,
                      bool variant, const char* tag) {
  uint32_t w = 0;
  bool alt = false;
  if (!BrassWeapon(weapon, alternate, "WeaponEjectBrass", &w, &alt)) return;
  const EffectDef* special = BG_GetWeaponEffectField(w, alt, CG_FIELD_BRASS_SPECIAL);
  const EffectDef* specialAlt = BG_GetWeaponEffectField(w, alt, CG_FIELD_BRASS_SPECIAL_ALT);
  // The special pair counts only when both fields are set; with one missing, even the variant that
  // has its effect falls through to the normal field.
  if (useSpecial && special && specialAlt) {
    CG_PlayEffectOnTag(localClientNum, variant ? special : specialAlt, entityNum, tag);
    return;
  }
  const EffectDef* normal = BG_GetWeaponEffectField(w, alt, variant ? CG_FIELD_BRASS_EFFECT : CG_FIELD_BRASS_EFFECT_ALT);
  if (normal) CG_PlayEffectOnTag(localClientNum, normal, entityNum, tag);
}

void WeaponEjectBrassLeftHand(int localClientNum, int entityNum, uint32_t weapon, bool alternate, bool useSpecial) {
  uint32_t w = 0;
  bool alt = false;
  if (!BrassWeapon(weapon, alternate, "WeaponEjectBrassLeftHand", &w, &alt)) return;
  // The left hand uses the variant-clear fields alone: 960 when special is asked for and set,
  // otherwise 944. Unlike above, field 952 need not be set.
  const EffectDef* effect = useSpecial ? BG_GetWeaponEffectField(w, alt, CG_FIELD_BRASS_SPECIAL_ALT) : nullptr;
  if (!effect) effect = BG_GetWeaponEffectField(w, alt, CG_FIELD_BRASS_EFFECT_ALT);
  // The second occurrence of the tag: the second weapon of a two-weapon model.
  if (effect) CG_PlayEffectOnTag(localClientNum, effect, entityNum, "tag_brass");
}

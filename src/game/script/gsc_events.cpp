// Event entities that game type scripts spawn: the obituary of a death.
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_vm.h"

namespace {

constexpr int GSC_OBITUARY_MOD_BASE = 200;    // an icon shown by means of death is 200 + its number
constexpr uint32_t GSC_IMPACT_ICON_CLASS = 9;  // the weapon class whose impacts keep their weapon icon

// Deaths shown by how they happened rather than by the weapon.
bool GScr_ObituaryShowsMeansOfDeath(uint32_t mod, WeaponValue weapon, bool alt) {
  switch (mod) {
    case MOD_HEAD_SHOT:
    case MOD_CRUSH:
    case MOD_FALLING:
    case MOD_SUICIDE: return true;
    // A melee kill with a riot shield or a ball weapon keeps its weapon icon; other melee kills
    // show the means of death.
    case MOD_MELEE: return !BG_IsRiotShieldWeapon(weapon, alt) && !BG_IsBallWeapon(weapon, alt);
    case MOD_IMPACT: return BG_GetWeaponClass(weapon, alt) != GSC_IMPACT_ICON_CLASS;
    default: return false;
  }
}

}  // namespace

// Spawns the obituary event at the world origin and returns to the script an array with the icon
// that was chosen. A missing victim or weapon name ends it before either exists.
void GScr_Obituary() {
  GameEntity* victim = Scr_GetEntityArg(0);
  const GameEntity* attacker = Scr_GetEntityArgOrNull(1);
  const char* name = Scr_GetString(2);
  const uint32_t mod = Scr_GetMeansOfDeathArg(3);
  if (!victim || !name) return;
  const WeaponValue weapon = G_GetWeaponForName(name);
  // The alternate mode is read from the name's first four characters, so it needs no separate
  // argument.
  const bool alt = !strncmp(name, "alt_", 4);
  static const float kWorldOrigin[3] = {};
  GameEntity* ev = G_SpawnEventEntityAt(kWorldOrigin, EV_OBITUARY);
  ev->s.otherEntityNum = static_cast<int16_t>(victim->s.number);
  // A death without an attacker is credited to the world entity.
  ev->s.typeData[0] = attacker ? attacker->s.number : ENTITYNUM_WORLD;
  int32_t weaponIndex;
  int32_t customIndex;
  if (GScr_ObituaryShowsMeansOfDeath(mod, weapon, alt)) {
    weaponIndex = static_cast<uint16_t>(mod + GSC_OBITUARY_MOD_BASE);
    customIndex = 0;
    // A nonzero byte marks a means-of-death icon: mod 7 is sent as 207. The byte holds sums up to
    // 255, so mod may be at most 55 here.
    ev->s.esMember8 = static_cast<uint8_t>(mod + GSC_OBITUARY_MOD_BASE);
  } else {
    ev->s.weapon = weapon;
    // Zero says that the weapon fields describe the icon instead.
    ev->s.esMember8 = 0;
    ev->s.weaponFlag = alt ? 1 : 0;
    weaponIndex = static_cast<int32_t>(BG_GetWeaponIndex(weapon));
    customIndex = static_cast<int32_t>(BG_GetWeaponComboIndex(weapon));
  }
  Scr_MakeArray();
  // Each value is pushed first and then filed under its key, so the pairs must stay in this order.
  Scr_AddInt(weaponIndex);
  Scr_AppendToArrayWithKey(scr_const.weaponIndex);
  Scr_AddInt(customIndex);
  Scr_AppendToArrayWithKey(scr_const.customIndex);
  Scr_AddBool(alt);
  Scr_AppendToArrayWithKey(scr_const.isAlternate);
}

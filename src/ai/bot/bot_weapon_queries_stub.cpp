// Stand-ins for the bot think's weapon knowledge, the least that lets aim, fire and grenades run:
// ammunition and classes from the weapon rules, fixed ranges, a lethal grenade thrown whenever
// one is carried, and no lock-on, cooking or pending throws.
#include <cmath>

#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_combat_needs.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"

namespace {
constexpr float kEngageRange = 2000.0f;
constexpr float kFarRange = 3000.0f;
constexpr float kNearRange = 500.0f;
constexpr float kCornerAim = 0.95f;
constexpr float kThrowReach = 2000.0f;
bool Alt(const PlayerState* ps) { return (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0; }
}  // namespace

bool Bot_WeaponHasAmmo(const PlayerState* ps, WeaponValue weapon) {
  return ps && weapon && BG_GetTotalAmmo(ps, weapon, Alt(ps)) > 0;
}
bool Bot_ClipHasAmmo(const PlayerState* ps, WeaponValue weapon, int hand) {
  return ps && weapon && BG_GetPlayerClipAmmo(ps, weapon, Alt(ps), hand) > 0;
}
float Bot_WeaponEngageRange(const PlayerState*, WeaponValue weapon) { return weapon ? kEngageRange : 0.0f; }
float Bot_WeaponFarRange(const PlayerState*, WeaponValue weapon) { return weapon ? kFarRange : 0.0f; }
float Bot_WeaponNearRange(const PlayerState*, WeaponValue weapon) { return weapon ? kNearRange : 0.0f; }
float Bot_WeaponCornerAim(const PlayerState*, WeaponValue) { return kCornerAim; }
bool Bot_WeaponPrefersMelee(const PlayerState*, WeaponValue) { return false; }
bool Bot_WeaponScoped(const PlayerState* ps, WeaponValue weapon) {
  return ps && weapon && BG_WeaponHasScopeOverlay(weapon, Alt(ps));
}
bool Bot_WeaponMustAds(const PlayerState*, WeaponValue) { return false; }
bool Bot_WeaponHasSights(const PlayerState* ps, WeaponValue weapon) {
  return ps && weapon && BG_WeaponHasAds(weapon, Alt(ps));
}
bool Bot_WeaponNeedsLock(const PlayerState*, WeaponValue) { return false; }
bool Bot_WeaponLocked(const PlayerState*) { return false; }
bool Bot_WeaponAllowsCornerFire(const PlayerState*, WeaponValue) { return true; }
bool Bot_GrenadeInHand(const PlayerState*) { return false; }
bool Bot_CookableGrenadeHeld(const PlayerState*) { return false; }
bool Bot_FacingAwayWeaponOk(BotBrain* brain) { return Bot_TargetInRange(brain); }
bool Bot_FacingTargetGrenadeOk(GameEntity*, const PlayerState*, WeaponValue) { return true; }
bool Bot_MovingTargetWeapon(const PlayerState*, WeaponValue) { return false; }
bool Bot_PlatformTargetWeaponOk(BotBrain*) { return false; }
bool Bot_GrenadeHitsDirectly(BotBrain*, WeaponValue, const float*) { return true; }
bool Bot_ThrowSpaceClear(BotBrain*, const float*) { return true; }
bool Bot_WeaponClassIs(const PlayerState* ps, WeaponValue weapon, uint32_t weaponClass) {
  return ps && weapon && BG_GetWeaponClass(weapon, Alt(ps)) == weaponClass;
}
bool Bot_WeaponTypeIs(const PlayerState* ps, WeaponValue weapon, uint32_t type) {
  return ps && weapon && BG_GetWeaponType(weapon, Alt(ps)) == type;
}
const WeaponDef* Bot_WeaponDef(const PlayerState* ps, WeaponValue weapon) {
  return ps ? BG_GetWeaponDefForMode(weapon, Alt(ps)) : nullptr;
}
uint32_t Bot_GrenadeButton(const PlayerState* ps, WeaponValue weapon) {
  if (!ps || !weapon) return 0;
  if (BG_GetWeaponIndex(ps->offHandPrimary) == BG_GetWeaponIndex(weapon)) return BOT_BUTTON_LETHAL;
  if (BG_GetWeaponIndex(ps->offHandSecondary) == BG_GetWeaponIndex(weapon)) return BOT_BUTTON_TACTICAL;
  return 0;
}
bool Bot_ThrowGeometry(BotBrain*, float distance, float, const float* angles, WeaponValue grenade, float*,
                       int32_t* outCookTime, float* outDir) {
  if (!grenade || distance > kThrowReach) return false;
  const float yaw = angles[1] * (3.14159265f / 180.0f);
  outDir[0] = std::cos(yaw);
  outDir[1] = std::sin(yaw);
  outDir[2] = 0.0f;
  *outCookTime = 0;
  return true;
}
int Bot_PendingLethalThrows(const PlayerState*) { return 0; }
void Bot_ClearPendingLethalThrows(PlayerState*) {}
bool SV_BotIsAimingDownSight(BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  return ps && (ps->moveFlags & PMF_ADS) && !(ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE);
}
bool SV_BotChooseThrowWeapon(BotBrain* brain, const PlayerState* ps, WeaponValue* out) {
  if (!ps) return false;
  const int32_t kind = brain->combat.orderKind;
  const WeaponValue lethal = ps->offHandPrimary, tactical = ps->offHandSecondary;
  if (kind != BOT_GRENADE_KIND_TACTICAL && lethal && BG_GetTotalAmmo(ps, lethal, false) > 0) {
    *out = lethal;
    return true;
  }
  if (kind != BOT_GRENADE_KIND_LETHAL && tactical && BG_GetTotalAmmo(ps, tactical, false) > 0) {
    *out = tactical;
    return true;
  }
  return false;
}

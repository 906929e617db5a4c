// Stand-ins for the rest of the bot think's weapon knowledge, the least that lets aim, fire and
// grenades run: no lock-on, cooking or pending throws.
#include <cmath>

#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_combat_needs.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"

namespace {
// Fixed answers used for every weapon: the corner aim value, and a throw limit of 2000 units.
constexpr float kCornerAim = 0.95f;
constexpr float kThrowReach = 2000.0f;
bool Alt(const PlayerState* ps) { return (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0; }
}  // namespace

float Bot_WeaponCornerAim(const PlayerState*, WeaponValue) { return kCornerAim; }
// Null states and weapon 0 are answered with false before the weapon tables are asked.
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
// Facing away adds no rule of its own; the answer is the ordinary range test.
bool Bot_FacingAwayWeaponOk(BotBrain* brain) { return Bot_TargetInRange(brain); }
bool Bot_FacingTargetGrenadeOk(GameEntity*, const PlayerState*, WeaponValue) { return true; }
bool Bot_MovingTargetWeapon(const PlayerState*, WeaponValue) { return false; }
bool Bot_PlatformTargetWeaponOk(BotBrain*) { return false; }
bool Bot_GrenadeHitsDirectly(BotBrain*, WeaponValue, const float*) { return true; }
bool Bot_ThrowSpaceClear(BotBrain*, const float*) { return true; }
// Replaces a ballistic solution with a level direction along the yaw of angles, so a yaw of 90
// gives about (0, 1, 0) and the pitch has no effect. Both unnamed float arguments are ignored, and
// the unnamed output pointer is not written, so callers cannot read a result from it.
bool Bot_ThrowGeometry(BotBrain*, float distance, float, const float* angles, WeaponValue grenade, float*,
                       int32_t* outCookTime, float* outDir) {
  // On refusal the outputs keep their old contents. A distance of exactly 2000 still passes.
  if (!grenade || distance > kThrowReach) return false;
  const float yaw = angles[1] * (3.14159265f / 180.0f);
  outDir[0] = std::cos(yaw);
  outDir[1] = std::sin(yaw);
  outDir[2] = 0.0f;
  *outCookTime = 0;
  // Success comes with a cook time of 0.
  return true;
}
// Pairs with the empty clear function below: with a count of 0 there is nothing to clear.
int Bot_PendingLethalThrows(const PlayerState*) { return 0; }
void Bot_ClearPendingLethalThrows(PlayerState*) {}

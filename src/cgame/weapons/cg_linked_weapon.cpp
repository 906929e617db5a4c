/*
 * Answers per-client questions about the mounted weapon and the menu overlay, each resting on the
 * one before it. The variant check needs the overlay to be active, and the overlay needs an active
 * connection plus an always-aimed mount or a zoomed weapon. Nothing is kept between calls.
 */
#include "cgame/weapons/cg_linked_weapon.h"

#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "client/cl_main.h"

namespace {

constexpr int kConnectionActive = 10;

bool Connected(int localClient) { return CL_GetConnectionState(localClient) == kConnectionActive; }

}  // namespace

bool CG_LinkedWeaponAlwaysAimed(int localClient) {
  const WeaponValue weapon = CG_GetMountedWeapon(localClient, CG_PredictedPlayerState(localClient));
  if (!weapon) return false;
  const WeaponDef* def = BG_GetWeaponDefForMode(weapon, false);
  // Either the definition byte or the grenade weapon type is enough; a missing definition still
  // leaves the byte to decide.
  return BG_GetWeaponByteField(weapon, false, CG_FIELD_ALWAYS_AIMED) != 0 || (def && def->weapType == WEAPTYPE_GRENADE);
}

bool CG_MenuWeaponOverlayActive(int localClient) {
  return Connected(localClient) && (CG_LinkedWeaponAlwaysAimed(localClient) || CG_IsWeaponZoomed(localClient));
}

bool CG_MenuWeaponOverlayVariant(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps || !CG_MenuWeaponOverlayActive(localClient) || (ps->eFlags & CG_EF_TURRET_USE_BITS)) return false;
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  if (!weapon || BG_GetWeaponIndex(weapon) >= BG_GetNumWeapons()) return false;
  const bool alt = BG_PlayerInAltMode(ps);
  // The aim fraction must be exactly 1, so at 0.95, while aiming in or out, the variant stays off.
  if (!BG_GetWeaponByteField(weapon, alt, CG_FIELD_THERMAL_SIGHT) || ps->adsFraction != 1.0f) return false;
  const PlayerWeaponRecord* record = BG_GetPlayerWeaponState(ps, weapon);
  return record && record->scopeToggle;
}
